// One input of a reading: a regular file read in place, or the bytes of stdin, a FIFO or a
// device, read whole into memory first.
#ifndef XPSFILTER_HOST_READING_INPUT_H_
#define XPSFILTER_HOST_READING_INPUT_H_

#include <cstddef>
#include <filesystem>
#include <string>
#include <system_error>

namespace xpshost {

struct Job {
    enum Source {
        kFile,    // a regular file, read by the filter in place
        kStdin,   // the argument "-"
        kStream,  // a FIFO or a device: read like stdin
    };
    std::string path;                // "-" for stdin
    std::filesystem::path relative;  // where its output goes under an output folder
    std::string error;               // set when the input can't be read at all
    Source source = kFile;
};

// The job of `path`, which names a file: a regular file is read in place, a FIFO or a device
// like stdin (a path "-" included: it names a file of that name); a folder or anything else is a
// job with an error.
Job FileJob(const std::string& path);

// Inputs that are no regular files are held in memory, up to the package service's part bound.
inline constexpr std::size_t kMaxStreamedInputBytes = std::size_t{1} << 30;

struct StreamedInput {
    std::string bytes;
    std::string error;  // why nothing could be read
};

// The bytes of stdin.
StreamedInput ReadStdin();
// The bytes of a FIFO or a device. A FIFO that no writer opens within a few seconds gives an
// error rather than a wait without end.
StreamedInput ReadStreamPath(const std::string& path);

// Why the file at `path` can't be opened, in a few words.
std::string OpenFailure(const std::string& path);

// The system's reason for `error`, as the rest of a message: "no such file or directory",
// "a symbolic link loop", ...
std::string SystemReason(const std::error_code& error);

}  // namespace xpshost

#endif  // XPSFILTER_HOST_READING_INPUT_H_
