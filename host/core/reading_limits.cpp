/*
 * Parses the page ranges a user gives, and puts a sink in front of another that passes on only
 * what the limits allow. SectionStarts notes the section's index, and Selected() then decides for
 * the calls that follow; calls that draw nothing pass in any case. Reading can be stopped in three
 * places: the stop question given to the filter, the answer to an element break, and ReadOn
 * between sections. All three rely on ShouldStop, which records whether time ran out or the host
 * interrupted.
 */
#include "core/reading_limits.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <utility>

#include "xpsfilter/filter.h"
#include "xpsfilter/host.h"
#include "xpsfilter/routines.h"

namespace xpshost {
namespace {

// A page number from 1, the whole of `text`.
std::optional<int> PageNumber(std::string_view text) {
    int number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // from_chars stops at the first character that is no digit, so the end is compared to refuse
    // "3x"; a number too large for an int comes back as an error.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || number < 1) {
        return std::nullopt;
    }
    return number;
}

// The calls that put something on the page; the others set what later pages build on.
bool DrawsOnPage(int id) {
    switch (id) {
        case XPS_ROUTINE_OUT_CHAR:
        case XPS_ROUTINE_OUT_SPECIAL_CHAR:
        case XPS_ROUTINE_OUT_BREAK:
        case XPS_ROUTINE_OUT_SECTION_KIND:
        case XPS_ROUTINE_OUT_PAGE_HEADER:
        case XPS_ROUTINE_OUT_GRAPHIC:
        case XPS_ROUTINE_OUT_GRAPHIC_ATTR:
            return true;
        default:
            return false;
    }
}

}  // namespace

// "2,5-7,9-" gives the ranges 2 to 2, 5 to 7 and 9 to INT_MAX. An empty text or a comma at the end
// leaves an empty item, which is refused. `problem` is written only on failure and must not be
// null.
std::optional<PageRanges> PageRanges::Parse(std::string_view text, std::string* problem) {
    PageRanges pages;
    while (true) {
        const std::size_t comma = text.find(',');
        const std::string_view item = text.substr(0, comma);
        // Only the first dash splits the item: "3-5-7" leaves "5-7" as the end, which is no
        // number. Without a dash, substr takes the whole item.
        const std::size_t dash = item.find('-');
        const std::optional<int> first = PageNumber(item.substr(0, dash));
        std::optional<int> last = first;
        if (dash != std::string_view::npos) {
            const std::string_view end = item.substr(dash + 1);
            last = end.empty() ? std::optional<int>(INT_MAX) : PageNumber(end);
        }
        if (!first || !last) {
            *problem = "'" + std::string(item) + "' is no page or range of pages (3, 3-5, 3-)";
            return std::nullopt;
        }
        if (*last < *first) {
            *problem = "'" + std::string(item) + "' ends before it begins";
            return std::nullopt;
        }
        pages.ranges_.push_back({*first, *last});
        if (comma == std::string_view::npos) {
            return pages;
        }
        text.remove_prefix(comma + 1);
    }
}

// The ranges are kept as given, so they may overlap or stand in any order.
bool PageRanges::Contains(int index) const {
    for (const Range& range : ranges_) {
        if (index >= range.first && index <= range.last) {
            return true;
        }
    }
    return false;
}

// The largest end, wherever it stands in the list: 5 for "4-5,1". An open range gives INT_MAX, and
// an empty list 0.
int PageRanges::Last() const {
    int last = 0;
    for (const Range& range : ranges_) {
        last = std::max(last, range.last);
    }
    return last;
}

std::string ReadingLimits::TimeoutText() const {
    char text[32] = {};
    // Without a precision, to_chars writes the shortest text that reads back as the same value:
    // "30" for 30.0, "2.5" for 2.5.
    const auto printed = std::to_chars(text, text + sizeof text - 1, timeout_seconds.value_or(0));
    return std::string(text, printed.ptr);
}

LimitedSink::LimitedSink(CallSink& sink, const ReadingLimits& limits)
    : sink_(sink), limits_(limits) {
    if (limits_.timeout_seconds) {
        // The time runs from the construction of the sink, on a clock that changes to the system
        // time don't move.
        deadline_ = std::chrono::steady_clock::now() +
                    std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                        std::chrono::duration<double>(*limits_.timeout_seconds));
    }
    if (limits_.timeout_seconds || limits_.interrupted) {
        // The filter gets a pointer to this object, so the sink must stay where it is until its
        // destructor withdraws the question.
        UTSetStopQuestion(&LimitedSink::AskedToStop, this);
    }
}

LimitedSink::~LimitedSink() {
    // The same condition as in the constructor, so a sink that set no question doesn't clear one.
    if (limits_.timeout_seconds || limits_.interrupted) {
        UTSetStopQuestion(nullptr, nullptr);
    }
}

int LimitedSink::AskedToStop(void* sink) {
    return static_cast<LimitedSink*>(sink)->ShouldStop() ? 1 : 0;
}

void LimitedSink::Receive(RoutineCall call) {
    if (call.id == XPS_ROUTINE_OUT_BREAK) {
        // Noted before the selection is applied, so ReadOn learns of a page's end even on a page
        // left out. A break of another type clears it again.
        page_ended_ = call.args[0] == XPS_BREAK_PAGE || call.args[0] == XPS_BREAK_END;
    }
    if (Selected() || !DrawsOnPage(call.id)) {
        sink_.Receive(std::move(call));
    }
}

// Graphics, their attributes and characters all draw, so here and in the two methods below the
// selection alone decides.
void LimitedSink::ReceiveGraphic(std::uint32_t code, std::span<const std::uint8_t> data) {
    if (Selected()) {
        sink_.ReceiveGraphic(code, data);
    }
}

void LimitedSink::ReceiveGraphicAttr(std::uint32_t code, std::span<const std::uint8_t> data) {
    if (Selected()) {
        sink_.ReceiveGraphicAttr(code, data);
    }
}

void LimitedSink::ReceiveChar(std::uint16_t character) {
    if (Selected()) {
        sink_.ReceiveChar(character);
    }
}

std::uint16_t LimitedSink::AnswerBreak(std::uint32_t type) {
    const bool element = type == XPS_BREAK_ELEMENT || type == XPS_BREAK_TEXT_ELEMENT;
    // Only element breaks ask about stopping. Once the answer is 1, the wrapped sink isn't asked;
    // on a page left out, other answers are 0.
    if (element && ShouldStop()) {
        return 1;
    }
    return Selected() ? sink_.AnswerBreak(type) : 0;
}

void LimitedSink::StreamCall(std::string_view name, int status) {
    // No page range holds 0, so calls made at index 0 need this test to pass when pages are
    // limited.
    if (index_ == 0 || Selected()) {
        sink_.StreamCall(name, status);
    }
}

void LimitedSink::SectionStarts(const PositionRecord& position, int index) {
    index_ = index;
    page_ended_ = false;
    if (Selected()) {
        // Counts only the sections passed on, not those read.
        ++selected_;
        sink_.SectionStarts(position, index);
    }
}

bool LimitedSink::ReadOn() {
    // Asked between the stream's sections too, so that pages that send no element break (a
    // text-only page without Glyphs) are stopped at the page after the time is up.
    if (timed_out_ || interrupted_ || ShouldStop()) {
        return false;
    }
    // Waits for the page's end, so the last page wanted is read whole. With "2-4", reading stops
    // once section 4 has sent its page break.
    return !(limits_.pages && page_ended_ && index_ >= limits_.pages->Last());
}

bool LimitedSink::ShouldStop() {
    if (!limits_.timeout_seconds && !limits_.interrupted) {
        return false;
    }
    const auto now = std::chrono::steady_clock::now();
    // Time is tested first, so once it is up the host's callback isn't asked.
    if (limits_.timeout_seconds && now >= deadline_) {
        timed_out_ = true;
    } else if (limits_.interrupted && now >= next_question_) {
        // Element breaks can come very often, so the callback is asked at most once every 50 ms;
        // in between, its last answer stands.
        next_question_ = now + std::chrono::milliseconds(50);
        interrupted_ = limits_.interrupted();
    }
    return timed_out_ || interrupted_;
}

}  // namespace xpshost
