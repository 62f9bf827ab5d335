// An output of the command written so that nothing finished is lost and nothing unfinished
// looks finished: a regular file (or a new path) is written under a temporary name beside it
// and renamed into place when complete; a device or a FIFO is written as it is. The folders on
// the way are made only when the first byte is written, so that a file that fails leaves no
// empty folder. An interrupted run (SIGINT, SIGTERM) removes the temporaries being written.
#ifndef XPSFILTER_HOST_CLI_OUTPUT_FILE_H_
#define XPSFILTER_HOST_CLI_OUTPUT_FILE_H_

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
    void WriteOut(const char* bytes, std::size_t size);

    std::filesystem::path path_;
    std::string temporary_;  // empty for a device or a FIFO
    int fd_ = -1;
    int slot_ = -1;  // where the signal handler finds the temporary
    bool committed_ = false;
    std::optional<std::string> failure_;
    Buffer buffer_{*this};
    std::ostream stream_{&buffer_};
};

// Writes `bytes` to `path` as an OutputFile; gives the reason of a failure, or nothing.
std::optional<std::string> WriteOutputFile(const std::filesystem::path& path,
                                           const std::string& bytes);

}  // namespace xpshost

#endif  // XPSFILTER_HOST_CLI_OUTPUT_FILE_H_
