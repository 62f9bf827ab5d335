// An output of the command written so that nothing finished is lost and nothing unfinished
// looks finished: a regular file (or a new path) is written under a temporary name beside it
// and renamed into place when complete; a device or a FIFO is written as it is. The folders on
// the way are made only when the first byte is written, so that a file that fails leaves no
// empty folder. An interrupted run (SIGINT, SIGTERM) removes the temporaries being written.
#ifndef XPSFILTER_HOST_CLI_OUTPUT_FILE_H_
#define XPSFILTER_HOST_CLI_OUTPUT_FILE_H_

#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <set>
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

// The files of one output, such as a document's SVG pages or the parts taken from a package,
// put in place as a whole. They are written into a temporary folder beside the output's folder
// (".NAME.partial-XXXXXX"), made durable by one sync of its file system, and renamed into place
// at Commit: where the folder held an earlier set of files of this output and nothing else, the
// two are exchanged and the earlier one removed, so that the folder holds one set or the other
// at every moment. A folder that holds other files too (the current folder, say), that is a
// link or a mount point, or beside which nothing may be made, is written into instead: its files
// are written under temporary names beside the others and all renamed into place at Commit.
// Nothing is put in place unless every file was written; what is not put in place is removed
// when the folder goes.
class OutputFolder {
  public:
    struct Rules {
        // The names of the files that an earlier set of this output leaves in the folder; those
        // not written again are removed at Commit. Null: the folder holds no earlier set.
        std::function<bool(const std::string& name)> is_set_file;
        // The earlier set's files that are not written again stay (a run of some pages only).
        bool keep_earlier = false;
    };

    OutputFolder(std::filesystem::path path, Rules rules);
    ~OutputFolder();
    OutputFolder(const OutputFolder&) = delete;
    OutputFolder& operator=(const OutputFolder&) = delete;

    // Writes the file at `relative` (below the folder) and gives the message of its failure
    // ("PATH: cannot write: REASON"), or nothing. When the folder itself can't be made, the
    // first file gives its message and the later ones are neither written nor failed.
    std::optional<std::string> Add(const std::filesystem::path& relative, const std::string& bytes);
    // Puts the files in place and gives the message of a failure, or nothing. Nothing is put in
    // place when a file could not be written, nor when none was added.
    std::optional<std::string> Commit();

  private:
    enum class Mode { kUndecided, kAsOne, kInto, kFailed };
    struct Pending {  // written into the folder under a temporary name
        std::string temporary;
        std::filesystem::path path;
    };

    std::optional<std::string> Decide();
    std::optional<std::string> AddAsOne(const std::filesystem::path& relative,
                                        const std::string& bytes);
    std::optional<std::string> AddInto(const std::filesystem::path& relative,
                                       const std::string& bytes);
    std::optional<std::string> CommitAsOne();
    std::optional<std::string> CommitInto();
    std::optional<std::string> ReplaceByRenaming();
    // The earlier set's files not written again, below `folder`.
    std::vector<std::string> EarlierFilesNotWritten(const std::filesystem::path& folder) const;

    std::filesystem::path path_;
    Rules rules_;
    Mode mode_ = Mode::kUndecided;
    bool failed_ = false;
    bool existed_ = false;
    std::string temporary_;  // the folder written into as one
    std::vector<Pending> pending_;
    std::set<std::string> written_;  // relative paths
};

// The message of an output that could not be written: "PATH: cannot write: REASON".
std::string CannotWrite(const std::filesystem::path& path, const std::string& reason);

}  // namespace xpshost

#endif  // XPSFILTER_HOST_CLI_OUTPUT_FILE_H_
