// PNG files written from pixels in memory, as every PNG of the host is written: the TIFF images
// of the SVG pages and the JPEG XR helper's output. Links libpng alone.
#ifndef XPSFILTER_HOST_MEDIA_PNG_WRITER_H_
#define XPSFILTER_HOST_MEDIA_PNG_WRITER_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace xpshost {

// How a PNG's pixels are stored: the bytes of one pixel, 8 bits a sample.
enum class PngColour : std::uint8_t { kGrey = 1, kRgb = 3, kRgba = 4 };

// Rows of pixels in memory, top row first, each `width` pixels of `colour` (R, G, B and A bytes
// in that order, alpha not premultiplied), the next row `row_bytes` on from one row's start.
struct PixelRows {
    const std::uint8_t* first = nullptr;
    std::size_t row_bytes = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    PngColour colour = PngColour::kRgba;
    // Asked every 64 rows when given: true gives the PNG up, as a reading that was stopped.
    bool (*stop)() = nullptr;
};

// Writes `rows` as a PNG of their colour into `out`, with its resolution when both are above 0;
// false when libpng fails or `rows.stop` says so. Every PNG of the host is written with the same
// filter and level.
bool PixelsToPng(const PixelRows& rows, double x_dpi, double y_dpi, std::string* out);

// Writes RGBA pixels (a word of R, G, B, A bytes in memory order each, top row first) as an
// RGBA PNG into `out`, as PixelsToPng does.
bool RgbaToPng(const std::uint32_t* pixels, std::uint32_t width, std::uint32_t height, double x_dpi,
               double y_dpi, std::string* out, bool (*stop)() = nullptr);

}  // namespace xpshost

#endif  // XPSFILTER_HOST_MEDIA_PNG_WRITER_H_
