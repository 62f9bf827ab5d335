#include "glyphs/font_reader.h"

#include "frame/heap.h"
#include "xpsfilter/host.h"

namespace xpsfilter {
namespace {

UTIOHandle* HandleOf(const FontReader& reader) { return static_cast<UTIOHandle*>(reader.io); }

// Seeks the handle to `position` unless it stands there already.
std::uint16_t SeekHandle(UTIOHandle* io, std::int64_t position) {
    if (position < 0) {
        return UTIO_STATUS_BAD_ARGUMENT;
    }
    const auto target = static_cast<std::uint64_t>(position);
    std::uint64_t at = 0;
    if (UTIOTellPosition(io, &at) == UTIO_STATUS_OK && at == target) {
        return UTIO_STATUS_OK;
    }
    return UTIOSeekTo(io, target);
}

std::uint16_t Empty(FontReader& reader) {
    reader.filled = 0;
    reader.remaining = 0;
    reader.next = reader.buffer + 1;
    reader.ended = 1;
    return kFontEndMarker;
}

std::uint16_t FillBuffer(FontReader& reader) {
    UTIOHandle* io = HandleOf(reader);
    reader.base += reader.filled;
    if (SeekHandle(io, reader.base) != UTIO_STATUS_OK) {
        return Empty(reader);
    }
    std::uint32_t got = 0;
    if (io->operations.read(io, reader.buffer, reader.size, &got) != UTIO_STATUS_OK ||
        got > reader.size) {
        return Empty(reader);
    }
    reader.filled = got;
    reader.next = reader.buffer + 1;
    if (got == 0) {
        reader.remaining = 0;
        reader.ended = 1;
        return kFontEndMarker;
    }
    reader.remaining = static_cast<std::int32_t>(got - 1);
    return reader.buffer[0];
}

}  // namespace

FontReader* MakeFontReader(void* io, std::uint32_t size) {
    auto* reader = HeapAllocateArray<FontReader>(1);
    if (reader == nullptr) {
        return nullptr;
    }
    reader->buffer = HeapAllocateArray<std::uint8_t>(size);
    if (reader->buffer == nullptr) {
        HeapFree(reader);
        return nullptr;
    }
    reader->io = io;
    reader->size = size;
    reader->next = reader->buffer;
    return reader;
}

void FreeFontReader(FontReader* reader) {
    if (reader != nullptr) {
        HeapFree(reader->buffer);
        HeapFree(reader);
    }
}

std::uint16_t ReadFontByte(FontReader& reader) {
    if (--reader.remaining >= 0) {
        return *reader.next++;
    }
    return FillBuffer(reader);
}

std::uint16_t ReadFontU16(FontReader& reader) {
    const std::uint32_t b0 = ReadFontByte(reader);
    const std::uint32_t b1 = ReadFontByte(reader);
    return static_cast<std::uint16_t>(b0 * 256 + b1);
}

std::uint32_t ReadFontU32(FontReader& reader) {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        value = value * 256 + ReadFontByte(reader);
    }
    return value;
}

std::int64_t FontPosition(const FontReader& reader) {
    return reader.base + reader.filled - (reader.remaining < 0 ? 0 : reader.remaining);
}

std::uint16_t SetFontPosition(FontReader& reader, std::int64_t position) {
    reader.ended = 0;
    if (position >= reader.base && position < reader.base + reader.filled) {
        reader.remaining = static_cast<std::int32_t>(reader.base + reader.filled - position);
        reader.next = reader.buffer + (position - reader.base);
        return UTIO_STATUS_OK;
    }
    reader.remaining = 0;
    reader.filled = 0;
    reader.base = position;
    return SeekHandle(HandleOf(reader), position);
}

}  // namespace xpsfilter
