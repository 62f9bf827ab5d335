// The canvas-enter record and the numbers it carries.
#ifndef XPSFILTER_SRC_PAGE_CANVAS_OUTPUT_H_
#define XPSFILTER_SRC_PAGE_CANVAS_OUTPUT_H_

#include <cstdint>

#include "page/page_model.h"

namespace xpsfilter {

inline constexpr std::uint32_t kCanvasEnterCode = 782;
inline constexpr std::uint32_t kCanvasLeaveCode = 783;
inline constexpr std::uint32_t kCanvasEnterSize = 68;

// A matrix number as numerator (signed, bits 16 to 31) over denominator (bits 0 to 15).
std::uint32_t FractionWord(double value);
// Rounded to the nearest integer, halves away from zero; saturated at the 32-bit range.
std::int32_t RoundOffset(double value);

// The 17 words of the canvas-enter record of `canvas`.
struct CanvasEnterRecord {
    std::uint32_t words[kCanvasEnterSize / 4];
};
CanvasEnterRecord BuildCanvasEnterRecord(const CanvasRecord& canvas);

}  // namespace xpsfilter

#endif  // XPSFILTER_SRC_PAGE_CANVAS_OUTPUT_H_
