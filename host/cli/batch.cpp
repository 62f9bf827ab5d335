#include "cli/batch.h"

#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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
#include <new>
#include <optional>
#include <thread>

#include "cli/inputs.h"
#include "cli/output_file.h"
#include "media/package_images.h"
#include "outputs/command_outputs.h"
#include "outputs/drawing_module.h"
#include "outputs/package_parts.h"
#include "outputs/svg_pages.h"
#include "reading/reading.h"
#include "reading/recognised_text.h"
#include "xpsfilter/host.h"

namespace xpshost {
namespace {

namespace fs = std::filesystem;

// What reading one job gave: the reading's result, the text held for stdout, and the failures
// of writing its outputs.
struct Result {
    ReadingResult reading;
    std::string output;         // the text not passed on as it came
    std::string write_failure;  // a whole message: an output that could not be written
    bool skipped = false;       // up to date
    bool done = false;
};

// Reads `job` into `output`; a job that names no input it can read fails with its reason.
ReadingResult ReadJob(const FilterEntries& entries, const Job& job, Output& output,
                      const BatchOptions& options, const StreamedInput& stdin_input) {
    if (!job.error.empty()) {
        return {.error = job.error};
    }
    if (job.source == Job::kStdin && !stdin_input.error.empty()) {
        return {.error = stdin_input.error};
    }
    return ReadInput(entries, InputOf(job, stdin_input.bytes), output,
                     {.limits = options.limits, .warn_empty = options.warn_empty});
}

// Whether a file's reading succeeded, so that its outputs are put in place: it gave no error,
// and with --strict it met no damaged page.
bool Succeeded(const ReadingResult& reading, const BatchOptions& options) {
    return reading.error.empty() && !(options.strict && reading.damaged_pages > 0);
}

// Writes the images the output shows into `folder`: its drawings, and the job's image parts at
// their parts' paths; all put in place when all were written (none when there are none). An
// image that can't be read is left out and named in `notes`.
// Gives the message of a failure, or nothing.
std::optional<std::string> WriteImages(const Job& job, const StreamedInput& stdin_input,
                                       const TextualOutput& output, const fs::path& folder,
                                       std::vector<std::string>& notes) {
    PackageImages package(job.path, job.source == Job::kStdin ? &stdin_input.bytes : nullptr);
    OutputFolder images(folder, {});
    for (const auto& [path, svg] : output.DrawingsShown()) {
        if (std::optional<std::string> failure = images.Add(path, svg)) {
            return failure;
        }
    }
    const std::vector<std::string> names = output.ImagesShown();
    for (const std::string& name : names) {
        const std::optional<ImageData> image = package.Load(name);
        if (!image) {
            notes.push_back(name + ": the image can't be read");
            continue;
        }
        if (std::optional<std::string> failure = images.Add(SafePartPath(name), image->bytes)) {
            return failure;
        }
    }
    return images.Commit();
}

// Reads one job into text: to `out` as it comes, or, when `out` is null, held in the result;
// with --images, the images its figures show go into `images_folder`, which the text names as
// `images_reference`.
Result ReadText(const FilterEntries& entries, const Job& job, const BatchOptions& options,
                std::ostream* out, const StreamedInput& stdin_input,
                const fs::path& images_folder = {}, const fs::path& images_reference = {}) {
    TextualChoices choices{.keep_unreadable = options.keep_unreadable,
                           .structure = options.structure,
                           .keep_furniture = options.keep_furniture};
    if (options.images) {
        choices.images_folder = images_reference;
    }
    // Recognised text joins its pages once the reading is done: the text is held till then.
    const bool recognising = options.ocr && (options.command == Command::kText ||
                                             options.command == Command::kLayoutJson);
    const std::unique_ptr<TextualOutput> output =
        MakeTextualOutput(options.command, job.path, recognising ? nullptr : out, choices);
    Result result{.reading = ReadJob(entries, job, *output, options, stdin_input)};
    result.output = std::move(output->Held());
    if (recognising && Succeeded(result.reading, options) && job.error.empty()) {
        const RecognitionChoices recognition{.language = options.ocr_language,
                                             .limits = options.limits};
        const Input input = InputOf(job, stdin_input.bytes);
        if (options.command == Command::kText) {
            AddRecognisedText(entries, input, output->PageReports(), recognition, &result.output,
                              &result.reading.notes);
        } else {
            AddRecognisedLines(entries, input, output->PageReports(), recognition, job.path,
                               &result.output, &result.reading.notes);
        }
        if (out != nullptr) {
            out->write(result.output.data(), static_cast<std::streamsize>(result.output.size()));
            result.output.clear();
        }
    }
    if (Succeeded(result.reading, options) && options.images) {
        if (std::optional<std::string> failure =
                WriteImages(job, stdin_input, *output, images_folder, result.reading.notes)) {
            result.write_failure = std::move(*failure);
        }
    }
    return result;
}

const char* Extension(Command command) {
    switch (command) {
        case Command::kText:
        case Command::kRuns:
        case Command::kLayoutText:
            return ".txt";
        case Command::kMarkdown:
            return ".md";
        case Command::kPdf:
            return ".pdf";
        case Command::kLayoutJson:
        case Command::kElements:
            return ".jsonl";
        default:
            return ".json";
    }
}

fs::path OutputPath(const BatchOptions& options, const Job& job) {
    fs::path relative = job.relative;
    if (options.keep_extension) {
        relative += Extension(options.command);
    } else {
        relative.replace_extension(Extension(options.command));
    }
    return fs::path(*options.output) / relative;
}

// Whether the command writes a folder for each input (svg's and png's pages, extract's parts).
bool WritesFolders(Command command) {
    return command == Command::kSvg || command == Command::kPng || command == Command::kExtract;
}

// What names the page files of svg and png; null for other commands.
using PageNameTest = bool (*)(const std::string&);
PageNameTest PageFilesOf(Command command) {
    return command == Command::kSvg   ? IsSvgPageName
           : command == Command::kPng ? IsPngPageName
                                      : nullptr;
}

// The folder that takes the pages, parts or images of one input: the folder `base`, or a folder
// of the input's name there when there are several inputs.
fs::path InputFolderPath(const fs::path& base, const BatchOptions& options, const Job& job,
                         bool several) {
    fs::path folder = base;
    if (several) {
        fs::path relative = job.relative;
        folder /= options.keep_extension ? relative : relative.replace_extension();
    }
    return folder;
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
// one of the inputs, which refuses the run (the message of the first is given); and no two
// inputs may write the same output: each input of such an output gets the error that names it
// and the others, and fails alone.
std::optional<std::string> CheckOutputs(const BatchOptions& options, std::vector<Job>& jobs,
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
    if (!one_file_output && !WritesFolders(options.command) && !fs::exists(output, error) &&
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
    std::map<std::string, std::vector<std::size_t>> writers;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        const Job& job = jobs[i];
        if (!job.error.empty()) {
            continue;
        }
        const fs::path path = WritesFolders(options.command)
                                  ? InputFolderPath(output, options, job, jobs.size() > 1)
                                  : (one_file_output ? output : OutputPath(options, job));
        if (const auto input = inputs.find(FileIdentity(path.c_str())); input != inputs.end()) {
            return path.string() + ": is the input " + jobs[input->second].path +
                   "; choose another output";
        }
        writers[path.lexically_normal().string()].push_back(i);
    }
    for (const auto& [path, writing] : writers) {
        for (std::size_t i = 0; writing.size() > 1 && i < writing.size(); ++i) {
            std::string others;
            bool only_extensions_differ = true;
            for (const std::size_t other : writing) {
                if (other != writing[i]) {
                    others += others.empty() ? "" : ", ";
                    others += jobs[other].path;
                    only_extensions_differ =
                        only_extensions_differ && jobs[other].relative != jobs[writing[i]].relative;
                }
            }
            std::string& message = jobs[writing[i]].error;
            message = "its output ";
            message += path;
            message += " would be written by ";
            message += others;
            message += " too";
            if (only_extensions_differ && !options.keep_extension) {
                message += " (--keep-extension writes each)";
            }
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

// Whether what an earlier run wrote at `output` is complete and newer than the input: a file,
// or for svg and png a folder that holds nothing but pages (`is_page`), as a document's pages
// are put in place as a whole (a folder that holds other files too is written into, and never
// taken as up to date).
bool UpToDate(const Job& job, const fs::path& output, PageNameTest is_page) {
    std::error_code error;
    const fs::file_time_type input_time = fs::last_write_time(job.path, error);
    if (error || job.source != Job::kFile) {
        return false;
    }
    if (is_page == nullptr) {
        const fs::file_time_type output_time = fs::last_write_time(output, error);
        return !error && fs::is_regular_file(output, error) && output_time > input_time;
    }
    bool newer = false;
    for (auto it = fs::directory_iterator(output, error); !error && it != fs::directory_iterator();
         it.increment(error)) {
        if (!is_page(it->path().filename().string()) || !it->is_regular_file(error)) {
            return false;
        }
        newer = newer || it->last_write_time(error) > input_time;
    }
    return newer && !error;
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
    fs::path FolderOf(const Job& job) const {
        return InputFolderPath(*options.output, options, job, jobs.size() > 1);
    }
    // With --images: the folder of the job's images.
    fs::path ImagesOf(const Job& job) const {
        return InputFolderPath(*options.images, options, job, jobs.size() > 1);
    }
};

// How a text written to `output` (or to stdout, when empty) names the files of `folder`: from
// the output's folder, or as given.
fs::path ImagesReference(const fs::path& folder, const fs::path& output) {
    if (output.empty()) {
        return folder;
    }
    std::error_code error;
    const fs::path from = fs::absolute(output, error).parent_path().lexically_normal();
    const fs::path to = fs::absolute(folder, error).lexically_normal();
    const fs::path relative = to.lexically_relative(from);
    return relative.empty() ? to : relative;
}

// Reads the job into `pages` and puts its page files in place in `folder` when the file
// succeeded and every page was written.
Result PutPagesInPlace(const FilterEntries& entries, const Job& job, const BatchOptions& options,
                       const StreamedInput& stdin_input, PageFileSet& pages,
                       OutputFolder& pages_folder) {
    Result result{.reading = ReadJob(entries, job, pages, options, stdin_input)};
    result.write_failure = pages.WriteFailures();
    if (!Succeeded(result.reading, options) || !result.write_failure.empty()) {
        return result;  // nothing is put in place
    }
    for (const PageFiles::Page& page : pages.Held()) {
        if (const std::optional<std::string> failure = pages_folder.Add(page.name, page.bytes)) {
            result.write_failure = *failure;
            return result;
        }
    }
    if (const std::optional<std::string> failure = pages_folder.Commit()) {
        result.write_failure = *failure;
    }
    return result;
}

// Reads one job's SVG or PNG pages into `folder`, put in place as a whole when the file
// succeeded: written as they come once the stream has told the page count, else at the end. The
// pages an earlier run left there go, unless only some pages were asked for.
Result ReadPageFiles(const FilterEntries& entries, const Job& job, const BatchOptions& options,
                     const fs::path& folder, const StreamedInput& stdin_input) {
    OutputFolder pages_folder(folder, {.is_set_file = PageFilesOf(options.command),
                                       .keep_earlier = options.limits.pages.has_value()});
    const std::optional<int> last_page =
        options.limits.pages ? std::optional<int>(options.limits.pages->Last()) : std::nullopt;
    const PageFiles::PageWriter writer = [&](const std::string& name, const std::string& bytes) {
        return pages_folder.Add(name, bytes);
    };
    if (options.command == Command::kPng) {
        // Loaded before the batch began (RunBatch).
        const std::unique_ptr<PageFileSet> pages = LoadDrawingModule(nullptr)->png_pages(
            {.path = job.path,
             .bytes = job.source == Job::kStdin ? &stdin_input.bytes : nullptr,
             .dpi = options.dpi,
             .width = options.width,
             .height = options.height,
             .last_page = last_page,
             .writer = writer});
        return PutPagesInPlace(entries, job, options, stdin_input, *pages, pages_folder);
    }
    SvgPageSet pages(job.path, job.source == Job::kStdin ? &stdin_input.bytes : nullptr,
                     options.text_as_text, last_page, writer);
    return PutPagesInPlace(entries, job, options, stdin_input, pages, pages_folder);
}

// Reads one job into a PDF at `output`, put in place when the file succeeded.
Result ReadPdf(const FilterEntries& entries, const Job& job, const BatchOptions& options,
               const fs::path& output, const StreamedInput& stdin_input) {
    // Loaded before the batch began (RunBatch).
    const std::unique_ptr<DocumentFile> pdf = LoadDrawingModule(nullptr)->pdf_document(
        {.path = job.path, .bytes = job.source == Job::kStdin ? &stdin_input.bytes : nullptr});
    Result result{.reading = ReadJob(entries, job, *pdf, options, stdin_input)};
    if (!Succeeded(result.reading, options) || result.reading.no_page_selected) {
        return result;  // its reason told
    }
    if (!pdf->Failure().empty()) {
        result.write_failure = CannotWrite(output, pdf->Failure());
        return result;
    }
    OutputFile file(output);
    file.Stream().write(pdf->Bytes().data(), static_cast<std::streamsize>(pdf->Bytes().size()));
    if (const std::optional<std::string> reason = file.Commit()) {
        result.write_failure = CannotWrite(output, *reason);
    }
    return result;
}

// Reads one job's images and fonts and writes them into `folder`, all put in place when the file
// succeeded and every part was written; none over a file that is there already, without --force.
Result ReadParts(const FilterEntries& entries, const Job& job, const BatchOptions& options,
                 const fs::path& folder, const StreamedInput& stdin_input) {
    PackageParts parts(job.path, job.source == Job::kStdin ? &stdin_input.bytes : nullptr);
    Result result{.reading = ReadJob(entries, job, parts, options, stdin_input)};
    if (!Succeeded(result.reading, options)) {
        return result;
    }
    OutputFolder parts_folder(folder, {});
    parts.Load(
        [&](const fs::path& relative, const std::string& bytes) {
            std::error_code error;
            if (!options.force && fs::exists(fs::symlink_status(folder / relative, error))) {
                result.write_failure =
                    (folder / relative).string() + ": there already; --force writes over it";
                return false;
            }
            if (std::optional<std::string> failure = parts_folder.Add(relative, bytes)) {
                result.write_failure = std::move(*failure);
                return false;
            }
            return true;
        },
        result.reading.notes);
    if (result.write_failure.empty()) {
        if (std::optional<std::string> failure = parts_folder.Commit()) {
            result.write_failure = std::move(*failure);
        }
    }
    return result;
}

// Reads one job and, with an output folder or file, writes what it gave there.
Result RunJob(const FilterEntries& entries, const Plan& plan, const Job& job,
              const StreamedInput& stdin_input) {
    const BatchOptions& options = plan.options;
    const PageNameTest pages = PageFilesOf(options.command);
    if (options.command == Command::kExtract) {
        return ReadParts(entries, job, options, plan.FolderOf(job), stdin_input);
    }
    const fs::path images = options.images ? plan.ImagesOf(job) : fs::path();
    if (plan.to_stdout) {
        return ReadText(entries, job, options, plan.stream_to_stdout ? &std::cout : nullptr,
                        stdin_input, images, images);
    }
    const fs::path output = pages != nullptr ? plan.FolderOf(job) : plan.OutputOf(job);
    if (options.skip_up_to_date && job.error.empty() && UpToDate(job, output, pages)) {
        return {.skipped = true};
    }
    if (pages != nullptr) {
        return ReadPageFiles(entries, job, options, output, stdin_input);
    }
    if (options.command == Command::kPdf) {
        return ReadPdf(entries, job, options, output, stdin_input);
    }
    OutputFile file(output);
    Result result = ReadText(entries, job, options, &file.Stream(), stdin_input, images,
                             options.images ? ImagesReference(images, output) : fs::path());
    if (Succeeded(result.reading, options) && result.write_failure.empty()) {
        if (const std::optional<std::string> reason = file.Commit()) {
            result.write_failure = CannotWrite(output, *reason);
        }
    }
    return result;
}

// RunJob, with what it throws (memory running out while writing, say) its file's failure: the
// other files are read on.
Result RunJobCaught(const FilterEntries& entries, const Plan& plan, const Job& job,
                    const StreamedInput& stdin_input) {
    try {
        return RunJob(entries, plan, job, stdin_input);
    } catch (const std::bad_alloc&) {
        return {.reading = {.error = "out of memory"}};
    } catch (const std::exception& error) {
        return {.reading = {.error = error.what()}};
    }
}

// Results to stdout are written in input order, so a worker may run this many files ahead of
// the one being written, and no further: the results held stay bounded behind a slow file.
constexpr std::size_t kAheadPerWorker = 2;

}  // namespace

int RunBatch(const FilterLibrary& library, const BatchOptions& options) {
    PrepareOutputs();
    std::vector<Job> jobs = ExpandInputs(options.inputs);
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
    if (std::string why; (options.command == Command::kPng || options.command == Command::kPdf) &&
                         !LoadDrawingModule(&why)) {
        std::cerr << "xpsfilter: " << why << "\n";
        return 1;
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
    std::size_t ahead = plan.to_stdout ? kAheadPerWorker * count : jobs.size();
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
            Result result = RunJobCaught(library.Entries(), plan, jobs[i], stdin_input);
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
        try {
            workers.emplace_back(work);
        } catch (const std::system_error&) {
            break;  // no more threads to be had (a limit of memory or of processes): fewer
        }
    }
    if (workers.empty()) {  // none: the files are read here, each result held until written
        ahead = jobs.size();
        work();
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
        pages += result.reading.pages;
        skipped += result.skipped;
        if (progress) {
            std::fputs("\r\033[K", stderr);
        }
        const ReadingResult& reading = result.reading;
        if (!reading.error.empty()) {
            std::cerr << jobs[i].path << ": " << reading.error << "\n";
            exit_code = 1;
            continue;
        }
        if (!reading.warning.empty()) {
            std::cerr << jobs[i].path << ": " << reading.warning << "\n";
        }
        for (const std::string& note : reading.notes) {
            std::cerr << jobs[i].path << ": " << note << "\n";
        }
        if (options.strict && reading.damaged_pages > 0) {
            exit_code = 1;
        }
        if (!result.write_failure.empty()) {
            std::cerr << result.write_failure << "\n";
            exit_code = 1;
        }
        if (plan.to_stdout && !plan.stream_to_stdout) {
            // Text of several files: each after a line that names it, as head does; or, without
            // names, a form feed apart, as pages are.
            const bool text =
                options.command == Command::kText || options.command == Command::kRuns ||
                options.command == Command::kLayoutText || options.command == Command::kMarkdown;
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
