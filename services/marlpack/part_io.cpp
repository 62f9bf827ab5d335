/*
 * Serves a part's inflated bytes through an IO handle and can give the whole buffer away without
 * copying it. Reads copy from PartBytes at the handle's own position; a take moves the vector to
 * the taker and sets given_away, after which the next read or take that needs bytes inflates the
 * part again through HaveBytes. PartBytes belongs to the caller, so closing the handle frees
 * neither the part nor a taken buffer.
 */
#include "part_io.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <span>

#include "xpscommon/io_operations.h"
#include "xpsfilter/host.h"
#include "xpsfilter/marlpack.h"

namespace marlpack {
namespace {

// The part's bytes, inflated again when they were given away; false when that fails.
bool HaveBytes(PartBytes& part) {
    if (!part.given_away) {
        return true;
    }
    std::vector<std::uint8_t> again;
    // PartReader takes its bounds from part.size, so a second inflation of another length is
    // refused; a shorter one would let Read copy past the vector's end.
    if (part.archive->ReadPart(part.key, &again) != PKG_STATUS_OK || again.size() != part.size) {
        return false;
    }
    part.bytes = std::move(again);
    part.given_away = false;
    return true;
}

// Reads a part's bytes, inflated again when they were given away.
class PartReader {
  public:
    explicit PartReader(PartBytes* part) : part_(part) {}

    std::int64_t Read(std::span<std::uint8_t> buffer) {
        // Tested before HaveBytes, so a read at the end doesn't inflate again. It also keeps size
        // minus position from wrapping, since Seek accepts positions past the end.
        if (position_ >= part_->size || buffer.empty()) {
            return 0;
        }
        if (!HaveBytes(*part_)) {
            return -1;
        }
        const auto count = static_cast<std::size_t>(
            std::min<std::uint64_t>(buffer.size(), part_->size - position_));
        std::memcpy(buffer.data(), part_->bytes.data() + position_, count);
        position_ += count;
        return static_cast<std::int64_t>(count);
    }
    bool Seek(std::uint64_t position) {
        position_ = position;
        return true;
    }
    std::uint64_t Tell() const { return position_; }
    std::uint16_t Query(std::uint32_t query, void* data) {
        if (query == UTIO_QUERY_TAKE_BYTES) {
            return GiveBytes(static_cast<UTIOTakenBytes*>(data));
        }
        return query == UTIO_QUERY_64BIT ? UTIO_STATUS_OK : UTIO_STATUS_FAILED;
    }

  private:
    // Hands the bytes from the position to the end over in a vector of their own.
    std::uint16_t GiveBytes(UTIOTakenBytes* taken) {
        if (taken == nullptr) {
            return UTIO_STATUS_BAD_ARGUMENT;
        }
        if (!HaveBytes(*part_)) {
            return UTIO_STATUS_FAILED;
        }
        // When this allocation fails the vector isn't moved from, so the part keeps its bytes and
        // given_away stays false.
        auto* owned = new (std::nothrow) std::vector<std::uint8_t>(std::move(part_->bytes));
        if (owned == nullptr) {
            return UTIO_STATUS_FAILED;
        }
        part_->given_away = true;
        const std::uint64_t from = std::min(position_, part_->size);
        *taken = UTIOTakenBytes{owned->data() + from, part_->size - from, owned, &ReleaseTaken};
        // A take counts as reading to the end: with size 100 and position 30 the taker gets 70
        // bytes and the next Read gives 0.
        position_ = std::max(position_, part_->size);
        return UTIO_STATUS_OK;
    }
    static void ReleaseTaken(void* owner) { delete static_cast<std::vector<std::uint8_t>*>(owner); }

    PartBytes* part_;
    std::uint64_t position_ = 0;
};

// The operations table first, as every IO handle begins.
struct PartHandle {
    UTIOHandle handle;
    PartReader reader;
};

PartReader& ReaderOf(void* handle) { return static_cast<PartHandle*>(handle)->reader; }

using Operations = xpscommon::IoOperations<PartReader, ReaderOf>;

}  // namespace

void* OpenPartHandle(PartBytes* part) {
    return new (std::nothrow) PartHandle{{Operations::kTable}, PartReader(part)};
}

void ClosePartHandle(void* handle) { delete static_cast<PartHandle*>(handle); }

}  // namespace marlpack
