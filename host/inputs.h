// The inputs of a batch: the arguments expanded into the files they name (folders searched for
// *.xps without recursion on their depth), each with where its output goes under an output
// folder; and the bytes of inputs that are no regular files (stdin, FIFOs, devices), which are
// read whole into memory.
#ifndef XPSFILTER_HOST_INPUTS_H_
#define XPSFILTER_HOST_INPUTS_H_

#include <filesystem>
#include <string>
#include <vector>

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

// The inputs of `arguments`, in their order; the files of a folder in the order of their names.
// A folder or an entry that can't be read is a job with an error.
std::vector<Job> ExpandInputs(const std::vector<std::string>& arguments);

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

}  // namespace xpshost

#endif  // XPSFILTER_HOST_INPUTS_H_
