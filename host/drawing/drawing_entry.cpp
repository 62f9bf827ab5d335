// The entry point of the drawing module (outputs/drawing_module.h): the png pages and the PDF.
#include <memory>

#include "drawing/pdf_document.h"
#include "drawing/png_pages.h"
#include "outputs/drawing_module.h"

namespace xpshost {
namespace {

std::unique_ptr<PageFileSet> MakePngPages(const PngPagesRequest& request) {
    const PageScale scale{.dpi = request.dpi, .width = request.width, .height = request.height};
    return std::make_unique<PngPageSet>(request.path, request.bytes, scale, request.last_page,
                                        request.writer);
}

// `request.bytes` is passed on as a pointer, so the caller must keep the bytes as long as the
// document.
std::unique_ptr<DocumentFile> MakePdfDocument(const DocumentRequest& request) {
    return std::make_unique<PdfDocument>(request.path, request.bytes);
}

// Built at compile time, so the table is ready as soon as the module is loaded.
constexpr DrawingModule kModule{.png_pages = &MakePngPages, .pdf_document = &MakePdfDocument};

}  // namespace
}  // namespace xpshost

// The C name is unmangled and visible, so a loader can find it by name; the table it returns lives
// as long as the module stays loaded.
extern "C" [[gnu::visibility("default")]] const xpshost::DrawingModule* XpsfilterDrawingModule() {
    return &xpshost::kModule;
}
