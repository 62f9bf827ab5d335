/*
 * Reads a part through its IO handle into one growing heap block, chunk by chunk until a read
 * gives no bytes. The caller's pointer and size are written only on success; each failure on the
 * way frees the block first.
 */
#include "frame/part_bytes.h"

#include "frame/heap.h"
#include "xpsfilter/host.h"

namespace xpsfilter {
namespace {

constexpr std::uint32_t kReadChunk = 64 * 1024;

}  // namespace

Status ReadWholePart(PKGFile* part, std::size_t most, std::uint8_t** bytes, std::size_t* size) {
    auto* io = static_cast<UTIOHandle*>(PKGGetHIOFILE(part));
    if (io == nullptr || io->operations.read == nullptr || UTIOSeekTo(io, 0) != UTIO_STATUS_OK) {
        return kStatusFailed;
    }
    std::uint8_t* block = nullptr;
    std::size_t held = 0;
    std::size_t used = 0;
    while (true) {
        // Each read asks for a full chunk, so that much room must be free beforehand: after a
        // first read of any size, 64 KB grows to 128 KB.
        if (held - used < kReadChunk) {
            held = held == 0 ? kReadChunk : held * 2;
            if (held > most + kReadChunk) {
                HeapFree(block);
                return kStatusFailed;
            }
            // Kept apart from `block`, which must still be freed when growing fails.
            auto* grown = static_cast<std::uint8_t*>(HeapReallocate(block, held));
            if (grown == nullptr) {
                HeapFree(block);
                return kStatusOutOfMemory;
            }
            block = grown;
        }
        std::uint32_t got = 0;
        if (io->operations.read(io, block + used, kReadChunk, &got) != UTIO_STATUS_OK ||
            got > kReadChunk) {
            HeapFree(block);
            return kStatusFailed;
        }
        if (got == 0) {
            break;
        }
        used += got;
    }
    if (used == 0) {
        HeapFree(block);
        return kStatusFailed;
    }
    *bytes = block;
    *size = used;
    return kStatusOk;
}

}  // namespace xpsfilter
