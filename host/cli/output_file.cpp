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
        ::signal(signal, SIG_DFL);
        sigset_t taken;
        sigemptyset(&taken);
        sigaddset(&taken, signal);
        pthread_sigmask(SIG_UNBLOCK, &taken, nullptr);
        ::raise(signal);  // the run ends here, the lock held
    }
}

mode_t new_file_mode = 0644;

std::string Reason() { return std::strerror(errno); }

// The name a temporary of `path` takes, for mkstemp; those that runs killed on the way left
// beside the output have it too, but for the last six characters.
std::string TemporaryPattern(const fs::path& path) {
    return (path.parent_path() / ("." + path.filename().string() + ".partial-XXXXXX")).string();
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
        const std::string name = it->path().filename().string();
        const std::size_t marker = name.rfind(".partial-");
        if (name.starts_with('.') && marker != std::string::npos && marker > 1 &&
            name.size() == marker + std::string_view(".partial-").size() + 6) {
            left[name.substr(1, marker - 1)].push_back(it->path());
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
        fs::remove(temporary, error);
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
    if (!Open()) {
        return;
    }
    std::size_t done = 0;
    while (done < size) {
        const ::ssize_t written = ::write(fd_, bytes + done, size - done);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            failure_ = written < 0 ? Reason() : "nothing written";
            return;
        }
        done += static_cast<std::size_t>(written);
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

std::optional<std::string> OutputGroup::Add(const fs::path& path, const std::string& bytes) {
    OutputFile file(path);
    file.Stream().write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    std::string temporary;
    if (std::optional<std::string> failure = file.CompleteUnsynced(&temporary)) {
        return path.string() + ": cannot write: " + *failure;
    }
    if (temporary.empty()) {
        return std::nullopt;  // a device or a FIFO, written as it is
    }
    if (pending_.empty()) {
        first_pending_ = std::chrono::steady_clock::now();
    }
    pending_.push_back({std::move(temporary), path});
    if (pending_.size() >= kMostPending ||
        std::chrono::steady_clock::now() - first_pending_ > kLongestWait) {
        return Flush();
    }
    return std::nullopt;
}

std::optional<std::string> OutputGroup::Flush() {
    std::set<fs::path> folders;
    for (const Pending& output : pending_) {
        folders.insert(FolderOf(output.path));
    }
    for (const fs::path& folder : folders) {
        SyncFileSystemOf(folder);
    }
    std::optional<std::string> first_failure;
    for (const Pending& output : pending_) {
        if (std::optional<std::string> failure = PutInPlace(output.temporary, output.path)) {
            ::unlink(output.temporary.c_str());
            ForgetTemporary(output.temporary);
            if (!first_failure) {
                first_failure = output.path.string() + ": cannot write: " + *failure;
            }
            continue;
        }
        RemoveLeftTemporaries(output.path);
    }
    pending_.clear();
    for (const fs::path& folder : folders) {
        SyncFolder(folder);
    }
    return first_failure;
}

OutputGroup::~OutputGroup() {
    for (const Pending& output : pending_) {
        ::unlink(output.temporary.c_str());
        ForgetTemporary(output.temporary);
    }
}

std::optional<std::string> WriteOutputFile(const fs::path& path, const std::string& bytes) {
    OutputFile file(path);
    file.Stream().write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return file.Commit();
}

}  // namespace xpshost
