#include "media/image_convert.h"

#include <dlfcn.h>
#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/installed_paths.h"
#include "media/colour_profiles.h"
#include "media/helper_process.h"
#include "media/png_writer.h"
#include "xpsfilter/host.h"

namespace xpshost {
namespace {

constexpr std::uint64_t kMostPixels = std::uint64_t{32} << 20;

// Whether the reading that asks for the image was stopped (see UTSetStopQuestion).
bool ReadingStopped() { return UTStopAsked() != 0; }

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

// libtiff, loaded the first time a TIFF is drawn rather than with the command: with its codecs
// it is six libraries, and loading them costs every run some 3 ms, which is much of the time of
// a small document. Its messages would go to stderr for every damaged image: they are silenced.
struct Tiff {
    decltype(&TIFFClientOpen) client_open = nullptr;
    decltype(&TIFFClose) close = nullptr;
    decltype(&TIFFGetField) get_field = nullptr;
    decltype(&TIFFGetFieldDefaulted) get_field_defaulted = nullptr;
    decltype(&TIFFReadRGBAImageOriented) read_rgba_image_oriented = nullptr;
    decltype(&TIFFReadScanline) read_scanline = nullptr;
    decltype(&TIFFScanlineSize64) scanline_size = nullptr;
};

template <typename Function>
bool Bind(void* library, const char* name, Function* function) {
    *function = reinterpret_cast<Function>(dlsym(library, name));
    return *function != nullptr;
}

// libtiff's functions, or null when it can't be loaded (TIFF images are then not drawn).
const Tiff* TiffLibrary() {
    static const Tiff* loaded = []() -> const Tiff* {
        void* library = nullptr;
        for (const char* name : {"libtiff.so.6", "libtiff.so.5", "libtiff.so"}) {
            if ((library = dlopen(name, RTLD_NOW | RTLD_LOCAL)) != nullptr) {
                break;
            }
        }
        static Tiff tiff;
        decltype(&TIFFSetErrorHandler) set_error_handler = nullptr;
        decltype(&TIFFSetWarningHandler) set_warning_handler = nullptr;
        if (library == nullptr || !Bind(library, "TIFFClientOpen", &tiff.client_open) ||
            !Bind(library, "TIFFClose", &tiff.close) ||
            !Bind(library, "TIFFGetField", &tiff.get_field) ||
            !Bind(library, "TIFFGetFieldDefaulted", &tiff.get_field_defaulted) ||
            !Bind(library, "TIFFReadRGBAImageOriented", &tiff.read_rgba_image_oriented) ||
            !Bind(library, "TIFFReadScanline", &tiff.read_scanline) ||
            !Bind(library, "TIFFScanlineSize64", &tiff.scanline_size) ||
            !Bind(library, "TIFFSetErrorHandler", &set_error_handler) ||
            !Bind(library, "TIFFSetWarningHandler", &set_warning_handler)) {
            return nullptr;
        }
        set_error_handler(nullptr);
        set_warning_handler(nullptr);
        return &tiff;  // the library stays loaded for the process
    }();
    return loaded;
}

// Whether libtiff gives the colours of `image` multiplied by their alpha. It does for every kind
// of image with alpha it reads but one: 8-bit grey whose pixels each hold a grey and an
// unassociated alpha, which it gives as they stand.
bool ReadsPremultiplied(const Tiff& library, TIFF* image) {
    // Without the tag, libtiff reads an image of one colour sample as grey.
    std::uint16_t photometric = PHOTOMETRIC_MINISBLACK;
    std::uint16_t planar = PLANARCONFIG_CONTIG;
    std::uint16_t bits = 1;
    std::uint16_t samples = 1;
    std::uint16_t extra_count = 0;
    std::uint16_t* extra = nullptr;
    library.get_field(image, TIFFTAG_PHOTOMETRIC, &photometric);
    library.get_field_defaulted(image, TIFFTAG_PLANARCONFIG, &planar);
    library.get_field_defaulted(image, TIFFTAG_BITSPERSAMPLE, &bits);
    library.get_field_defaulted(image, TIFFTAG_SAMPLESPERPIXEL, &samples);
    library.get_field_defaulted(image, TIFFTAG_EXTRASAMPLES, &extra_count, &extra);
    const bool grey =
        photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE;
    const bool straight = grey && planar == PLANARCONFIG_CONTIG && bits == 8 && samples == 2 &&
                          extra_count >= 1 && extra != nullptr &&
                          extra[0] == EXTRASAMPLE_UNASSALPHA;
    return !straight;
}

// How the samples of a TIFF that embeds an ICC profile are converted through it: CMYK, or grey,
// 8 bits a sample, packed, with no other sample; nothing for other TIFFs, which libtiff reads.
std::optional<SampleLayout> ProfiledLayout(const Tiff& library, TIFF* image,
                                           std::span<const std::uint8_t>* profile) {
    std::uint32_t profile_bytes = 0;
    void* profile_data = nullptr;
    std::uint16_t photometric = 0;
    std::uint16_t planar = PLANARCONFIG_CONTIG;
    std::uint16_t bits = 1;
    std::uint16_t samples = 1;
    std::uint16_t ink_set = INKSET_CMYK;
    if (library.get_field(image, TIFFTAG_ICCPROFILE, &profile_bytes, &profile_data) != 1 ||
        profile_data == nullptr || profile_bytes == 0 ||
        library.get_field(image, TIFFTAG_PHOTOMETRIC, &photometric) != 1) {
        return std::nullopt;
    }
    library.get_field_defaulted(image, TIFFTAG_PLANARCONFIG, &planar);
    library.get_field_defaulted(image, TIFFTAG_BITSPERSAMPLE, &bits);
    library.get_field_defaulted(image, TIFFTAG_SAMPLESPERPIXEL, &samples);
    library.get_field_defaulted(image, TIFFTAG_INKSET, &ink_set);
    *profile = {static_cast<const std::uint8_t*>(profile_data), profile_bytes};
    if (planar != PLANARCONFIG_CONTIG || bits != 8) {
        return std::nullopt;
    }
    if (photometric == PHOTOMETRIC_SEPARATED && ink_set == INKSET_CMYK && samples == 4) {
        return SampleLayout::kCmyk;
    }
    if (photometric == PHOTOMETRIC_MINISBLACK && samples == 1) {
        return SampleLayout::kGrey;
    }
    return std::nullopt;
}

// The TIFF's pixels through its profile as libtiff's opaque RGBA words (red in the low byte),
// top row first; empty when its rows can't be read or the profile can't be used.
std::vector<std::uint32_t> ThroughProfile(const Tiff& library, TIFF* image, std::uint32_t width,
                                          std::uint32_t height, SampleLayout layout,
                                          std::span<const std::uint8_t> profile) {
    const std::size_t row_bytes = std::size_t{width} * SamplesOf(layout);
    if (library.scanline_size(image) != static_cast<std::uint64_t>(row_bytes)) {
        return {};
    }
    std::vector<std::uint8_t> samples(row_bytes * height);
    for (std::uint32_t y = 0; y < height; ++y) {
        if (library.read_scanline(image, samples.data() + row_bytes * y, y, 0) != 1 ||
            ReadingStopped()) {
            return {};
        }
    }
    const std::optional<std::vector<std::uint8_t>> rgb =
        ToSrgbThroughProfile(profile, layout, samples.data(), std::size_t{width} * height);
    if (!rgb) {
        return {};
    }
    std::vector<std::uint32_t> pixels(std::size_t{width} * height);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        const std::uint8_t* p = rgb->data() + 3 * i;
        pixels[i] = p[0] | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | 0xFF000000u;
    }
    return pixels;
}

// The RGBA pixels of the TIFF, top row first, and whether their colours are multiplied by their
// alpha; empty when it can't be read. A CMYK or grey TIFF that embeds an ICC profile is read
// through it.
std::vector<std::uint32_t> DecodeTiff(const std::string& tiff, std::uint32_t* width,
                                      std::uint32_t* height, ImageSize* size, bool* premultiplied) {
    const Tiff* library = TiffLibrary();
    if (library == nullptr) {
        return {};
    }
    MemoryFile file{&tiff};
    TIFF* image = library->client_open("image", "rm", &file, ReadMemory, WriteNothing, SeekMemory,
                                       CloseNothing, SizeOfMemory, MapNothing, UnmapNothing);
    std::vector<std::uint32_t> pixels;
    if (image == nullptr) {
        return pixels;
    }
    std::uint32_t w = 0;
    std::uint32_t h = 0;
    if (library->get_field(image, TIFFTAG_IMAGEWIDTH, &w) == 1 &&
        library->get_field(image, TIFFTAG_IMAGELENGTH, &h) == 1 && w > 0 && h > 0 &&
        std::uint64_t{w} * h <= kMostPixels) {
        std::span<const std::uint8_t> profile;
        if (const std::optional<SampleLayout> layout = ProfiledLayout(*library, image, &profile)) {
            pixels = ThroughProfile(*library, image, w, h, *layout, profile);
        }
        *premultiplied = false;
        if (pixels.empty()) {
            pixels.resize(std::size_t{w} * h);
            if (library->read_rgba_image_oriented(image, w, h, pixels.data(), ORIENTATION_TOPLEFT,
                                                  0) != 1) {
                pixels.clear();
            }
            *premultiplied = ReadsPremultiplied(*library, image);
        }
        float x_resolution = 0;
        float y_resolution = 0;
        std::uint16_t unit = RESUNIT_INCH;
        library->get_field_defaulted(image, TIFFTAG_RESOLUTIONUNIT, &unit);
        const double per_inch = unit == RESUNIT_CENTIMETER ? 2.54 : 1.0;
        const bool given = library->get_field(image, TIFFTAG_XRESOLUTION, &x_resolution) == 1 &&
                           library->get_field(image, TIFFTAG_YRESOLUTION, &y_resolution) == 1 &&
                           x_resolution > 0 && y_resolution > 0 && unit != RESUNIT_NONE;
        *size = {given ? w * 96.0 / (x_resolution * per_inch) : w,
                 given ? h * 96.0 / (y_resolution * per_inch) : h, given};
    }
    library->close(image);
    *width = w;
    *height = h;
    return pixels;
}

// Pixels an inch, across and down.
struct Resolution {
    double x = 0;
    double y = 0;
};

std::uint32_t ByteAt(std::string_view bytes, std::size_t at) {
    return at < bytes.size() ? static_cast<unsigned char>(bytes[at]) : 0;
}

std::uint32_t Big16(std::string_view bytes, std::size_t at) {
    return ByteAt(bytes, at) << 8 | ByteAt(bytes, at + 1);
}

std::uint32_t Big32(std::string_view bytes, std::size_t at) {
    return Big16(bytes, at) << 16 | Big16(bytes, at + 2);
}

// A density in pixels a `unit` (1 an inch, 2 a centimetre); nothing for no unit or no density.
std::optional<Resolution> PerInch(double x, double y, std::uint32_t unit) {
    if ((unit != 1 && unit != 2) || !(x > 0) || !(y > 0)) {
        return std::nullopt;
    }
    const double per_inch = unit == 2 ? 2.54 : 1.0;
    return Resolution{x * per_inch, y * per_inch};
}

// JFIF's APP0: units, then the density across and down.
std::optional<Resolution> JfifResolution(std::string_view segment) {
    if (segment.size() < 12 || segment.substr(0, 5) != std::string_view("JFIF\0", 5)) {
        return std::nullopt;
    }
    return PerInch(Big16(segment, 8), Big16(segment, 10), ByteAt(segment, 7));
}

// EXIF's APP1: a TIFF header and its first directory, whose XResolution and YResolution are
// rationals and whose ResolutionUnit is 2 for inches and 3 for centimetres (the default inches).
std::optional<Resolution> ExifResolution(std::string_view segment) {
    if (segment.size() < 14 || segment.substr(0, 6) != std::string_view("Exif\0\0", 6)) {
        return std::nullopt;
    }
    const std::string_view tiff = segment.substr(6);
    const bool little = tiff.substr(0, 2) == "II";
    if (!little && tiff.substr(0, 2) != "MM") {
        return std::nullopt;
    }
    const auto u16 = [&](std::size_t at) -> std::uint32_t {
        return little ? ByteAt(tiff, at) | ByteAt(tiff, at + 1) << 8 : Big16(tiff, at);
    };
    const auto u32 = [&](std::size_t at) -> std::uint32_t {
        return little ? u16(at) | u16(at + 2) << 16 : Big32(tiff, at);
    };
    const auto rational = [&](std::size_t at) -> double {
        const std::uint32_t denominator = u32(at + 4);
        return denominator == 0 ? 0.0 : static_cast<double>(u32(at)) / denominator;
    };
    const std::size_t directory = u32(4);
    if (directory >= tiff.size()) {
        return std::nullopt;
    }
    double x = 0;
    double y = 0;
    std::uint32_t unit = 2;
    const std::uint32_t entries = u16(directory);
    for (std::uint32_t i = 0; i < entries; ++i) {
        const std::size_t entry = directory + 2 + std::size_t{12} * i;
        if (entry + 12 > tiff.size()) {
            break;
        }
        const std::uint32_t tag = u16(entry);
        const std::uint32_t type = u16(entry + 2);
        constexpr std::uint32_t kRational = 5;
        constexpr std::uint32_t kShort = 3;
        if ((tag == 0x011A || tag == 0x011B) && type == kRational) {
            (tag == 0x011A ? x : y) = rational(u32(entry + 8));
        } else if (tag == 0x0128 && type == kShort) {
            unit = u16(entry + 8);
        }
    }
    return PerInch(x, y, unit == 3 ? 2 : unit == 2 ? 1 : 0);
}

// Photoshop's APP13: image resources ("8BIM", an id, a padded Pascal name, a size, the data);
// ResolutionInfo (0x03ED) holds the density across and down as 16.16 fixed point, each with
// its unit (1 an inch, 2 a centimetre).
std::optional<Resolution> PhotoshopResolution(std::string_view segment) {
    constexpr std::string_view kSignature("Photoshop 3.0\0", 14);
    if (segment.substr(0, kSignature.size()) != kSignature) {
        return std::nullopt;
    }
    for (std::size_t at = kSignature.size(); at + 12 <= segment.size();) {
        if (segment.substr(at, 4) != "8BIM") {
            return std::nullopt;
        }
        const std::uint32_t id = Big16(segment, at + 4);
        const std::size_t name = ByteAt(segment, at + 6);
        const std::size_t size_at = at + 6 + ((name + 2) & ~std::size_t{1});
        const std::size_t size = Big32(segment, size_at);
        const std::size_t data = size_at + 4;
        if (id == 0x03ED && data + 16 <= segment.size() && size >= 16) {
            const std::uint32_t unit = Big16(segment, data + 4);
            return PerInch(Big32(segment, data) / 65536.0, Big32(segment, data + 8) / 65536.0,
                           unit == Big16(segment, data + 12) ? unit : 0);
        }
        at = data + ((size + 1) & ~std::size_t{1});
    }
    return std::nullopt;
}

// The narrowest PNG colour that keeps every one of libtiff's pixels: grey when each is an opaque
// grey, RGB when each is opaque, RGBA otherwise. libtiff gives every image without an alpha
// sample as opaque, so this also finds an alpha sample that is opaque throughout.
PngColour NarrowestColour(const std::vector<std::uint32_t>& pixels) {
    bool grey = true;
    for (const std::uint32_t pixel : pixels) {
        if (TIFFGetA(pixel) != 255) {
            return PngColour::kRgba;
        }
        grey = grey && TIFFGetR(pixel) == TIFFGetG(pixel) && TIFFGetG(pixel) == TIFFGetB(pixel);
    }
    return grey ? PngColour::kGrey : PngColour::kRgb;
}

// libtiff's pixels, opaque all, rewritten as packed rows of `colour` (grey or RGB) from the start
// of the same memory: a pixel's word is read before any byte of it is written over, and no
// packed pixel is longer than a word, so no word is overwritten before it is read.
PixelRows PackInPlace(std::vector<std::uint32_t>* pixels, std::uint32_t width, std::uint32_t height,
                      PngColour colour) {
    auto* bytes = reinterpret_cast<std::uint8_t*>(pixels->data());
    const std::size_t count = pixels->size();
    if (colour == PngColour::kGrey) {
        for (std::size_t i = 0; i < count; ++i) {
            bytes[i] = static_cast<std::uint8_t>(TIFFGetR((*pixels)[i]));
        }
    } else {
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint32_t pixel = (*pixels)[i];
            bytes[3 * i] = static_cast<std::uint8_t>(TIFFGetR(pixel));
            bytes[3 * i + 1] = static_cast<std::uint8_t>(TIFFGetG(pixel));
            bytes[3 * i + 2] = static_cast<std::uint8_t>(TIFFGetB(pixel));
        }
    }
    return {bytes, std::size_t{width} * static_cast<std::size_t>(colour), width, height, colour};
}

// Rewrites each of libtiff's words as R, G, B, A bytes in memory order, its colours divided by
// its alpha (those of a transparent pixel 0): a PNG keeps colour and alpha apart.
void Unpremultiply(std::vector<std::uint32_t>* pixels) {
    for (std::uint32_t& pixel : *pixels) {
        const std::uint32_t alpha = TIFFGetA(pixel);
        const auto straight = [&](std::uint32_t colour) -> std::uint8_t {
            return alpha == 0 ? 0
                              : static_cast<std::uint8_t>(std::min<std::uint32_t>(
                                    255, (colour * 255 + alpha / 2) / alpha));
        };
        const std::uint8_t rgba[4] = {straight(TIFFGetR(pixel)), straight(TIFFGetG(pixel)),
                                      straight(TIFFGetB(pixel)), static_cast<std::uint8_t>(alpha)};
        std::memcpy(&pixel, rgba, sizeof rgba);
    }
}

}  // namespace

std::optional<ConvertedImage> TiffToPng(const std::string& tiff) {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    ConvertedImage converted;
    bool premultiplied = false;
    std::vector<std::uint32_t> pixels =
        DecodeTiff(tiff, &width, &height, &converted.size, &premultiplied);
    if (pixels.empty()) {
        return std::nullopt;
    }
    const PngColour colour = NarrowestColour(pixels);
    bool written = false;
    if (colour == PngColour::kRgba) {
        if (premultiplied) {
            Unpremultiply(&pixels);
        }
        written = RgbaToPng(pixels.data(), width, height, 0, 0, &converted.png, &ReadingStopped);
    } else {
        PixelRows rows = PackInPlace(&pixels, width, height, colour);
        rows.stop = &ReadingStopped;
        written = PixelsToPng(rows, 0, 0, &converted.png);
    }
    if (!written) {
        return std::nullopt;
    }
    return converted;
}

std::optional<ArgbImage> TiffToArgb(const std::string& tiff) {
    ArgbImage image;
    bool premultiplied = false;
    image.pixels = DecodeTiff(tiff, &image.width, &image.height, &image.size, &premultiplied);
    if (image.pixels.empty()) {
        return std::nullopt;
    }
    for (std::uint32_t& pixel : image.pixels) {
        const std::uint32_t alpha = TIFFGetA(pixel);
        // A colour stored premultiplied is at most its alpha, as compositing needs it to be.
        const auto channel = [&](std::uint32_t colour) {
            return premultiplied ? std::min(colour, alpha) : (colour * alpha + 127) / 255;
        };
        pixel = alpha << 24 | channel(TIFFGetR(pixel)) << 16 | channel(TIFFGetG(pixel)) << 8 |
                channel(TIFFGetB(pixel));
    }
    return image;
}

std::optional<ConvertedImage> JpegXrToPng(const std::string& jpegxr) {
    static const std::string decoder = HelperProgramPath("xpsfilter-jpegxr-to-png");
    std::optional<std::string> png = RunHelper(decoder, jpegxr);
    std::optional<ImageSize> size = png ? SizeOfPngOrJpeg(*png) : std::nullopt;
    if (!size) {
        return std::nullopt;
    }
    return ConvertedImage{std::move(*png), *size};
}

std::optional<ImageSize> SizeOfPngOrJpeg(const std::string& bytes) {
    const auto byte = [&](std::size_t at) { return ByteAt(bytes, at); };
    const auto big16 = [&](std::size_t at) { return Big16(bytes, at); };
    const auto big32 = [&](std::size_t at) { return Big32(bytes, at); };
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
    // The markers up to the frame header. The resolution is EXIF's when it gives one, then
    // Photoshop's, then JFIF's density, as XPS viewers take it.
    std::optional<Resolution> exif;
    std::optional<Resolution> photoshop;
    std::optional<Resolution> jfif;
    for (std::size_t at = 2; at + 4 <= bytes.size();) {
        if (byte(at) != 0xFF) {
            return std::nullopt;
        }
        const std::uint32_t marker = byte(at + 1);
        const std::uint32_t length = big16(at + 2);
        const std::string_view segment =
            std::string_view(bytes).substr(at + 4, length >= 2 ? length - 2 : 0);
        if (marker == 0xE0 && !jfif) {
            jfif = JfifResolution(segment);
        } else if (marker == 0xE1 && !exif) {
            exif = ExifResolution(segment);
        } else if (marker == 0xED && !photoshop) {
            photoshop = PhotoshopResolution(segment);
        }
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            const std::optional<Resolution> given = exif ? exif : photoshop ? photoshop : jfif;
            const Resolution resolution = given.value_or(Resolution{96, 96});
            return ImageSize{big16(at + 7) * 96 / resolution.x, big16(at + 5) * 96 / resolution.y,
                             given.has_value()};
        }
        at += 2 + length;
    }
    return std::nullopt;
}

}  // namespace xpshost
