// The outputs that draw pages on cairo live in a module of their own (xpsfilter-drawing.so),
// loaded the first time one is asked for, so that the commands that draw no page never load
// cairo and the dozen libraries it brings. The module is built with the host, and agrees with
// it on this header alone.
#ifndef XPSFILTER_HOST_OUTPUTS_DRAWING_MODULE_H_
#define XPSFILTER_HOST_OUTPUTS_DRAWING_MODULE_H_

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "outputs/page_files.h"

namespace xpshost {

inline constexpr const char* kDrawingModuleName = "xpsfilter-drawing.so";
inline constexpr const char* kRecognitionModuleName = "xpsfilter-recognition.so";
// Raised whenever DrawingModule or a request changes, so that a module of another build is
// refused rather than called.
inline constexpr int kDrawingInterface = 3;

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

// A line of text recognised in a page's image: where it stands in page units, and the
// recogniser's confidence in it, from 0 to 100.
struct RecognisedLine {
    int index = 0;  // the page's, from 1 across the sequence
    std::string text;
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    int confidence = 0;
};

// An output that draws some pages and recognises their text.
class PageRecognition : public Output {
  public:
    // The lines of each page recognised, by document and page within it, in reading order.
    using Lines = std::map<std::pair<int, int>, std::vector<RecognisedLine>>;
    virtual const Lines& Recognised() const = 0;
    // Why nothing could be recognised (the language's data missing); empty when it could.
    virtual std::string Failure() const = 0;
};

struct RecognitionRequest {
    std::string path;                        // the input, whose package gives the fonts and images
    const std::string* bytes = nullptr;      // the input's bytes when read from stdin
    std::vector<std::pair<int, int>> pages;  // document, page within it: those recognised
    std::string language = "eng";            // Tesseract's name of its data ("eng", "deu+fra")
    int milliseconds_a_page = 60000;         // a page not recognised by then gives what it had
};

struct DrawingModule {
    int interface = kDrawingInterface;
    // The PNG pages of one input (a page-N.png a page).
    std::unique_ptr<PageFileSet> (*png_pages)(const PngPagesRequest& request) = nullptr;
    // The input as one PDF.
    std::unique_ptr<DocumentFile> (*pdf_document)(const DocumentRequest& request) = nullptr;
    // The text of some of the input's pages, recognised in their images.
    std::unique_ptr<PageRecognition> (*recognise_pages)(const RecognitionRequest& request) =
        nullptr;
};

// Whether `name` is a page image's name ("page-" digits ".png").
bool IsPngPageName(const std::string& name);

// The drawing module (png_pages, pdf_document), loaded once and kept; null, with the reason in
// `error`, when it can't be.
const DrawingModule* LoadDrawingModule(std::string* error);
// The recognition module (recognise_pages), a module apart: Tesseract and the libraries it
// brings are loaded only when a page's text is recognised.
const DrawingModule* LoadRecognitionModule(std::string* error);

}  // namespace xpshost

// The modules' entry points.
extern "C" const xpshost::DrawingModule* XpsfilterDrawingModule();
extern "C" const xpshost::DrawingModule* XpsfilterRecognitionModule();

#endif  // XPSFILTER_HOST_OUTPUTS_DRAWING_MODULE_H_
