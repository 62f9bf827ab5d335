// Whether the numbers a page's events carry are finite: what the drawing outputs (SVG, cairo)
// leave out and count when they are not.
#ifndef XPSFILTER_HOST_OUTPUTS_FINITE_NUMBERS_H_
#define XPSFILTER_HOST_OUTPUTS_FINITE_NUMBERS_H_

#include <span>

#include "device/page_device.h"

namespace xpshost {

bool Finite(std::span<const double> values);
bool Finite(const Matrix& m);
// Null is finite.
bool Finite(const GradientFill* gradient);
bool Finite(const ImageFill* image);
// Its gradients', images' and stroke's numbers.
bool Finite(const PathPaint& paint);

}  // namespace xpshost

#endif  // XPSFILTER_HOST_OUTPUTS_FINITE_NUMBERS_H_
