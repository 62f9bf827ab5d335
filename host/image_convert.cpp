#include "image_convert.h"

#include <png.h>
#include <tiffio.h>

#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

namespace xpshost {
namespace {

constexpr std::uint64_t kMostPixels = std::uint64_t{32} << 20;

// The TIFF's bytes as libtiff's client reads them.
struct MemoryFile {
    const std::string* bytes;
    std::uint64_t at = 0;
};

tmsize_t ReadMemory(thandle_t handle, void* buffer, tmsize_t size) {
    auto* file = static_cast<MemoryFile*>(handle);
    const std::uint64_t left =
        file->bytes->size() - std::min<std::uint64_t>(file->at, file->bytes->size());
    const std::uint64_t count = std::min<std::uint64_t>(left, static_cast<std::uint64_t>(size));
    std::memcpy(buffer, file->bytes->data() + file->at, count);
    file->at += count;
    return static_cast<tmsize_t>(count);
}

tmsize_t WriteNothing(thandle_t /*handle*/, void* /*buffer*/, tmsize_t /*size*/) { return 0; }

toff_t SeekMemory(thandle_t handle, toff_t offset, int whence) {
    auto* file = static_cast<MemoryFile*>(handle);
    const std::uint64_t base = whence == SEEK_CUR   ? file->at
                               : whence == SEEK_END ? file->bytes->size()
                                                    : 0;
    file->at = base + offset;
    return file->at;
}

int CloseNothing(thandle_t /*handle*/) { return 0; }

toff_t SizeOfMemory(thandle_t handle) { return static_cast<MemoryFile*>(handle)->bytes->size(); }

int MapNothing(thandle_t /*handle*/, void** /*base*/, toff_t* /*size*/) { return 0; }

void UnmapNothing(thandle_t /*handle*/, void* /*base*/, toff_t /*size*/) {}

// libtiff's messages would go to stderr for every damaged image: they are not wanted there.
void SilenceLibraries() {
    static std::once_flag silenced;
    std::call_once(silenced, [] {
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
    });
}

// The RGBA pixels of the TIFF, top row first; empty when it can't be read.
std::vector<std::uint32_t> DecodeTiff(const std::string& tiff, std::uint32_t* width,
                                      std::uint32_t* height, ImageSize* size) {
    SilenceLibraries();
    MemoryFile file{&tiff};
    TIFF* image = TIFFClientOpen("image", "rm", &file, ReadMemory, WriteNothing, SeekMemory,
                                 CloseNothing, SizeOfMemory, MapNothing, UnmapNothing);
    std::vector<std::uint32_t> pixels;
    if (image == nullptr) {
        return pixels;
    }
    std::uint32_t w = 0;
    std::uint32_t h = 0;
    if (TIFFGetField(image, TIFFTAG_IMAGEWIDTH, &w) == 1 &&
        TIFFGetField(image, TIFFTAG_IMAGELENGTH, &h) == 1 && w > 0 && h > 0 &&
        std::uint64_t{w} * h <= kMostPixels) {
        pixels.resize(std::size_t{w} * h);
        if (TIFFReadRGBAImageOriented(image, w, h, pixels.data(), ORIENTATION_TOPLEFT, 0) != 1) {
            pixels.clear();
        }
        float x_resolution = 0;
        float y_resolution = 0;
        std::uint16_t unit = RESUNIT_INCH;
        TIFFGetFieldDefaulted(image, TIFFTAG_RESOLUTIONUNIT, &unit);
        const double per_inch = unit == RESUNIT_CENTIMETER ? 2.54 : 1.0;
        const bool given = TIFFGetField(image, TIFFTAG_XRESOLUTION, &x_resolution) == 1 &&
                           TIFFGetField(image, TIFFTAG_YRESOLUTION, &y_resolution) == 1 &&
                           x_resolution > 0 && y_resolution > 0 && unit != RESUNIT_NONE;
        *size = {given ? w * 96.0 / (x_resolution * per_inch) : w,
                 given ? h * 96.0 / (y_resolution * per_inch) : h, given};
    }
    TIFFClose(image);
    *width = w;
    *height = h;
    return pixels;
}

void AppendToString(png_structp png, png_bytep data, png_size_t size) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<char*>(data), size);
}

void FlushNothing(png_structp /*png*/) {}

// Writes the rows as an RGBA PNG into `out`; false when libpng fails. No object with a
// destructor lives in this frame, as libpng leaves it by longjmp on an error.
bool EncodePng(const std::uint32_t* pixels, std::uint32_t width, std::uint32_t height,
               std::string* out) {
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
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // libtiff's ABGR words are R, G, B, A bytes on a little-endian machine: rows as they stand.
    for (std::uint32_t y = 0; y < height; ++y) {
        png_write_row(png, reinterpret_cast<png_const_bytep>(pixels + std::size_t{y} * width));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

std::optional<ConvertedImage> TiffToPng(const std::string& tiff) {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    ConvertedImage converted;
    const std::vector<std::uint32_t> pixels = DecodeTiff(tiff, &width, &height, &converted.size);
    if (pixels.empty() || !EncodePng(pixels.data(), width, height, &converted.png)) {
        return std::nullopt;
    }
    return converted;
}

std::optional<ImageSize> SizeOfPngOrJpeg(const std::string& bytes) {
    const auto byte = [&](std::size_t at) -> std::uint32_t {
        return at < bytes.size() ? static_cast<unsigned char>(bytes[at]) : 0;
    };
    const auto big16 = [&](std::size_t at) { return byte(at) << 8 | byte(at + 1); };
    const auto big32 = [&](std::size_t at) { return big16(at) << 16 | big16(at + 2); };
    if (bytes.size() >= 24 && bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0) {
        const double width = big32(16);
        const double height = big32(20);
        double x_dpi = 96;
        double y_dpi = 96;
        bool given = false;
        // The chunks after IHDR, up to the image data: pHYs gives pixels a metre.
        for (std::size_t at = 8; at + 8 <= bytes.size();) {
            const std::uint32_t length = big32(at);
            const std::string type = bytes.substr(at + 4, 4);
            if (type == "IDAT" || type == "IEND") {
                break;
            }
            if (type == "pHYs" && length >= 9 && byte(at + 16) == 1 && big32(at + 8) > 0 &&
                big32(at + 12) > 0) {
                x_dpi = big32(at + 8) * 0.0254;
                y_dpi = big32(at + 12) * 0.0254;
                given = true;
            }
            at += std::size_t{12} + length;
        }
        return ImageSize{width * 96 / x_dpi, height * 96 / y_dpi, given};
    }
    if (bytes.size() < 4 || byte(0) != 0xFF || byte(1) != 0xD8) {
        return std::nullopt;
    }
    double x_dpi = 96;
    double y_dpi = 96;
    bool given = false;
    // The markers up to the frame header: JFIF's APP0 gives the density.
    for (std::size_t at = 2; at + 4 <= bytes.size();) {
        if (byte(at) != 0xFF) {
            return std::nullopt;
        }
        const std::uint32_t marker = byte(at + 1);
        const std::uint32_t length = big16(at + 2);
        if (marker == 0xE0 && length >= 14 &&
            bytes.compare(at + 4, 5, std::string("JFIF\0", 5)) == 0) {
            const std::uint32_t units = byte(at + 11);
            const double per_inch = units == 2 ? 2.54 : 1.0;
            if (units != 0 && big16(at + 12) > 0 && big16(at + 14) > 0) {
                x_dpi = big16(at + 12) * per_inch;
                y_dpi = big16(at + 14) * per_inch;
                given = true;
            }
        }
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            return ImageSize{big16(at + 7) * 96 / x_dpi, big16(at + 5) * 96 / y_dpi, given};
        }
        at += 2 + length;
    }
    return std::nullopt;
}

}  // namespace xpshost
