/*
 * Fills pages that have no readable text with lines recognised from their drawing. Both entry
 * points work the same way: they collect the pages that already have text, have the remaining
 * flagged pages read a second time into the drawing module's recogniser, then rebuild the output
 * with the recognised lines merged in. One does this for plain text split by form feeds, the other
 * for JSON lines. Pages are matched by their pair of document and page, and both merges walk the
 * reports once, front to back, so the output must be in the order of the reports.
 */
#include "reading/recognised_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <utility>

#include "outputs/drawing_module.h"
#include "outputs/json.h"
#include "outputs/layout.h"

namespace xpshost {

bool NeedsRecognition(const PageReport& report) {
    return report.text_drawn_as_shapes || report.unreadable_text_runs > 0;
}

namespace {

using PageSet = std::set<std::pair<int, int>>;  // document, page within it

// The lines recognised on the pages of `reports` that need it and are not `with_text` (pages
// that have text of their own), by document and page; nothing (with the reason in `notes`)
// when none could be recognised.
std::optional<PageRecognition::Lines> Recognise(const FilterEntries& entries, const Input& input,
                                                const std::vector<PageReport>& reports,
                                                const PageSet& with_text,
                                                const RecognitionChoices& choices,
                                                std::vector<std::string>* notes) {
    RecognitionRequest request{.path = input.path,
                               .bytes = input.kind == Input::kBytes ? input.bytes : nullptr,
                               .language = choices.language};
    for (const PageReport& report : reports) {
        // The report alone is not enough: a page with one unreadable run among readable text is
        // flagged too, and `with_text` keeps it out.
        if (NeedsRecognition(report) && !with_text.contains({report.document, report.page})) {
            request.pages.emplace_back(report.document, report.page);
        }
    }
    // No page to recognise is no failure, so this returns without a note and before the module is
    // loaded.
    if (request.pages.empty()) {
        return std::nullopt;
    }
    std::string unloaded;
    const DrawingModule* drawing = LoadRecognitionModule(&unloaded);
    if (drawing == nullptr) {
        notes->push_back("no text recognised: " + unloaded);
        return std::nullopt;
    }
    // Each page within the reading's time (a minute without --timeout).
    if (choices.limits.timeout_seconds) {
        // Seconds become milliseconds, held between 1 ms and an hour before the cast so that the
        // value fits an int: 2.5 s gives 2500, 0.0001 s gives 1.
        request.milliseconds_a_page =
            static_cast<int>(std::clamp(*choices.limits.timeout_seconds * 1000, 1.0, 3.6e6));
    }
    // The recogniser is itself an output, so the ordinary reading drives it, under the same limits
    // as the first one.
    const std::unique_ptr<PageRecognition> recognition = drawing->recognise_pages(request);
    const ReadingResult read = ReadInput(entries, input, *recognition, {.limits = choices.limits});
    // The recogniser's own reason goes before the reading's error. Either one discards all the
    // lines, even those of pages already recognised.
    const std::string failure =
        !recognition->Failure().empty() ? recognition->Failure() : read.error;
    if (!failure.empty()) {
        notes->push_back("no text recognised: " + failure);
        return std::nullopt;
    }
    return recognition->Recognised();
}

// The document and page a JSON line of the layout names; zeros when it names none.
std::pair<int, int> PageOfLine(std::string_view line) {
    // Takes the digits right after the first occurrence of the key; without the key or digits the
    // value stays 0. A line with "document":1,"page":12 gives {1, 12}.
    const auto number = [&](std::string_view key) {
        const std::size_t at = line.find(key);
        int value = 0;
        if (at != std::string_view::npos) {
            std::from_chars(line.data() + at + key.size(), line.data() + line.size(), value);
        }
        return value;
    };
    return {number("\"document\":"), number("\"page\":")};
}

}  // namespace

int AddRecognisedText(const FilterEntries& entries, const Input& input,
                      const std::vector<PageReport>& reports, const RecognitionChoices& choices,
                      std::string* text, std::vector<std::string>* notes) {
    // A page whose text (pages between form feeds, in the order of the reports) is more than
    // blanks has text of its own.
    PageSet with_text;
    for (std::size_t i = 0, at = 0; i < reports.size() && at <= text->size(); ++i) {
        const std::size_t end = std::min(text->find('\f', at), text->size());
        // The form feed is not among the blanks, so the search stops there at the latest. In "A\f
        // \n\fB" the second page runs from 2 to 4 and the search gives 4, so it counts as blank.
        if (text->find_first_not_of(" \t\n", at) < end) {
            with_text.emplace(reports[i].document, reports[i].page);
        }
        at = end + 1;
    }
    const std::optional<PageRecognition::Lines> recognised =
        Recognise(entries, input, reports, with_text, choices, notes);
    // The text is still untouched here, so a failed recognition leaves the caller what it had.
    if (!recognised) {
        return 0;
    }
    // The text again, page by page, each recognised page's lines after what it had.
    std::string joined;
    std::size_t at = 0;
    int pages = 0;
    for (std::size_t i = 0; i < reports.size(); ++i) {
        const std::size_t end = std::min(text->find('\f', at), text->size());
        std::string page = text->substr(at, end - at);
        const auto found = recognised->find({reports[i].document, reports[i].page});
        if (found != recognised->end() && !found->second.empty()) {
            ++pages;
            for (const RecognisedLine& line : found->second) {
                page += line.text + "\n";
            }
        }
        joined += page;
        // A form feed is put back only where one was found, so a last page without one gains none.
        if (end < text->size()) {
            joined += '\f';
        }
        at = end + 1;
    }
    // Text after the last report's page is kept as it was.
    if (at < text->size()) {
        joined += text->substr(at);
    }
    *text = std::move(joined);
    return pages;
}

int AddRecognisedLines(const FilterEntries& entries, const Input& input,
                       const std::vector<PageReport>& reports, const RecognitionChoices& choices,
                       const std::string& file, std::string* lines,
                       std::vector<std::string>* notes) {
    // A page that has a line has text of its own.
    PageSet with_text;
    // A last line without a newline counts too, and several lines of one page leave one entry in
    // the set.
    for (std::size_t at = 0; at < lines->size();) {
        const std::size_t end = std::min(lines->find('\n', at), lines->size());
        with_text.insert(PageOfLine(std::string_view(lines->data() + at, end - at)));
        at = end + 1;
    }
    const std::optional<PageRecognition::Lines> recognised =
        Recognise(entries, input, reports, with_text, choices, notes);
    if (!recognised) {
        return 0;
    }
    std::string joined;
    std::size_t at = 0;
    int pages = 0;
    // The lines of each page read, in order, then those recognised on it.
    for (const PageReport& report : reports) {
        const std::pair<int, int> page{report.document, report.page};
        while (at < lines->size()) {
            const std::size_t end = std::min(lines->find('\n', at), lines->size());
            const std::string_view line(lines->data() + at, end - at);
            // The line belongs to a later report, so `at` stays on it. With lines for pages 1 and
            // 3, page 2 takes none, gets its recognised lines, and page 3 then takes its own.
            if (PageOfLine(line) != page) {
                break;
            }
            // The newline is added even when the last line had none, so that a recognised line
            // never continues it.
            joined.append(line).append("\n");
            at = end + 1;
        }
        const auto found = recognised->find(page);
        if (found == recognised->end() || found->second.empty()) {
            continue;
        }
        ++pages;
        for (const RecognisedLine& line : found->second) {
            // A negative index becomes 0, as the cast would turn it into a huge one. The line's
            // height also serves as its text size.
            const LayoutLine placed{.document = page.first,
                                    .page = page.second,
                                    .index = static_cast<std::size_t>(std::max(line.index, 0)),
                                    .x = line.x,
                                    .y = line.y,
                                    .width = line.width,
                                    .height = line.height,
                                    .size = line.height,
                                    .text = line.text};
            JsonWriter json(joined);
            // The object is left open here so that the two extra keys can join it before it is
            // closed.
            OpenLayoutLineJson(placed, file, json);
            json.Key("source").String("ocr").Key("confidence").Int(line.confidence).EndObject();
            joined += '\n';
        }
    }
    // After a last line without a newline, `at` is one past the size, where append would throw;
    // the check also keeps lines that no report claimed.
    if (at < lines->size()) {
        joined.append(*lines, at, std::string::npos);
    }
    *lines = std::move(joined);
    return pages;
}

}  // namespace xpshost
