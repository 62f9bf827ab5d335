#include "media/png_writer.h"

#include <png.h>
#include <zlib.h>

#include <cmath>
#include <csetjmp>

namespace xpshost {
namespace {

void AppendToString(png_structp png, png_bytep data, png_size_t size) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<char*>(data), size);
}

void FlushNothing(png_structp /*png*/) {}

}  // namespace

// No object with a destructor lives in this frame, as libpng leaves it by longjmp on an error.
bool PixelsToPng(const PixelRows& rows, double x_dpi, double y_dpi, std::string* out) {
    const std::size_t channels = static_cast<std::size_t>(rows.colour);
    if (rows.first == nullptr || rows.row_bytes / channels < rows.width) {
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, out, AppendToString, FlushNothing);
    const int colour_type = rows.colour == PngColour::kGrey  ? PNG_COLOR_TYPE_GRAY
                            : rows.colour == PngColour::kRgb ? PNG_COLOR_TYPE_RGB
                                                             : PNG_COLOR_TYPE_RGB_ALPHA;
    png_set_IHDR(png, info, rows.width, rows.height, 8, colour_type, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Every row is filtered against the row above it and deflated at zlib's level 6 with its
    // default strategy: rendered pages, whose flat colours repeat from row to row, come out as
    // small as with libpng's choice among the five filters for each row, at a fraction of its
    // cost; photographs come out somewhat larger. Faster levels leave such pages much larger.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_set_compression_level(png, 6);
    png_set_compression_strategy(png, Z_DEFAULT_STRATEGY);
    if (x_dpi > 0 && y_dpi > 0) {
        png_set_pHYs(png, info, static_cast<png_uint_32>(std::lround(x_dpi / 0.0254)),
                     static_cast<png_uint_32>(std::lround(y_dpi / 0.0254)), PNG_RESOLUTION_METER);
    }
    png_write_info(png, info);
    for (std::uint32_t y = 0; y < rows.height; ++y) {
        if (y % 64 == 0 && rows.stop != nullptr && rows.stop()) {
            png_destroy_write_struct(&png, &info);
            return false;
        }
        png_write_row(png, rows.first + y * rows.row_bytes);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool RgbaToPng(const std::uint32_t* pixels, std::uint32_t width, std::uint32_t height, double x_dpi,
               double y_dpi, std::string* out, bool (*stop)()) {
    // Words of R, G, B, A bytes in memory order: rows as they stand.
    const PixelRows rows{reinterpret_cast<const std::uint8_t*>(pixels),
                         std::size_t{width} * 4,
                         width,
                         height,
                         PngColour::kRgba,
                         stop};
    return PixelsToPng(rows, x_dpi, y_dpi, out);
}

}  // namespace xpshost
