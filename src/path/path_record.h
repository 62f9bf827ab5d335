// PathRecord: one recorded Path element.
#ifndef XPSFILTER_SRC_PATH_PATH_RECORD_H_
#define XPSFILTER_SRC_PATH_PATH_RECORD_H_

#include <cstdint>

#include "page/values.h"

// Keeps one Path's style numbers, texts, brushes and transform together in a plain record, with
// the geometry still as unparsed text. The flag bits combine: fill with clip is 0x2 | 0x8 = 0xA.
inline constexpr std::uint32_t kPathHasFill = 0x2;
inline constexpr std::uint32_t kPathHasStroke = 0x4;
inline constexpr std::uint32_t kPathHasClip = 0x8;

// The numbers have no default initializers, so a local record declared without braces starts with
// indeterminate flags.
struct PathRecord {
    std::uint32_t flags;
    std::uint32_t fill_rule;  // 0 not given, 1 EvenOdd, 2 NonZero
    std::uint32_t start_line_cap;
    std::uint32_t end_line_cap;
    std::uint32_t line_join;
    double stroke_thickness;
    OwnedText name;
    OwnedText navigate_uri;
    OwnedText data;  // the abbreviated geometry
    BrushValue fill;
    BrushValue stroke;
    TransformValue render_transform;
};

#endif  // XPSFILTER_SRC_PATH_PATH_RECORD_H_
