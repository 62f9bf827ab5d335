#include "reading/recognised_text.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "outputs/drawing_module.h"

namespace xpshost {

bool NeedsRecognition(const PageReport& report) {
    return report.text_drawn_as_shapes || report.unreadable_text_runs > 0;
}

int AddRecognisedText(const FilterEntries& entries, const Input& input,
                      const std::vector<PageReport>& reports, const RecognitionChoices& choices,
                      std::string* text, std::vector<std::string>* notes) {
    RecognitionRequest request{.path = input.path,
                               .bytes = input.kind == Input::kBytes ? input.bytes : nullptr,
                               .language = choices.language};
    for (const PageReport& report : reports) {
        if (NeedsRecognition(report)) {
            request.pages.emplace_back(report.document, report.page);
        }
    }
    if (request.pages.empty()) {
        return 0;
    }
    std::string unloaded;
    const DrawingModule* drawing = LoadRecognitionModule(&unloaded);
    if (drawing == nullptr) {
        notes->push_back("no text recognised: " + unloaded);
        return 0;
    }
    // Each page within what is left of the reading's time (a minute without --timeout).
    if (choices.limits.timeout_seconds) {
        request.milliseconds_a_page =
            static_cast<int>(std::clamp(*choices.limits.timeout_seconds * 1000, 1.0, 3.6e6));
    }
    const std::unique_ptr<PageRecognition> recognition = drawing->recognise_pages(request);
    const ReadingResult read = ReadInput(entries, input, *recognition, {.limits = choices.limits});
    if (!recognition->Failure().empty()) {
        notes->push_back("no text recognised: " + recognition->Failure());
        return 0;
    }
    if (!read.error.empty()) {
        notes->push_back("no text recognised: " + read.error);
        return 0;
    }
    // The text again, page by page, each recognised page's lines after what it had.
    std::string joined;
    std::size_t at = 0;
    int recognised = 0;
    for (std::size_t i = 0; i < reports.size(); ++i) {
        const std::size_t end = std::min(text->find('\f', at), text->size());
        std::string page = text->substr(at, end - at);
        const auto found = recognition->Recognised().find({reports[i].document, reports[i].page});
        if (found != recognition->Recognised().end() && !found->second.empty()) {
            ++recognised;
            for (const RecognisedLine& line : found->second) {
                page += line.text + "\n";
            }
        }
        joined += page;
        if (end < text->size()) {
            joined += '\f';
        }
        at = end + 1;
    }
    if (at < text->size()) {
        joined += text->substr(at);
    }
    *text = std::move(joined);
    return recognised;
}

}  // namespace xpshost
