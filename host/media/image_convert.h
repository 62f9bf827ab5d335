// Images that SVG viewers can't show, or show in the wrong colours, converted to ones they can:
// TIFF (any kind libtiff reads: bilevel, palette, grey, RGB, CMYK, with or without alpha), JPEG
// XR and CMYK JPEG to PNG.
#ifndef XPSFILTER_HOST_MEDIA_IMAGE_CONVERT_H_
#define XPSFILTER_HOST_MEDIA_IMAGE_CONVERT_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace xpshost {

// An image's size in 1/96 inch: its pixels at its resolution (96 pixels an inch when it gives
// none, and then `resolution_given` is false).
struct ImageSize {
    double width = 0;
    double height = 0;
    bool resolution_given = false;
};

// The PNG of a TIFF image's first page and the TIFF's size; nothing when it can't be read or
// holds more than 32 million pixels. A CMYK or grey TIFF of 8-bit samples that embeds an ICC
// profile is converted to sRGB through it. The PNG is grey when every pixel is an opaque grey, RGB
// when every pixel is opaque, RGBA (not premultiplied) otherwise.
struct ConvertedImage {
    std::string png;
    ImageSize size;
};
std::optional<ConvertedImage> TiffToPng(const std::string& tiff);

// A TIFF image's first page as words of premultiplied alpha and colour (alpha in bits 24 to 31,
// then red, green and blue: cairo's ARGB32), top row first, and its size, for drawing it
// without a PNG between; nothing as for TiffToPng.
struct ArgbImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint32_t> pixels;
    ImageSize size;
};
std::optional<ArgbImage> TiffToArgb(const std::string& tiff);

// The PNG of a JPEG XR image and its size, decoded by the host's helper program in a process
// of its own (see jpegxr_to_png.cpp); nothing when the helper can't decode it in time.
std::optional<ConvertedImage> JpegXrToPng(const std::string& jpegxr);

// The PNG of a JPEG that viewers would show in the wrong colours (CMYK and YCCK ones, and grey
// ones with an ICC profile), its colours converted to sRGB through the profile it embeds (without
// one, plainly), and its size; nothing for other JPEGs, which are shown as they are, and for
// those that can't be decoded or hold more than 32 million pixels.
std::optional<ConvertedImage> JpegToSrgbPng(const std::string& jpeg);

// A JPEG of any kind decoded to sRGB pixels (three bytes a pixel, top row first), its colours
// converted as JpegToSrgbPng converts them, and its size; nothing when it can't be decoded or
// holds more than 32 million pixels.
struct SrgbImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgb;
    ImageSize size;
};
std::optional<SrgbImage> JpegToSrgb(const std::string& jpeg);

// The size of a PNG or a JPEG from its header; nothing when the header can't be read.
std::optional<ImageSize> SizeOfPngOrJpeg(const std::string& bytes);

}  // namespace xpshost

#endif  // XPSFILTER_HOST_MEDIA_IMAGE_CONVERT_H_
