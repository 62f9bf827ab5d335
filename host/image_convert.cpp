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
                                      std::uint32_t* height) {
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

std::optional<std::string> TiffToPng(const std::string& tiff) {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    const std::vector<std::uint32_t> pixels = DecodeTiff(tiff, &width, &height);
    if (pixels.empty()) {
        return std::nullopt;
    }
    std::string png;
    if (!EncodePng(pixels.data(), width, height, &png)) {
        return std::nullopt;
    }
    return png;
}

}  // namespace xpshost
