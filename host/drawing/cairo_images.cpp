/*
 * Turns image parts into cairo image surfaces and keeps them by name. A lookup tries the map
 * first; otherwise the part is loaded, decoded by the route its media type selects, and wrapped
 * with its size in pixels and its size on the page. Failures are stored like images, so a bad part
 * isn't tried again for each use. Once a result would pass the byte budget it goes to a single
 * slot instead, so a pointer to an unkept image holds only until the next unkept lookup.
 */
#include "drawing/cairo_images.h"

#include <cairo.h>

#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

namespace xpshost {
namespace {

// 33,554,432 pixels, or 128 MiB at four bytes each: a PNG of 8192 by 4096 is exactly at the bound
// and passes.
constexpr std::uint64_t kMostPixels = std::uint64_t{32} << 20;

// Takes over the caller's reference. The deleter remembers the cairo type, so holders of the void
// pointer need not know it.
std::shared_ptr<void> Owned(cairo_surface_t* surface) {
    return {surface, [](void* s) { cairo_surface_destroy(static_cast<cairo_surface_t*>(s)); }};
}

// Hands cairo's PNG reader the bytes of a PNG, in order.
struct PngReading {
    // What is still unread; a view, so the PNG's bytes must outlive the reading.
    std::string_view rest;
};

// Cairo expects exactly `length` bytes or an error, so a truncated PNG fails here instead of being
// read past its end.
cairo_status_t ReadPngBytes(void* closure, unsigned char* data, unsigned int length) {
    auto* reading = static_cast<PngReading*>(closure);
    if (reading->rest.size() < length) {
        return CAIRO_STATUS_READ_ERROR;
    }
    std::memcpy(data, reading->rest.data(), length);
    reading->rest.remove_prefix(length);
    return CAIRO_STATUS_SUCCESS;
}

// Big-endian, as PNG stores numbers: 00 00 04 00 gives 1024. The casts keep bytes above 0x7F from
// sign-extending; the caller ensures that four bytes follow `at`.
std::uint32_t Big32(std::string_view bytes, std::size_t at) {
    return std::uint32_t{static_cast<unsigned char>(bytes[at])} << 24 |
           std::uint32_t{static_cast<unsigned char>(bytes[at + 1])} << 16 |
           std::uint32_t{static_cast<unsigned char>(bytes[at + 2])} << 8 |
           std::uint32_t{static_cast<unsigned char>(bytes[at + 3])};
}

// A PNG as a surface, once its header's size is within the bound.
std::shared_ptr<void> PngSurface(const std::string& png) {
    // The length test must come first, as the reads at 16 (width) and 20 (height) are unchecked.
    // The product is taken in 64 bits, so two large 32-bit sizes can't wrap to a small one.
    if (png.size() < 24 || png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 ||
        std::uint64_t{Big32(png, 16)} * Big32(png, 20) > kMostPixels) {
        return nullptr;
    }
    PngReading reading{png};
    // The stream is read to its end within this call, so `reading` may live on the stack.
    cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(&ReadPngBytes, &reading);
    // Cairo reports failure by an error surface, not by null, and that surface is still destroyed.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    return Owned(surface);
}

// An image surface of `format` whose rows `fill_row(y, row)` writes, as native 32-bit words.
template <typename FillRow>
std::shared_ptr<void> SurfaceOf(cairo_format_t format, std::uint32_t width, std::uint32_t height,
                                const FillRow& fill_row) {
    cairo_surface_t* surface =
        cairo_image_surface_create(format, static_cast<int>(width), static_cast<int>(height));
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    // Writing to the pixels directly needs a flush before and a mark as dirty after, or cairo may
    // work from stale contents.
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    // Rows are stepped by the stride cairo chose, which callers must not assume to be the packed
    // row length.
    const auto stride = static_cast<std::size_t>(cairo_image_surface_get_stride(surface));
    for (std::size_t y = 0; y < height; ++y) {
        fill_row(y, data + y * stride);
    }
    cairo_surface_mark_dirty(surface);
    return Owned(surface);
}

// sRGB pixels, three bytes each, as an opaque surface.
std::shared_ptr<void> RgbSurface(const SrgbImage& image) {
    return SurfaceOf(
        CAIRO_FORMAT_RGB24, image.width, image.height, [&](std::size_t y, unsigned char* row) {
            const std::uint8_t* in = image.rgb.data() + y * image.width * 3;
            // RGB24 pixels are native 32-bit words, red in bits 16 to 23.
            for (std::size_t x = 0; x < image.width; ++x) {
                // Bytes 255, 128, 0 become 0x00FF8000. The word is copied in by memcpy, as `row`
                // is only a byte pointer.
                const std::uint32_t word = std::uint32_t{in[3 * x]} << 16 |
                                           std::uint32_t{in[3 * x + 1]} << 8 | in[3 * x + 2];
                std::memcpy(row + 4 * x, &word, sizeof word);
            }
        });
}

// Premultiplied ARGB words as a surface.
std::shared_ptr<void> ArgbSurface(const ArgbImage& image) {
    return SurfaceOf(CAIRO_FORMAT_ARGB32, image.width, image.height,
                     [&](std::size_t y, unsigned char* row) {
                         std::memcpy(row, image.pixels.data() + y * image.width,
                                     std::size_t{image.width} * sizeof(std::uint32_t));
                     });
}

std::optional<CairoImages::Image> Decoded(std::shared_ptr<void> surface, const ImageSize& size) {
    if (surface == nullptr) {
        return std::nullopt;
    }
    // Taken before the move below; the surface stays alive in the Image that receives it.
    auto* image = static_cast<cairo_surface_t*>(surface.get());
    return CairoImages::Image{.surface = std::move(surface),
                              .width = cairo_image_surface_get_width(image),
                              .height = cairo_image_surface_get_height(image),
                              .size = size};
}

std::optional<CairoImages::Image> Decode(const ImageData& image) {
    if (image.media_type == "image/jpeg") {
        const std::optional<SrgbImage> pixels = JpegToSrgb(image.bytes);
        return pixels ? Decoded(RgbSurface(*pixels), pixels->size) : std::nullopt;
    }
    if (image.media_type == "image/tiff") {
        const std::optional<ArgbImage> pixels = TiffToArgb(image.bytes);
        return pixels ? Decoded(ArgbSurface(*pixels), pixels->size) : std::nullopt;
    }
    // The converted PNG goes through PngSurface too, so the pixel bound holds for it as well.
    if (image.media_type == "image/vnd.ms-photo") {
        const std::optional<ConvertedImage> converted = JpegXrToPng(image.bytes);
        return converted ? Decoded(PngSurface(converted->png), converted->size) : std::nullopt;
    }
    if (image.media_type == "image/png") {
        const std::optional<ImageSize> size = SizeOfPngOrJpeg(image.bytes);
        return size ? Decoded(PngSurface(image.bytes), *size) : std::nullopt;
    }
    return std::nullopt;
}

}  // namespace

const CairoImages::Image* CairoImages::Find(const std::string& name) {
    if (const auto found = images_.find(name); found != images_.end()) {
        // An entry without a value is a remembered failure: null, without loading again.
        return found->second ? &*found->second : nullptr;
    }
    const std::optional<ImageData> data = loader_(name);
    std::optional<Image> image = data ? Decode(*data) : std::nullopt;
    // Kept while the kept images stay within their bound; beyond it, decoded again for each use.
    const std::size_t bytes =
        name.size() + (image ? std::size_t{4} * static_cast<std::size_t>(image->width) *
                                   static_cast<std::size_t>(image->height)
                             : 0);
    // An image of 4000 by 3000 counts 48,000,000 bytes and its name, so five fit in the
    // 268,435,456 and a sixth is not kept.
    if (kept_bytes_ + bytes > kMostKeptBytes) {
        last_ = std::move(image);
        return last_ ? &*last_ : nullptr;
    }
    kept_bytes_ += bytes;
    // Map nodes don't move, so this pointer stays good as other images are added.
    const auto kept = images_.emplace(name, std::move(image)).first;
    return kept->second ? &*kept->second : nullptr;
}

}  // namespace xpshost
