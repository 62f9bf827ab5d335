#include "batch.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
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
    std::string path;
    fs::path relative;  // where its output goes under an output folder
    std::string error;  // set when the input could not even be found
};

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
            for (const fs::path& path : found) {
                // Found under the folder, so its name there is a lexical matter: no look-ups.
                jobs.push_back({path.string(), path.lexically_relative(input), ""});
            }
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
                   std::ostream* stream) {
    Result result;
    if (!job.error.empty()) {
        result.error = job.error;
        return result;
    }
    const std::unique_ptr<void, decltype(&UTIOClose)> io(UTIOOpenPath(job.path.c_str()),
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
        result.error = DiagnoseUnreadablePackage(job.path);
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

bool WriteFile(const fs::path& path, const std::string& bytes) {
    std::error_code error;
    if (path.has_parent_path()) {
        fs::create_directories(path.parent_path(), error);
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return static_cast<bool>(out);
}

// The SVG pages of one input: page-N.svg in the output folder, or in a folder of the input's
// name there when there are several inputs.
bool WriteSvgPages(const BatchOptions& options, const Job& job, bool several,
                   const std::vector<std::string>& pages) {
    fs::path folder(*options.output);
    if (several) {
        fs::path relative = job.relative;
        folder /= relative.replace_extension();
    }
    bool written = true;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        written =
            WriteFile(folder / ("page-" + std::to_string(i + 1) + ".svg"), pages[i]) && written;
    }
    return written;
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
    const std::vector<Job> jobs = ExpandInputs(options.inputs);
    std::vector<Result> results(jobs.size());
    const bool one_file_output =
        options.output && jobs.size() == 1 && !fs::is_directory(options.inputs.front());
    const bool progress = !options.quiet && jobs.size() > 1 && isatty(STDERR_FILENO) != 0;

    // A single text to stdout is written as it comes rather than held whole: nothing else can
    // be written before it.
    const bool plain_text = options.command == Command::kText || options.command == Command::kRuns;
    std::ostream* stream = !options.output && jobs.size() == 1 && plain_text ? &std::cout : nullptr;

    std::mutex mutex;
    std::condition_variable finished;
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t i = next++; i < jobs.size(); i = next++) {
            Result result = ProcessFile(library.Entries(), jobs[i], options.command, stream);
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
                std::cerr << *options.output << ": can't be written\n";
                exit_code = 1;
            }
        } else if (!options.output) {
            std::cout << result.output;
            const bool text = plain_text || options.command == Command::kLayoutText;
            if (text && jobs.size() > 1 && i + 1 < jobs.size()) {
                std::cout << '\f';  // files are pages apart too
            }
        } else {
            const fs::path path =
                one_file_output ? fs::path(*options.output) : OutputPath(options, jobs[i]);
            if (!WriteFile(path, result.output)) {
                std::cerr << path.string() << ": can't be written\n";
                exit_code = 1;
            }
        }
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    std::cout.flush();
    return exit_code;
}

}  // namespace xpshost
