// The numbers of the canvas-enter record.
#ifndef XPSFILTER_SRC_PAGE_CANVAS_OUTPUT_H_
#define XPSFILTER_SRC_PAGE_CANVAS_OUTPUT_H_

#include <cstdint>

#include "model/model.h"
#include "xpsfilter/graphics.h"

namespace xpsfilter {

// A matrix number as numerator (signed, bits 16 to 31) over denominator (bits 0 to 15).
std::uint32_t FractionWord(double value);
// Rounded to the nearest integer, halves away from zero; saturated at the 32-bit range.
std::int32_t RoundOffset(double value);

// The canvas-enter record of `canvas`.
XpsCanvasEnterRecord BuildCanvasEnterRecord(const CanvasRecord& canvas);

}  // namespace xpsfilter

#endif  // XPSFILTER_SRC_PAGE_CANVAS_OUTPUT_H_
