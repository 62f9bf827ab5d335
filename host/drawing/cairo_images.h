// The images of a document's pages as cairo surfaces: each part read once and decoded (PNG as it
// is, JPEG to sRGB through its profile where its colours need it, TIFF to its pixels, JPEG XR by
// way of its helper's PNG), kept up to a bound in bytes beyond which an image is decoded again
// for each use.
#ifndef XPSFILTER_HOST_DRAWING_CAIRO_IMAGES_H_
#define XPSFILTER_HOST_DRAWING_CAIRO_IMAGES_H_

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "media/image_convert.h"
#include "media/package_images.h"

namespace xpshost {

class CairoImages {
  public:
    using Loader = std::function<std::optional<ImageData>(const std::string& name)>;
    struct Image {
        std::shared_ptr<void> surface;  // cairo_surface_t, an image surface
        int width = 0;                  // in pixels
        int height = 0;
        ImageSize size;  // in 1/96 inch
    };

    explicit CairoImages(Loader loader) : loader_(std::move(loader)) {}
    // The image part `name` decoded, or null when it can't be had or decoded.
    const Image* Find(const std::string& name);

  private:
    static constexpr std::size_t kMostKeptBytes = std::size_t{256} << 20;
    Loader loader_;
    std::map<std::string, std::optional<Image>> images_;
    std::size_t kept_bytes_ = 0;
    std::optional<Image> last_;  // the last image not kept
};

}  // namespace xpshost

#endif  // XPSFILTER_HOST_DRAWING_CAIRO_IMAGES_H_
