#include "reading/input.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <system_error>

namespace xpshost {
namespace {

namespace fs = std::filesystem;

// How long a FIFO may stay without a writer before it is given up.
constexpr int kFifoWriterWaitMs = 3000;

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
                "can't be read: " + SystemReason(std::error_code(errno, std::system_category()));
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

// The system's reason for `error`, as the rest of a message: lower case, and a loop of symbolic
// links named as such.
std::string SystemReason(const std::error_code& error) {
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

Job FileJob(const std::string& path) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    const fs::path name = fs::path(path).filename();
    if (error) {
        return {path, {}, SystemReason(error)};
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
        return "can't be opened: " + SystemReason(std::error_code(errno, std::system_category()));
    }
    ::close(fd);
    return "the file could not be opened";
}

}  // namespace xpshost
