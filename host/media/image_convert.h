// Images that SVG viewers can't show, converted to ones they can: TIFF (any kind libtiff reads:
// bilevel, palette, grey, RGB, CMYK, with or without alpha) and JPEG XR to PNG.
#ifndef XPSFILTER_HOST_MEDIA_IMAGE_CONVERT_H_
#define XPSFILTER_HOST_MEDIA_IMAGE_CONVERT_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace xpshost {

// An image's size in 1/96 inch: its pixels at its resolution (96 pixels an inch when it gives
// none, and then `resolution_given` is false).
struct ImageSize {
    double width = 0;
    double height = 0;
    bool resolution_given = false;
};

// The PNG of a TIFF image's first page and the TIFF's size; nothing when it can't be read or
// holds more than 32 million pixels. The PNG is grey when every pixel is an opaque grey, RGB
// when every pixel is opaque, RGBA (not premultiplied) otherwise.
struct ConvertedImage {
    std::string png;
    ImageSize size;
};
std::optional<ConvertedImage> TiffToPng(const std::string& tiff);

// The PNG of a JPEG XR image and its size, decoded by the host's helper program in a process
// of its own (see jpegxr_to_png.cpp); nothing when the helper can't decode it in time.
std::optional<ConvertedImage> JpegXrToPng(const std::string& jpegxr);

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
};

// Writes `rows` as a PNG of their colour into `out`, with its resolution when both are above 0;
// false when libpng fails. Every PNG of the host is written with the same filter and level.
bool PixelsToPng(const PixelRows& rows, double x_dpi, double y_dpi, std::string* out);

// Writes RGBA pixels (a word of R, G, B, A bytes in memory order each, top row first) as an
// RGBA PNG into `out`, as PixelsToPng does.
bool RgbaToPng(const std::uint32_t* pixels, std::uint32_t width, std::uint32_t height, double x_dpi,
               double y_dpi, std::string* out);

// The size of a PNG or a JPEG from its header; nothing when the header can't be read.
std::optional<ImageSize> SizeOfPngOrJpeg(const std::string& bytes);

}  // namespace xpshost

#endif  // XPSFILTER_HOST_MEDIA_IMAGE_CONVERT_H_
