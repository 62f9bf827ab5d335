// SVG pages from a fixture package read through the filter with the page-graphics extension:
// strokes, clips, opacity and image fills drawn; paths that paint nothing left out.
#include "outputs/svg.h"

#include <gtest/gtest.h>
#include <png.h>
#include <tiffio.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/call_sink.h"
#include "device/device_sink.h"
#include "jpegxr_images.h"
#include "media/helper_process.h"
#include "media/image_convert.h"
#include "media/package_images.h"
#include "outputs/json.h"
#include "package_builder.h"
#include "truetype_writer.h"
#include "xml_characters.h"
#include "xpsfilter/filter.h"
#include "xpsfilter/host.h"

namespace {

const std::string kNs = " xmlns=\"http://schemas.microsoft.com/xps/2005/06\"";
const std::string kKeyNs =
    " xmlns:x=\"http://schemas.microsoft.com/xps/2005/06/resourcedictionary-key\"";
// A PNG signature and a few bytes: enough for the media type, which is all the page looks at.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "rest";

// The SVG of a package's first page, its images and fonts from the package, and the counts of
// what was left out.
struct DrawnPage {
    std::string svg;
    int undrawn = 0;
    int unsafe_links = 0;
    int non_finite = 0;
};

DrawnPage FirstPage(const std::string& package) {
    VwEntryPoint table[XPS_ENTRY_SLOT_COUNT] = {};
    VwGetRtns(table, 30);
    xpshost::FilterEntries entries;
    EXPECT_TRUE(xpshost::EntriesFromTable(table, &entries));
    DrawnPage drawn;
    xpshost::PackageImages images("", &package);
    const xpshost::ImageLoader loader = [&](const std::string& name) { return images.Load(name); };
    xpshost::FontOutlines fonts(loader);
    bool first = true;
    xpshost::SvgDevice device(
        {.images = &loader,
         .undrawn = &drawn.undrawn,
         .unsafe_links = &drawn.unsafe_links,
         .non_finite = &drawn.non_finite,
         .fonts = &fonts},
        true,
        [&](const xpshost::PageStart& /*page*/, const std::string& svg, int /*sequence_pages*/) {
            if (std::exchange(first, false)) {
                drawn.svg = svg;
            }
        });
    xpshost::DeviceSink sink(device);
    void* io = UTIOOpenMemory(package.data(), package.size());
    EXPECT_TRUE(xpshost::ReadStream(entries, io, {.extensions = xpshost::kKnownExtensions}, sink));
    sink.Finish();
    UTIOClose(io);
    return drawn;
}

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(Svg, DrawsThePageGraphicsRecords) {
    xpswriter::PackageBuilder builder;
    builder.AddPage(
        "<FixedPage" + kNs + kKeyNs +
        " Width=\"100\" Height=\"100\">"
        "<FixedPage.Resources><ResourceDictionary><LinearGradientBrush x:Key=\"g\" "
        "StartPoint=\"80,80\" EndPoint=\"90,90\"><LinearGradientBrush.GradientStops>"
        "<GradientStop Color=\"#FFFFFF\" Offset=\"1\"/><GradientStop Color=\"#000000\" "
        "Offset=\"0\"/></LinearGradientBrush.GradientStops></LinearGradientBrush>"
        "</ResourceDictionary></FixedPage.Resources>"
        "<Path Data=\"M 0,0 L 10,0 10,10 0,10 Z\"><Path.Fill><ImageBrush "
        "ImageSource=\"../../../Images/i.png\" Viewbox=\"0,0,2,2\" ViewboxUnits=\"Absolute\" "
        "Viewport=\"1,1,8,8\" ViewportUnits=\"Absolute\"/></Path.Fill></Path>"
        "<Path Data=\"M 0,0 L 5,5\"><Path.Fill><ImageBrush "
        "ImageSource=\"/Images/i.tif\"/></Path.Fill></Path>"
        "<Path Data=\"M 0,0 L 5,5\"><Path.Fill><ImageBrush "
        "ImageSource=\"/Images/i.wdp\" Viewbox=\"0,0,16,8\" ViewboxUnits=\"Absolute\" "
        "Viewport=\"0,0,16,8\" ViewportUnits=\"Absolute\"/></Path.Fill></Path>"
        "<Path Data=\"M 20,20 L 30,20\" Stroke=\"#0000FF\" StrokeThickness=\"2\" "
        "StrokeDashArray=\"1 1\"/>"
        "<Path Data=\"M 40,40 L 50,40 50,50 Z\" Fill=\"#80FF0000\" Clip=\"M 40,40 L 45,40 45,45 "
        "Z\"/>"
        "<Path Data=\"M 60,60 L 70,70\"/>"
        "<Path Data=\"M 80,80 L 90,80 90,90 Z\" Fill=\"{StaticResource g}\"/>"
        "<Path Data=\"M 0,60 L 40,60 40,100 Z\"><Path.Fill><RadialGradientBrush "
        "Center=\"20,80\" GradientOrigin=\"10,70\" RadiusX=\"20\" RadiusY=\"10\" "
        "MappingMode=\"Absolute\"><RadialGradientBrush.GradientStops><GradientStop "
        "Color=\"#FFFFFF\" Offset=\"0\"/><GradientStop Color=\"#000000\" Offset=\"1\"/>"
        "</RadialGradientBrush.GradientStops></RadialGradientBrush></Path.Fill></Path>"
        "</FixedPage>");
    builder.AddPart("Images/i.png", kPng);
    builder.AddPart("Images/i.tif", std::string("II*\0rest", 8));
    builder.AddPart("Images/i.wdp",
                    std::string(reinterpret_cast<const char*>(fixtures::kJpegXrRedBlue),
                                sizeof fixtures::kJpegXrRedBlue));
    const DrawnPage page = FirstPage(builder.Build());
    const std::string& svg = page.svg;
    const int undrawn = page.undrawn;
    // The PNG, resolved from the page's part, over its viewport, clipped to its outline.
    EXPECT_TRUE(Has(
        svg, "<g transform=\"translate(1 1)\"><svg width=\"8\" height=\"8\" viewBox=\"0 0 2 2\""));
    EXPECT_TRUE(Has(svg, "href=\"data:image/png;base64," + xpshost::Base64(kPng) + "\""));
    EXPECT_EQ(undrawn, 1);  // the TIFF; the JPEG XR image is drawn as a PNG made from it
    EXPECT_NE(svg.find("data:image/png;base64,"), svg.rfind("data:image/png;base64,"));
    EXPECT_TRUE(Has(svg, "stroke=\"#0000ff\" stroke-width=\"2\""));
    EXPECT_TRUE(Has(svg, "stroke-dasharray=\"2 2\""));
    // The images took the first clip ids.
    EXPECT_TRUE(Has(svg, "<clipPath id=\"clip3\"><path d=\"M40 40 L45 40 45 45 Z \"/>"));
    EXPECT_TRUE(Has(svg, "fill=\"#ff0000\" fill-opacity=\"0.50"));
    // A gradient from a resource, its stops in order of their offsets.
    EXPECT_TRUE(Has(svg,
                    "<linearGradient id=\"gradient1\" x1=\"80\" y1=\"80\" x2=\"90\" y2=\"90\" "
                    "gradientUnits=\"userSpaceOnUse\""));
    EXPECT_TRUE(Has(svg,
                    "<stop offset=\"0\" stop-color=\"#000000\"/><stop offset=\"1\" "
                    "stop-color=\"#ffffff\"/>"));
    EXPECT_TRUE(Has(svg, "fill=\"url(#gradient1)\""));
    // A radial gradient whose origin is off its centre is focused there; its radii differ.
    EXPECT_TRUE(Has(svg,
                    "<radialGradient id=\"gradient2\" cx=\"20\" cy=\"80\" r=\"20\" fx=\"10\" "
                    "fy=\"70\""));
    EXPECT_TRUE(Has(svg, "scale(1 0.5)"));
    // The path without paint, and the image brush's outline, draw no hairline.
    EXPECT_FALSE(Has(svg, "M60 60"));
    EXPECT_FALSE(Has(svg, "fill=\"none\" stroke=\"#000000\""));
}

TEST(Svg, Base64EncodesEveryLength) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},        {"f", "Zg=="},        {"fo", "Zm8="},
        {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {std::string("\xFF\x00\x80", 3), "/wCA"}};
    for (const auto& [bytes, expected] : cases) {
        EXPECT_EQ(xpshost::Base64(bytes), expected);
    }
}

}  // namespace

namespace {

// A TIFF of `width` by `height` RGB pixels, written by libtiff to a file and read back; only
// its first row holds pixels when `rows` is smaller than the height.
std::string TiffFixture(std::uint32_t width, std::uint32_t height, std::uint32_t rows) {
    const std::string path = testing::TempDir() + "/fixture.tif";
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    EXPECT_NE(tiff, nullptr);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 1);
    std::vector<unsigned char> row(std::size_t{width} * 3, 0x80);
    for (std::uint32_t y = 0; y < rows; ++y) {
        TIFFWriteScanline(tiff, row.data(), y, 0);
    }
    TIFFClose(tiff);
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uint32_t BigEndian(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    }
    return value;
}

TEST(ImageConvert, TiffBecomesPng) {
    const std::optional<xpshost::ConvertedImage> converted =
        xpshost::TiffToPng(TiffFixture(3, 2, 2));
    ASSERT_TRUE(converted);
    const std::string* png = &converted->png;
    EXPECT_EQ(converted->size.width, 3);  // no resolution: 96 an inch
    EXPECT_EQ(converted->size.height, 2);
    EXPECT_EQ(png->substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(png->substr(12, 4), "IHDR");
    EXPECT_EQ(BigEndian(*png, 16), 3u);  // width
    EXPECT_EQ(BigEndian(*png, 20), 2u);  // height
    // What can't be read gives nothing: no image, a cut one, one of more pixels than allowed.
    EXPECT_FALSE(xpshost::TiffToPng("not a tiff"));
    const std::string tiff = TiffFixture(3, 2, 2);
    EXPECT_FALSE(xpshost::TiffToPng(tiff.substr(0, 12)));
    EXPECT_FALSE(xpshost::TiffToPng(TiffFixture(100000, 1000, 1)));
    // A reading that was stopped (see UTSetStopQuestion) converts nothing more.
    UTSetStopQuestion([](void* /*context*/) { return 1; }, nullptr);
    EXPECT_FALSE(xpshost::TiffToPng(tiff));
    UTSetStopQuestion(nullptr, nullptr);
    EXPECT_TRUE(xpshost::TiffToPng(tiff));
}

}  // namespace

namespace {

std::string Word32(std::uint32_t value) {
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
            static_cast<char>(value >> 8), static_cast<char>(value)};
}

std::string Word16(std::uint32_t value) {
    return {static_cast<char>(value >> 8), static_cast<char>(value)};
}

// An APP1 segment with an EXIF directory of XResolution and YResolution `per_unit`/1 and
// ResolutionUnit `unit` (1 none, 2 inch, 3 centimetre).
std::string Exif(bool little_endian, std::uint32_t per_unit, std::uint32_t unit) {
    const auto u16 = [&](std::uint32_t v) {
        return little_endian ? std::string{static_cast<char>(v), static_cast<char>(v >> 8)}
                             : Word16(v);
    };
    const auto u32 = [&](std::uint32_t v) {
        return little_endian ? u16(v & 0xFFFF) + u16(v >> 16) : Word32(v);
    };
    // The header (8 bytes), three entries (2 + 36 + 4), then the two rationals at 50 and 58.
    std::string tiff = std::string(little_endian ? "II" : "MM") + u16(42) + u32(8) + u16(3);
    tiff += u16(0x011A) + u16(5) + u32(1) + u32(50);
    tiff += u16(0x011B) + u16(5) + u32(1) + u32(58);
    tiff += u16(0x0128) + u16(3) + u32(1) + u16(unit) + u16(0);
    tiff += u32(0) + u32(per_unit) + u32(1) + u32(per_unit) + u32(1);
    const std::string body = std::string("Exif\0\0", 6) + tiff;
    return std::string("\xFF\xE1", 2) + Word16(static_cast<std::uint32_t>(body.size() + 2)) + body;
}

// An APP13 segment with a resource before ResolutionInfo, at `per_inch` across and down, the
// unit down being `down_unit` (1 an inch).
std::string Photoshop(std::uint32_t per_inch, std::uint32_t down_unit) {
    const std::string other = std::string("8BIM", 4) + Word16(0x0404) + std::string("\x03", 1) +
                              "abc" + Word32(3) + "xyz" + '\0';
    const std::string info = std::string("8BIM", 4) + Word16(0x03ED) + std::string(2, '\0') +
                             Word32(16) + Word32(per_inch << 16) + Word16(1) + Word16(1) +
                             Word32(per_inch << 16) + Word16(down_unit) + Word16(1);
    const std::string body = std::string("Photoshop 3.0\0", 14) + other + info;
    return std::string("\xFF\xED", 2) + Word16(static_cast<std::uint32_t>(body.size() + 2)) + body;
}

// Headers only: the chunks and markers the size is read from (CRCs and data are not looked at).
TEST(ImageConvert, ReadsTheSizeOfPngAndJpegAtTheirResolution) {
    const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + Word32(13) + "IHDR" +
                            Word32(300) + Word32(150) + std::string(5, '\0') + Word32(0);
    // 5905 pixels a metre: 150 an inch.
    const std::string phys = Word32(9) + "pHYs" + Word32(5906) + Word32(5906) + '\x01' + Word32(0);
    const std::string jfif = std::string("\xFF\xD8\xFF\xE0", 4) + Word16(16) +
                             std::string("JFIF\0\x01\x02\x01", 8) + Word16(72) + Word16(72) +
                             std::string(2, '\0');
    const std::string soi("\xFF\xD8", 2);
    const std::string frame = std::string("\xFF\xC0", 2) + Word16(17) + '\x08' + Word16(100) +
                              Word16(200) + std::string(12, '\0');
    struct Case {
        const char* name;
        std::string bytes;
        double width;
        double height;
    };
    const Case cases[] = {
        {"a PNG without resolution: 96 an inch", png + Word32(0) + "IEND", 300, 150},
        {"a PNG at 150 an inch", png + phys + Word32(0) + "IEND", 192, 96},
        {"a JPEG at 72 an inch", jfif + frame, 266.667, 133.333},
        {"a JPEG without JFIF", std::string("\xFF\xD8", 2) + frame, 200, 100},
        {"EXIF, big-endian, at 150 an inch", soi + Exif(false, 150, 2) + frame, 128, 64},
        {"EXIF, little-endian, at 48 a centimetre", soi + Exif(true, 48, 3) + frame, 157.48, 78.74},
        {"EXIF without a unit: 96 an inch", soi + Exif(true, 150, 1) + frame, 200, 100},
        {"Photoshop's resolution at 72 an inch", soi + Photoshop(72, 1) + frame, 266.667, 133.333},
        {"EXIF before Photoshop before JFIF", jfif + Photoshop(72, 1) + Exif(false, 150, 2) + frame,
         128, 64},
        {"Photoshop's, its units differing: 96 an inch", soi + Photoshop(72, 0) + frame, 200, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<xpshost::ImageSize> size = xpshost::SizeOfPngOrJpeg(c.bytes);
        ASSERT_TRUE(size);
        EXPECT_NEAR(size->width, c.width, 0.05);
        EXPECT_NEAR(size->height, c.height, 0.05);
    }
    EXPECT_FALSE(xpshost::SizeOfPngOrJpeg("GIF89a"));
    EXPECT_FALSE(xpshost::SizeOfPngOrJpeg(std::string("\xFF\xD8\x00", 3)));
}

}  // namespace

namespace {

// Helpers run as processes: the shell stands in for one, its script given on its input.
TEST(HelperProcess, GivesTheOutputOfAHelperThatSucceedsInTime) {
    const std::string big(std::size_t{3} << 20, 'x');
    struct Case {
        const char* name;
        std::string program;
        std::string input;
        xpshost::HelperBounds bounds;
        std::optional<std::string> output;
    };
    const Case cases[] = {
        {"input echoed, larger than a socket's buffer", "/bin/cat", big, {}, big},
        {"no input", "/bin/cat", "", {}, std::string()},
        {"a helper that stops reading its input early",
         "/bin/sh",
         "echo early; exit 0\n" + big,
         {},
         std::string("early\n")},
        {"a failing exit status", "/bin/sh", "echo partial; exit 3\n", {}, std::nullopt},
        {"killed by a signal", "/bin/sh", "kill -SEGV $$\n", {}, std::nullopt},
        {"over time: killed", "/bin/sh", "sleep 30\n", {.seconds = 1}, std::nullopt},
        {"closes its output but runs on: killed",
         "/bin/sh",
         "exec >&-; sleep 30\n",
         {.seconds = 1},
         std::nullopt},
        {"over the output bound", "/bin/cat", big, {.most_output = 1000}, std::nullopt},
        {"no such program", "/nonexistent/helper", "x", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(xpshost::RunHelper(c.program, c.input, c.bounds), c.output);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    }
}

// The pixels of a PNG as R, G, B, A bytes, top row first, and its width; none when libpng
// can't read it.
std::vector<unsigned char> PngRgba(const std::string& png, std::uint32_t* width) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&image, png.data(), png.size()) == 0) {
        return {};
    }
    image.format = PNG_FORMAT_RGBA;
    std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0) {
        return {};
    }
    *width = image.width;
    return pixels;
}

// The pixel at (x, y) of a PNG as R, G, B, A.
std::array<int, 4> PngPixel(const std::string& png, std::uint32_t x, std::uint32_t y) {
    std::uint32_t width = 0;
    const std::vector<unsigned char> pixels = PngRgba(png, &width);
    const std::size_t at = (std::size_t{y} * width + x) * 4;
    if (x >= width || at + 4 > pixels.size()) {
        return {-1, -1, -1, -1};
    }
    return {pixels[at], pixels[at + 1], pixels[at + 2], pixels[at + 3]};
}

std::string Bytes(const unsigned char* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// JPEG XR is decoded by the helper program; whatever the input does to the decoder (the
// mutated image makes it crash), the host gets a PNG or nothing.
TEST(ImageConvert, JpegXrBecomesPngInAProcessOfItsOwn) {
    const std::string red_blue = Bytes(fixtures::kJpegXrRedBlue, sizeof fixtures::kJpegXrRedBlue);
    const std::string green =
        Bytes(fixtures::kJpegXrGreenHalfTransparent, sizeof fixtures::kJpegXrGreenHalfTransparent);
    using Pixel = std::array<int, 4>;
    struct Case {
        const char* name;
        std::string jpegxr;
        Pixel top_left;
        Pixel bottom_right;
        int colour_type;  // RGB for an image without alpha
    };
    const Case decoded[] = {
        {"RGB", red_blue, {255, 0, 0, 255}, {0, 0, 255, 255}, PNG_COLOR_TYPE_RGB},
        {"planar alpha", green, {0, 255, 0, 255}, {0, 255, 0, 0}, PNG_COLOR_TYPE_RGB_ALPHA},
    };
    for (const Case& c : decoded) {
        SCOPED_TRACE(c.name);
        const std::optional<xpshost::ConvertedImage> png = xpshost::JpegXrToPng(c.jpegxr);
        ASSERT_TRUE(png);
        EXPECT_NEAR(png->size.width, 16, 0.01);  // 96 an inch, as pixels a metre
        EXPECT_NEAR(png->size.height, 8, 0.01);
        EXPECT_EQ(PngPixel(png->png, 0, 0), c.top_left);
        EXPECT_EQ(PngPixel(png->png, 15, 7), c.bottom_right);
        ASSERT_GT(png->png.size(), 26u);
        EXPECT_EQ(png->png[25], c.colour_type);
    }
    std::string crashing = green;
    crashing[0173] = '\x82';
    crashing[0302] = '\x8B';
    crashing[0330] = '\xE8';
    for (const std::string& bad :
         {std::string(), std::string("II\xBC\x01garbage"), red_blue.substr(0, 40), crashing}) {
        EXPECT_FALSE(xpshost::JpegXrToPng(bad));
    }
    // An alpha plane whose header (long, now) declares a size that the decoder allocates 15 GB
    // for before the size can be checked: refused at once, not after mapping gigabytes.
    std::string huge = green;
    const std::size_t alpha_plane = huge.find("WMPHOTO", huge.find("WMPHOTO") + 1);
    ASSERT_NE(alpha_plane, std::string::npos);
    huge.replace(alpha_plane + 9, 8, std::string("\x00\x00\x45\x07\x0F\x00\xC0\x01", 8));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(xpshost::JpegXrToPng(huge));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// The bytes written in hexadecimal, two digits each, spaces between any of them left out.
std::vector<unsigned char> FromHex(std::string_view hex) {
    std::vector<unsigned char> bytes;
    std::string digits;
    for (const char c : hex) {
        if (c != ' ') {
            digits += c;
        }
    }
    for (std::size_t at = 0; at + 1 < digits.size(); at += 2) {
        bytes.push_back(static_cast<unsigned char>(std::stoi(digits.substr(at, 2), nullptr, 16)));
    }
    return bytes;
}

// The pixels of a PNG as R, G, B, A in hexadecimal, a space after each but the last.
std::string PngPixelsInHex(const std::string& png) {
    std::uint32_t width = 0;
    const std::vector<unsigned char> pixels = PngRgba(png, &width);
    std::string hex;
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02x", pixels[i]);
        hex += (i > 0 && i % 4 == 0 ? " " : "") + std::string(digits);
    }
    return hex;
}

// A TIFF of 3 by 2 pixels, written by libtiff from its two rows packed to whole bytes, with an
// alpha sample last when `extra_sample` is EXTRASAMPLE_ASSOCALPHA or _UNASSALPHA, and the reds,
// greens and blues of its colour map in `palette`.
std::string TiffOf(std::uint16_t photometric, std::uint16_t bits, std::uint16_t samples,
                   std::uint16_t extra_sample, std::vector<unsigned char> rows,
                   const std::vector<std::uint16_t>& palette) {
    const std::string path = testing::TempDir() + "/kind.tif";
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    EXPECT_NE(tiff, nullptr);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 3);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 2);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 2);
    if (extra_sample != 0) {
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &extra_sample);
    }
    if (!palette.empty()) {
        // libtiff reads a colour map of 2^bits entries a channel: the ones given, then zeros.
        const std::size_t given = palette.size() / 3;
        const std::size_t entries = std::size_t{1} << bits;
        std::vector<std::uint16_t> channels(3 * entries, 0);
        for (std::size_t channel = 0; channel < 3; ++channel) {
            std::copy_n(palette.begin() + static_cast<std::ptrdiff_t>(channel * given),
                        std::min(given, entries),
                        channels.begin() + static_cast<std::ptrdiff_t>(channel * entries));
        }
        TIFFSetField(tiff, TIFFTAG_COLORMAP, channels.data(), channels.data() + entries,
                     channels.data() + 2 * entries);
    }
    for (std::uint32_t y = 0; y < 2; ++y) {
        TIFFWriteScanline(tiff, rows.data() + y * rows.size() / 2, y, 0);
    }
    TIFFClose(tiff);
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Each kind of TIFF becomes a PNG of the narrowest colour that keeps its pixels (grey, RGB,
// RGBA), and the PNG's pixels are the TIFF's, as are the premultiplied words the drawn pages
// take. The images are 3 pixels wide, so a packed row of
// grey or RGB pixels is no whole number of words.
TEST(ImageConvert, TiffBecomesPngOfItsColours) {
    constexpr int kGrey = PNG_COLOR_TYPE_GRAY;
    constexpr int kRgb = PNG_COLOR_TYPE_RGB;
    constexpr int kRgba = PNG_COLOR_TYPE_RGB_ALPHA;
    constexpr std::uint16_t kAlpha = EXTRASAMPLE_UNASSALPHA;
    constexpr std::uint16_t kPremultipliedAlpha = EXTRASAMPLE_ASSOCALPHA;
    // Entries 0, 1 and 2: red, a green and white; black, a grey and white.
    const std::vector<std::uint16_t> colours = {0xFFFF, 0, 0xFFFF, 0,     0x8080,
                                                0xFFFF, 0, 0x4040, 0xFFFF};
    const std::vector<std::uint16_t> greys = {0,      0x8080, 0xFFFF, 0,     0x8080,
                                              0xFFFF, 0,      0x8080, 0xFFFF};
    const struct {
        const char* name;
        std::uint16_t photometric;
        std::uint16_t bits;
        std::uint16_t samples;
        std::uint16_t extra_sample;
        const char* rows;  // in hexadecimal
        int colour_type;
        const char* pixels;  // R, G, B, A of each, top row first
        std::vector<std::uint16_t> palette = {};
    } cases[] = {
        {"RGB", PHOTOMETRIC_RGB, 8, 3, 0, "ff0000 0080ff 0a141e  070707 c8c9c8 000001", kRgb,
         "ff0000ff 0080ffff 0a141eff 070707ff c8c9c8ff 000001ff"},
        {"grey but for one pixel's red", PHOTOMETRIC_RGB, 8, 3, 0,
         "090909 090909 090909  090909 0a0909 090909", kRgb,
         "090909ff 090909ff 090909ff 090909ff 0a0909ff 090909ff"},
        {"grey but for one pixel's blue", PHOTOMETRIC_RGB, 8, 3, 0,
         "090909 090909 090909  090909 090909 09090a", kRgb,
         "090909ff 090909ff 090909ff 090909ff 090909ff 09090aff"},
        {"grey, 8 bits", PHOTOMETRIC_MINISBLACK, 8, 1, 0, "00 01 7f  80 fe ff", kGrey,
         "000000ff 010101ff 7f7f7fff 808080ff fefefeff ffffffff"},
        {"bilevel, 0 white", PHOTOMETRIC_MINISWHITE, 1, 1, 0, "a0  40", kGrey,
         "000000ff ffffffff 000000ff ffffffff 000000ff ffffffff"},
        {"palette of colours, 4 bits", PHOTOMETRIC_PALETTE, 4, 1, 0, "0120  2100", kRgb,
         "ff0000ff 008040ff ffffffff ffffffff 008040ff ff0000ff", colours},
        {"palette of greys, 4 bits", PHOTOMETRIC_PALETTE, 4, 1, 0, "0120  2100", kGrey,
         "000000ff 808080ff ffffffff ffffffff 808080ff 000000ff", greys},
        {"CMYK", PHOTOMETRIC_SEPARATED, 8, 4, 0,
         "ff000000 00000000 000000ff  00ff0000 0000ff00 00000000", kRgb,
         "00ffffff ffffffff 000000ff ff00ffff ffff00ff ffffffff"},
        {"RGB with alpha opaque throughout", PHOTOMETRIC_RGB, 8, 4, kAlpha,
         "ff0000ff 0080ffff 0a141eff  070707ff 090909ff 000001ff", kRgb,
         "ff0000ff 0080ffff 0a141eff 070707ff 090909ff 000001ff"},
        {"grey with alpha opaque throughout", PHOTOMETRIC_MINISBLACK, 8, 2, kPremultipliedAlpha,
         "00ff 3cff ffff  01ff 02ff 03ff", kGrey,
         "000000ff 3c3c3cff ffffffff 010101ff 020202ff 030303ff"},
        {"RGB with one pixel not quite opaque", PHOTOMETRIC_RGB, 8, 4, kAlpha,
         "ff0000ff 0080ffff 0a141eff  070707ff 090909ff 000000fe", kRgba,
         "ff0000ff 0080ffff 0a141eff 070707ff 090909ff 000000fe"},
        {"RGB with alpha, partly transparent", PHOTOMETRIC_RGB, 8, 4, kAlpha,
         "c8643233 ffffff80 0a141eff  00000000 ffffff01 05f0ff33", kRgba,
         "c8643233 ffffff80 0a141eff 00000000 ffffff01 05f0ff33"},
        {"RGB with premultiplied alpha, partly transparent", PHOTOMETRIC_RGB, 8, 4,
         kPremultipliedAlpha, "28140a33 01020302 0a141eff  00000000 01010101 0130ff33", kRgba,
         "c8643233 80ffff02 0a141eff 00000000 ffffff01 05f0ff33"},
        {"grey with alpha, partly transparent", PHOTOMETRIC_MINISBLACK, 8, 2, kAlpha,
         "0033 6433 ffff  0000 ff80 0aff", kRgba,
         "00000033 64646433 ffffffff 00000000 ffffff80 0a0a0aff"},
        {"grey with premultiplied alpha, partly transparent", PHOTOMETRIC_MINISBLACK, 8, 2,
         kPremultipliedAlpha, "0033 1433 ffff  0000 8080 0aff", kRgba,
         "00000033 64646433 ffffffff 00000000 ffffff80 0a0a0aff"},
        {"RGB with transparent pixels", PHOTOMETRIC_RGB, 8, 4, kAlpha,
         "ff0000ff 00000000 0a141eff  000000fe 090909ff 00000033", kRgba,
         "ff0000ff 00000000 0a141eff 000000fe 090909ff 00000033"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<xpshost::ConvertedImage> converted = xpshost::TiffToPng(
            TiffOf(c.photometric, c.bits, c.samples, c.extra_sample, FromHex(c.rows), c.palette));
        ASSERT_TRUE(converted);
        const std::string& png = converted->png;
        ASSERT_GT(png.size(), 26u);
        EXPECT_EQ(png[24], 8);  // bits a sample
        EXPECT_EQ(png[25], c.colour_type);
        EXPECT_EQ(PngPixelsInHex(png), c.pixels);
        // The same pixels as the drawn pages take them: alpha and premultiplied colour words.
        const std::optional<xpshost::ArgbImage> argb = xpshost::TiffToArgb(
            TiffOf(c.photometric, c.bits, c.samples, c.extra_sample, FromHex(c.rows), c.palette));
        ASSERT_TRUE(argb);
        ASSERT_EQ(argb->pixels.size(), 6u);
        const std::vector<unsigned char> straight = FromHex(c.pixels);
        for (std::size_t i = 0; i < 6; ++i) {
            const std::uint32_t word = argb->pixels[i];
            const int alpha = straight[4 * i + 3];
            EXPECT_EQ(static_cast<int>(word >> 24), alpha) << "pixel " << i;
            for (int channel = 0; channel < 3; ++channel) {
                const int premultiplied = (straight[4 * i + channel] * alpha + 127) / 255;
                EXPECT_NEAR(static_cast<int>((word >> (16 - 8 * channel)) & 0xFF), premultiplied, 1)
                    << "pixel " << i << " channel " << channel;
            }
        }
    }
}

}  // namespace

namespace {

// Fine coordinates are formatted from their integer: the text must be what "%.2f" gives for
// the value without its trailing zeros, at every magnitude, including the roundings (ties to
// even) and the carries they make (999.996 to 1000); only "-0" is written "0".
TEST(ShortNumbers, FineCoordinatesReadAsPrintfWritesThem) {
    const auto printf_text = [](std::int32_t fine) {
        char text[32];
        std::snprintf(text, sizeof text, "%.2f", fine / 256.0);
        std::string written(text);
        written.erase(written.find_last_not_of('0') + 1);
        if (written.back() == '.') {
            written.pop_back();
        }
        return written == "-0" ? std::string("0") : written;
    };
    std::vector<std::int32_t> values = {0, 1, -1, 255, 256, -256, 25599999, -25599999, 25600000,
                                        -25600000, 255999, 256000, 2559999, 2560000, INT32_MAX,
                                        INT32_MIN, 32, 1 << 20,
                                        // ties at the third decimal: 1234.125, 1234.375, 1235.125
                                        315936, 316000, 316192, -315936};
    for (std::int32_t fine = -3000000; fine <= 3000000; fine += 13) {
        values.push_back(fine);
    }
    for (std::int32_t fine = 255990; fine <= 256010; ++fine) {  // around 1000
        values.push_back(fine);
        values.push_back(-fine);
    }
    for (const std::int32_t fine : values) {
        std::string text;
        xpshost::AppendFineCoordinate(text, fine);
        ASSERT_EQ(text, printf_text(fine)) << fine;
    }
}

}  // namespace

namespace {

// The SVG of a one-page package whose page holds `body`, with a font and an image beside it.
DrawnPage WritePage(const std::string& body) {
    xpswriter::PackageBuilder builder;
    builder.AddPart("Fonts/f.ttf", xpswriter::BuildTrueTypeFont());
    builder.AddPart("Images/i.png", kPng);
    builder.AddPage("<FixedPage" + kNs + " Width=\"100\" Height=\"100\">" + body + "</FixedPage>");
    return FirstPage(builder.Build());
}

TEST(Svg, WritesOnlySafeLinksXmlCharactersAndFiniteNumbers) {
    const std::string glyphs =
        "<Glyphs FontUri=\"/Fonts/f.ttf\" FontRenderingEmSize=\"10\" "
        "OriginX=\"10\" OriginY=\"20\" Fill=\"#000000\" ";
    const std::string box = "Data=\"M 10,10 L 20,10 20,20 Z\" Fill=\"#FF0000\"";
    const struct {
        const char* name;
        std::string body;
        std::vector<std::string> present;
        std::vector<std::string> absent;
        int unsafe_links;
        int non_finite;
    } cases[] = {
        {"script links on a Path, a Glyphs run and a Canvas are left out",
         "<Path " + box + " FixedPage.NavigateUri=\"javascript:alert(1)\"/>" + glyphs +
             "UnicodeString=\"a\" FixedPage.NavigateUri=\"JavaScript:alert(2)\"/>"
             "<Canvas FixedPage.NavigateUri=\"data:text/html,x\"><Path " +
             box + "/></Canvas>",
         {"<path d=\"M10 10 L20 10 20 20 Z \" fill=\"#ff0000\""},
         {"javascript", "JavaScript", "data:text", "<a "},
         3,
         0},
        {"http, https and mailto links are written",
         "<Path " + box + " FixedPage.NavigateUri=\"https://example.com/a b\"/><Path " + box +
             " FixedPage.NavigateUri=\"HTTP://example.com\"/><Path " + box +
             " FixedPage.NavigateUri=\"mailto:someone@example.com\"/>",
         {"<a href=\"https://example.com/a%20b\">", "<a href=\"HTTP://example.com\">",
          "<a href=\"mailto:someone@example.com\">"},
         {},
         0,
         0},
        {"characters XML cannot hold are not written, controls are not text",
         glyphs + "UnicodeString=\"a&#xFFFE;b&#xFFFF;c&#x1;d\"/>",
         {"a\xEF\xBF\xBD"
          "b\xEF\xBF\xBD"
          "cd</text>"},
         {},
         0,
         0},
        {"a tiled image whose placement is not finite is left out",
         "<Path " + box.substr(0, box.find(" Fill")) +
             "><Path.Fill><ImageBrush ImageSource=\"/Images/i.png\" TileMode=\"Tile\" "
             "Viewbox=\"0,0,1,1\" ViewboxUnits=\"Absolute\" Viewport=\"10,10,1,1\" "
             "ViewportUnits=\"Absolute\" Transform=\"1e308,0,0,1e308,0,0\"/></Path.Fill>"
             "</Path><Path " +
             box + "/>",
         {"<path d=\"M10 10 L20 10 20 20 Z \" fill=\"#ff0000\"/>"},
         {"inf", "nan", "<pattern"},
         0,
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DrawnPage page = WritePage(c.body);
        EXPECT_TRUE(xpsfixtures::HoldsOnlyXmlCharacters(page.svg)) << page.svg;
        for (const std::string& part : c.present) {
            EXPECT_TRUE(Has(page.svg, part)) << part << " in\n" << page.svg;
        }
        for (const std::string& part : c.absent) {
            EXPECT_FALSE(Has(page.svg, part)) << part << " in\n" << page.svg;
        }
        EXPECT_EQ(page.unsafe_links, c.unsafe_links);
        EXPECT_EQ(page.non_finite, c.non_finite);
    }
}

TEST(Svg, EscapesFamilyNamesAsCssStringsInTheirAttribute) {
    const struct {
        const char* family;
        const char* attribute;
    } cases[] = {
        {"DejaVu Sans", "font-family=\"'DejaVu Sans', sans-serif\""},
        {"Deja'Vu", "font-family=\"'Deja\\'Vu', sans-serif\""},
        {"A\\B", "font-family=\"'A\\\\B', sans-serif\""},
        {"Q\"<&", "font-family=\"'Q&quot;&lt;&amp;', sans-serif\""},
        {"X\xEF\xBF\xBFY", "font-family=\"'X\xEF\xBF\xBDY', sans-serif\""},
        {"", "font-family=\"sans-serif\""},
    };
    for (const auto& c : cases) {
        std::string svg;
        xpshost::SvgDevice device({}, true,
                                  [&](const xpshost::PageStart& /*page*/, const std::string& page,
                                      int /*sequence_pages*/) { svg = page; });
        device.OnPageBegin({.width = 10, .height = 10});
        device.OnRun({.family = c.family, .text = "x"});
        device.OnPageEnd();
        EXPECT_TRUE(Has(svg, c.attribute)) << c.family << ":\n" << svg;
    }
}

TEST(Svg, LeavesOutAndCountsElementsWhoseNumbersAreNotFinite) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    const xpshost::GradientFill gradient{.points = {0, 0, kInf, 0, 0, 0},
                                         .stops = {{0, 0xFF, 255}, {1, 0xFF0000, 255}}};
    const xpshost::FinePoint points[] = {{0, 0}, {2560, 0}, {2560, 2560}};
    const char commands[] = {'M', 'L', 'L', 'Z'};
    const xpshost::Outline outline{commands, points};
    const struct {
        const char* name;
        std::function<void(xpshost::SvgDevice&)> draw;
    } cases[] = {
        {"a canvas", [](auto& d) { d.OnCanvasEnter({.a = kInf, .d = 1}); }},
        {"a run", [](auto& d) { d.OnRun({.x = std::nan(""), .text = "gone"}); }},
        {"a path's gradient",
         [&](auto& d) { d.OnPath(outline, {.filled = true, .gradient = &gradient}); }},
        {"a link", [](auto& d) { d.OnLink({.x = kInf, .uri = "https://example.com"}); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string svg;
        int non_finite = 0;
        xpshost::SvgDevice device({.non_finite = &non_finite}, true,
                                  [&](const xpshost::PageStart& /*page*/, const std::string& page,
                                      int /*sequence_pages*/) { svg = page; });
        device.OnPageBegin({.width = 10, .height = 10});
        c.draw(device);
        device.OnRun({.text = "kept"});
        device.OnPageEnd();
        EXPECT_EQ(non_finite, 1);
        EXPECT_TRUE(Has(svg, ">kept</text>")) << svg;
        EXPECT_FALSE(Has(svg, "inf") || Has(svg, "nan") || Has(svg, "gone") ||
                     Has(svg, "gradient1") || Has(svg, "<a "))
            << svg;
    }
}

}  // namespace

namespace {

// An image is read and converted once a document, however many paths paint it; one that can't
// be drawn is looked for once too.
TEST(SvgImages, ReadsEachImageOnce) {
    int loads = 0;
    const xpshost::ImageLoader loader = [&](const std::string& name) {
        ++loads;
        return name == "/a.png" ? std::optional<xpshost::ImageData>({"image/png", kPng})
                                : std::nullopt;
    };
    xpshost::SvgImages images(loader);
    const struct {
        const char* name;
        bool drawn;
        int loads;
    } uses[] = {
        {"/a.png", true, 1},        {"/a.png", true, 1}, {"/missing.png", false, 2},
        {"/missing.png", false, 2}, {"/a.png", true, 2},
    };
    for (const auto& use : uses) {
        SCOPED_TRACE(use.name);
        const xpshost::SvgImages::Image* image = images.Find(use.name);
        EXPECT_EQ(image != nullptr, use.drawn);
        if (image != nullptr) {
            EXPECT_EQ(image->href, "data:image/png;base64," + xpshost::Base64(kPng));
        }
        EXPECT_EQ(loads, use.loads);
    }
}

}  // namespace

namespace {

int Count(const std::string& text, const std::string& part) {
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// However many paths paint an image, a page holds its data once, in an <image> that each
// use refers to; the next page defines it again, as each page is a document of its own.
TEST(SvgImages, APageDefinesEachImageOnceAndUsesItByReference) {
    const xpshost::ImageLoader loader = [](const std::string& name) {
        return std::optional<xpshost::ImageData>({"image/png", kPng + name});
    };
    std::vector<std::string> pages;
    xpshost::SvgDevice device({.images = &loader}, true,
                              [&](const xpshost::PageStart& /*page*/, const std::string& svg,
                                  int /*sequence_pages*/) { pages.push_back(svg); });
    const xpshost::FinePoint points[] = {{0, 0}, {900, 0}, {900, 900}};
    const char commands[] = {'M', 'L', 'L', 'Z'};
    const xpshost::Outline outline{commands, points};
    const auto fill = [](const char* name, std::uint32_t tile_mode) {
        return xpshost::ImageFill{.name = name,
                                  .viewbox = {0, 0, 1, 1},
                                  .viewport = {0, 0, 9, 9},
                                  .flags = XPS_IMAGE_VIEWPORT_ABSOLUTE,
                                  .tile_mode = tile_mode};
    };
    const xpshost::ImageFill fills[] = {fill("/a.png", 0), fill("/a.png", 1), fill("/b.png", 0),
                                        fill("/a.png", 4)};
    device.OnPageBegin({.width = 10, .height = 10});
    for (const xpshost::ImageFill& image : fills) {
        device.OnPath(outline, {.image = &image});
    }
    device.OnPageEnd();
    device.OnPageBegin({.width = 10, .height = 10});
    device.OnPath(outline, {.image = &fills[0]});
    device.OnPageEnd();
    ASSERT_EQ(pages.size(), 2u);
    const std::string a = "href=\"data:image/png;base64," + xpshost::Base64(kPng + "/a.png");
    const std::string b = "href=\"data:image/png;base64," + xpshost::Base64(kPng + "/b.png");
    EXPECT_EQ(Count(pages[0], a), 1) << pages[0];
    EXPECT_EQ(Count(pages[0], b), 1);
    EXPECT_EQ(Count(pages[0], "<image "), 2);
    EXPECT_EQ(Count(pages[0], "<use href=\"#image1\""), 3);
    EXPECT_EQ(Count(pages[0], "<use href=\"#image2\""), 1);
    EXPECT_EQ(Count(pages[1], a), 1) << pages[1];
    EXPECT_EQ(Count(pages[1], "<use href=\"#image1\""), 1);
}

}  // namespace
