#include "reading/reading.h"

#include <algorithm>
#include <memory>
#include <new>
#include <optional>

#include "core/call_sink.h"
#include "core/diagnosis.h"
#include "xpsfilter/host.h"

namespace xpshost {
namespace {

// Reads the stream of `io` into `sink`, through the limits when there are any. Gives the
// cycle's result, and whether the time ran out and how many pages were in the ranges.
struct Reading {
    std::optional<CycleResult> cycle;
    bool timed_out = false;
    bool interrupted = false;
    int selected_pages = 0;
    std::string failure;  // the host's own, caught at a routine: "out of memory"
};

Reading ReadLimited(const FilterEntries& entries, void* io, StreamSettings settings, CallSink& sink,
                    const ReadingLimits& limits) {
    if (!limits.pages && !limits.timeout_seconds && !limits.interrupted) {
        Reading reading{ReadStream(entries, io, settings, sink)};
        reading.failure = sink.Failure();
        return reading;
    }
    LimitedSink limited(sink, limits);
    Reading reading{ReadStream(entries, io, settings, limited)};
    reading.timed_out = limited.TimedOut();
    reading.interrupted = limited.Interrupted();
    reading.selected_pages = limited.SelectedPages();
    reading.failure = limited.Failed() ? limited.Failure() : sink.Failure();
    return reading;
}

// The notes of the page reports: each damaged page, and with `warn_empty` each page whose text
// is drawn as shapes or holds runs whose text can't be read; past kMostPageNotes, one line counts
// the rest, so that a document of a million unreadable pages does not write a million lines.
constexpr std::size_t kMostPageNotes = 100;

void AddPageNotes(const std::vector<PageReport>& reports, bool warn_empty, ReadingResult& result) {
    std::size_t noted = 0;
    std::size_t more_damaged = 0;
    std::size_t more_shapes = 0;
    for (const PageReport& report : reports) {
        if (report.out_of_memory) {
            result.out_of_memory = true;
        } else if (report.Damaged()) {
            ++result.damaged_pages;
            if (noted++ < kMostPageNotes) {
                result.notes.push_back(DamageNote(report));
            } else {
                ++more_damaged;
            }
        } else if (warn_empty && (report.text_drawn_as_shapes || report.unreadable_text_runs > 0)) {
            if (noted++ < kMostPageNotes) {
                result.notes.push_back(report.text_drawn_as_shapes ? ShapesNote(report)
                                                                   : UnreadableTextNote(report));
            } else {
                ++more_shapes;
            }
        }
    }
    if (more_damaged > 0) {
        result.notes.push_back("and " + std::to_string(more_damaged) +
                               " more pages whose markup is cut off or can't be read");
    }
    if (more_shapes > 0) {
        result.notes.push_back("and " + std::to_string(more_shapes) +
                               " more pages of no text that can be read: shapes that look like "
                               "text, or a font's own codes");
    }
}

// The bytes of an input that is not read in place, or null.
const std::string* BytesOf(const Input& input) {
    return input.kind == Input::kFile ? nullptr : input.bytes;
}

// Adds to `message` the damaged parts of the input's archive, when a look finds any.
void AddDamagedParts(const Input& input, std::string& message) {
    const std::string parts = DescribeDamagedParts(input.path, BytesOf(input));
    if (!parts.empty()) {
        message += ": " + parts;
    }
}

// Why the reading failed, or the warning of pages lost, from how the cycle went.
void Judge(const Reading& reading, const Input& input, const ReadingOptions& options,
           ReadingResult& result) {
    const CycleResult& cycle = *reading.cycle;
    if (cycle.open_status != 0) {
        result.error = DiagnoseUnreadablePackage(input.path, BytesOf(input));
    } else if (reading.timed_out) {
        result.error = "stopped after " + options.limits.TimeoutText() + " s";
    } else if (reading.interrupted) {
        result.error = "interrupted";
        result.interrupted = true;
    } else if (cycle.stalled) {
        result.error = "the filter stopped delivering sections";
    } else if (result.pages == 0) {
        result.error = "no page could be read (missing or damaged parts)";
        AddDamagedParts(input, result.error);
    } else if (options.limits.pages && reading.selected_pages == 0) {
        result.warning = "none of its " + std::to_string(cycle.sections) + " pages is in --pages";
        result.no_page_selected = true;
    } else if (cycle.failed_sections > 0) {
        result.warning = std::to_string(cycle.failed_sections) + " of " +
                         std::to_string(cycle.sections) + " pages could not be read";
        AddDamagedParts(input, result.warning);
    }
}

}  // namespace

Input InputOf(const Job& job, const std::string& stdin_bytes) {
    switch (job.source) {
        case Job::kStdin:
            return {.kind = Input::kBytes, .path = job.path, .bytes = &stdin_bytes};
        case Job::kStream:
            return {.kind = Input::kStream, .path = job.path};
        default:
            return {.kind = Input::kFile, .path = job.path};
    }
}

ReadingResult ReadInput(const FilterEntries& entries, const Input& input, Output& output,
                        const ReadingOptions& options) {
    ReadingResult result;
    StreamedInput streamed;
    const std::string* bytes = input.bytes;
    if (input.kind == Input::kStream) {
        streamed = ReadStreamPath(input.path);
        if (!streamed.error.empty()) {
            result.error = streamed.error;
            return result;
        }
        bytes = &streamed.bytes;
    }
    if (input.kind != Input::kFile && (bytes == nullptr || bytes->empty())) {
        result.error = "empty input";
        return result;
    }
    const Input held{.kind = input.kind == Input::kFile ? Input::kFile : Input::kBytes,
                     .path = input.path,
                     .bytes = bytes};
    const std::unique_ptr<void, decltype(&UTIOClose)> io(
        held.kind == Input::kBytes ? UTIOOpenMemory(bytes->data(), bytes->size())
                                   : UTIOOpenPath(input.path.c_str()),
        &UTIOClose);
    if (!io) {
        result.error = OpenFailure(input.path);
        return result;
    }
    const Reading reading =
        ReadLimited(entries, io.get(), output.Settings(), output.Sink(), options.limits);
    const int reached = reading.cycle && !reading.cycle->closed_early ? reading.cycle->sections : 0;
    try {
        output.Finish(reached);
        result.notes = output.Notes();
        AddPageNotes(output.PageReports(), options.warn_empty, result);
    } catch (const std::bad_alloc&) {
        return {.error = "out of memory"};
    }
    if (!reading.failure.empty()) {
        result.error = reading.failure;
        return result;
    }
    if (!reading.cycle || result.out_of_memory || reading.cycle->out_of_memory) {
        result.error = "out of memory";
        return result;
    }
    result.sections = reading.cycle->sections;
    result.pages = reading.cycle->sections - reading.cycle->failed_sections;
    result.last_index = std::max(output.LastIndex(), reached);
    Judge(reading, held, options, result);
    return result;
}

}  // namespace xpshost
