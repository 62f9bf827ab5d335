// The texts that the filter keeps from the package: heap UTF-16, zero-terminated, and the
// decoding of part names, URIs, Name attributes and titles (XML references, then percent
// escapes).
#ifndef XPSFILTER_SRC_FRAME_OWNED_TEXT_H_
#define XPSFILTER_SRC_FRAME_OWNED_TEXT_H_

#include <cstdint>

#include "frame/conversions.h"
#include "frame/status.h"

// A text the parsers keep: heap UTF-16 units, zero-terminated; `length` counts the zero.
struct OwnedText {
    std::uint32_t length;
    char16_t* text;
};

namespace xpsfilter {

// Calls `put` with each unit of the decoding of "%XY" escapes of `count` units (the terminating
// zero included): each escape becomes the one unit of its byte value, but "%00", which is kept
// as written (a part name with it names no part).
template <typename Put>
void ForEachDecodedUnit(const char16_t* units, std::uint32_t count, Put put) {
    for (std::uint32_t i = 0; i < count; ++i) {
        char16_t unit = units[i];
        // "%00" stays as written: decoded, it would end the name there and name another part.
        if (unit == u'%' && i + 2 < count && HexDigitValue(units[i + 1]) >= 0 &&
            HexDigitValue(units[i + 2]) >= 0 &&
            HexDigitValue(units[i + 1]) + HexDigitValue(units[i + 2]) != 0) {
            unit = static_cast<char16_t>(HexDigitValue(units[i + 1]) * 16 +
                                         HexDigitValue(units[i + 2]));
            i += 2;
        }
        put(unit);
    }
}

// Decodes "%XY" escapes of `count` units (see ForEachDecodedUnit) into `destination`, which has
// room for `count` units. Gives the number of units written, the zero included.
std::uint32_t PercentDecode(const char16_t* units, std::uint32_t count, char16_t* destination);

// Replaces `text` with the percent-decoded copy of `value` (`count` units with the zero).
// Gives false when the copy can't be allocated; `text` is then released.
[[nodiscard]] bool CopyDecoded(const char16_t* value, std::uint32_t count, OwnedText& text);

// CopyDecoded for an attribute's value: kStatusNoValue when the value text is absent,
// kStatusOutOfMemory when the copy can't be allocated, kStatusOk otherwise.
Status KeepDecoded(const char16_t* value, std::uint32_t count, OwnedText& text);

// Replaces `text` with the copy of `value` (`count` units with the zero) that a part name, a URI
// or a Name is kept as: its XML references resolved (see ResolveXmlReferences), then its "%XY"
// escapes decoded (see ForEachDecodedUnit), each once, so that "&#x25;41" gives "A" and
// "%26amp;" gives "&amp;". Gives false when the copy can't be allocated; `text` is then
// released.
[[nodiscard]] bool CopyName(const char16_t* value, std::uint32_t count, OwnedText& text);

// CopyName for an attribute's value: kStatusNoValue when the value text is absent,
// kStatusOutOfMemory when the copy can't be allocated, kStatusOk otherwise.
Status KeepName(const char16_t* value, std::uint32_t count, OwnedText& text);

// Replaces `text` with a copy of `count` units of `value` (the last becomes the zero) with its
// XML references resolved and no percent-decoding: a title, which is text, not a name. Gives
// false when the copy can't be allocated; `text` is then released.
[[nodiscard]] bool CopyTitle(const char16_t* value, std::uint32_t count, OwnedText& text);

// Replaces `text` with a copy of `count` units of `value` (the last becomes the zero), as
// written: no percent-decoding. Gives false when the copy can't be allocated; `text` is then
// released.
[[nodiscard]] bool CopyVerbatim(const char16_t* value, std::uint32_t count, OwnedText& text);
// CopyVerbatim for an attribute's value: kStatusNoValue when the value text is absent,
// kStatusOutOfMemory when the copy can't be allocated, kStatusOk otherwise.
Status KeepVerbatim(const char16_t* value, std::uint32_t count, OwnedText& text);
// True when the two texts hold the same units.
[[nodiscard]] inline bool SameText(const OwnedText& a, const OwnedText& b) {
    if (a.length != b.length) {
        return false;
    }
    for (std::uint32_t i = 0; i < a.length; ++i) {
        if (a.text[i] != b.text[i]) {
            return false;
        }
    }
    return true;
}

// Replaces `to` with a copy of `from`; false when it can't be allocated (`to` then released).
[[nodiscard]] inline bool CopyText(const OwnedText& from, OwnedText& to) {
    return CopyVerbatim(from.text, from.length, to);
}

// The part name that `reference` (`units` with its zero) names from the part `base` (a name
// from the package root, or empty for the root folder): `reference` itself when it starts with
// "/", else `reference` after `base`'s folder, with "." and ".." segments resolved (never above
// the root). False when the name can't be allocated.
[[nodiscard]] bool ResolvePartName(const OwnedText& base, const char16_t* reference,
                                   std::uint32_t units, OwnedText& name);

// Frees a kept text; it becomes zero.
void ReleaseText(OwnedText& text);

}  // namespace xpsfilter

#endif  // XPSFILTER_SRC_FRAME_OWNED_TEXT_H_
