// Where an image fill puts its image, as both the SVG pages and the drawn pages place it: its
// viewport in the brush's coordinates, and the image's extent in the units of its viewbox.
#ifndef XPSFILTER_HOST_OUTPUTS_IMAGE_PLACEMENT_H_
#define XPSFILTER_HOST_OUTPUTS_IMAGE_PLACEMENT_H_

#include <array>
#include <optional>

#include "device/page_device.h"
#include "media/image_convert.h"

namespace xpshost {

// The fill's viewport (x, y, width, height): as given when absolute, else the given fractions of
// `bounds`, the bounds of what it fills in the brush's coordinates.
std::array<double, 4> ImageViewport(const ImageFill& fill, const std::array<double, 4>& bounds);

// The width and height the image spans in its viewbox's units: its size in 1/96 inch when it
// gives its resolution; without one, taken to end where the viewbox ends, as producers write
// it; the unit square when the viewbox is relative.
std::array<double, 2> ImageExtent(const ImageFill& fill, const std::optional<ImageSize>& natural);

}  // namespace xpshost

#endif  // XPSFILTER_HOST_OUTPUTS_IMAGE_PLACEMENT_H_
