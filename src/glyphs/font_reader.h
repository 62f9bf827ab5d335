// A buffered big-endian reader over a font part's IO handle: it seeks the handle only for
// bytes outside its buffer, and gives an end marker where the part has no byte to give.
#ifndef XPSFILTER_SRC_GLYPHS_FONT_READER_H_
#define XPSFILTER_SRC_GLYPHS_FONT_READER_H_

#include <cstdint>

namespace xpsfilter {

inline constexpr std::uint16_t kFontEndMarker = 0xFFFF;

struct FontReader {
    std::int32_t remaining;  // bytes of the buffer not yet read
    std::uint32_t filled;    // bytes the last read put into the buffer
    std::int64_t base;       // offset in the part of the buffer's first byte
    const std::uint8_t* next;
    void* io;
    std::uint8_t* buffer;
    std::uint32_t size;
    std::uint32_t ended;  // 1 once a read since the last move found no byte
};

// A reader over `io` with a buffer of `size` bytes; null when the heap gives nothing.
[[nodiscard]] FontReader* MakeFontReader(void* io, std::uint32_t size);
// Null is accepted.
void FreeFontReader(FontReader* reader);

std::uint16_t ReadFontByte(FontReader& reader);
std::uint16_t ReadFontU16(FontReader& reader);
std::uint32_t ReadFontU32(FontReader& reader);
// The position in the part of the next byte.
std::int64_t FontPosition(const FontReader& reader);
// Moves to `position`; gives UTIO_STATUS_OK, or the status of the handle's seek.
[[nodiscard]] std::uint16_t SetFontPosition(FontReader& reader, std::int64_t position);
// Moves to `position` for a caller that needs no answer: where the handle can't seek there, the
// reads that follow give end markers, which no font field takes for a valid value.
inline void MoveFontPosition(FontReader& reader, std::int64_t position) {
    static_cast<void>(SetFontPosition(reader, position));
}

}  // namespace xpsfilter

#endif  // XPSFILTER_SRC_GLYPHS_FONT_READER_H_
