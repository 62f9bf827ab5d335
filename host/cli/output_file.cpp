#include "cli/output_file.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace xpshost {
namespace {

namespace fs = std::filesystem;

// The temporaries being written, for the signal handler: fixed buffers, as it may only read
// them. A worker writes one output at a time, and there are at most 1024 workers.
constexpr int kSlots = 1025;
constexpr std::size_t kSlotBytes = 4096;
std::array<std::array<char, kSlotBytes>, kSlots> temporaries;
std::array<std::atomic<bool>, kSlots> slot_in_use;

// Takes a free slot and makes the temporary of `pattern` in it, so that the signal handler
// knows of the file from before it exists; gives the slot and the file, or -1 for both when
// there is no slot or no file.
std::pair<int, int> MakeTemporaryInSlot(const std::string& pattern) {
    if (pattern.size() >= kSlotBytes) {
        return {-1, -1};
    }
    for (int slot = 0; slot < kSlots; ++slot) {
        bool free = false;
        std::atomic<bool>& in_use = slot_in_use[static_cast<std::size_t>(slot)];
        if (!in_use.load() && in_use.compare_exchange_strong(free, true)) {
            char* name = temporaries[static_cast<std::size_t>(slot)].data();
            std::memcpy(name, pattern.c_str(), pattern.size() + 1);
            const int fd = ::mkstemp(name);
            if (fd < 0) {
                in_use = false;
                return {-1, -1};
            }
            return {slot, fd};
        }
    }
    return {-1, -1};
}

// Temporaries are made, and removed on a signal, one at a time: once the cleaner holds this,
// no output makes a file it would not know of.
std::mutex making_temporaries;

// The thread that takes SIGINT and SIGTERM, which every other thread blocks: it removes the
// temporaries being written and ends the run as the signal says.
void CleanOnSignal(sigset_t signals) {
    int signal = 0;
    while (sigwait(&signals, &signal) != 0) {
    }
    {
        const std::lock_guard lock(making_temporaries);
        for (std::size_t slot = 0; slot < kSlots; ++slot) {
            if (slot_in_use[slot].load()) {
                ::unlink(temporaries[slot].data());
            }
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

// Removes the temporaries of `path` that earlier runs, killed before they could, left beside
// it (`keep` aside); the output is in place, so none of them is wanted any more.
void RemoveLeftTemporaries(const fs::path& path, const std::string& keep) {
    const std::string prefix = "." + path.filename().string() + ".partial-";
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    std::error_code error;
    std::vector<fs::path> left;
    for (auto it = fs::directory_iterator(folder, error); !error && it != fs::directory_iterator();
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.size() == prefix.size() + 6 && name.starts_with(prefix) &&
            it->path().string() != keep) {
            left.push_back(it->path());
        }
    }
    for (const fs::path& temporary : left) {
        fs::remove(temporary, error);
    }
}

// Makes the folder's entry of a renamed file durable.
void SyncFolder(const fs::path& path) {
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        static_cast<void>(::fsync(fd));  // a folder that can't be synced still holds the file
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
    }
    if (slot_ >= 0) {
        slot_in_use[static_cast<std::size_t>(slot_)] = false;
    }
}

bool OutputFile::Open() {
    if (fd_ >= 0 || failure_) {
        return !failure_;
    }
    std::error_code error;
    if (path_.has_parent_path()) {
        fs::create_directories(path_.parent_path(), error);
    }
    const fs::file_status status = fs::status(path_, error);
    if (fs::exists(status) && !fs::is_regular_file(status)) {
        fd_ = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
    } else {
        const std::string pattern = TemporaryPattern(path_);
        const std::lock_guard lock(making_temporaries);
        std::tie(slot_, fd_) = MakeTemporaryInSlot(pattern);
        if (slot_ >= 0) {
            temporary_ = temporaries[static_cast<std::size_t>(slot_)].data();
        } else {
            temporary_ = pattern;  // no slot free: the file is made all the same
            fd_ = ::mkstemp(temporary_.data());
            if (fd_ < 0) {
                temporary_.clear();
            }
        }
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

std::optional<std::string> OutputFile::Commit() {
    stream_.flush();
    if (!Open()) {  // an empty output is still written
        return failure_;
    }
    if (!temporary_.empty() && ::fchmod(fd_, new_file_mode) != 0 && !failure_) {
        failure_ = Reason();
    }
    // The bytes reach the disk before the name does, so that a power cut leaves the output
    // whole or as it was, never empty under its name.
    if (!temporary_.empty() && !failure_ && ::fsync(fd_) != 0) {
        failure_ = Reason();
    }
    if (::close(fd_) != 0 && !failure_) {
        failure_ = Reason();
    }
    fd_ = -1;
    if (!failure_ && !temporary_.empty() && ::rename(temporary_.c_str(), path_.c_str()) != 0) {
        failure_ = Reason();
    }
    committed_ = !failure_;
    if (committed_ && !temporary_.empty()) {
        SyncFolder(path_);
        RemoveLeftTemporaries(path_, temporary_);
    }
    return failure_;
}

std::optional<std::string> WriteOutputFile(const fs::path& path, const std::string& bytes) {
    OutputFile file(path);
    file.Stream().write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return file.Commit();
}

}  // namespace xpshost
