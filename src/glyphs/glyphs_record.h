// GlyphsRecord: one recorded Glyphs element.
#ifndef XPSFILTER_SRC_GLYPHS_GLYPHS_RECORD_H_
#define XPSFILTER_SRC_GLYPHS_GLYPHS_RECORD_H_

#include <cstdint>

#include "page/values.h"

inline constexpr std::uint32_t kGlyphsHasFill = 0x2;
inline constexpr std::uint32_t kGlyphsHasStyleSimulations = 0x8;
inline constexpr std::uint32_t kGlyphsBold = 0x10;
inline constexpr std::uint32_t kGlyphsItalic = 0x20;

struct GlyphsRecord {
    std::uint32_t flags;
    std::uint32_t em_size;    // whole page units
    std::int32_t font_index;  // in the font table; -1 when none
    double origin_x;
    double origin_y;
    OwnedText name;
    OwnedText device_font_name;
    OwnedText unicode_string;  // character references still in it
    OwnedText indices;
    OwnedText navigate_uri;
    BrushValue fill;
    TransformValue render_transform;
};

#endif  // XPSFILTER_SRC_GLYPHS_GLYPHS_RECORD_H_
