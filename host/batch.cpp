#include "batch.h"

#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "diagnosis.h"
#include "graphics_sink.h"
#include "info_sink.h"
#include "inputs.h"
#include "layout.h"
#include "output_file.h"
#include "package_images.h"
#include "svg.h"
#include "text_sink.h"
#include "xpsfilter/host.h"

namespace xpshost {
namespace {

namespace fs = std::filesystem;

struct Result {
    std::string output;                                  // held for stdout
    std::vector<std::pair<int, std::string>> svg_pages;  // svg: each page's index and document,
                                                         // held when the page count came late
    std::vector<fs::path> written_svg;                   // svg: the pages written as they came
    std::size_t svg_count = 0;                           // the count their names are padded to
    int last_index = 0;         // svg: the highest page index the stream reached
    std::string error;          // the reason the file failed
    std::string warning;        // pages that could not be read, in a file that gave others
    std::string write_failure;  // a whole message: an output that could not be written
    std::string image_note;     // svg: images that could not be drawn
    std::vector<std::string> page_notes;  // damaged pages, pages of text drawn as shapes
    int damaged_pages = 0;
    int pages = 0;
    bool skipped = false;  // up to date
    bool done = false;
};

std::string PageName(std::size_t number, std::size_t count);

// Output of one file goes out as it comes, in blocks of this size.
constexpr std::size_t kStreamedOutputBytes = std::size_t{1} << 20;

// Moves what `held` has gathered to `out` once it passes the block size, or at the end.
void Pass(std::string& held, std::ostream* out, bool at_end) {
    if (out != nullptr && (at_end || held.size() >= kStreamedOutputBytes)) {
        out->write(held.data(), static_cast<std::streamsize>(held.size()));
        held.clear();
    }
}

// Reads the stream of `io` into `sink`, through the limits when there are any. Gives the
// cycle's result, and whether the time ran out and how many pages were in the ranges.
struct Reading {
    std::optional<CycleResult> cycle;
    bool timed_out = false;
    int selected_pages = 0;
};

template <typename Sink>
Reading ReadLimited(const FilterEntries& entries, void* io, StreamSettings settings, Sink& sink,
                    const ReadingLimits& limits) {
    if (!limits.pages && !limits.timeout_seconds) {
        return {ReadStream(entries, io, settings, sink, sink)};
    }
    LimitedSink limited(sink, limits);
    Reading reading{ReadStream(entries, io, settings, limited, limited)};
    reading.timed_out = limited.TimedOut();
    reading.selected_pages = limited.SelectedPages();
    return reading;
}

// The notes of the page reports: each damaged page, and with `warn_empty` each page whose text
// is drawn as shapes.
void AddPageNotes(const std::vector<PageReport>& reports, const BatchOptions& options,
                  Result& result) {
    for (const PageReport& report : reports) {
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
    const std::string parts =
        DescribeDamagedParts(job.path, job.source == Job::kFile ? nullptr : &held.bytes);
    if (!parts.empty()) {
        message += ": " + parts;
    }
}

// An SVG page of the file: written into `folder` as it comes once the stream has told the page
// count (the pages are named by it: the digits of the count, or with --pages of the highest page
// asked for), so that a long document is never held; held in the result until the end
// otherwise.
void WriteOrHoldSvgPage(const PageGraphics& page, const SvgResources& resources, int total,
                        const BatchOptions& options, const fs::path* folder, Result& result) {
    if (folder == nullptr || total <= 0) {
        result.svg_pages.emplace_back(page.index, PageAsSvg(page, resources));
        return;
    }
    std::size_t count = static_cast<std::size_t>(total);
    if (options.limits.pages) {
        count = std::min(count, static_cast<std::size_t>(options.limits.pages->Last()));
    }
    count = std::max(count, static_cast<std::size_t>(page.index));
    result.svg_count = count;
    const auto file_of = [count](int index) {
        return PageName(static_cast<std::size_t>(index), count);
    };
    const fs::path path = *folder / PageName(static_cast<std::size_t>(page.index), count);
    if (const std::optional<std::string> reason =
            WriteOutputFile(path, NamePageLinks(PageAsSvg(page, resources), file_of))) {
        result.write_failure += (result.write_failure.empty() ? "" : "\n") + path.string() +
                                ": cannot write: " + *reason;
    } else {
        result.written_svg.push_back(path);
    }
}

// Reads one file. Its output goes to `out` as it comes, or, when `out` is null, is held in the
// result; SVG pages are written into `svg_folder` as they come (or held in the result).
Result ProcessFile(const FilterEntries& entries, const Job& job, const BatchOptions& options,
                   std::ostream* out, const StreamedInput& stdin_input,
                   const fs::path* svg_folder = nullptr) {
    Result result;
    if (!job.error.empty()) {
        result.error = job.error;
        return result;
    }
    StreamedInput streamed;
    if (job.source == Job::kStream) {
        streamed = ReadStreamPath(job.path);
    }
    const StreamedInput& held = job.source == Job::kStdin ? stdin_input : streamed;
    if (job.source != Job::kFile && (!held.error.empty() || held.bytes.empty())) {
        result.error = held.error.empty() ? "empty input" : held.error;
        return result;
    }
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
    constexpr std::uint32_t kSummaries =
        XPS_EXTENSION_TEXT_GEOMETRY | XPS_EXTENSION_DOCUMENT_STRUCTURE;
    const StreamSettings graphics{
        .text_only = false,
        .extensions =
            command == Command::kSvg || command == Command::kInfo ? kKnownExtensions : kSummaries};
    if (command == Command::kText || command == Command::kRuns) {
        TextSink sink(out, kStreamedOutputBytes,
                      command == Command::kText ? TextSink::kJoinRuns : TextSink::kLinePerRun);
        reading = ReadLimited(entries, io.get(), {.text_only = true, .extensions = kSummaries},
                              sink, options.limits);
        sink.Finish();
        result.output = std::move(sink.Text());
        AddPageNotes(sink.PageReports(), options, result);
    } else if (command == Command::kInfo) {
        InfoSink sink;
        reading = ReadLimited(entries, io.get(), graphics, sink, options.limits);
        result.output = sink.Json(job.path) + "\n";
        AddPageNotes(sink.PageReports(), options, result);
    } else {
        // Each page is drawn once the next begins, and then dropped; images come from the
        // package as their pages are drawn.
        std::size_t written = 0;
        int undrawn_images = 0;
        PackageImages package_images(job.path, job.source != Job::kFile ? &held.bytes : nullptr);
        const ImageLoader images = [&](const std::string& name) {
            return package_images.Load(name);
        };
        FontOutlines fonts(images);
        const SvgResources resources{.images = &images,
                                     .undrawn = &undrawn_images,
                                     .fonts = &fonts,
                                     .text_as_text = options.text_as_text};
        GraphicsSink sink(
            [&](PageGraphics&& page) {
                result.last_index = std::max(result.last_index, page.index);
                if (command == Command::kSvg) {
                    WriteOrHoldSvgPage(page, resources, sink.SequencePages(), options, svg_folder,
                                       result);
                } else if (command == Command::kLayoutJson) {
                    AppendLayoutJson(page, static_cast<std::size_t>(page.index), job.path,
                                     result.output);
                } else {
                    AppendLayoutText(page, ++written, result.output);
                }
                Pass(result.output, out, false);
            },
            command == Command::kSvg ? GraphicsSink::Keep::kEverything : GraphicsSink::Keep::kRuns);
        reading = ReadLimited(entries, io.get(), graphics, sink, options.limits);
        sink.FinishPages();
        AddPageNotes(sink.PageReports(), options, result);
        if (undrawn_images > 0) {
            result.image_note =
                std::to_string(undrawn_images) + " images not drawn (JPEG XR or unreadable)";
        }
    }
    Pass(result.output, out, true);
    if (!reading.cycle) {
        result.error = "out of memory";
        return result;
    }
    const CycleResult& cycle = *reading.cycle;
    result.pages = cycle.sections - cycle.failed_sections;
    if (!cycle.closed_early) {
        result.last_index = std::max(result.last_index, cycle.sections);
    }
    if (cycle.open_status != 0) {
        result.error =
            job.source != Job::kFile ? "not an XPS document" : DiagnoseUnreadablePackage(job.path);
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

const char* Extension(Command command) {
    switch (command) {
        case Command::kText:
        case Command::kRuns:
        case Command::kLayoutText:
            return ".txt";
        case Command::kLayoutJson:
            return ".jsonl";
        default:
            return ".json";
    }
}

fs::path OutputPath(const BatchOptions& options, const Job& job) {
    fs::path relative = job.relative;
    relative.replace_extension(Extension(options.command));
    return fs::path(*options.output) / relative;
}

// The folder that takes the SVG pages of one input: the output folder, or a folder of the
// input's name there when there are several inputs.
fs::path SvgFolder(const BatchOptions& options, const Job& job, bool several) {
    fs::path folder(*options.output);
    if (several) {
        fs::path relative = job.relative;
        folder /= relative.replace_extension();
    }
    return folder;
}

// The name of page `number` (from 1) of `count`: zero-padded to the digits of the count, so that
// the names sort as the pages do ("page-001.svg" of 149; "page-1.svg" of one).
std::string PageName(std::size_t number, std::size_t count) {
    const std::string digits = std::to_string(number);
    const std::size_t width = std::to_string(count).size();
    return "page-" + std::string(width > digits.size() ? width - digits.size() : 0, '0') + digits +
           ".svg";
}

bool IsPageName(const std::string& name) {
    return name.size() > 9 && name.starts_with("page-") && name.ends_with(".svg") &&
           std::all_of(name.begin() + 5, name.end() - 4,
                       [](char c) { return c >= '0' && c <= '9'; });
}

// The pages an earlier run left in `folder` that are not among those just written: a document's
// pages are replaced as a whole.
void RemoveEarlierPages(const fs::path& folder, std::size_t count) {
    std::error_code error;
    std::vector<fs::path> earlier;
    for (auto it = fs::directory_iterator(folder, error); !error && it != fs::directory_iterator();
         it.increment(error)) {
        earlier.push_back(it->path());
    }
    for (const fs::path& path : earlier) {
        const std::string name = path.filename().string();
        if (!IsPageName(name)) {
            continue;
        }
        std::size_t number = 0;
        const auto parsed = std::from_chars(name.data() + 5, name.data() + name.size() - 4, number);
        if (parsed.ec != std::errc() || number == 0 || number > count ||
            PageName(number, count) != name) {
            fs::remove(path, error);
        }
    }
}

// Workers that map and unmap their part and page buffers take turns at the process's address
// space, every unmapping stopping the others' page faults: buffers up to 8 MiB come from the
// heap instead, and up to 32 MiB of freed heap is kept for the next file (about 15 % more files
// a second with 15 workers).
void KeepBuffersInTheHeap() {
#ifdef __GLIBC__
    mallopt(M_MMAP_THRESHOLD, 8 << 20);
    mallopt(M_TRIM_THRESHOLD, 32 << 20);
#endif
}

constexpr std::pair<dev_t, ino_t> kNoFile{0, 0};

// The device and inode of the file at `path`, or kNoFile when there is none.
std::pair<dev_t, ino_t> FileIdentity(const char* path) {
    struct stat status {};
    if (::stat(path, &status) != 0) {
        return kNoFile;
    }
    return {status.st_dev, status.st_ino};
}

// Where each job's output goes, checked before anything is read or written: no output may be
// one of the inputs, and no two inputs may write the same output. Gives the message of the
// first problem, or nothing.
std::optional<std::string> CheckOutputs(const BatchOptions& options, const std::vector<Job>& jobs,
                                        bool one_file_output) {
    if (!options.output) {
        return std::nullopt;
    }
    std::error_code error;
    const fs::path output(*options.output);
    const std::string needs = jobs.size() > 1 ? "several inputs" : "a folder input";
    if (!one_file_output && fs::exists(output, error) && !fs::is_directory(output, error)) {
        return *options.output + ": a file, but " + needs + " need a folder to write into";
    }
    // A new path named like an output file is taken for a mistake rather than made a folder.
    if (!one_file_output && options.command != Command::kSvg && !fs::exists(output, error) &&
        !options.output->ends_with('/') && output.extension() == Extension(options.command)) {
        return *options.output + ": named as a file, but " + needs +
               " need a folder to write into (end it with / to make a folder of that name)";
    }
    // Each file is looked at once, so that a thousand inputs cost a thousand looks, not a
    // million.
    std::map<std::pair<dev_t, ino_t>, std::size_t> inputs;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        if (jobs[i].error.empty() && jobs[i].source != Job::kStdin) {
            inputs.emplace(FileIdentity(jobs[i].path.c_str()), i);
        }
    }
    inputs.erase(kNoFile);
    std::map<std::string, std::size_t> writers;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        const Job& job = jobs[i];
        if (!job.error.empty()) {
            continue;
        }
        const fs::path path = options.command == Command::kSvg
                                  ? SvgFolder(options, job, jobs.size() > 1)
                                  : (one_file_output ? output : OutputPath(options, job));
        if (const auto input = inputs.find(FileIdentity(path.c_str())); input != inputs.end()) {
            return path.string() + ": is the input " + jobs[input->second].path +
                   "; choose another output";
        }
        const auto [at, added] = writers.emplace(path.lexically_normal().string(), i);
        if (!added) {
            return path.string() + ": both " + jobs[at->second].path + " and " + job.path +
                   " would be written there";
        }
    }
    return std::nullopt;
}

// Files done, pages a second and the time left, on one line of the terminal.
void ShowProgress(std::size_t done, std::size_t total, int pages,
                  std::chrono::steady_clock::duration elapsed) {
    const double seconds = std::chrono::duration<double>(elapsed).count();
    const double rate = seconds > 0 ? pages / seconds : 0;
    const double left =
        done > 0 ? seconds * static_cast<double>(total - done) / static_cast<double>(done) : 0;
    std::fprintf(stderr, "\r%zu/%zu files, %.0f pages/s, %.0f s left   ", done, total, rate, left);
    std::fflush(stderr);
}

// The SVG pages of one input, each named by its index across the sequence, padded to the digits
// of the last index the stream reached; an earlier run's other pages are removed, unless only
// some pages were asked for. Gives the message of a failure, or nothing.
std::string WriteSvgPages(const fs::path& folder, const Result& result, bool all_pages) {
    std::string failures;
    const auto count = static_cast<std::size_t>(result.last_index);
    const auto file_of = [count](int index) {
        return PageName(static_cast<std::size_t>(index), count);
    };
    for (const auto& [index, svg] : result.svg_pages) {
        const fs::path page = folder / PageName(static_cast<std::size_t>(index), count);
        if (const std::optional<std::string> reason =
                WriteOutputFile(page, NamePageLinks(svg, file_of))) {
            failures +=
                (failures.empty() ? "" : "\n") + page.string() + ": cannot write: " + *reason;
        }
    }
    if (failures.empty() && all_pages) {
        RemoveEarlierPages(folder, count);
    }
    return failures;
}

// Whether what an earlier run wrote at `output` is newer than the input: a file, or for svg a
// folder holding a page.
bool UpToDate(const Job& job, const fs::path& output, bool svg) {
    std::error_code error;
    const fs::file_time_type input_time = fs::last_write_time(job.path, error);
    if (error || job.source != Job::kFile) {
        return false;
    }
    if (!svg) {
        const fs::file_time_type output_time = fs::last_write_time(output, error);
        return !error && fs::is_regular_file(output, error) && output_time > input_time;
    }
    for (auto it = fs::directory_iterator(output, error); !error && it != fs::directory_iterator();
         it.increment(error)) {
        if (IsPageName(it->path().filename().string()) && it->last_write_time(error) > input_time &&
            !error) {
            return true;
        }
    }
    return false;
}

// How the outputs of a batch are laid out.
struct Plan {
    const BatchOptions& options;
    const std::vector<Job>& jobs;
    bool one_file_output = false;  // -o names the output file of the one input
    bool to_stdout = false;
    bool stream_to_stdout = false;  // one input to stdout: written as it comes

    fs::path OutputOf(const Job& job) const {
        return one_file_output ? fs::path(*options.output) : OutputPath(options, job);
    }
    fs::path SvgFolderOf(const Job& job) const { return SvgFolder(options, job, jobs.size() > 1); }
};

// Reads one job and, with an output folder or file, writes what it gave there.
Result RunJob(const FilterEntries& entries, const Plan& plan, const Job& job,
              const StreamedInput& stdin_input) {
    const BatchOptions& options = plan.options;
    const bool svg = options.command == Command::kSvg;
    if (plan.to_stdout) {
        return ProcessFile(entries, job, options, plan.stream_to_stdout ? &std::cout : nullptr,
                           stdin_input);
    }
    const fs::path output = svg ? plan.SvgFolderOf(job) : plan.OutputOf(job);
    if (options.skip_up_to_date && job.error.empty() && UpToDate(job, output, svg)) {
        return {.skipped = true};
    }
    if (svg) {
        Result result = ProcessFile(entries, job, options, nullptr, stdin_input, &output);
        const bool all_pages = !options.limits.pages;
        if (!result.error.empty()) {
            // A file that fails leaves no pages.
            std::error_code ignored;
            for (const fs::path& page : result.written_svg) {
                fs::remove(page, ignored);
            }
        } else if (result.written_svg.empty()) {
            result.write_failure = WriteSvgPages(output, result, all_pages);
        } else if (result.write_failure.empty() && all_pages) {
            RemoveEarlierPages(output, result.svg_count);
        }
        result.svg_pages.clear();
        return result;
    }
    OutputFile file(output);
    Result result = ProcessFile(entries, job, options, &file.Stream(), stdin_input);
    if (result.error.empty()) {
        if (const std::optional<std::string> reason = file.Commit()) {
            result.write_failure = output.string() + ": cannot write: " + *reason;
        }
    }
    return result;
}

// Results to stdout are written in input order, so a worker may run this many files ahead of
// the one being written, and no further: the results held stay bounded behind a slow file.
constexpr std::size_t kAheadPerWorker = 2;

}  // namespace

int RunBatch(const FilterLibrary& library, const BatchOptions& options) {
    PrepareOutputs();
    const std::vector<Job> jobs = ExpandInputs(options.inputs);
    std::error_code error;
    Plan plan{.options = options, .jobs = jobs};
    // One input file with -o: the output is that file, unless -o names a folder (one that
    // exists, or a path that ends in a slash).
    plan.one_file_output = options.output && !options.output->ends_with('/') && jobs.size() == 1 &&
                           !fs::is_directory(options.inputs.front(), error) &&
                           !fs::is_directory(*options.output, error);
    plan.to_stdout = !options.output;
    plan.stream_to_stdout = plan.to_stdout && jobs.size() == 1;
    if (const std::optional<std::string> problem =
            CheckOutputs(options, jobs, plan.one_file_output)) {
        std::cerr << "xpsfilter: " << *problem << "\n";
        return 2;
    }
    const auto stdin_jobs = std::count_if(jobs.begin(), jobs.end(),
                                          [](const Job& job) { return job.source == Job::kStdin; });
    if (stdin_jobs > 1) {
        std::cerr << "xpsfilter: - (stdin) can be read once only\n";
        return 2;
    }
    const StreamedInput stdin_input = stdin_jobs > 0 ? ReadStdin() : StreamedInput{};
    const bool progress = !options.quiet && jobs.size() > 1 && isatty(STDERR_FILENO) != 0;

    std::vector<Result> results(jobs.size());
    std::mutex mutex;
    std::condition_variable finished;
    std::condition_variable consumed;
    std::size_t next = 0;
    std::size_t written = 0;  // results taken by the writer
    const unsigned count =
        std::max(1u, std::min<unsigned>(options.jobs, static_cast<unsigned>(jobs.size())));
    const std::size_t ahead = plan.to_stdout ? kAheadPerWorker * count : jobs.size();
    const auto work = [&] {
        while (true) {
            std::size_t i = 0;
            {
                std::unique_lock lock(mutex);
                consumed.wait(lock, [&] { return next >= jobs.size() || next < written + ahead; });
                if (next >= jobs.size()) {
                    return;
                }
                i = next++;
            }
            Result result = RunJob(library.Entries(), plan, jobs[i], stdin_input);
            const std::lock_guard lock(mutex);
            results[i] = std::move(result);
            results[i].done = true;
            finished.notify_all();
        }
    };
    if (count > 1) {
        KeepBuffersInTheHeap();
    }
    std::vector<std::thread> workers;
    for (unsigned i = 0; i < count; ++i) {
        workers.emplace_back(work);
    }

    // Results are reported, and written to stdout, in input order as they come in.
    const auto start = std::chrono::steady_clock::now();
    int exit_code = 0;
    int pages = 0;
    std::size_t skipped = 0;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        Result result;
        {
            std::unique_lock lock(mutex);
            while (!results[i].done) {
                finished.wait_for(lock, std::chrono::milliseconds(200));
                if (progress) {
                    ShowProgress(i, jobs.size(), pages, std::chrono::steady_clock::now() - start);
                }
            }
            result = std::move(results[i]);
            results[i] = {.done = true};
            written = i + 1;
        }
        consumed.notify_all();
        pages += result.pages;
        skipped += result.skipped;
        if (progress) {
            std::fputs("\r\033[K", stderr);
        }
        if (!result.error.empty()) {
            std::cerr << jobs[i].path << ": " << result.error << "\n";
            exit_code = 1;
            continue;
        }
        if (!result.warning.empty()) {
            std::cerr << jobs[i].path << ": " << result.warning << "\n";
        }
        if (!result.image_note.empty()) {
            std::cerr << jobs[i].path << ": " << result.image_note << "\n";
        }
        for (const std::string& note : result.page_notes) {
            std::cerr << jobs[i].path << ": " << note << "\n";
        }
        if (options.strict && result.damaged_pages > 0) {
            exit_code = 1;
        }
        if (!result.write_failure.empty()) {
            std::cerr << result.write_failure << "\n";
            exit_code = 1;
        }
        if (plan.to_stdout && !plan.stream_to_stdout) {
            // Text of several files: each after a line that names it, as head does; or, without
            // names, a form feed apart, as pages are.
            const bool text = options.command == Command::kText ||
                              options.command == Command::kRuns ||
                              options.command == Command::kLayoutText;
            if (text && !options.no_filename) {
                std::cout << (i > 0 ? "\n" : "") << "==> " << jobs[i].path << " <==\n";
            }
            std::cout << result.output;
            if (text && options.no_filename && i + 1 < jobs.size()) {
                std::cout << '\f';
            }
        }
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    if (skipped > 0 && !options.quiet) {
        std::cerr << "xpsfilter: " << skipped << " of " << jobs.size()
                  << " files up to date, not read again\n";
    }
    // A write to stdout that failed (a full disk) fails the run; a closed pipe has ended it
    // quietly already (SIGPIPE).
    errno = 0;
    std::cout.flush();
    if (!std::cout) {
        std::cerr << "stdout: cannot write: "
                  << (errno != 0 ? std::string(std::strerror(errno)) : "write failed") << "\n";
        exit_code = 1;
    }
    return exit_code;
}

}  // namespace xpshost
