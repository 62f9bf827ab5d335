// The transform and brush values that canvas, Glyphs and Path records embed.
#ifndef XPSFILTER_SRC_PAGE_VALUES_H_
#define XPSFILTER_SRC_PAGE_VALUES_H_

#include <cstdint>

// A render transform as the markup writes it: m11, m12, m21, m22, offset x, offset y. Its
// numbers count only when `present` is 1 (all six were read).
struct TransformValue {
    std::uint32_t present;
    double m11;
    double m12;
    double m21;
    double m22;
    double offset_x;
    double offset_y;
};

// A solid colour: red in bits 0 to 7, green 8 to 15, blue 16 to 23; alpha is not kept.
using ColorValue = std::uint32_t;

struct BrushValue {
    std::uint32_t present;  // 1 once a colour source was met, readable or not
    ColorValue color;
};

// A text the parsers keep: heap UTF-16 units, zero-terminated; `length` counts the zero.
struct OwnedText {
    std::uint32_t length;
    char16_t* text;
};

#endif  // XPSFILTER_SRC_PAGE_VALUES_H_
