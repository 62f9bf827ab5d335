#include "batch.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "diagnosis.h"
#include "graphics_sink.h"
#include "info_sink.h"
#include "layout.h"
#include "svg.h"
#include "text_sink.h"
#include "xpsfilter/host.h"

namespace xpshost {
namespace {

namespace fs = std::filesystem;

struct Job {
    std::string path;   // "-" for stdin
    fs::path relative;  // where its output goes under an output folder
    std::string error;  // set when the input could not even be found
};

// The input "-": the bytes of stdin, read once before the workers start.
constexpr const char* kStdin = "-";
// Stdin is held in memory, up to the package service's default part bound.
constexpr std::size_t kMaxStdinBytes = std::size_t{1} << 30;

struct StdinInput {
    std::string bytes;
    std::string error;
};

StdinInput ReadStdin() {
    StdinInput input;
    char block[1 << 16];
    while (std::cin.read(block, sizeof block) || std::cin.gcount() > 0) {
        input.bytes.append(block, static_cast<std::size_t>(std::cin.gcount()));
        if (input.bytes.size() > kMaxStdinBytes) {
            input.error = "larger than 1 GiB: give it as a file";
            input.bytes.clear();
            break;
        }
    }
    return input;
}

struct Result {
    std::string output;
    std::vector<std::string> svg_pages;  // svg: one document a page
    std::string error;                   // the reason the file failed
    std::string warning;                 // pages that could not be read, in a file that gave others
    int pages = 0;
    bool done = false;
};

bool IsXpsName(const fs::path& path) {
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".xps";
}

std::vector<Job> ExpandInputs(const std::vector<std::string>& inputs) {
    std::vector<Job> jobs;
    for (const std::string& input : inputs) {
        std::error_code error;
        if (fs::is_directory(input, error)) {
            std::vector<fs::path> found;
            for (auto it = fs::recursive_directory_iterator(
                     input, fs::directory_options::skip_permission_denied, error);
                 !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
                if (it->is_regular_file(error) && IsXpsName(it->path())) {
                    found.push_back(it->path());
                }
            }
            std::sort(found.begin(), found.end());
            if (found.empty()) {
                jobs.push_back({input, {}, "a folder without .xps files"});
            }
            for (const fs::path& path : found) {
                // Found under the folder, so its name there is a lexical matter: no look-ups.
                jobs.push_back({path.string(), path.lexically_relative(input), ""});
            }
        } else if (input == kStdin) {
            jobs.push_back({input, "stdin.xps", ""});
        } else if (fs::exists(input, error)) {
            jobs.push_back({input, fs::path(input).filename(), ""});
        } else {
            jobs.push_back({input, {}, "no such file or directory"});
        }
    }
    return jobs;
}

// Text of one file to stdout goes out as it comes, in blocks of this size.
constexpr std::size_t kStreamedTextBytes = std::size_t{1} << 20;

// `stream`, for text, takes the output as it comes; the rest is left in the result.
Result ProcessFile(const FilterEntries& entries, const Job& job, Command command,
                   std::ostream* stream, const StdinInput& stdin_input) {
    Result result;
    if (!job.error.empty()) {
        result.error = job.error;
        return result;
    }
    const bool from_stdin = job.path == kStdin;
    if (from_stdin && !stdin_input.error.empty()) {
        result.error = stdin_input.error;
        return result;
    }
    const std::unique_ptr<void, decltype(&UTIOClose)> io(
        from_stdin ? UTIOOpenMemory(stdin_input.bytes.data(), stdin_input.bytes.size())
                   : UTIOOpenPath(job.path.c_str()),
        &UTIOClose);
    if (!io) {
        result.error = "the file could not be opened";
        return result;
    }
    std::optional<CycleResult> read;
    const StreamSettings graphics{.text_only = false, .extensions = kKnownExtensions};
    if (command == Command::kText || command == Command::kRuns) {
        TextSink sink(stream, kStreamedTextBytes,
                      command == Command::kText ? TextSink::kJoinRuns : TextSink::kLinePerRun);
        read = ReadStream(entries, io.get(), {.text_only = true, .extensions = kKnownExtensions},
                          sink, sink);
        sink.Finish();
        result.output = std::move(sink.Text());
    } else if (command == Command::kInfo) {
        InfoSink sink;
        read = ReadStream(entries, io.get(), graphics, sink, sink);
        result.output = sink.Json(job.path) + "\n";
    } else {
        // Each page is drawn into the output once the next begins, and then dropped.
        std::size_t number = 0;
        GraphicsSink sink([&](PageGraphics&& page) {
            ++number;
            if (command == Command::kSvg) {
                result.svg_pages.push_back(PageAsSvg(page));
            } else if (command == Command::kLayoutJson) {
                AppendLayoutJson(page, number, job.path, result.output);
            } else {
                AppendLayoutText(page, number, result.output);
            }
        });
        read = ReadStream(entries, io.get(), graphics, sink, sink);
        sink.FinishPages();
    }
    if (!read) {
        result.error = "out of memory";
        return result;
    }
    const CycleResult& cycle = *read;
    result.pages = cycle.sections - cycle.failed_sections;
    if (cycle.open_status != 0) {
        result.error = from_stdin ? "not an XPS document" : DiagnoseUnreadablePackage(job.path);
    } else if (cycle.stalled) {
        result.error = "the filter stopped delivering sections";
    } else if (result.pages == 0) {
        result.error = "no page could be read (missing or damaged parts)";
    } else if (cycle.failed_sections > 0) {
        result.warning = std::to_string(cycle.failed_sections) + " of " +
                         std::to_string(cycle.sections) + " pages could not be read";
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

// The temporary file being written, removed when the run is interrupted: a fixed buffer, as the
// signal handler may only read it.
char interrupted_temporary[4096];
std::atomic<bool> temporary_set{false};

extern "C" void RemoveTemporaryAndStop(int signal) {
    if (temporary_set.load()) {
        ::unlink(interrupted_temporary);
    }
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

// Keeps `temporary` for the signal handler, or forgets it (null).
void NoteTemporary(const char* temporary) {
    temporary_set = false;
    const std::size_t length = temporary != nullptr ? std::strlen(temporary) : 0;
    if (temporary != nullptr && length < sizeof(interrupted_temporary)) {
        std::memcpy(interrupted_temporary, temporary, length + 1);
        temporary_set = true;
    }
}

// The mode of a new output file: what the umask leaves of 0666, read once before the workers
// start (umask can only be read by setting it).
mode_t new_file_mode = 0644;

// Why the last system call failed.
std::string Reason() { return std::strerror(errno); }

// Writes all of `bytes` to `fd`; gives the reason of a failure, or nothing.
std::optional<std::string> WriteAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ::ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return written < 0 ? Reason() : "nothing written";
        }
        done += static_cast<std::size_t>(written);
    }
    return std::nullopt;
}

// Writes `bytes` to `path`. A regular file, or a new one, is written under a temporary name
// beside it and renamed into place once complete, so that a failed or interrupted run never
// leaves a cut file that looks finished; a device or a FIFO is written as it is. Gives the
// reason of a failure, or nothing.
std::optional<std::string> WriteFile(const fs::path& path, const std::string& bytes) {
    std::error_code error;
    if (path.has_parent_path()) {
        fs::create_directories(path.parent_path(), error);
    }
    const fs::file_status status = fs::status(path, error);
    if (fs::exists(status) && !fs::is_regular_file(status)) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) {
            return Reason();
        }
        std::optional<std::string> failure = WriteAll(fd, bytes);
        if (::close(fd) != 0 && !failure) {
            failure = Reason();
        }
        return failure;
    }
    std::string temporary =
        (path.parent_path() / ("." + path.filename().string() + ".partial-XXXXXX")).string();
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        return Reason();
    }
    NoteTemporary(temporary.c_str());
    std::optional<std::string> failure = WriteAll(fd, bytes);
    if (!failure && ::fchmod(fd, new_file_mode) != 0) {
        failure = Reason();
    }
    if (::close(fd) != 0 && !failure) {
        failure = Reason();
    }
    if (!failure && ::rename(temporary.c_str(), path.c_str()) != 0) {
        failure = Reason();
    }
    if (failure) {
        ::unlink(temporary.c_str());
    }
    NoteTemporary(nullptr);
    return failure;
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

// The SVG pages of one input: a page-N.svg for each in the output folder, or in a folder of the
// input's name there when there are several inputs.
bool WriteSvgPages(const BatchOptions& options, const Job& job, bool several,
                   const std::vector<std::string>& pages) {
    const fs::path folder = SvgFolder(options, job, several);
    std::optional<std::string> failure;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const fs::path page = folder / PageName(i + 1, pages.size());
        if (std::optional<std::string> reason = WriteFile(page, pages[i])) {
            std::cerr << page.string() << ": cannot write: " << *reason << "\n";
            failure = reason;
        }
    }
    if (!failure) {
        RemoveEarlierPages(folder, pages.size());
    }
    return !failure;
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
    if (!one_file_output && fs::exists(output, error) && !fs::is_directory(output, error)) {
        return *options.output + ": a file, but " +
               (jobs.size() > 1 ? "several inputs" : "a folder input") +
               " need a folder to write into";
    }
    std::map<std::string, std::size_t> writers;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        const Job& job = jobs[i];
        if (!job.error.empty()) {
            continue;
        }
        const fs::path path = options.command == Command::kSvg
                                  ? SvgFolder(options, job, jobs.size() > 1)
                                  : (one_file_output ? output : OutputPath(options, job));
        for (const Job& input : jobs) {
            if (input.error.empty() && fs::equivalent(path, input.path, error)) {
                return path.string() + ": is the input " + input.path + "; choose another output";
            }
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

}  // namespace

int RunBatch(const FilterLibrary& library, const BatchOptions& options) {
    // An interrupted run leaves no temporary behind, and ends as the signal says (130, 143).
    ::signal(SIGINT, RemoveTemporaryAndStop);
    ::signal(SIGTERM, RemoveTemporaryAndStop);
    const mode_t mask = ::umask(0);
    ::umask(mask);
    new_file_mode = 0666 & ~mask;
    const std::vector<Job> jobs = ExpandInputs(options.inputs);
    std::vector<Result> results(jobs.size());
    // One input file with -o: the output is that file, unless -o names a folder.
    const bool one_file_output = options.output && jobs.size() == 1 &&
                                 !fs::is_directory(options.inputs.front()) &&
                                 !fs::is_directory(*options.output);
    if (const std::optional<std::string> problem = CheckOutputs(options, jobs, one_file_output)) {
        std::cerr << "xpsfilter: " << *problem << "\n";
        return 2;
    }
    const bool progress = !options.quiet && jobs.size() > 1 && isatty(STDERR_FILENO) != 0;

    // A single text to stdout is written as it comes rather than held whole: nothing else can
    // be written before it.
    const bool plain_text = options.command == Command::kText || options.command == Command::kRuns;
    std::ostream* stream = !options.output && jobs.size() == 1 && plain_text ? &std::cout : nullptr;

    const auto stdin_jobs =
        std::count_if(jobs.begin(), jobs.end(), [](const Job& job) { return job.path == kStdin; });
    if (stdin_jobs > 1) {
        std::cerr << "xpsfilter: - (stdin) can be read once only\n";
        return 2;
    }
    const StdinInput stdin_input = stdin_jobs > 0 ? ReadStdin() : StdinInput{};

    std::mutex mutex;
    std::condition_variable finished;
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t i = next++; i < jobs.size(); i = next++) {
            Result result =
                ProcessFile(library.Entries(), jobs[i], options.command, stream, stdin_input);
            const std::lock_guard lock(mutex);
            results[i] = std::move(result);
            results[i].done = true;
            finished.notify_all();
        }
    };
    std::vector<std::thread> workers;
    const unsigned count =
        std::max(1u, std::min<unsigned>(options.jobs, static_cast<unsigned>(jobs.size())));
    for (unsigned i = 0; i < count; ++i) {
        workers.emplace_back(work);
    }

    // Results are written in input order as they come in.
    const auto start = std::chrono::steady_clock::now();
    int exit_code = 0;
    int pages = 0;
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
        }
        pages += result.pages;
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
        if (options.command == Command::kSvg) {
            if (!WriteSvgPages(options, jobs[i], jobs.size() > 1, result.svg_pages)) {
                exit_code = 1;
            }
        } else if (!options.output) {
            // Text of several files: each after a line that names it, as head does; or, without
            // names, a form feed apart, as pages are.
            const bool text = plain_text || options.command == Command::kLayoutText;
            if (text && jobs.size() > 1 && !options.no_filename) {
                std::cout << (i > 0 ? "\n" : "") << "==> " << jobs[i].path << " <==\n";
            }
            std::cout << result.output;
            if (text && jobs.size() > 1 && options.no_filename && i + 1 < jobs.size()) {
                std::cout << '\f';
            }
        } else {
            const fs::path path =
                one_file_output ? fs::path(*options.output) : OutputPath(options, jobs[i]);
            if (const std::optional<std::string> reason = WriteFile(path, result.output)) {
                std::cerr << path.string() << ": cannot write: " << *reason << "\n";
                exit_code = 1;
            }
        }
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    // A write to stdout that failed (a full disk) fails the run; a closed pipe has ended it
    // quietly already (SIGPIPE).
    errno = 0;
    std::cout.flush();
    if (!std::cout) {
        std::cerr << "stdout: cannot write: " << (errno != 0 ? Reason() : "write failed") << "\n";
        exit_code = 1;
    }
    return exit_code;
}

}  // namespace xpshost
