// The C operations of an IO handle over an object that reads, seeks and tells, so that each
// kind of handle the services make writes only what it reads. `Of(handle)` gives the object
// behind a handle; the object has
//   std::int64_t Read(std::span<std::uint8_t> buffer)  the bytes read, or -1 when it failed
//   bool Seek(std::uint64_t position)
//   std::uint64_t Tell() const
//   std::uint16_t Query(std::uint32_t query, void* data)  a UTIO status
#ifndef XPSFILTER_SERVICES_COMMON_IO_OPERATIONS_H_
#define XPSFILTER_SERVICES_COMMON_IO_OPERATIONS_H_

#include <cstdint>
#include <limits>
#include <span>

#include "xpsfilter/host.h"

namespace xpscommon {

template <typename Object, Object& (*Of)(void*)>
struct IoOperations {
    static std::uint16_t Read(void* handle, void* buffer, std::uint32_t bytes,
                              std::uint32_t* bytes_read) {
        if (handle == nullptr || bytes_read == nullptr || (buffer == nullptr && bytes != 0)) {
            return UTIO_STATUS_BAD_ARGUMENT;
        }
        *bytes_read = 0;
        const std::int64_t count =
            Of(handle).Read(std::span<std::uint8_t>(static_cast<std::uint8_t*>(buffer), bytes));
        if (count < 0) {
            return UTIO_STATUS_FAILED;
        }
        *bytes_read = static_cast<std::uint32_t>(count);
        return UTIO_STATUS_OK;
    }

    static std::uint16_t Seek64(void* handle, std::uint32_t origin, std::uint64_t position) {
        if (handle == nullptr || origin != UTIO_SEEK_SET) {
            return UTIO_STATUS_BAD_ARGUMENT;
        }
        return Of(handle).Seek(position) ? UTIO_STATUS_OK : UTIO_STATUS_FAILED;
    }

    static std::uint16_t Seek(void* handle, std::uint32_t origin, std::uint32_t position) {
        return Seek64(handle, origin, position);
    }

    static std::uint16_t Tell64(void* handle, std::uint64_t* position) {
        if (handle == nullptr || position == nullptr) {
            return UTIO_STATUS_BAD_ARGUMENT;
        }
        *position = Of(handle).Tell();
        return UTIO_STATUS_OK;
    }

    static std::uint16_t Tell(void* handle, std::uint32_t* position) {
        if (handle == nullptr || position == nullptr) {
            return UTIO_STATUS_BAD_ARGUMENT;
        }
        const std::uint64_t wide = Of(handle).Tell();
        if (wide > std::numeric_limits<std::uint32_t>::max()) {
            return UTIO_STATUS_FAILED;
        }
        *position = static_cast<std::uint32_t>(wide);
        return UTIO_STATUS_OK;
    }

    static std::uint16_t Query(void* handle, std::uint32_t query, void* data) {
        if (handle == nullptr) {
            return UTIO_STATUS_BAD_ARGUMENT;
        }
        return Of(handle).Query(query, data);
    }

    static constexpr UTIOOperations kTable = {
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
};

}  // namespace xpscommon

#endif  // XPSFILTER_SERVICES_COMMON_IO_OPERATIONS_H_
