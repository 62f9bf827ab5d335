// libzip's source over a host IO handle: the archive of a package is read through the handle
// the host gave, with the position libzip asks for. The handle tells no size, so the size is
// found by reading.
#ifndef XPSFILTER_SERVICES_MARLPACK_HOST_SOURCE_H_
#define XPSFILTER_SERVICES_MARLPACK_HOST_SOURCE_H_

#include <zip.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "xpsfilter/host.h"

namespace marlpack {

struct HostSource {
    UTIOHandle* io = nullptr;
    std::uint64_t size = 0;
    std::uint64_t position = 0;                // where libzip reads next
    std::optional<std::uint64_t> io_position;  // where the handle stands, when known
    zip_error_t error{};

    // libzip reads headers and small parts in small pieces: those come from one larger read of
    // the handle, kept here.
    static constexpr std::uint64_t kWindowBytes = std::uint64_t{64} << 10;
    std::vector<std::uint8_t> window;
    std::uint64_t window_start = 0;

    // Reads up to `length` bytes at `at` for libzip: from the window when they lie in it or are
    // few enough to fill it; -1 when the handle fails.
    std::int64_t ReadForZip(std::uint64_t at, std::uint8_t* buffer, std::uint64_t length);

    // Moves the handle to `target` unless it stands there; false when it can't.
    [[nodiscard]] bool SeekTo(std::uint64_t target);

    // Reads up to `length` bytes at `at`; -1 when the handle fails.
    std::int64_t ReadAt(std::uint64_t at, std::uint8_t* buffer, std::uint64_t length);

    [[nodiscard]] bool HasByteAt(std::uint64_t at);

    // The handle tells no size, so the size is found by reading single bytes: doubling past
    // the end, then halving back to it.
    // False when the handle fails or the size is beyond 2^63.
    [[nodiscard]] bool MeasureSize();
};

// libzip's callback for a source whose state is a HostSource.
zip_int64_t HostSourceCallback(void* state, void* data, zip_uint64_t length,
                               zip_source_cmd_t command);

}  // namespace marlpack

#endif  // XPSFILTER_SERVICES_MARLPACK_HOST_SOURCE_H_
