// IO handles: the objects behind UTIOOpenPath and UTIOOpenMemory, and the bridge between an Io
// object and the C operations table that the filter and the services call through.
#ifndef XPSFILTER_SERVICES_MARLBASE_IO_H_
#define XPSFILTER_SERVICES_MARLBASE_IO_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "xpsfilter/host.h"

namespace marlbase {

// A readable, seekable byte source. Reads past the end give 0 bytes.
class Io {
  public:
    virtual ~Io() = default;
    // Reads up to `buffer.size()` bytes at the current position and advances past them. Gives
    // the number of bytes read, or -1 when the source failed.
    virtual std::int64_t Read(std::span<std::uint8_t> buffer) = 0;
    virtual bool Seek(std::uint64_t position) = 0;
    virtual std::uint64_t Tell() const = 0;
    // Every source here offers seek64 and tell64, and nothing else.
    std::uint16_t Query(std::uint32_t query, void* /*data*/) const {
        return query == UTIO_QUERY_64BIT ? UTIO_STATUS_OK : UTIO_STATUS_FAILED;
    }
};

// Bytes owned by the reader: read into a vector, or taken over from a handle that holds them
// (UTIO_QUERY_TAKE_BYTES) and given back to it when released.
class Bytes {
  public:
    Bytes() = default;
    explicit Bytes(std::vector<std::uint8_t> bytes) : vector_(std::move(bytes)) {}
    explicit Bytes(const UTIOTakenBytes& taken) : taken_(taken) {}
    Bytes(Bytes&& other) noexcept;
    Bytes& operator=(Bytes&& other) noexcept;
    Bytes(const Bytes&) = delete;
    Bytes& operator=(const Bytes&) = delete;
    ~Bytes() { Release(); }

    std::uint8_t* Data() { return Taken() ? taken_.data : vector_.data(); }
    std::size_t Size() const {
        return Taken() ? static_cast<std::size_t>(taken_.size) : vector_.size();
    }
    bool Empty() const { return Size() == 0; }
    std::span<const std::uint8_t> Span() const {
        return Taken() ? std::span<const std::uint8_t>(taken_.data, Size()) : vector_;
    }

  private:
    bool Taken() const { return taken_.release != nullptr; }
    void Release();

    std::vector<std::uint8_t> vector_;
    UTIOTakenBytes taken_{};
};

// Bytes read to the end of a source; `complete` is false when a read failed or the bytes went
// beyond a limit, and the bytes before that are kept.
struct ReadResult {
    Bytes bytes;
    bool complete = true;
};

class MemoryIo final : public Io {
  public:
    explicit MemoryIo(std::span<const std::uint8_t> data) : data_(data) {}
    std::int64_t Read(std::span<std::uint8_t> buffer) override;
    // The bytes from the position to the end, at most `limit` of them, and moves past them.
    ReadResult ReadRest(std::size_t limit);
    bool Seek(std::uint64_t position) override;
    std::uint64_t Tell() const override { return position_; }

  private:
    std::span<const std::uint8_t> data_;
    std::uint64_t position_ = 0;
};

class FileIo final : public Io {
  public:
    // Null when `path` can't be opened for reading or names a directory.
    static std::unique_ptr<FileIo> Open(const char* path);
    ~FileIo() override;
    FileIo(const FileIo&) = delete;
    FileIo& operator=(const FileIo&) = delete;
    std::int64_t Read(std::span<std::uint8_t> buffer) override;
    bool Seek(std::uint64_t position) override;
    std::uint64_t Tell() const override { return position_; }

  private:
    explicit FileIo(int fd) : fd_(fd) {}
    int fd_;
    std::uint64_t position_ = 0;
};

// Wraps `io` in a C handle whose operations call it; the handle owns it. Null when `io` is.
void* HandleFromIo(std::unique_ptr<Io> io);
// The object behind a handle made by HandleFromIo, which gives it back; null for null.
std::unique_ptr<Io> IoFromHandle(void* handle);

// Reads everything from the current position of any IO handle (ours or a host's) to its end,
// taking the bytes over from a handle that offers them. `complete` is false when a read failed;
// the bytes read before the failure are kept.
ReadResult ReadToEnd(void* handle);

}  // namespace marlbase

#endif  // XPSFILTER_SERVICES_MARLBASE_IO_H_
