// The characters of a glyph run: its UnicodeString with character references resolved (a "{}"
// escape prefix left out), or else the glyph numbers of its Indices. Written to any `out` with
// Put(unit): the host's OutChar, or a buffer.
#ifndef XPSFILTER_SRC_GLYPHS_RUN_TEXT_H_
#define XPSFILTER_SRC_GLYPHS_RUN_TEXT_H_

#include <cstdint>
#include <string_view>

#include "frame/owned_text.h"
#include "frame/xml_references.h"
#include "xpscommon/unicode.h"
#include "xpsfilter/marlbase.h"

namespace xpsfilter {

template <typename Out>
void OutputUnit(const Out& out, std::uint32_t value) {
    if (value != 0) {
        out.Put(static_cast<std::uint16_t>(value));
    }
}

// A character of a numeric reference: one unit, or a surrogate pair above U+FFFF; nothing for 0
// and beyond U+10FFFF.
template <typename Out>
void OutputCodePoint(const Out& out, std::uint32_t code) {
    if (code < 0x10000) {
        OutputUnit(out, code);
    } else if (code <= 0x10FFFF) {
        out.Put(xpscommon::HighSurrogateOf(code));
        out.Put(xpscommon::LowSurrogateOf(code));
    }
}

inline std::uint32_t MoveTo(const char16_t* s, std::uint32_t i, std::uint32_t n, char16_t unit) {
    while (i < n && s[i] != unit) {
        ++i;
    }
    return i;
}

// Resolves the reference at s[i] ("&"); gives the index of its last unit. A malformed or
// unknown one gives nothing, and the run's text goes on after it.
template <typename Out>
std::uint32_t OutputReference(const char16_t* s, std::uint32_t i, std::uint32_t n, const Out& out) {
    const XmlReference reference = ReadXmlReference(s, i, n);
    if (reference.well_formed) {
        OutputCodePoint(out, reference.code);
    }
    return reference.last;
}

template <typename Out>
void OutputText(const OwnedText& text, const Out& out) {
    const char16_t* s = text.text;
    const std::uint32_t n = text.length;
    std::uint32_t i = n >= 2 && s[0] == u'{' && s[1] == u'}' ? 2 : 0;
    for (; i < n; ++i) {
        if (s[i] != u'&') {
            OutputUnit(out, s[i]);
        } else if (n - i <= 3) {
            return;  // an "&" in the last units ends the text
        } else {
            i = OutputReference(s, i, n, out);
        }
    }
}

template <typename Out>
void OutputGlyphNumbers(const OwnedText& indices, const Out& out) {
    const char16_t* t = indices.text;
    const std::uint32_t m = indices.length;
    for (std::uint32_t i = 0; i < m; ++i) {
        if (t[i] == u'(') {
            i = MoveTo(t, i, m, u')');
        } else if (t[i] == u',') {
            i = MoveTo(t, i, m, u';');
        } else if (t[i] != u';') {
            std::uint32_t number = 0;
            std::uint16_t consumed = 0;
            UTXMLGetDecDWord(t + i, &number, &consumed);
            if (consumed > 0) {
                i += consumed;
                out.Put(static_cast<std::uint16_t>(number));
            }
            i = MoveTo(t, i, m, u';');
        }
    }
}

}  // namespace xpsfilter

#endif  // XPSFILTER_SRC_GLYPHS_RUN_TEXT_H_
