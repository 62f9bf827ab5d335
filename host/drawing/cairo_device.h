// Pages drawn on cairo as pixels (cairo_drawing.h): each page on white at a resolution, or
// fitted to a size. The page images of `png` are drawn here.
#ifndef XPSFILTER_HOST_DRAWING_CAIRO_DEVICE_H_
#define XPSFILTER_HOST_DRAWING_CAIRO_DEVICE_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "drawing/cairo_drawing.h"

namespace xpshost {

// A page's pixels: `width` by `height`, R, G, B bytes a pixel, top row first, at `dpi` pixels
// an inch.
struct PagePixels {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    double dpi = 96;
    std::vector<std::uint8_t> rgb;
};

// The size pages are drawn at: `dpi` pixels an inch (a page unit is 1/96 inch), or, with a
// width or a height in pixels (0 for none), as large as fits them with the page's aspect kept.
struct PageScale {
    double dpi = 96;
    int width = 0;
    int height = 0;
};

class CairoDevice : public CairoDrawing {
  public:
    // Each page drawn at `scale` is handed to `page_done` at its end, with the pages of the
    // sequence once the stream told them (0 before); a page too large to draw (more than 2^28
    // pixels) comes empty.
    using PageDone =
        std::function<void(const PageStart& page, const PagePixels& pixels, int sequence_pages)>;
    CairoDevice(const PageScale& scale, PageDone page_done, const CairoSources& sources = {});
    ~CairoDevice() override;
    // Only the pages `wanted` says are drawn; the others come empty.
    void DrawOnly(std::function<bool(const PageStart& page)> wanted) {
        wanted_ = std::move(wanted);
    }

  private:
    cairo_t* BeginSurface(const PageStart& page) override;
    void EndSurface(const PageStart& page) override;

    PageScale scale_;
    double dpi_ = 96;  // of the page being drawn
    PageDone page_done_;
    std::function<bool(const PageStart& page)> wanted_;
    struct Surface;
    std::unique_ptr<Surface> surface_;
};

}  // namespace xpshost

#endif  // XPSFILTER_HOST_DRAWING_CAIRO_DEVICE_H_
