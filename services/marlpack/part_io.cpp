#include "part_io.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "xpsfilter/host.h"
#include "xpsfilter/marlpack.h"

namespace marlpack {
namespace {

// The operations table first, as every IO handle begins.
struct PartHandle {
    UTIOHandle handle;
    PartBytes* part;
    std::uint64_t position;
};

PartHandle* Of(void* handle) { return static_cast<PartHandle*>(handle); }

// The part's bytes, inflated again when they were given away; false when that fails.
bool HaveBytes(PartBytes& part) {
    if (!part.given_away) {
        return true;
    }
    std::vector<std::uint8_t> again;
    if (part.archive->ReadPart(part.key, &again) != PKG_STATUS_OK || again.size() != part.size) {
        return false;
    }
    part.bytes = std::move(again);
    part.given_away = false;
    return true;
}

std::uint16_t Read(void* handle, void* buffer, std::uint32_t bytes, std::uint32_t* bytes_read) {
    if (handle == nullptr || bytes_read == nullptr || (buffer == nullptr && bytes != 0)) {
        return UTIO_STATUS_BAD_ARGUMENT;
    }
    *bytes_read = 0;
    PartHandle& io = *Of(handle);
    if (io.position >= io.part->size || bytes == 0) {
        return UTIO_STATUS_OK;
    }
    if (!HaveBytes(*io.part)) {
        return UTIO_STATUS_FAILED;
    }
    const auto count =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(bytes, io.part->size - io.position));
    std::memcpy(buffer, io.part->bytes.data() + io.position, count);
    io.position += count;
    *bytes_read = count;
    return UTIO_STATUS_OK;
}

std::uint16_t Seek64(void* handle, std::uint32_t origin, std::uint64_t position) {
    if (handle == nullptr || origin != UTIO_SEEK_SET) {
        return UTIO_STATUS_BAD_ARGUMENT;
    }
    Of(handle)->position = position;
    return UTIO_STATUS_OK;
}

std::uint16_t Seek(void* handle, std::uint32_t origin, std::uint32_t position) {
    return Seek64(handle, origin, position);
}

std::uint16_t Tell64(void* handle, std::uint64_t* position) {
    if (handle == nullptr || position == nullptr) {
        return UTIO_STATUS_BAD_ARGUMENT;
    }
    *position = Of(handle)->position;
    return UTIO_STATUS_OK;
}

std::uint16_t Tell(void* handle, std::uint32_t* position) {
    if (handle == nullptr || position == nullptr) {
        return UTIO_STATUS_BAD_ARGUMENT;
    }
    const std::uint64_t wide = Of(handle)->position;
    if (wide > std::numeric_limits<std::uint32_t>::max()) {
        return UTIO_STATUS_FAILED;
    }
    *position = static_cast<std::uint32_t>(wide);
    return UTIO_STATUS_OK;
}

void ReleaseTaken(void* owner) { delete static_cast<std::vector<std::uint8_t>*>(owner); }

// Hands the bytes from the position to the end over in a vector of their own.
std::uint16_t GiveBytes(PartHandle& io, UTIOTakenBytes* taken) {
    if (taken == nullptr) {
        return UTIO_STATUS_BAD_ARGUMENT;
    }
    if (!HaveBytes(*io.part)) {
        return UTIO_STATUS_FAILED;
    }
    auto* owned = new (std::nothrow) std::vector<std::uint8_t>(std::move(io.part->bytes));
    if (owned == nullptr) {
        return UTIO_STATUS_FAILED;
    }
    io.part->bytes = {};
    io.part->given_away = true;
    const std::uint64_t from = std::min(io.position, io.part->size);
    *taken = UTIOTakenBytes{owned->data() + from, io.part->size - from, owned, &ReleaseTaken};
    io.position = std::max(io.position, io.part->size);
    return UTIO_STATUS_OK;
}

std::uint16_t Query(void* handle, std::uint32_t query, void* data) {
    if (handle == nullptr) {
        return UTIO_STATUS_BAD_ARGUMENT;
    }
    if (query == UTIO_QUERY_TAKE_BYTES) {
        return GiveBytes(*Of(handle), static_cast<UTIOTakenBytes*>(data));
    }
    return query == UTIO_QUERY_64BIT ? UTIO_STATUS_OK : UTIO_STATUS_FAILED;
}

constexpr UTIOOperations kOperations = {
    .slot0 = nullptr,
    .read = Read,
    .slot2 = nullptr,
    .seek = Seek,
    .tell = Tell,
    .query = Query,
    .slot6 = nullptr,
    .seek64 = Seek64,
    .tell64 = Tell64,
};

}  // namespace

void* OpenPartHandle(PartBytes* part) {
    auto* io = new (std::nothrow) PartHandle{{kOperations}, part, 0};
    return io;
}

void ClosePartHandle(void* handle) { delete Of(handle); }

}  // namespace marlpack
