/*
 * Gives the drawing code a cairo image surface for each page and turns the finished surface into
 * packed RGB bytes for the callback. BeginSurface chooses the scale and size, and returns null for
 * a page that is not to be drawn. EndSurface still calls back for such a page, with empty pixels,
 * so the receiver hears of the undrawn pages too. The surface and the resolution are kept between
 * the two calls and belong to one page at a time.
 */
#include "drawing/cairo_device.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace xpshost {
namespace {

// 16384 by 16384 pixels, for example, is exactly at the limit.
constexpr double kMostPixels = double{1 << 28};

}  // namespace

struct CairoDevice::Surface {
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    ~Surface() {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
};

CairoDevice::CairoDevice(const PageScale& scale, PageDone page_done, const CairoSources& sources)
    : CairoDrawing(sources), scale_(scale), page_done_(std::move(page_done)) {}

// Defined here because destroying surface_ needs the complete Surface, which the header only
// declares.
CairoDevice::~CairoDevice() = default;

cairo_t* CairoDevice::BeginSurface(const PageStart& page) {
    surface_.reset();
    if (wanted_ && !wanted_(page)) {
        return nullptr;
    }
    const bool fitted = scale_.width > 0 || scale_.height > 0;
    // A side not asked for counts as infinite and drops out of the minimum. An 816 by 1056 page
    // fitted to 408 by 600 has 0.5 across and about 0.57 down, so it is drawn at 0.5: 408 by 528
    // pixels, 48 dpi.
    const double across =
        scale_.width > 0 ? scale_.width / static_cast<double>(page.width) : HUGE_VAL;
    const double down =
        scale_.height > 0 ? scale_.height / static_cast<double>(page.height) : HUGE_VAL;
    const double scale = fitted ? std::min(across, down) : scale_.dpi / 96;
    dpi_ = scale * 96;
    // A fitted page is as many pixels as the nearest whole number (at least one), so that it
    // meets the size asked for exactly; at a resolution it covers its last pixels.
    const auto pixels = [&](int units) {
        return fitted ? std::max(1.0, std::round(units * scale)) : std::ceil(units * scale);
    };
    const double width = page.width > 0 ? pixels(page.width) : 0;
    const double height = page.height > 0 ? pixels(page.height) : 0;
    // Written as a negation so that a NaN is refused too. The product is taken in double, before
    // the casts to int below, which the limit keeps in range.
    if (!(width >= 1 && height >= 1 && width * height <= kMostPixels)) {
        return nullptr;
    }
    auto surface = std::make_unique<Surface>();
    surface->surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(width),
                                                  static_cast<int>(height));
    surface->cr = cairo_create(surface->surface);
    // A failed surface shows up here as well, since a context made on it carries its error.
    if (cairo_status(surface->cr) != CAIRO_STATUS_SUCCESS) {
        return nullptr;
    }
    cairo_set_source_rgb(surface->cr, 1, 1, 1);
    cairo_paint(surface->cr);
    cairo_scale(surface->cr, scale, scale);
    surface_ = std::move(surface);
    return surface_->cr;
}

void CairoDevice::EndSurface(const PageStart& page) {
    PagePixels pixels;
    if (surface_ != nullptr) {
        cairo_surface_t* surface = surface_->surface;
        cairo_surface_flush(surface);
        // RGB24 pixels are native 32-bit words, red in bits 16 to 23.
        const auto width = static_cast<std::size_t>(cairo_image_surface_get_width(surface));
        const auto height = static_cast<std::size_t>(cairo_image_surface_get_height(surface));
        const auto stride = static_cast<std::size_t>(cairo_image_surface_get_stride(surface));
        const unsigned char* data = cairo_image_surface_get_data(surface);
        pixels.width = static_cast<std::uint32_t>(width);
        pixels.height = static_cast<std::uint32_t>(height);
        pixels.dpi = dpi_;
        pixels.rgb.resize(width * height * 3);
        std::vector<std::uint32_t> row(width);
        for (std::size_t y = 0; y < height; ++y) {
            // Rows are stride bytes apart, which can be more than their pixels take, so each is
            // copied from its own start. A pixel 0x00FF8000 becomes the bytes FF, 80, 00.
            std::memcpy(row.data(), data + y * stride, width * sizeof(std::uint32_t));
            std::uint8_t* out = pixels.rgb.data() + y * width * 3;
            for (std::size_t x = 0; x < width; ++x) {
                out[3 * x] = static_cast<std::uint8_t>(row[x] >> 16);
                out[3 * x + 1] = static_cast<std::uint8_t>(row[x] >> 8);
                out[3 * x + 2] = static_cast<std::uint8_t>(row[x]);
            }
        }
    }
    // Freed before the callback, so the bitmap and its copy are not both held while the receiver
    // works.
    surface_.reset();
    page_done_(page, pixels, SequencePages());
}

}  // namespace xpshost
