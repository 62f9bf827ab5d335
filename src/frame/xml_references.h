// The character and entity references of attribute values, which the XML reader delivers as
// written: one reader of a reference at an "&", shared by the glyph runs' UnicodeString (which
// gives its characters to the host) and by the names, URIs and titles the parsers keep.
#ifndef XPSFILTER_SRC_FRAME_XML_REFERENCES_H_
#define XPSFILTER_SRC_FRAME_XML_REFERENCES_H_

#include <cstdint>

#include "xpscommon/unicode.h"

namespace xpsfilter {

// What the reference at an "&" stands for.
struct XmlReference {
    std::uint32_t last;  // the index where reading stopped: the ";" of a well-formed reference
    std::uint32_t code;  // the code point it gives, when `well_formed`; 0 to UINT32_MAX
    bool well_formed;    // "&#N;" or "&#xN;" with at least one digit, or one of the five names
};

// Reads the reference at `s[at]` (an "&") of the `n` units of `s`, the terminating zero
// counted: "&#" decimal digits or "&#x" hexadecimal digits (at most 65535, the value held at
// UINT32_MAX past it) and ";", or "lt;", "gt;", "amp;", "quot;", "apos;" before the zero. For
// an unknown name, `last` is the index of the next ";" (or `n`). Nothing is read at or beyond
// `n`.
XmlReference ReadXmlReference(const char16_t* s, std::uint32_t at, std::uint32_t n);

// True when `code` is a character that a resolved reference may give: not 0, not a surrogate,
// not beyond U+10FFFF.
constexpr bool IsReferableCharacter(std::uint32_t code) {
    return code != 0 && !xpscommon::IsSurrogate(code) && code <= 0x10FFFF;
}

// Writes the `count` units of `units` to `destination` with each well-formed reference to a
// referable character resolved once (above U+FFFF as a surrogate pair); any other "&" is kept
// as written. `destination` has room for `count` units: no reference is shorter than what it
// gives. Gives the number of units written.
std::uint32_t ResolveXmlReferences(const char16_t* units, std::uint32_t count,
                                   char16_t* destination);

// True when `count` units of `units` hold an "&".
bool HoldsReference(const char16_t* units, std::uint32_t count);

}  // namespace xpsfilter

#endif  // XPSFILTER_SRC_FRAME_XML_REFERENCES_H_
