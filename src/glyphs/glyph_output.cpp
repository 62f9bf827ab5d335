// Glyph runs to the host: the graphics records around a run's characters, and the characters.
#include <cmath>
#include <string_view>

#include "frame/conversions.h"
#include "frame/host_calls.h"
#include "frame/instance.h"
#include "glyphs/glyphs.h"
#include "xpscommon/unicode.h"
#include "xpsfilter/graphics.h"

namespace xpsfilter {
namespace {

// The em size under the run's transform: scaled by the length of the transformed vertical unit
// vector, so that rotated and mirrored runs keep their size.
std::uint32_t RunSize(const GlyphsRecord& record) {
    if (record.render_transform.present == 0) {
        return record.em_size;
    }
    const TransformValue& t = record.render_transform;
    const double scaled = record.em_size * std::sqrt(t.m21 * t.m21 + t.m22 * t.m22);
    if (!(scaled < 4294967296.0)) {  // NaN too
        return scaled > 0 ? UINT32_MAX : 0;
    }
    return static_cast<std::uint32_t>(scaled);
}

XpsGlyphRunRecord RunOrigin(const GlyphsRecord& record) {
    double x = record.origin_x;
    double y = record.origin_y;
    if (record.render_transform.present != 0) {
        const TransformValue& t = record.render_transform;
        x = (record.origin_y * t.m21 + record.origin_x * t.m11) + t.offset_x;
        y = (record.origin_y * t.m22 + record.origin_x * t.m12) + t.offset_y;
    }
    return {TruncateToInt32(x), TruncateToInt32(y), 24, 0};
}

void OutputUnit(const CharWriter& out, std::uint32_t value) {
    if (value != 0) {
        out.Put(static_cast<std::uint16_t>(value));
    }
}

// A character of a numeric reference: one unit, or a surrogate pair above U+FFFF; nothing for 0
// and beyond U+10FFFF.
void OutputCodePoint(const CharWriter& out, std::uint32_t code) {
    if (code < 0x10000) {
        OutputUnit(out, code);
    } else if (code <= 0x10FFFF) {
        out.Put(xpscommon::HighSurrogateOf(code));
        out.Put(xpscommon::LowSurrogateOf(code));
    }
}

bool Follows(const char16_t* s, std::uint32_t at, std::uint32_t n, std::u16string_view word) {
    if (at + word.size() > n) {
        return false;
    }
    return std::u16string_view(s + at, word.size()) == word;
}

std::uint32_t MoveTo(const char16_t* s, std::uint32_t i, std::uint32_t n, char16_t unit) {
    while (i < n && s[i] != unit) {
        ++i;
    }
    return i;
}

// Resolves the reference at s[i] ("&"); gives the index of its last unit.
std::uint32_t OutputReference(const char16_t* s, std::uint32_t i, std::uint32_t n,
                              const CharWriter& out) {
    struct Named {
        std::u16string_view name;
        char16_t character;
    };
    static constexpr Named kNamed[] = {
        {u"lt;", u'<'}, {u"gt;", u'>'}, {u"amp;", u'&'}, {u"quot;", u'"'}, {u"apos;", u'\''}};
    if (s[i + 1] == u'#') {
        std::uint32_t number = 0;
        std::uint16_t consumed = 0;
        if (s[i + 2] == u'x') {
            UTXMLHexToDW(s + i + 3, &number, &consumed);
            i += 3 + consumed;
        } else {
            UTXMLGetDecDWord(s + i + 2, &number, &consumed);
            i += 2 + consumed;
        }
        if (consumed > 0 && i < n && s[i] == u';') {
            OutputCodePoint(out, number);
        }
        return i;
    }
    for (const Named& named : kNamed) {
        // The name and the zero that ends the text must both fit.
        if (Follows(s, i + 1, n - 1, named.name)) {
            out.Put(named.character);
            return i + static_cast<std::uint32_t>(named.name.size());
        }
    }
    return MoveTo(s, i, n, u';');
}

void OutputText(const OwnedText& text, const CharWriter& out) {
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

void OutputGlyphNumbers(const OwnedText& indices, const CharWriter& out) {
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

}  // namespace

void OutputRunText(const GlyphsRecord& record, FilterInstance* instance) {
    const CharWriter out(instance);
    if (record.unicode_string.length != 0 && record.unicode_string.text != nullptr) {
        OutputText(record.unicode_string, out);
    } else if (record.indices.length != 0 && record.indices.text != nullptr) {
        OutputGlyphNumbers(record.indices, out);
    }
}

void OutputGlyphs(const GlyphsRecord& record, FilterInstance* instance) {
    const XpsGlyphRunRecord origin = RunOrigin(record);
    OutGraphic(instance, XPS_GRAPHIC_GLYPH_RUN, sizeof(origin), &origin);
    OutGraphicAttr(instance, XPS_GRAPHIC_RUN_BEGIN, 0, nullptr);
    if ((record.flags & kGlyphsHasFill) != 0) {
        OutCharColor(instance, record.fill.color);
    }
    const StreamState& stream = instance->stream;
    if (record.font_index >= 0 && record.font_index < stream.font_count) {
        OutFontSelect(instance, stream.fonts[record.font_index].host_font_id);
    }
    if (record.em_size != 0) {
        OutCharAttr(instance, XPS_CHAR_ATTR_SIZE, RunSize(record), 0);
    }
    if ((record.flags & kGlyphsHasStyleSimulations) != 0) {
        OutCharAttr(instance, XPS_CHAR_ATTR_STYLE, XPS_STYLE_BOLD,
                    (record.flags & kGlyphsBold) ? 1 : 0);
        OutCharAttr(instance, XPS_CHAR_ATTR_STYLE, XPS_STYLE_ITALIC,
                    (record.flags & kGlyphsItalic) ? 1 : 0);
    }
    OutputRunText(record, instance);
    OutGraphicAttr(instance, XPS_GRAPHIC_RUN_END, 0, nullptr);
    OutSpecialChar(instance, XPS_SPECIAL_CHAR_RUN_END);
}

void OutputGlyphsText(const GlyphsRecord& record, FilterInstance* instance) {
    OutputRunText(record, instance);
    OutSpecialChar(instance, XPS_SPECIAL_CHAR_RUN_END);
}

}  // namespace xpsfilter
