// The entry point of the recognition module (outputs/drawing_module.h): the text of pages
// recognised by Tesseract, a module apart from the drawing's so that png and pdf never load it.
#include <memory>

#include "drawing/page_recognition.h"
#include "outputs/drawing_module.h"

namespace xpshost {
namespace {

std::unique_ptr<PageRecognition> MakeRecognition(const RecognitionRequest& request) {
    return std::make_unique<TesseractPages>(request);
}

constexpr DrawingModule kModule{.recognise_pages = &MakeRecognition};

}  // namespace
}  // namespace xpshost

extern "C" [[gnu::visibility("default")]] const xpshost::DrawingModule*
XpsfilterRecognitionModule() {
    return &xpshost::kModule;
}
