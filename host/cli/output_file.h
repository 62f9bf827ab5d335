// An output of the command written so that nothing finished is lost and nothing unfinished
// looks finished: a regular file (or a new path) is written under a temporary name beside it
// and renamed into place when complete; a device or a FIFO is written as it is. The folders on
// the way are made only when the first byte is written, so that a file that fails leaves no
// empty folder. An interrupted run (SIGINT, SIGTERM) removes the temporaries being written.
#ifndef XPSFILTER_HOST_CLI_OUTPUT_FILE_H_
#define XPSFILTER_HOST_CLI_OUTPUT_FILE_H_

#include <chrono>
#include <filesystem>
#include <optional>
#include <ostream>
#include <streambuf>
#include <string>
#include <vector>

namespace xpshost {

// Removes the temporaries at SIGINT and SIGTERM and ends the run as the signal says (exit 130,
// 143): the signals are taken by a thread of their own, which no output makes a temporary
// behind; new outputs get the mode that the umask leaves of 0666. Call before the first output
// and before any other thread starts.
void PrepareOutputs();

class OutputFile {
  public:
    explicit OutputFile(std::filesystem::path path);
    // Removes the temporary when the output was not committed.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Takes the output as it comes; a write that fails is kept for Commit.
    std::ostream& Stream() { return stream_; }
    // Puts the complete output in place; gives the reason of the first failure, or nothing.
    std::optional<std::string> Commit();
    // Completes the output under its temporary, neither synced nor renamed, and hands the
    // temporary (empty for a device or a FIFO) to the caller, who puts it in place or removes
    // it; gives the reason of the first failure, or nothing.
    std::optional<std::string> CompleteUnsynced(std::string* temporary);
    const std::filesystem::path& Path() const { return path_; }

  private:
    class Buffer : public std::streambuf {
      public:
        explicit Buffer(OutputFile& file) : file_(file) { setp(block_, block_ + sizeof block_); }

      protected:
        int_type overflow(int_type next) override;
        int sync() override;

      private:
        OutputFile& file_;
        char block_[1 << 16];
    };

    bool Open();
    // Writes out what is held, closes the file and gives the first failure.
    std::optional<std::string> Complete(bool sync);
    void WriteOut(const char* bytes, std::size_t size);

    std::filesystem::path path_;
    std::string temporary_;  // empty for a device or a FIFO
    int fd_ = -1;
    bool committed_ = false;
    std::optional<std::string> failure_;
    Buffer buffer_{*this};
    std::ostream stream_{&buffer_};
};

// Many outputs, such as a document's pages, put in place in groups: each is written to its
// temporary as it comes, and a group is made durable by one sync of its file system, where an
// OutputFile syncs each file, then renamed into place. A group is put in place when it holds
// 256 outputs, a second after its first, and at Flush; the outputs not yet put in place are
// removed when the group goes.
class OutputGroup {
  public:
    OutputGroup() = default;
    ~OutputGroup();
    OutputGroup(const OutputGroup&) = delete;
    OutputGroup& operator=(const OutputGroup&) = delete;

    // Each gives the message of the first failure ("PATH: cannot write: REASON"), of this
    // output or of the group put in place, or nothing.
    std::optional<std::string> Add(const std::filesystem::path& path, const std::string& bytes);
    std::optional<std::string> Flush();

  private:
    static constexpr std::size_t kMostPending = 256;
    static constexpr std::chrono::seconds kLongestWait{1};
    struct Pending {
        std::string temporary;
        std::filesystem::path path;
    };
    std::vector<Pending> pending_;
    std::chrono::steady_clock::time_point first_pending_;
};

// Writes `bytes` to `path` as an OutputFile; gives the reason of a failure, or nothing.
std::optional<std::string> WriteOutputFile(const std::filesystem::path& path,
                                           const std::string& bytes);

}  // namespace xpshost

#endif  // XPSFILTER_HOST_CLI_OUTPUT_FILE_H_
