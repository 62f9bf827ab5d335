// The outputs that draw pages on cairo live in a module of their own (xpsfilter-drawing.so),
// loaded the first time one is asked for, so that the commands that draw no page never load
// cairo and the dozen libraries it brings. The module is built with the host, and agrees with
// it on this header alone.
#ifndef XPSFILTER_HOST_OUTPUTS_DRAWING_MODULE_H_
#define XPSFILTER_HOST_OUTPUTS_DRAWING_MODULE_H_

#include <memory>
#include <optional>
#include <string>

#include "outputs/page_files.h"

namespace xpshost {

inline constexpr const char* kDrawingModuleName = "xpsfilter-drawing.so";
// Raised whenever DrawingModule or a request changes, so that a module of another build is
// refused rather than called.
inline constexpr int kDrawingInterface = 2;

struct PngPagesRequest {
    std::string path;                    // the input, whose package gives the fonts and images
    const std::string* bytes = nullptr;  // the input's bytes when read from stdin (kept while
                                         // the pages live)
    double dpi = 96;
    int width = 0;  // pixels a page fits (with its aspect kept), 0 for none: in place of the dpi
    int height = 0;
    std::optional<int> last_page;  // the highest page asked for, when not all are
    PageFiles::PageWriter writer;  // without one every page is held
};

// An output that is one file of the whole input (the PDF).
class DocumentFile : public Output {
  public:
    // The file, once finished; empty when it could not be made.
    virtual const std::string& Bytes() const = 0;
    // Why it could not be made; empty when it was.
    virtual std::string Failure() const = 0;
};

struct DocumentRequest {
    std::string path;                    // the input, whose package gives the fonts and images
    const std::string* bytes = nullptr;  // the input's bytes when read from stdin
};

struct DrawingModule {
    int interface = kDrawingInterface;
    // The PNG pages of one input (a page-N.png a page).
    std::unique_ptr<PageFileSet> (*png_pages)(const PngPagesRequest& request) = nullptr;
    // The input as one PDF.
    std::unique_ptr<DocumentFile> (*pdf_document)(const DocumentRequest& request) = nullptr;
};

// Whether `name` is a page image's name ("page-" digits ".png").
bool IsPngPageName(const std::string& name);

// The module, loaded once and kept; null, with the reason in `error`, when it can't be.
const DrawingModule* LoadDrawingModule(std::string* error);

}  // namespace xpshost

// The module's one entry point.
extern "C" const xpshost::DrawingModule* XpsfilterDrawingModule();

#endif  // XPSFILTER_HOST_OUTPUTS_DRAWING_MODULE_H_
