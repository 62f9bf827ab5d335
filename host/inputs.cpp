#include "inputs.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <system_error>

namespace xpshost {
namespace {

namespace fs = std::filesystem;

// How long a FIFO may stay without a writer before it is given up.
constexpr int kFifoWriterWaitMs = 3000;

// XPS and OpenXPS documents, whatever the case of their extension.
bool IsXpsName(const fs::path& path) {
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".xps" || extension == ".oxps";
}

// The system's reason, as the rest of a message: lower case, and a loop of symbolic links named
// as such.
std::string Describe(const std::error_code& error) {
    if (error == std::errc::too_many_symbolic_link_levels) {
        return "a symbolic link loop";
    }
    if (error == std::errc::no_such_file_or_directory) {
        return "no such file or directory";
    }
    std::string message = error.message();
    if (!message.empty()) {
        message[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(message[0])));
    }
    return message;
}

std::string FolderProblem(const std::error_code& error) {
    return "the folder can't be read: " + Describe(error);
}

// The .xps files under `folder`, and one job with an error for each folder or entry that can't
// be read. Folders are walked from a list of those still to read, so that no depth of nesting
// can exhaust the stack; symbolic links to folders are not followed.
void AddFolder(const std::string& folder, std::vector<Job>& jobs) {
    std::vector<Job> found;
    std::vector<fs::path> pending{fs::path(folder)};
    while (!pending.empty()) {
        const fs::path current = std::move(pending.back());
        pending.pop_back();
        std::error_code error;
        fs::directory_iterator it(current, error);
        for (; !error && it != fs::directory_iterator(); it.increment(error)) {
            const fs::path& path = it->path();
            std::error_code kind_error;
            if (fs::is_directory(it->symlink_status(kind_error))) {
                pending.push_back(path);
                continue;
            }
            if (!IsXpsName(path)) {
                continue;
            }
            const fs::file_status target = it->status(kind_error);
            const fs::path relative = path.lexically_relative(folder);
            if (kind_error) {
                found.push_back({path.string(), relative, Describe(kind_error)});
            } else if (fs::is_regular_file(target)) {
                found.push_back({path.string(), relative, ""});
            }
        }
        if (error) {
            found.push_back({current.string(), {}, FolderProblem(error)});
        }
    }
    std::sort(found.begin(), found.end(),
              [](const Job& a, const Job& b) { return a.path < b.path; });
    if (found.empty()) {
        jobs.push_back({folder, {}, "a folder without .xps files"});
    }
    jobs.insert(jobs.end(), std::make_move_iterator(found.begin()),
                std::make_move_iterator(found.end()));
}

// All of `fd` up to the bound.
StreamedInput ReadAll(int fd) {
    StreamedInput input;
    char block[1 << 16];
    while (true) {
        const ::ssize_t got = ::read(fd, block, sizeof block);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            input.error =
                "can't be read: " + Describe(std::error_code(errno, std::system_category()));
            input.bytes.clear();
            return input;
        }
        if (got == 0) {
            return input;
        }
        input.bytes.append(block, static_cast<std::size_t>(got));
        if (input.bytes.size() > kMaxStreamedInputBytes) {
            input.error = "larger than 1 GiB: give it as a file";
            input.bytes.clear();
            return input;
        }
    }
}

}  // namespace

std::vector<Job> ExpandInputs(const std::vector<std::string>& arguments) {
    std::vector<Job> jobs;
    for (const std::string& argument : arguments) {
        if (argument == "-") {
            jobs.push_back({argument, "stdin.xps", "", Job::kStdin});
            continue;
        }
        std::error_code error;
        if (fs::is_directory(argument, error)) {
            AddFolder(argument, jobs);
        } else {
            jobs.push_back(FileJob(argument));
        }
    }
    return jobs;
}

Job FileJob(const std::string& path) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    const fs::path name = fs::path(path).filename();
    if (error) {
        return {path, {}, Describe(error)};
    }
    if (fs::is_regular_file(status)) {
        return {path, name, ""};
    }
    if (fs::is_fifo(status) || fs::is_character_file(status) || fs::is_block_file(status)) {
        return {path, name, "", Job::kStream};
    }
    if (fs::is_directory(status)) {
        return {path, {}, "a folder, not a file"};
    }
    return {path, {}, "not a file, a folder, a FIFO or a device"};
}

StreamedInput ReadStdin() { return ReadAll(STDIN_FILENO); }

StreamedInput ReadStreamPath(const std::string& path) {
    // Opened without waiting: a blocking open of a FIFO waits for a writer, maybe for ever.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return {.error = OpenFailure(path)};
    }
    struct stat status {};
    if (::fstat(fd, &status) == 0 && S_ISFIFO(status.st_mode)) {
        pollfd waiting{.fd = fd, .events = POLLIN};
        int ready = 0;
        do {
            ready = ::poll(&waiting, 1, kFifoWriterWaitMs);
        } while (ready < 0 && errno == EINTR);
        if (ready == 0) {
            ::close(fd);
            return {.error = "a FIFO that nothing wrote to within 3 s"};
        }
    }
    // Then read as stdin is, waiting for what a writer still sends.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) {
        static_cast<void>(::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK));
    }
    StreamedInput input = ReadAll(fd);
    ::close(fd);
    return input;
}

std::string OpenFailure(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return "can't be opened: " + Describe(std::error_code(errno, std::system_category()));
    }
    ::close(fd);
    return "the file could not be opened";
}

}  // namespace xpshost
