/*
 * Lets libzip read an archive through a host handle that can only seek and read. MeasureSize has
 * to run first, as the callback uses `size` to bound reads, answer STAT and resolve seeks. A read
 * then passes from the callback through ReadForZip, which may serve it from the window, to ReadAt
 * and SeekTo. libzip's `position` and the handle's `io_position` are kept apart, so seeks by
 * libzip cost no IO until bytes are needed. Reads change this state without a lock, so calls on
 * one source must not overlap.
 */
#include "host_source.h"

#include <algorithm>

namespace marlpack {

std::int64_t HostSource::ReadForZip(std::uint64_t at, std::uint8_t* buffer, std::uint64_t length) {
    // The first test keeps the subtraction from wrapping; an empty window contains no position.
    const bool in_window = at >= window_start && at - window_start < window.size();
    if (!in_window && length < kWindowBytes) {
        // Relies on `at` being below `size`, which the callback checks. With size 100000, a
        // 30-byte read at 80000 fills a window of 20000 bytes.
        window.resize(static_cast<std::size_t>(std::min(kWindowBytes, size - at)));
        const std::int64_t got = ReadAt(at, window.data(), window.size());
        if (got < 0) {
            // The failed read may have overwritten part of the window while `window_start` still
            // names the old place, so its bytes can't be used again.
            window.clear();
            return -1;
        }
        window.resize(static_cast<std::size_t>(got));
        window_start = at;
    } else if (!in_window) {
        // Large reads go straight into the caller's buffer and leave the window valid for its old
        // range.
        return ReadAt(at, buffer, length);
    }
    const std::uint64_t offset = at - window_start;
    // A read that runs past the window gets only what is left there. With 65536 bytes kept from
    // 1000, a request for 1000 at 66000 gives 536, and the next read goes on from 66536.
    const std::uint64_t count = std::min<std::uint64_t>(length, window.size() - offset);
    std::copy_n(window.begin() + static_cast<std::ptrdiff_t>(offset), count, buffer);
    return static_cast<std::int64_t>(count);
}

bool HostSource::SeekTo(std::uint64_t target) {
    if (io_position == target) {
        return true;
    }
    // Forgotten before the attempt, so that after a failed seek the next call seeks again instead
    // of trusting an old position.
    io_position.reset();
    if (UTIOSeekTo(io, target) != UTIO_STATUS_OK) {
        return false;
    }
    io_position = target;
    return true;
}

std::int64_t HostSource::ReadAt(std::uint64_t at, std::uint8_t* buffer, std::uint64_t length) {
    if (!SeekTo(at)) {
        return -1;
    }
    std::uint64_t done = 0;
    while (done < length) {
        // The handle counts in 32 bits, so long reads are split into pieces of at most 1 GiB: 2.5
        // GiB takes at least three.
        const auto chunk = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(length - done, std::uint32_t{1} << 30));
        std::uint32_t got = 0;
        // A count above `chunk` would push `done` past the buffer, so it is treated as a failure.
        if (io->operations.read(io, buffer + done, chunk, &got) != UTIO_STATUS_OK || got > chunk) {
            io_position.reset();
            return -1;
        }
        if (got == 0) {
            break;
        }
        done += got;
    }
    io_position = at + done;
    return static_cast<std::int64_t>(done);
}

// A failed seek or read counts as no byte here, just as the end does.
bool HostSource::HasByteAt(std::uint64_t at) {
    std::uint8_t byte = 0;
    return ReadAt(at, &byte, 1) == 1;
}

bool HostSource::MeasureSize() {
    if (!HasByteAt(0)) {
        size = 0;
        return true;
    }
    // From here on the byte at `present` exists, and once the doubling stops the one at `absent`
    // doesn't. For 10 bytes, doubling stops at 8 and 16; the probes at 12, 10 and 9 then leave 9
    // and 10, so the size is 10.
    std::uint64_t present = 0;
    std::uint64_t absent = 1;
    while (HasByteAt(absent)) {
        present = absent;
        // Stops at 2^63, as one more doubling would wrap to 0.
        if (absent > (std::uint64_t{1} << 62)) {
            return false;
        }
        absent *= 2;
    }
    while (absent - present > 1) {
        const std::uint64_t middle = present + (absent - present) / 2;
        (HasByteAt(middle) ? present : absent) = middle;
    }
    size = present + 1;
    return true;
}

// Failures are recorded in `error` and answered with -1; libzip then fetches the details with
// ZIP_SOURCE_ERROR.
zip_int64_t HostSourceCallback(void* state, void* data, zip_uint64_t length,
                               zip_source_cmd_t command) {
    auto* source = static_cast<HostSource*>(state);
    switch (command) {
        case ZIP_SOURCE_OPEN:
            source->position = 0;
            return 0;
        case ZIP_SOURCE_READ: {
            if (source->position >= source->size) {
                return 0;
            }
            const auto wanted = std::min<std::uint64_t>(length, source->size - source->position);
            const auto got =
                source->ReadForZip(source->position, static_cast<std::uint8_t*>(data), wanted);
            if (got < 0) {
                zip_error_set(&source->error, ZIP_ER_READ, 0);
                return -1;
            }
            source->position += static_cast<std::uint64_t>(got);
            return got;
        }
        // Nothing is released here, because the Archive owns the HostSource and keeps it longer
        // than the zip handle.
        case ZIP_SOURCE_CLOSE:
        case ZIP_SOURCE_FREE:
            return 0;
        case ZIP_SOURCE_STAT: {
            auto* stat = static_cast<zip_stat_t*>(data);
            if (length < sizeof(*stat)) {
                zip_error_set(&source->error, ZIP_ER_INVAL, 0);
                return -1;
            }
            zip_stat_init(stat);
            stat->size = source->size;
            stat->valid |= ZIP_STAT_SIZE;
            return sizeof(*stat);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&source->error, data, length);
        case ZIP_SOURCE_SEEK: {
            const zip_int64_t target = zip_source_seek_compute_offset(
                source->position, source->size, data, length, &source->error);
            if (target < 0) {
                return -1;
            }
            source->position = static_cast<std::uint64_t>(target);
            return 0;
        }
        case ZIP_SOURCE_TELL:
            return static_cast<zip_int64_t>(source->position);
        case ZIP_SOURCE_SUPPORTS:
            // No write commands are listed, so libzip treats the source as seekable but read-only.
            // The -1 ends the argument list.
            return zip_source_make_command_bitmap(
                ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                ZIP_SOURCE_SUPPORTS, -1);
        default:
            zip_error_set(&source->error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
    }
}

}  // namespace marlpack
