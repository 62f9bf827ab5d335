// The entry point of the drawing module (outputs/drawing_module.h), and where the module finds
// the host's helpers once installed: beside itself, in the libexec folder.
#include <memory>

#include "core/installed_paths.h"
#include "drawing/page_recognition.h"
#include "drawing/pdf_document.h"
#include "drawing/png_pages.h"
#include "outputs/drawing_module.h"

namespace xpshost {

const InstalledFolders installed_folders{.libdir = XPSFILTER_LIBDIR_FROM_MODULE, .libexecdir = "."};

namespace {

std::unique_ptr<PageFileSet> MakePngPages(const PngPagesRequest& request) {
    const PageScale scale{.dpi = request.dpi, .width = request.width, .height = request.height};
    return std::make_unique<PngPageSet>(request.path, request.bytes, scale, request.last_page,
                                        request.writer);
}

std::unique_ptr<DocumentFile> MakePdfDocument(const DocumentRequest& request) {
    return std::make_unique<PdfDocument>(request.path, request.bytes);
}

std::unique_ptr<PageRecognition> MakeRecognition(const RecognitionRequest& request) {
    return std::make_unique<TesseractPages>(request);
}

constexpr DrawingModule kModule{.png_pages = &MakePngPages,
                                .pdf_document = &MakePdfDocument,
                                .recognise_pages = &MakeRecognition};

}  // namespace
}  // namespace xpshost

extern "C" [[gnu::visibility("default")]] const xpshost::DrawingModule* XpsfilterDrawingModule() {
    return &xpshost::kModule;
}
