/*
 * Works out where an image fill's picture lies, choosing between absolute and relative values by
 * the fill's flags.
 */
#include "outputs/image_placement.h"

#include "xpsfilter/graphics.h"

namespace xpshost {

std::array<double, 4> ImageViewport(const ImageFill& fill, const std::array<double, 4>& bounds) {
    const double* port = fill.viewport;
    if ((fill.flags & XPS_IMAGE_VIEWPORT_ABSOLUTE) != 0) {
        return {port[0], port[1], port[2], port[3]};
    }
    // Bounds of 10, 20, 200, 100 with a viewport of 0.5, 0, 0.5, 1 give 110, 20, 100, 100.
    return {bounds[0] + port[0] * bounds[2], bounds[1] + port[1] * bounds[3], port[2] * bounds[2],
            port[3] * bounds[3]};
}

std::array<double, 2> ImageExtent(const ImageFill& fill, const std::optional<ImageSize>& natural) {
    if ((fill.flags & XPS_IMAGE_VIEWBOX_ABSOLUTE) == 0) {
        return {1, 1};
    }
    if (natural && natural->resolution_given) {
        return {natural->width, natural->height};
    }
    // A viewbox of 10, 5, 90, 45 gives an extent of 100 by 50.
    return {fill.viewbox[0] + fill.viewbox[2], fill.viewbox[1] + fill.viewbox[3]};
}

}  // namespace xpshost
