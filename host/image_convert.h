// Images that SVG viewers can't show, converted to ones they can: TIFF (any kind libtiff reads:
// bilevel, palette, grey, RGB, CMYK, with or without alpha) to PNG.
#ifndef XPSFILTER_HOST_IMAGE_CONVERT_H_
#define XPSFILTER_HOST_IMAGE_CONVERT_H_

#include <optional>
#include <string>

namespace xpshost {

// The PNG of a TIFF image's first page, as RGBA; nothing when it can't be read or holds more
// than 32 million pixels.
std::optional<std::string> TiffToPng(const std::string& tiff);

}  // namespace xpshost

#endif  // XPSFILTER_HOST_IMAGE_CONVERT_H_
