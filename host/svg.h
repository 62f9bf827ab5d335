// A page drawn by the filter as an SVG document.
#ifndef XPSFILTER_HOST_SVG_H_
#define XPSFILTER_HOST_SVG_H_

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "graphics_sink.h"
#include "package_images.h"

namespace xpshost {

// The pages as SVG documents, one a page.
std::vector<std::string> PagesAsSvg(const std::vector<PageGraphics>& pages);

// Gives the image part of a name, or nothing.
using ImageLoader = std::function<std::optional<ImageData>(const std::string& name)>;
// With `images`, image fills are drawn: PNG and JPEG as stored, TIFF converted to PNG;
// `undrawn` counts the images of other kinds or that could not be read, which draw nothing.
std::string PageAsSvg(const PageGraphics& page, const ImageLoader* images = nullptr,
                      int* undrawn = nullptr);

}  // namespace xpshost

#endif  // XPSFILTER_HOST_SVG_H_
