/*
 * Tests the numbers of a page's shapes for NaN and infinity. The overloads hand their arrays of
 * numbers to the one over a span, and a single value that fails makes the whole matrix, fill or
 * paint fail.
 */
#include "outputs/finite_numbers.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace xpshost {

bool Finite(std::span<const double> values) {
    // An empty span passes, so a stroke without dashes can still be finite.
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

// The temporary array lives until the full expression ends, so the span over it stays valid during
// the call.
bool Finite(const Matrix& m) { return Finite(std::array{m.a, m.b, m.c, m.d, m.e, m.f}); }

bool Finite(const GradientFill* gradient) {
    return gradient == nullptr ||
           (Finite(gradient->points) && Finite(gradient->transform) &&
            std::all_of(gradient->stops.begin(), gradient->stops.end(),
                        [](const GradientFill::Stop& stop) { return std::isfinite(stop.offset); }));
}

bool Finite(const ImageFill* image) {
    return image == nullptr ||
           (Finite(image->viewbox) && Finite(image->viewport) && Finite(image->transform));
}

bool Finite(const PathPaint& paint) {
    if (!Finite(paint.gradient) || !Finite(paint.image) || !Finite(paint.stroke_gradient) ||
        !Finite(paint.stroke_image)) {
        return false;
    }
    return paint.stroke == nullptr ||
           (Finite(std::array{paint.stroke->width, paint.stroke->miter_limit,
                              paint.stroke->dash_offset}) &&
            Finite(paint.stroke->dashes));
}

}  // namespace xpshost
