/*
 * Converts text between UTF-8 and UTF-16, putting U+FFFD where the input is ill-formed instead of
 * failing. Whole blocks go through Utf16ToUtf8, with the encoding DetectEncoding chose, or through
 * Utf8ToUtf16 into the caller's buffer. Text that comes one unit at a time goes through
 * AppendUtf16Unit, where the caller keeps the waiting high surrogate between calls, and then
 * FinishUtf16, which must come last. Utf8OfUnits runs that pair over a whole text.
 */
#include "xpscommon/utf.h"

#include <cstring>

#include "xpscommon/unicode.h"

namespace xpscommon {
namespace {

// DecodeUtf8, inlined into the converter below: called, it made reading markup slower by a
// percent of the time text-only mode takes.
[[gnu::always_inline]] inline char32_t DecodeSequence(std::string_view text, std::size_t& i) {
    // The caller must make sure that i < text.size(). Each path moves i by at least one byte, so a
    // loop over the text ends.
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    std::size_t length = 0;
    char32_t code = 0;
    char32_t minimum = 0;
    // 0xC0 and 0xC1 are no lead bytes, as they could only spell values below 0x80 in two bytes.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
        minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
        minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
        minimum = 0x10000;
    } else {
        ++i;
        return kReplacementCharacter;
    }
    // A sequence cut off by the end of the text costs one byte here; the bytes after the lead are
    // then decoded on their own.
    if (text.size() - i < length) {
        ++i;
        return kReplacementCharacter;
    }
    for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[i + k]);
        // Only the lead is skipped, so the byte that broke the sequence is not lost: E2 41 gives
        // U+FFFD, then "A".
        if ((next & 0xC0) != 0x80) {
            ++i;
            return kReplacementCharacter;
        }
        // E2 82 AC starts as 0x2, becomes 0x82 and ends as 0x20AC.
        code = (code << 6) | (next & 0x3F);
    }
    // Rejects overlong forms (E0 80 80 gives 0, below 0x800), values past the Unicode range (F4 90
    // 80 80 gives 0x110000) and surrogates (ED A0 80 gives 0xD800).
    if (code < minimum || code > 0x10FFFF || IsSurrogate(code)) {
        ++i;
        return kReplacementCharacter;
    }
    i += length;
    return code;
}

}  // namespace

char32_t DecodeUtf8(std::string_view text, std::size_t& i) { return DecodeSequence(text, i); }

// Writes one to four bytes and gives the position after them. Neither the room at `out` nor the
// code is checked, so callers provide both the space and a code that may be encoded.
std::uint8_t* WriteUtf8(char32_t code, std::uint8_t* out) {
    if (code < 0x80) {
        *out++ = static_cast<std::uint8_t>(code);
    } else if (code < 0x800) {
        *out++ = static_cast<std::uint8_t>(0xC0 | (code >> 6));
        *out++ = static_cast<std::uint8_t>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        *out++ = static_cast<std::uint8_t>(0xE0 | (code >> 12));
        *out++ = static_cast<std::uint8_t>(0x80 | ((code >> 6) & 0x3F));
        *out++ = static_cast<std::uint8_t>(0x80 | (code & 0x3F));
    } else {
        *out++ = static_cast<std::uint8_t>(0xF0 | (code >> 18));
        *out++ = static_cast<std::uint8_t>(0x80 | ((code >> 12) & 0x3F));
        *out++ = static_cast<std::uint8_t>(0x80 | ((code >> 6) & 0x3F));
        *out++ = static_cast<std::uint8_t>(0x80 | (code & 0x3F));
    }
    return out;
}

void AppendUtf8(char32_t code, std::string& out) {
    std::uint8_t bytes[4];
    const std::uint8_t* end = WriteUtf8(code, bytes);
    out.append(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(end - bytes));
}

// The mark is only looked at, not removed. Fewer than two bytes, or two zero bytes, count as
// UTF-8.
Encoding DetectEncoding(std::span<const std::uint8_t> bytes) {
    if (bytes.size() >= 2) {
        if (bytes[0] == 0xFF && bytes[1] == 0xFE) {
            return Encoding::kUtf16LittleEndian;
        }
        if (bytes[0] == 0xFE && bytes[1] == 0xFF) {
            return Encoding::kUtf16BigEndian;
        }
        // Without a mark, an XML part starts with an ASCII character, whose other byte is 0.
        if (bytes[0] != 0 && bytes[1] == 0) {
            return Encoding::kUtf16LittleEndian;
        }
        if (bytes[0] == 0 && bytes[1] != 0) {
            return Encoding::kUtf16BigEndian;
        }
    }
    return Encoding::kUtf8;
}

std::vector<std::uint8_t> Utf16ToUtf8(std::span<const std::uint8_t> bytes, Encoding encoding) {
    const bool big_endian = encoding == Encoding::kUtf16BigEndian;
    // An odd last byte makes no unit and is dropped.
    const std::size_t units = bytes.size() / 2;
    auto unit_at = [&](std::size_t k) -> char16_t {
        const std::uint8_t first = bytes[2 * k];
        const std::uint8_t second = bytes[2 * k + 1];
        return static_cast<char16_t>(big_endian ? (first << 8 | second) : (second << 8 | first));
    };
    std::size_t k = 0;
    if (units > 0 && unit_at(0) == 0xFEFF) {
        k = 1;
    }
    // Room for the UTF-8 bytes, counted first: one, two or three a unit. A surrogate counts
    // three, as an unpaired one becomes U+FFFD; a pair takes four of its six.
    std::size_t room = 0;
    for (std::size_t i = k; i < units; ++i) {
        const char16_t unit = unit_at(i);
        room += unit < 0x80 ? 1 : unit < 0x800 ? 2 : 3;
    }
    // WriteUtf8 checks no bounds, so the count above must never fall below what the loop below
    // writes.
    std::vector<std::uint8_t> out(room);
    std::uint8_t* at = out.data();
    while (k < units) {
        const char16_t unit = unit_at(k++);
        if (unit < 0x80) {
            *at++ = static_cast<std::uint8_t>(unit);
            continue;
        }
        // The next unit is only peeked at and is taken when it completes the pair: D800 0041 gives
        // U+FFFD, then "A".
        if (IsHighSurrogate(unit) && k < units) {
            const char16_t low = unit_at(k);
            if (IsLowSurrogate(low)) {
                ++k;
                at = WriteUtf8(JoinSurrogates(unit, low), at);
                continue;
            }
        }
        at = WriteUtf8(IsSurrogate(unit) ? kReplacementCharacter : unit, at);
    }
    // Each pair counted six bytes and wrote four, so the unused tail is cut off.
    out.resize(static_cast<std::size_t>(at - out.data()));
    return out;
}

// `out` needs room for text.size() units: no byte gives more than one, and four-byte sequences
// give two. No terminating zero is written; the result is the number of units.
std::size_t Utf8ToUtf16(std::string_view text, char16_t* out) {
    char16_t* const start = out;
    const std::size_t size = text.size();
    for (std::size_t i = 0; i < size;) {
        // Markup is mostly ASCII, whose bytes are their own units: eight at a time while they
        // last.
        while (size - i >= 8) {
            std::uint64_t block = 0;
            std::memcpy(&block, text.data() + i, sizeof block);
            // The mask holds the top bit of each byte, so the test works in either byte order.
            if ((block & 0x8080808080808080u) != 0) {
                break;
            }
            for (std::size_t k = 0; k < 8; ++k) {
                out[k] = static_cast<unsigned char>(text[i + k]);
            }
            i += 8;
            out += 8;
        }
        // The loop above may have taken the last bytes, and text[i] must not be read then.
        if (i == size) {
            break;
        }
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            *out++ = static_cast<char16_t>(text[i++]);
            continue;
        }
        const char32_t code = DecodeSequence(text, i);
        if (code >= 0x10000) {
            *out++ = HighSurrogateOf(code);
            *out++ = LowSurrogateOf(code);
        } else {
            *out++ = static_cast<char16_t>(code);
        }
    }
    return static_cast<std::size_t>(out - start);
}

// `pending` is 0 when nothing waits, which no high surrogate can be. It must be 0 before the first
// unit.
void AppendUtf16Unit(std::uint16_t unit, std::uint16_t& pending, std::string& out) {
    if (pending != 0) {
        if (IsLowSurrogate(unit)) {
            AppendUtf8(JoinSurrogates(pending, unit), out);
            pending = 0;
            return;
        }
        // The high surrogate had no partner. It is replaced, and the current unit still goes
        // through the code below, as it may itself start a pair.
        AppendUtf8(kReplacementCharacter, out);
        pending = 0;
    }
    if (IsHighSurrogate(unit)) {
        pending = unit;
    } else {
        AppendUtf8(IsLowSurrogate(unit) ? kReplacementCharacter : unit, out);
    }
}

void FinishUtf16(std::uint16_t& pending, std::string& out) {
    if (pending != 0) {
        AppendUtf8(kReplacementCharacter, out);
        pending = 0;
    }
}

namespace {

template <typename Unit>
std::string Utf8OfUnitsIn(std::span<const Unit> units) {
    std::string text;
    text.reserve(units.size());
    std::uint16_t pending = 0;
    for (const Unit unit : units) {
        AppendUtf16Unit(static_cast<std::uint16_t>(unit), pending, text);
    }
    // Without this a high surrogate at the very end would vanish instead of becoming U+FFFD.
    FinishUtf16(pending, text);
    return text;
}

}  // namespace

std::string Utf8OfUnits(std::u16string_view units) {
    return Utf8OfUnitsIn(std::span<const char16_t>(units.data(), units.size()));
}

std::string Utf8OfUnits(std::span<const std::uint16_t> units) { return Utf8OfUnitsIn(units); }

}  // namespace xpscommon
