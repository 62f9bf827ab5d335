/*
 * Draws the wanted pages and reads their text with Tesseract. Calls reaching the sink drive the
 * cairo device, which hands a drawn page's pixels back through a callback; the engine is started
 * at the first page that needs it, and lines are gathered under the document and page number. If
 * the engine can't start, the failure text is set, which also stops later pages from being drawn.
 */
#include "drawing/page_recognition.h"

#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <cctype>

namespace xpshost {
namespace {

// 0.32 units a pixel; kDpi is a double, so this is no integer division.
constexpr double kUnitsPerPixel = 96 / TesseractPages::kDpi;

// Whether `language` names Tesseract's data as it takes names: letters, digits and underscores,
// several joined by '+'; never a path.
bool IsLanguageName(const std::string& language) {
    // "eng+deu" passes; "+eng" and "../eng" do not.
    if (language.empty() || language.size() > 64 || language.front() == '+' ||
        language.back() == '+') {
        return false;
    }
    for (const char c : language) {
        if (std::isalnum(static_cast<unsigned char>(c)) == 0 && c != '_' && c != '+') {
            return false;
        }
    }
    return true;
}

// Null counts as empty. Tesseract ends a line's text with a newline, which goes here; leading
// space stays.
std::string Trimmed(const char* text) {
    std::string line = text != nullptr ? text : "";
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back())) != 0) {
        line.pop_back();
    }
    return line;
}

}  // namespace

// Members are built in the order they are declared: the package before the device that takes its
// sources, the device before the sink that feeds it. The callbacks hold `this`, so the object must
// stay where it was built.
TesseractPages::TesseractPages(const RecognitionRequest& request)
    : language_(request.language),
      milliseconds_a_page_(request.milliseconds_a_page),
      wanted_(request.pages.begin(), request.pages.end()),
      package_(request.path, request.bytes),
      device_(
          {.dpi = kDpi},
          [this](const PageStart& page, const PagePixels& pixels, int /*sequence_pages*/) {
              Recognise(page, pixels);
          },
          package_.Sources()),
      sink_(device_) {
    // Asked before a page is drawn, so unwanted pages cost no rendering.
    device_.DrawOnly([this](const PageStart& page) {
        return failure_.empty() && wanted_.contains({page.document, page.page_in_document});
    });
}

// Defined here, where TessBaseAPI is a complete type, as the unique_ptr needs it to delete the
// engine.
TesseractPages::~TesseractPages() {
    if (engine_ != nullptr) {
        engine_->End();
    }
}

StreamSettings TesseractPages::Settings() const {
    return {.text_only = false, .extensions = kKnownExtensions};
}

tesseract::TessBaseAPI* TesseractPages::Engine() {
    // The first try's result stands, null included, so a failed start isn't repeated for each
    // page.
    if (engine_tried_) {
        return engine_.get();
    }
    engine_tried_ = true;
    // Checked before Init, which makes a data file's name from it.
    if (!IsLanguageName(language_)) {
        failure_ = "--ocr-lang " + language_ +
                   ": not a language's name (letters, digits, underscores, joined by +)";
        return nullptr;
    }
    auto engine = std::make_unique<tesseract::TessBaseAPI>();
    // Tesseract's data from where it was installed; its messages are not the command's.
    if (engine->Init(nullptr, language_.c_str(), tesseract::OEM_LSTM_ONLY) != 0) {
        failure_ = "no text recognition for the language " + language_ +
                   ": its data (tesseract-ocr-" + language_ + ") is not installed";
        return nullptr;
    }
    engine->SetVariable("debug_file", "/dev/null");
    engine->SetPageSegMode(tesseract::PSM_AUTO);
    engine_ = std::move(engine);
    return engine_.get();
}

void TesseractPages::Recognise(const PageStart& page, const PagePixels& pixels) {
    // Tested before Engine(), so that language data isn't loaded for a page that won't be read.
    if (pixels.rgb.empty() || !wanted_.contains({page.document, page.page_in_document})) {
        return;
    }
    tesseract::TessBaseAPI* engine = Engine();
    if (engine == nullptr) {
        return;
    }
    // Three bytes a pixel in packed rows: a page 2550 pixels wide has rows of 7650 bytes.
    engine->SetImage(pixels.rgb.data(), static_cast<int>(pixels.width),
                     static_cast<int>(pixels.height), 3, static_cast<int>(pixels.width) * 3);
    engine->SetSourceResolution(static_cast<int>(kDpi));
    tesseract::ETEXT_DESC monitor;
    // The deadline counts from this call, so it is set afresh for each page, just before
    // recognition.
    monitor.set_deadline_msecs(milliseconds_a_page_);
    // Makes the page's entry even if no line follows, so a page that was tried has an empty list.
    std::vector<RecognisedLine>& lines = lines_[{page.document, page.page_in_document}];
    if (engine->Recognize(&monitor) == 0) {
        // The iterator points into the engine's results; its scope ends before Clear() drops them.
        std::unique_ptr<tesseract::ResultIterator> line(engine->GetIterator());
        constexpr auto kLine = tesseract::RIL_TEXTLINE;
        for (bool more = line != nullptr && !line->Empty(kLine); more; more = line->Next(kLine)) {
            const std::unique_ptr<char[]> text(line->GetUTF8Text(kLine));
            RecognisedLine recognised{.index = page.index,
                                      .text = Trimmed(text.get()),
                                      .confidence = static_cast<int>(line->Confidence(kLine))};
            int left = 0;
            int top = 0;
            int right = 0;
            int bottom = 0;
            // Pixels to page units: left 300 and right 900 give x 96 and width 192. Without a box
            // the position keeps its defaults.
            if (line->BoundingBox(kLine, &left, &top, &right, &bottom)) {
                recognised.x = left * kUnitsPerPixel;
                recognised.y = top * kUnitsPerPixel;
                recognised.width = (right - left) * kUnitsPerPixel;
                recognised.height = (bottom - top) * kUnitsPerPixel;
            }
            if (!recognised.text.empty()) {
                lines.push_back(std::move(recognised));
            }
        }
    }
    // Drops this page's image and results but keeps the language data loaded for the next.
    engine->Clear();
}

void TesseractPages::Finish(int /*reached*/) { sink_.Finish(); }

}  // namespace xpshost
