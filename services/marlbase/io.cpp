/*
 * Puts byte sources behind a C table of operations and reads such handles to their end.
 * HandleFromIo wraps a source and IoFromHandle undoes that, knowing its own handles by the address
 * of their read function. ReadToEnd copies straight from memory, takes over bytes that a handle
 * gives up, or else loops over chunked reads. The resulting Bytes holds a vector or returns taken
 * bytes to their owner on release.
 */
#include "io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <optional>
#include <utility>

#include "xpscommon/io_operations.h"

namespace marlbase {
namespace {

// The C face of an Io: the operations table first, as every IO handle begins.
struct IoHandle {
    // Has to stay first: one address serves as IoHandle, as UTIOHandle and as the operations
    // table.
    UTIOHandle handle;
    std::unique_ptr<Io> io;
};

// Valid only for handles made by HandleFromIo, so ReadToEnd compares the read function before
// calling it.
Io& IoOf(void* handle) { return *static_cast<IoHandle*>(handle)->io; }

using Operations = xpscommon::IoOperations<Io, IoOf>;

// The largest part read whole: its length in units, terminator included, still fits 32 bits.
constexpr std::size_t kReadToEndLimit = std::numeric_limits<std::int32_t>::max();
constexpr std::uint32_t kReadChunk = 64 * 1024;

}  // namespace

std::int64_t MemoryIo::Read(std::span<std::uint8_t> buffer) {
    // Seek accepts any position, so this test must come before the subtraction, which would wrap
    // around. With 10 bytes, position 8 and a buffer of 4, two bytes are copied.
    if (position_ >= data_.size()) {
        return 0;
    }
    const std::size_t count = std::min<std::uint64_t>(buffer.size(), data_.size() - position_);
    std::copy_n(data_.begin() + static_cast<std::ptrdiff_t>(position_), count, buffer.begin());
    position_ += count;
    return static_cast<std::int64_t>(count);
}

ReadResult MemoryIo::ReadRest(std::size_t limit) {
    ReadResult result;
    if (position_ >= data_.size()) {
        return result;
    }
    const std::size_t rest = data_.size() - position_;
    const auto first = data_.begin() + static_cast<std::ptrdiff_t>(position_);
    result.bytes = Bytes(std::vector<std::uint8_t>(
        first, first + static_cast<std::ptrdiff_t>(std::min(rest, limit))));
    // Exactly `limit` bytes left still count as complete.
    result.complete = rest <= limit;
    position_ += result.bytes.Size();
    return result;
}

bool MemoryIo::Seek(std::uint64_t position) {
    position_ = position;
    return true;
}

std::unique_ptr<FileIo> FileIo::Open(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return nullptr;
    }
    struct stat status {};
    // Opening a directory with O_RDONLY succeeds and only reading it would fail, so it is turned
    // away here.
    if (::fstat(fd, &status) != 0 || S_ISDIR(status.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<FileIo>(new FileIo(fd));
}

FileIo::~FileIo() { ::close(fd_); }

std::int64_t FileIo::Read(std::span<std::uint8_t> buffer) {
    // A larger position would not fit off_t in the cast below; it counts as past the end.
    if (position_ > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
        return 0;
    }
    ssize_t count = 0;
    // pread leaves the descriptor's own offset alone, so `position_` is what counts. A read
    // interrupted by a signal is repeated; other failures leave the position unchanged.
    do {
        count = ::pread(fd_, buffer.data(), buffer.size(), static_cast<off_t>(position_));
    } while (count < 0 && errno == EINTR);
    if (count < 0) {
        return -1;
    }
    position_ += static_cast<std::uint64_t>(count);
    return count;
}

bool FileIo::Seek(std::uint64_t position) {
    position_ = position;
    return true;
}

void* HandleFromIo(std::unique_ptr<Io> io) {
    if (io == nullptr) {
        return nullptr;
    }
    auto* handle = new IoHandle{{Operations::kTable}, std::move(io)};
    return handle;
}

std::unique_ptr<Io> IoFromHandle(void* handle) {
    // Only handles made here are ours to close; a part's handle belongs to its part.
    if (handle == nullptr ||
        static_cast<UTIOHandle*>(handle)->operations.read != &Operations::Read) {
        return nullptr;
    }
    // `owner` frees the handle on return, after the Io has been moved out.
    std::unique_ptr<IoHandle> owner(static_cast<IoHandle*>(handle));
    return std::move(owner->io);
}

// The source's `taken_` must be emptied, or both objects would release the same bytes.
Bytes::Bytes(Bytes&& other) noexcept
    : vector_(std::move(other.vector_)), taken_(std::exchange(other.taken_, {})) {}

Bytes& Bytes::operator=(Bytes&& other) noexcept {
    // Without this test, self-assignment would release the bytes it should keep.
    if (this != &other) {
        Release();
        vector_ = std::move(other.vector_);
        taken_ = std::exchange(other.taken_, {});
    }
    return *this;
}

void Bytes::Release() {
    if (Taken()) {
        taken_.release(taken_.owner);
    }
    // Cleared so that a later Release, such as the destructor's, doesn't give the bytes back
    // twice.
    taken_ = {};
    vector_ = {};
}

namespace {

// The bytes a handle hands over when it offers them, at most the limit of them (`complete` false
// when there were more).
std::optional<ReadResult> TakeBytes(void* handle) {
    const auto* operations = static_cast<const UTIOOperations*>(handle);
    UTIOTakenBytes taken{};
    // An offer without `release` counts as none, since Bytes recognises taken bytes by that
    // pointer.
    if (operations->query == nullptr ||
        operations->query(handle, UTIO_QUERY_TAKE_BYTES, &taken) != UTIO_STATUS_OK ||
        taken.release == nullptr) {
        return std::nullopt;
    }
    ReadResult result;
    result.complete = taken.size <= kReadToEndLimit;
    // The size becomes 0, but `release` is still kept and called.
    if (taken.data == nullptr) {
        taken.size = 0;
    }
    taken.size = std::min<std::uint64_t>(taken.size, kReadToEndLimit);
    result.bytes = Bytes(taken);
    return result;
}

}  // namespace

ReadResult ReadToEnd(void* handle) {
    ReadResult result;
    const auto* operations = static_cast<const UTIOOperations*>(handle);
    if (operations == nullptr || operations->read == nullptr) {
        result.complete = false;
        return result;
    }
    // Our own Query never offers bytes, so only foreign handles are asked; a file goes on to the
    // loop.
    if (operations->read == &Operations::Read) {
        if (auto* memory = dynamic_cast<MemoryIo*>(&IoOf(handle))) {
            return memory->ReadRest(kReadToEndLimit);  // one copy, of exactly the bytes there
        }
    } else if (std::optional<ReadResult> taken = TakeBytes(handle)) {
        return std::move(*taken);
    }
    std::vector<std::uint8_t> bytes;
    std::size_t used = 0;
    for (;;) {
        // Keeps a whole chunk free for each read. Full buffers double, from 64 KiB to 128 to 256,
        // which limits repeated copying.
        if (bytes.size() - used < kReadChunk) {
            if (used >= kReadToEndLimit) {
                result.complete = false;
                break;
            }
            bytes.resize(std::max<std::size_t>(used + kReadChunk, used * 2));
        }
        std::uint32_t count = 0;
        const std::uint16_t status =
            operations->read(handle, bytes.data() + used, kReadChunk, &count);
        if (status != UTIO_STATUS_OK) {
            result.complete = false;
            break;
        }
        // Only a count of 0 is the end; a short read leads to another.
        if (count == 0) {
            break;
        }
        // A host's read that claims more than it was asked for is taken at its word only as far
        // as the buffer goes.
        used += std::min(count, kReadChunk);
    }
    bytes.resize(std::min(used, kReadToEndLimit));
    result.bytes = Bytes(std::move(bytes));
    return result;
}

}  // namespace marlbase
