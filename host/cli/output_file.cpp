#include "cli/output_file.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string_view>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace xpshost {
namespace {

namespace fs = std::filesystem;

// The temporaries being written or waiting to be put in place, which the cleaner removes on a
// signal. Temporaries are made, listed and removed under `making_temporaries`: once the cleaner
// holds it, no output makes a file it would not know of.
std::mutex making_temporaries;
std::set<std::string> live_temporaries;
std::set<std::string> live_temporary_folders;

void ListLeftTemporaries(const fs::path& folder);

// Makes a temporary of `pattern` (mkstemp's), known to the cleaner from before it exists;
// gives its descriptor and name, or -1 and an empty name.
std::pair<int, std::string> MakeTemporary(const fs::path& folder, std::string pattern) {
    const std::lock_guard lock(making_temporaries);
    ListLeftTemporaries(folder);
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        return {-1, ""};
    }
    live_temporaries.insert(pattern);
    return {fd, pattern};
}

// The temporary put in place or removed: the cleaner need no longer remove it.
void ForgetTemporary(const std::string& temporary) {
    const std::lock_guard lock(making_temporaries);
    live_temporaries.erase(temporary);
}

// Makes a temporary folder of `pattern` (mkdtemp's), known to the cleaner from before it exists;
// gives its name, or an empty name and errno's reason.
std::string MakeTemporaryFolder(const fs::path& folder, std::string pattern) {
    const std::lock_guard lock(making_temporaries);
    ListLeftTemporaries(folder);
    if (::mkdtemp(pattern.data()) == nullptr) {
        return "";
    }
    live_temporary_folders.insert(pattern);
    return pattern;
}

// The temporary folder renamed into place: the cleaner need no longer remove it.
void ForgetTemporaryFolder(const std::string& temporary) {
    const std::lock_guard lock(making_temporaries);
    live_temporary_folders.erase(temporary);
}

// Removes the temporary folder and all it holds.
void RemoveTemporaryFolder(const std::string& temporary) {
    std::error_code ignored;
    const std::lock_guard lock(making_temporaries);
    fs::remove_all(temporary, ignored);
    live_temporary_folders.erase(temporary);
}

// Opens a new file at `path` inside a temporary folder, with the folders on the way: under
// `making_temporaries`, so that the cleaner never removes a folder while a file is made in it.
int OpenInTemporaryFolder(const fs::path& path) {
    const std::lock_guard lock(making_temporaries);
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    if (error) {
        errno = error.value();
        return -1;
    }
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}

// The thread that takes SIGINT and SIGTERM, which every other thread blocks: it removes the
// temporaries being written and ends the run as the signal says.
void CleanOnSignal(sigset_t signals) {
    int signal = 0;
    while (sigwait(&signals, &signal) != 0) {
    }
    {
        const std::lock_guard lock(making_temporaries);
        for (const std::string& temporary : live_temporaries) {
            ::unlink(temporary.c_str());
        }
        std::error_code ignored;
        for (const std::string& folder : live_temporary_folders) {
            fs::remove_all(folder, ignored);
        }
        ::signal(signal, SIG_DFL);
        sigset_t taken;
        sigemptyset(&taken);
        sigaddset(&taken, signal);
        pthread_sigmask(SIG_UNBLOCK, &taken, nullptr);
        ::raise(signal);  // the run ends here, the lock held
    }
}

mode_t new_file_mode = 0644;
mode_t new_folder_mode = 0755;

std::string Reason() { return std::strerror(errno); }

// Writes all of `bytes` to `fd`; gives the reason of a failure, or nothing.
std::optional<std::string> WriteAll(int fd, const char* bytes, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ::ssize_t written = ::write(fd, bytes + done, size - done);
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

// The name a temporary of `path` takes, for mkstemp; those that runs killed on the way left
// beside the output have it too, but for the last six characters.
std::string TemporaryPattern(const fs::path& path) {
    return (path.parent_path() / ("." + path.filename().string() + ".partial-XXXXXX")).string();
}

// The name of the output whose temporary `name` is (".NAME.partial-XXXXXX" gives "NAME"), or
// nothing for a name of no temporary.
std::optional<std::string> OutputOfTemporary(const std::string& name) {
    const std::size_t marker = name.rfind(".partial-");
    if (!name.starts_with('.') || marker == std::string::npos || marker <= 1 ||
        name.size() != marker + std::string_view(".partial-").size() + 6) {
        return std::nullopt;
    }
    return name.substr(1, marker - 1);
}

fs::path FolderOf(const fs::path& path) {
    return path.has_parent_path() ? path.parent_path() : fs::path(".");
}

// The temporaries that runs killed on the way left in the folders written to, by the name of
// their output: each folder is listed once a run, before this run makes a temporary in it, so
// that every temporary found is an earlier run's. Listed under `making_temporaries`.
std::map<fs::path, std::map<std::string, std::vector<fs::path>>> left_temporaries;

void ListLeftTemporaries(const fs::path& folder) {
    if (left_temporaries.contains(folder)) {
        return;
    }
    std::map<std::string, std::vector<fs::path>>& left = left_temporaries[folder];
    std::error_code error;
    for (auto it = fs::directory_iterator(folder, error); !error && it != fs::directory_iterator();
         it.increment(error)) {
        if (std::optional<std::string> output = OutputOfTemporary(it->path().filename().string())) {
            left[*output].push_back(it->path());
        }
    }
}

// Removes the temporaries of `path` that earlier runs left beside it; the output is in place,
// so none of them is wanted any more.
void RemoveLeftTemporaries(const fs::path& path) {
    std::vector<fs::path> left;
    {
        const std::lock_guard lock(making_temporaries);
        const auto folder = left_temporaries.find(FolderOf(path));
        if (folder == left_temporaries.end()) {
            return;
        }
        const auto found = folder->second.find(path.filename().string());
        if (found == folder->second.end()) {
            return;
        }
        left = std::move(found->second);
        folder->second.erase(found);
    }
    std::error_code error;
    for (const fs::path& temporary : left) {
        fs::remove_all(temporary, error);  // a file, or a folder of files
    }
}

// Makes the folder's entry of a renamed file durable.
void SyncFolder(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        static_cast<void>(::fsync(fd));  // a folder that can't be synced still holds the file
        ::close(fd);
    }
}

// Renames the complete temporary to `path`; gives the reason of a failure, or nothing.
std::optional<std::string> PutInPlace(const std::string& temporary, const fs::path& path) {
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        return Reason();
    }
    ForgetTemporary(temporary);
    return std::nullopt;
}

// Makes every file written to the folder's file system durable at once.
void SyncFileSystemOf(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        static_cast<void>(::syncfs(fd));
        ::close(fd);
    }
}

}  // namespace

void PrepareOutputs() {
    // Blocked here, before the workers start, and so in every thread but the cleaner's.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::thread(CleanOnSignal, signals).detach();
    // The umask can only be read by setting it.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    new_file_mode = 0666 & ~mask;
    new_folder_mode = 0777 & ~mask;
}

OutputFile::OutputFile(fs::path path) : path_(std::move(path)) {}

OutputFile::~OutputFile() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
    if (!temporary_.empty() && !committed_) {
        ::unlink(temporary_.c_str());
        ForgetTemporary(temporary_);
    }
}

bool OutputFile::Open() {
    if (fd_ >= 0 || failure_) {
        return !failure_;
    }
    std::error_code error;
    if (path_.has_parent_path()) {
        fs::create_directories(path_.parent_path(), error);
        if (error) {  // the folder's own reason (permission, say), not the file's
            failure_ = error.message();
            return false;
        }
    }
    const fs::file_status status = fs::status(path_, error);
    if (fs::exists(status) && !fs::is_regular_file(status)) {
        fd_ = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
    } else {
        std::tie(fd_, temporary_) = MakeTemporary(FolderOf(path_), TemporaryPattern(path_));
    }
    if (fd_ < 0) {
        failure_ = Reason();
    }
    return !failure_;
}

void OutputFile::WriteOut(const char* bytes, std::size_t size) {
    if (Open()) {
        failure_ = WriteAll(fd_, bytes, size);
    }
}

OutputFile::Buffer::int_type OutputFile::Buffer::overflow(int_type next) {
    sync();
    if (!traits_type::eq_int_type(next, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(next);
        pbump(1);
    }
    return file_.failure_ ? traits_type::eof() : traits_type::not_eof(next);
}

int OutputFile::Buffer::sync() {
    file_.WriteOut(pbase(), static_cast<std::size_t>(pptr() - pbase()));
    setp(block_, block_ + sizeof block_);
    return file_.failure_ ? -1 : 0;
}

std::optional<std::string> OutputFile::Complete(bool sync) {
    stream_.flush();
    if (!Open()) {  // an empty output is still written
        return failure_;
    }
    if (!temporary_.empty() && ::fchmod(fd_, new_file_mode) != 0 && !failure_) {
        failure_ = Reason();
    }
    if (sync && !temporary_.empty() && !failure_ && ::fsync(fd_) != 0) {
        failure_ = Reason();
    }
    if (::close(fd_) != 0 && !failure_) {
        failure_ = Reason();
    }
    fd_ = -1;
    return failure_;
}

std::optional<std::string> OutputFile::Commit() {
    // The bytes reach the disk before the name does, so that a power cut leaves the output
    // whole or as it was, never empty under its name.
    if (Complete(true)) {
        return failure_;
    }
    if (!temporary_.empty()) {
        failure_ = PutInPlace(temporary_, path_);
        if (!failure_) {
            SyncFolder(FolderOf(path_));
            RemoveLeftTemporaries(path_);
        }
    }
    committed_ = !failure_;
    return failure_;
}

std::optional<std::string> OutputFile::CompleteUnsynced(std::string* temporary) {
    if (Complete(false)) {
        return failure_;
    }
    *temporary = temporary_;
    committed_ = true;  // the caller's now
    return std::nullopt;
}

namespace {

// Whether `name` is that of a temporary which a killed run left of a file `is_set_file` names.
bool IsLeftTemporaryOf(const std::string& name,
                       const std::function<bool(const std::string&)>& is_set_file) {
    const std::optional<std::string> output = OutputOfTemporary(name);
    return output && is_set_file(*output);
}

// Whether `folder` is the current folder or one that holds it, which can't be replaced.
bool HoldsTheCurrentFolder(const fs::path& folder) {
    std::error_code error;
    const fs::path here = fs::weakly_canonical(fs::current_path(error), error);
    const fs::path there = fs::weakly_canonical(folder, error);
    if (error) {
        return true;
    }
    return std::mismatch(there.begin(), there.end(), here.begin(), here.end()).first == there.end();
}

// Whether the existing folder at `folder` may be replaced by a new one as a whole: it is a real
// folder (no link, no mount point, not the current folder) that holds only an earlier set's
// files, or nothing.
bool MayBeReplaced(const fs::path& folder,
                   const std::function<bool(const std::string&)>& is_set_file) {
    struct stat own {};
    struct stat above {};
    if (::lstat(folder.c_str(), &own) != 0 || !S_ISDIR(own.st_mode) ||
        ::stat(FolderOf(folder).c_str(), &above) != 0 || own.st_dev != above.st_dev ||
        HoldsTheCurrentFolder(folder)) {
        return false;
    }
    std::error_code error;
    for (auto it = fs::directory_iterator(folder, error); !error && it != fs::directory_iterator();
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (!is_set_file || !it->is_regular_file(error) ||
            !(is_set_file(name) || IsLeftTemporaryOf(name, is_set_file))) {
            return false;
        }
    }
    return !error;
}

}  // namespace

OutputFolder::OutputFolder(fs::path path, Rules rules)
    : path_(path.has_filename() ? std::move(path) : path.parent_path()), rules_(std::move(rules)) {}

OutputFolder::~OutputFolder() {
    if (!temporary_.empty()) {
        RemoveTemporaryFolder(temporary_);
    }
    for (const Pending& output : pending_) {
        ::unlink(output.temporary.c_str());
        ForgetTemporary(output.temporary);
    }
}

std::string CannotWrite(const fs::path& path, const std::string& reason) {
    return path.string() + ": cannot write: " + reason;
}

// Writes as one into a new folder beside the output's, where the folder is new or holds only an
// earlier set; else, or when nothing may be made beside it, into the folder.
// A folder the user may not write to is written into, so that the writes fail as they should.
// Gives the reason why the folder can't be made, or nothing.
std::optional<std::string> OutputFolder::Decide() {
    std::error_code error;
    existed_ = fs::exists(fs::symlink_status(path_, error));
    if (existed_ &&
        (::access(path_.c_str(), W_OK) != 0 || !MayBeReplaced(path_, rules_.is_set_file))) {
        mode_ = Mode::kInto;
        return std::nullopt;
    }
    error.clear();  // a folder that is not there yet is made
    if (path_.has_parent_path()) {
        fs::create_directories(path_.parent_path(), error);
    }
    if (!error) {
        temporary_ = MakeTemporaryFolder(FolderOf(path_), TemporaryPattern(path_));
        error = std::error_code(temporary_.empty() ? errno : 0, std::generic_category());
    }
    mode_ = !temporary_.empty() ? Mode::kAsOne : existed_ ? Mode::kInto : Mode::kFailed;
    return mode_ == Mode::kFailed ? std::optional(error.message()) : std::nullopt;
}

std::optional<std::string> OutputFolder::Add(const fs::path& relative, const std::string& bytes) {
    if (mode_ == Mode::kUndecided) {
        if (const std::optional<std::string> reason = Decide()) {
            failed_ = true;
            return CannotWrite(path_, *reason);
        }
    }
    if (mode_ == Mode::kFailed) {
        return std::nullopt;  // the folder's failure is told
    }
    written_.insert(relative.string());
    std::optional<std::string> failure =
        mode_ == Mode::kAsOne ? AddAsOne(relative, bytes) : AddInto(relative, bytes);
    failed_ = failed_ || failure;
    return failure;
}

std::optional<std::string> OutputFolder::AddAsOne(const fs::path& relative,
                                                  const std::string& bytes) {
    const fs::path path = path_ / relative;
    const int fd = OpenInTemporaryFolder(fs::path(temporary_) / relative);
    if (fd < 0) {
        return CannotWrite(path, Reason());
    }
    std::optional<std::string> reason = WriteAll(fd, bytes.data(), bytes.size());
    if (::close(fd) != 0 && !reason) {
        reason = Reason();
    }
    return reason ? std::optional(CannotWrite(path, *reason)) : std::nullopt;
}

std::optional<std::string> OutputFolder::AddInto(const fs::path& relative,
                                                 const std::string& bytes) {
    const fs::path path = path_ / relative;
    OutputFile file(path);
    file.Stream().write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    std::string temporary;
    if (const std::optional<std::string> reason = file.CompleteUnsynced(&temporary)) {
        return CannotWrite(path, *reason);
    }
    if (!temporary.empty()) {  // else a device or a FIFO, written as it is
        pending_.push_back({std::move(temporary), path});
    }
    return std::nullopt;
}

std::optional<std::string> OutputFolder::Commit() {
    if (failed_ || written_.empty()) {
        return std::nullopt;
    }
    return mode_ == Mode::kAsOne ? CommitAsOne() : CommitInto();
}

std::vector<std::string> OutputFolder::EarlierFilesNotWritten(const fs::path& folder) const {
    std::vector<std::string> earlier;
    std::error_code error;
    for (auto it = fs::directory_iterator(folder, error);
         rules_.is_set_file && !error && it != fs::directory_iterator(); it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (rules_.is_set_file(name) && !written_.contains(name) && it->is_regular_file(error)) {
            earlier.push_back(name);
        }
    }
    return earlier;
}

// The earlier set's files kept are linked into the new folder (copied where links can't be
// made); then the new folder takes the earlier one's place, and the earlier one goes.
std::optional<std::string> OutputFolder::CommitAsOne() {
    const fs::path temporary(temporary_);
    for (const std::string& name : existed_&& rules_.keep_earlier ? EarlierFilesNotWritten(path_)
                                                                  : std::vector<std::string>{}) {
        if (::link((path_ / name).c_str(), (temporary / name).c_str()) != 0) {
            std::error_code error;
            fs::copy_file(path_ / name, temporary / name, error);
            if (error) {
                return CannotWrite(path_ / name, "cannot be kept: " + error.message());
            }
        }
    }
    SyncFileSystemOf(temporary);
    struct stat earlier {};
    const bool earlier_mode = existed_ && ::stat(path_.c_str(), &earlier) == 0;
    if (::chmod(temporary_.c_str(), earlier_mode ? earlier.st_mode & 07777 : new_folder_mode) !=
        0) {
        return CannotWrite(path_, Reason());
    }
    if (!existed_ ||
        ::renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, path_.c_str(), RENAME_EXCHANGE) != 0) {
        if (std::optional<std::string> reason = ReplaceByRenaming()) {
            return CannotWrite(path_, *reason);
        }
    }
    SyncFolder(FolderOf(path_));
    RemoveLeftTemporaries(path_);
    RemoveTemporaryFolder(temporary_);  // the earlier set, if any
    temporary_.clear();
    return std::nullopt;
}

// Puts the new folder in place where there was none, or where the file system can't exchange
// two folders: the earlier one is moved aside first, so that the place holds one set or none.
// Leaves the earlier set, if any, at the temporary's name; gives the reason of a failure.
std::optional<std::string> OutputFolder::ReplaceByRenaming() {
    if (!existed_) {
        if (::rename(temporary_.c_str(), path_.c_str()) != 0) {
            return Reason();
        }
        ForgetTemporaryFolder(temporary_);
        temporary_.clear();
        return std::nullopt;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return Reason();
    }
    const std::string aside = MakeTemporaryFolder(FolderOf(path_), TemporaryPattern(path_));
    if (aside.empty() || ::rename(path_.c_str(), aside.c_str()) != 0) {
        std::string reason = Reason();
        if (!aside.empty()) {
            RemoveTemporaryFolder(aside);
        }
        return reason;
    }
    if (::rename(temporary_.c_str(), path_.c_str()) != 0) {
        std::string reason = Reason();
        static_cast<void>(::rename(aside.c_str(), path_.c_str()));  // the earlier set back
        return reason;
    }
    ForgetTemporaryFolder(temporary_);
    temporary_ = aside;
    return std::nullopt;
}

// The files written into the folder are renamed into place after one sync of their file system;
// then the earlier set's files not written again go.
std::optional<std::string> OutputFolder::CommitInto() {
    const std::vector<std::string> earlier =
        rules_.keep_earlier ? std::vector<std::string>{} : EarlierFilesNotWritten(path_);
    if (!pending_.empty()) {
        SyncFileSystemOf(FolderOf(pending_.front().path));
    }
    std::optional<std::string> first_failure;
    std::set<fs::path> folders;
    for (const Pending& output : pending_) {
        folders.insert(FolderOf(output.path));
        if (std::optional<std::string> reason = PutInPlace(output.temporary, output.path)) {
            ::unlink(output.temporary.c_str());
            ForgetTemporary(output.temporary);
            first_failure = first_failure ? first_failure : CannotWrite(output.path, *reason);
            continue;
        }
        RemoveLeftTemporaries(output.path);
    }
    pending_.clear();
    for (const fs::path& folder : folders) {
        SyncFolder(folder);
    }
    std::error_code ignored;
    for (const std::string& name : first_failure ? std::vector<std::string>{} : earlier) {
        fs::remove(path_ / name, ignored);
    }
    return first_failure;
}

}  // namespace xpshost
