/*
 * Reads one input through the filter for one command and gathers output, notes, page counts and
 * the error or warning into a FileResult. ReadInput settles where the bytes come from, opens them,
 * and picks the sink for the command: text, info, SVG pages or layout. Each branch runs the stream
 * through ReadLimited, which puts the page and time limits around the sink when there are any.
 * After the branch, the remaining output is written and the cycle's result is judged, the most
 * basic failure first.
 */
#include "reading/file_reading.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "core/diagnosis.h"
#include "device/device_sink.h"
#include "media/package_images.h"
#include "outputs/info_sink.h"
#include "outputs/layout.h"
#include "outputs/text_sink.h"
#include "xpsfilter/host.h"

namespace xpshost {
namespace {

// Moves what `held` has gathered to `out` once it passes the block size, or at the end.
void Pass(std::string& held, std::ostream* out, bool at_end) {
    // Without a stream nothing is moved and held keeps the whole output for the caller. The
    // clearing keeps a block from being written twice.
    if (out != nullptr && (at_end || held.size() >= kStreamedOutputBytes)) {
        out->write(held.data(), static_cast<std::streamsize>(held.size()));
        held.clear();
    }
}

// Reads the stream of `io` into `sink`, through the limits when there are any. Gives the
// cycle's result, and whether the time ran out and how many pages were in the ranges.
struct Reading {
    // Empty when the reading gave no result, which ReadInput reports as memory running out.
    std::optional<CycleResult> cycle;
    bool timed_out = false;
    int selected_pages = 0;
};

template <typename Sink>
Reading ReadLimited(const FilterEntries& entries, void* io, StreamSettings settings, Sink& sink,
                    const ReadingLimits& limits) {
    // Without limits the sink is read directly, and timed_out and selected_pages keep their
    // defaults. A selected_pages of 0 therefore says something only when limits.pages is set.
    if (!limits.pages && !limits.timeout_seconds) {
        return {ReadStream(entries, io, settings, sink)};
    }
    LimitedSink limited(sink, limits);
    Reading reading{ReadStream(entries, io, settings, limited)};
    reading.timed_out = limited.TimedOut();
    reading.selected_pages = limited.SelectedPages();
    return reading;
}

// The notes of the page reports: each damaged page, and with `warn_empty` each page whose text
// is drawn as shapes.
void AddPageNotes(const std::vector<PageReport>& reports, const FileOptions& options,
                  FileResult& result) {
    for (const PageReport& report : reports) {
        // Damage goes first: a damaged page whose text is also drawn as shapes gets the damage
        // note alone.
        if (report.Damaged()) {
            result.page_notes.push_back(DamageNote(report));
            ++result.damaged_pages;
        } else if (options.warn_empty && report.text_drawn_as_shapes) {
            result.page_notes.push_back(ShapesNote(report));
        }
    }
}

// Adds to `message` the damaged parts of the job's archive, when a look finds any.
void AddDamagedParts(const Job& job, const StreamedInput& held, std::string& message) {
    // An input that is not a plain file is examined through the bytes already read, since a stream
    // or standard input may not be readable a second time.
    const std::string parts =
        DescribeDamagedParts(job.path, job.source == Job::kFile ? nullptr : &held.bytes);
    if (!parts.empty()) {
        message += ": " + parts;
    }
}

}  // namespace

FileResult ReadInput(const FilterEntries& entries, const Job& job, const FileOptions& options,
                     std::ostream* out, const StreamedInput& stdin_input,
                     const SvgPageWriter* svg_writer) {
    FileResult result;
    if (!job.error.empty()) {
        result.error = job.error;
        return result;
    }
    // Declared at this level because held may refer to it until the function returns: the opened
    // input, the package images and the diagnosis use its bytes.
    StreamedInput streamed;
    if (job.source == Job::kStream) {
        streamed = ReadStreamPath(job.path);
    }
    const StreamedInput& held = job.source == Job::kStdin ? stdin_input : streamed;
    // Empty input is caught here only when the bytes are in memory; a file goes on to be opened by
    // its path.
    if (job.source != Job::kFile && (!held.error.empty() || held.bytes.empty())) {
        result.error = held.error.empty() ? "empty input" : held.error;
        return result;
    }
    // The owner closes the input on every return below; a null pointer is not passed to UTIOClose.
    const std::unique_ptr<void, decltype(&UTIOClose)> io(
        job.source != Job::kFile ? UTIOOpenMemory(held.bytes.data(), held.bytes.size())
                                 : UTIOOpenPath(job.path.c_str()),
        &UTIOClose);
    if (!io) {
        result.error = OpenFailure(job.path);
        return result;
    }
    const Command command = options.command;
    Reading reading;
    // The SVG pages draw the page-graphics records, and info counts what they drop (images
    // that name no part); the text and the layout need the text geometry and the page reports.
    // With the text geometry the layout's runs and canvases come in text-only mode, which reads
    // no Path but those of links.
    constexpr std::uint32_t kSummaries =
        XPS_EXTENSION_TEXT_GEOMETRY | XPS_EXTENSION_DOCUMENT_STRUCTURE;
    const StreamSettings graphics{
        .text_only = command == Command::kLayoutText || command == Command::kLayoutJson,
        .extensions =
            command == Command::kSvg || command == Command::kInfo ? kKnownExtensions : kSummaries};
    if (command == Command::kText || command == Command::kRuns) {
        // The sink writes to out itself at page breaks, so what is left in Text() is the
        // remainder, or the whole text when out is null. Finish() has to come before Text() is
        // moved out, as it may still add the last line end.
        TextSink sink(out, kStreamedOutputBytes,
                      command == Command::kText ? TextSink::kJoinRuns : TextSink::kLinePerRun);
        reading = ReadLimited(entries, io.get(), {.text_only = true, .extensions = kSummaries},
                              sink, options.limits);
        sink.Finish();
        result.output = std::move(sink.Text());
        // The counts are unsigned 32-bit numbers from the stream. Capping them keeps the cast
        // within int: 4000000000 becomes 1073741824.
        result.documents =
            static_cast<int>(std::min<std::uint32_t>(sink.PageCount().documents, 1 << 30));
        result.sequence_pages =
            static_cast<int>(std::min<std::uint32_t>(sink.PageCount().pages, 1 << 30));
        AddPageNotes(sink.PageReports(), options, result);
    } else if (command == Command::kInfo) {
        InfoSink sink;
        reading = ReadLimited(entries, io.get(), graphics, sink, options.limits);
        result.output = sink.Json(job.path) + "\n";
        AddPageNotes(sink.PageReports(), options, result);
    } else if (command == Command::kSvg) {
        // Each page is drawn as its records come and handed on at its end; images come from
        // the package as their pages are drawn.
        int undrawn_images = 0;
        // The counters, the loader and the fonts are declared before the device, which works
        // through their addresses, so they outlive it. The counters are read after the sink has
        // finished.
        int unsafe_links = 0;
        int non_finite = 0;
        PackageImages package_images(job.path, job.source != Job::kFile ? &held.bytes : nullptr);
        const ImageLoader images = [&](const std::string& name) {
            return package_images.Load(name);
        };
        FontOutlines fonts(images);
        const SvgResources resources{.images = &images,
                                     .undrawn = &undrawn_images,
                                     .unsafe_links = &unsafe_links,
                                     .non_finite = &non_finite,
                                     .fonts = &fonts,
                                     .text_as_text = options.text_as_text};
        SvgDevice device(resources, (graphics.extensions & XPS_EXTENSION_PAGE_GRAPHICS) != 0,
                         [&](const PageStart& page, std::string&& svg, int sequence_pages) {
                             // The highest index is kept rather than the last one, so the order in
                             // which pages arrive does not matter.
                             result.last_index = std::max(result.last_index, page.index);
                             if (svg_writer != nullptr) {
                                 (*svg_writer)(page, std::move(svg), sequence_pages, result);
                             } else {
                                 // Without a writer the pages stay in memory, each with its index,
                                 // until the caller takes them from the result.
                                 result.svg_pages.emplace_back(page.index, std::move(svg));
                             }
                         });
        DeviceSink sink(device);
        reading = ReadLimited(entries, io.get(), graphics, sink, options.limits);
        sink.Finish();
        AddPageNotes(sink.PageReports(), options, result);
        if (undrawn_images > 0) {
            result.image_note =
                std::to_string(undrawn_images) + " images not drawn (JPEG XR or unreadable)";
        }
        if (unsafe_links > 0) {
            result.page_notes.push_back(std::to_string(unsafe_links) +
                                        " links not written: only http, https and mailto links "
                                        "and links to the document's pages are");
        }
        if (non_finite > 0) {
            result.page_notes.push_back(std::to_string(non_finite) +
                                        " elements not drawn: their numbers are not finite");
        }
    } else {
        // Counts the pages handed on, not their place in the document: when pages 5 and 9 are the
        // only ones, the text form is given 1 and 2, the JSON form 5 and 9.
        std::size_t written = 0;
        LayoutDevice device([&](const LayoutPage& page) {
            result.last_index = std::max(result.last_index, page.page.index);
            if (command == Command::kLayoutJson) {
                AppendLayoutJson(page, static_cast<std::size_t>(page.page.index), job.path,
                                 result.output);
            } else {
                AppendLayoutText(page, ++written, result.output);
            }
            // Checked after each page, so a long layout goes out in blocks of whole pages instead
            // of gathering in the result.
            Pass(result.output, out, false);
        });
        DeviceSink sink(device);
        reading = ReadLimited(entries, io.get(), graphics, sink, options.limits);
        sink.Finish();
        AddPageNotes(sink.PageReports(), options, result);
    }
    // This comes before the failures are judged, so output gathered up to a timeout or a stall is
    // still written.
    Pass(result.output, out, true);
    if (!reading.cycle) {
        result.error = "out of memory";
        return result;
    }
    const CycleResult& cycle = *reading.cycle;
    // Ten sections of which two failed count as eight pages.
    result.pages = cycle.sections - cycle.failed_sections;
    // After an early close the section count covers just the part that was read, so last_index
    // keeps the highest page drawn. Otherwise it is raised to the section count, which takes in
    // failed pages at the end.
    if (!cycle.closed_early) {
        result.last_index = std::max(result.last_index, cycle.sections);
    }
    // The order decides which cause is named. A package that did not open, a timeout and a stall
    // can each leave no page read, so they are tested before the general message for zero pages.
    if (cycle.open_status != 0) {
        result.error =
            DiagnoseUnreadablePackage(job.path, job.source != Job::kFile ? &held.bytes : nullptr);
    } else if (reading.timed_out) {
        result.error = "stopped after " + options.limits.TimeoutText() + " s";
    } else if (cycle.stalled) {
        result.error = "the filter stopped delivering sections";
    } else if (result.pages == 0) {
        result.error = "no page could be read (missing or damaged parts)";
        AddDamagedParts(job, held, result.error);
    } else if (options.limits.pages && reading.selected_pages == 0) {
        result.warning = "none of its " + std::to_string(cycle.sections) + " pages is in --pages";
    } else if (cycle.failed_sections > 0) {
        result.warning = std::to_string(cycle.failed_sections) + " of " +
                         std::to_string(cycle.sections) + " pages could not be read";
        AddDamagedParts(job, held, result.warning);
    }
    return result;
}

std::string SvgPageName(std::size_t number, std::size_t count) {
    const std::string digits = std::to_string(number);
    // The width is that of the count: page 7 of 149 has one digit against three and becomes
    // page-007.svg. The comparison keeps the unsigned subtraction from wrapping when the number is
    // longer than the count.
    const std::size_t width = std::to_string(count).size();
    return "page-" + std::string(width > digits.size() ? width - digits.size() : 0, '0') + digits +
           ".svg";
}

std::string SvgPageFile(const std::string& svg, std::size_t count) {
    return NamePageLinks(
        svg, [count](int index) { return SvgPageName(static_cast<std::size_t>(index), count); });
}

}  // namespace xpshost
