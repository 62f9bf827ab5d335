// JPEGs whose colours viewers would show wrongly become sRGB PNGs: CMYK ones through the profile
// they embed, or plainly without one, Adobe's inverted samples read as such; grey ones through
// their profile; others are left as they are. CMYK and grey TIFFs are read through theirs.

#include <gtest/gtest.h>
#include <png.h>
#include <tiffio.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "colour_images.h"
#include "media/image_convert.h"

namespace {

using fixtures::JpegColours;
using fixtures::JpegKind;
using fixtures::JpegOf;

// A PNG's pixels as R, G, B bytes, top row first, and its width; empty when it can't be read.
std::vector<std::uint8_t> RgbPixels(const std::string& png, std::uint32_t* width) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&image, png.data(), png.size()) == 0) {
        return {};
    }
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0) {
        return {};
    }
    *width = image.width;
    return pixels;
}

// The first pixel of each half of a PNG of 16 by 8, as R, G, B.
std::vector<std::vector<int>> HalvesOf(const std::string& png) {
    std::uint32_t width = 0;
    const std::vector<std::uint8_t> pixels = RgbPixels(png, &width);
    if (width != 16) {
        return {};
    }
    constexpr std::size_t kRight = std::size_t{8} * 3;  // the right half's first pixel
    return {{pixels[0], pixels[1], pixels[2]},
            {pixels[kRight], pixels[kRight + 1], pixels[kRight + 2]}};
}

void ExpectNear(const std::vector<int>& got, const std::vector<int>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i], want[i], 3) << "sample " << i;
    }
}

TEST(ImageConvert, JpegsOfOtherColoursBecomeSrgbPngs) {
    const std::string grey_profile = fixtures::LinearGreyProfile();
    const std::string cmyk_profile = fixtures::BlackOnlyCmykProfile();
    const JpegKind plain_cmyk{.adobe_marker = false};
    const JpegKind adobe_cmyk{};
    const JpegKind profiled_cmyk{.profile = cmyk_profile};
    const JpegKind grey{.colours = JpegColours::kGrey, .adobe_marker = false};
    const JpegKind profiled_grey{
        .colours = JpegColours::kGrey, .adobe_marker = false, .profile = grey_profile};
    const struct {
        const char* name;
        JpegKind kind;
        std::vector<std::uint8_t> left;
        std::vector<std::uint8_t> right;
        bool converted;
        std::vector<int> left_rgb;
        std::vector<int> right_rgb;
    } cases[] = {
        {"CMYK without a profile: cyan, and half black",
         plain_cmyk,
         {255, 0, 0, 0},
         {0, 0, 0, 128},
         true,
         {0, 255, 255},
         {127, 127, 127}},
        {"CMYK without a profile: magenta and yellow half",
         plain_cmyk,
         {0, 255, 0, 0},
         {0, 0, 128, 0},
         true,
         {255, 0, 255},
         {255, 255, 127}},
        {"Adobe's CMYK, samples inverted: cyan, and no ink",
         adobe_cmyk,
         {0, 255, 255, 255},
         {255, 255, 255, 255},
         true,
         {0, 255, 255},
         {255, 255, 255}},
        // The profile, not the plain formula, decides: cyan ink does not darken in it.
        {"CMYK through its profile: cyan is white, black is black",
         profiled_cmyk,
         {0, 255, 255, 255},
         {255, 255, 255, 0},
         true,
         {255, 255, 255},
         {0, 0, 0}},
        {"CMYK whose profile is of greys: read plainly",
         {.adobe_marker = false, .profile = grey_profile},
         {255, 0, 0, 0},
         {0, 0, 0, 0},
         true,
         {0, 255, 255},
         {255, 255, 255}},
        {"CMYK whose profile can't be read: read plainly",
         {.adobe_marker = false, .profile = std::string(300, 'x')},
         {255, 0, 0, 0},
         {0, 0, 0, 255},
         true,
         {0, 255, 255},
         {0, 0, 0}},
        {"grey through its profile",
         profiled_grey,
         {128},
         {255},
         true,
         {188, 188, 188},
         {255, 255, 255}},
        {"grey without a profile is shown as it is", grey, {128}, {0}, false, {}, {}},
        {"RGB is shown as it is",
         {.colours = JpegColours::kRgb, .adobe_marker = false},
         {255, 0, 0},
         {0, 0, 255},
         false,
         {},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<xpshost::ConvertedImage> converted =
            xpshost::JpegToSrgbPng(JpegOf(c.kind, c.left, c.right));
        ASSERT_EQ(converted.has_value(), c.converted);
        if (!converted) {
            continue;
        }
        EXPECT_DOUBLE_EQ(converted->size.width, 16);
        EXPECT_DOUBLE_EQ(converted->size.height, 8);
        const std::vector<std::vector<int>> halves = HalvesOf(converted->png);
        ASSERT_EQ(halves.size(), 2u);
        ExpectNear(halves[0], c.left_rgb);
        ExpectNear(halves[1], c.right_rgb);
    }
}

// A TIFF of one row of 8-bit pixels (`samples` each) of `photometric`, with `profile` embedded
// when not empty.
std::string TiffRowOf(std::uint16_t photometric, std::uint16_t samples,
                      std::vector<std::uint8_t> row, const std::string& profile) {
    const std::string path = testing::TempDir() + "/profiled.tif";
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    EXPECT_NE(tiff, nullptr);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(row.size() / samples));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 1);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    if (!profile.empty()) {
        TIFFSetField(tiff, TIFFTAG_ICCPROFILE, static_cast<std::uint32_t>(profile.size()),
                     profile.data());
    }
    TIFFWriteScanline(tiff, row.data(), 0, 0);
    TIFFClose(tiff);
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// CMYK and grey TIFFs that embed a profile are read through it; without one (or with one that
// can't be used) libtiff reads them plainly.
TEST(ImageConvert, TiffsWithAProfileAreReadThroughIt) {
    const std::string cmyk_profile = fixtures::BlackOnlyCmykProfile();
    const std::string grey_profile = fixtures::LinearGreyProfile();
    const struct {
        const char* name;
        std::uint16_t photometric;
        std::uint16_t samples;
        std::vector<std::uint8_t> row;
        std::string profile;
        std::vector<std::uint8_t> rgb;  // of each pixel
    } cases[] = {
        {"CMYK through its profile: cyan is white",
         PHOTOMETRIC_SEPARATED,
         4,
         {255, 0, 0, 0, 0, 0, 0, 255},
         cmyk_profile,
         {255, 255, 255, 0, 0, 0}},
        {"CMYK without a profile",
         PHOTOMETRIC_SEPARATED,
         4,
         {255, 0, 0, 0, 0, 0, 0, 255},
         "",
         {0, 255, 255, 0, 0, 0}},
        {"CMYK whose profile is of greys",
         PHOTOMETRIC_SEPARATED,
         4,
         {255, 0, 0, 0, 0, 0, 0, 255},
         grey_profile,
         {0, 255, 255, 0, 0, 0}},
        {"grey through its profile",
         PHOTOMETRIC_MINISBLACK,
         1,
         {128, 255},
         grey_profile,
         {188, 188, 188, 255, 255, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<xpshost::ConvertedImage> converted =
            xpshost::TiffToPng(TiffRowOf(c.photometric, c.samples, c.row, c.profile));
        ASSERT_TRUE(converted);
        std::uint32_t width = 0;
        const std::vector<std::uint8_t> rgb = RgbPixels(converted->png, &width);
        ASSERT_EQ(rgb.size(), c.rgb.size());
        for (std::size_t i = 0; i < rgb.size(); ++i) {
            EXPECT_NEAR(rgb[i], c.rgb[i], 2) << "sample " << i;
        }
    }
}

// What can't be decoded, or would decode too large, is not converted.
TEST(ImageConvert, JpegsThatCantBeDecodedAreNotConverted) {
    const std::string jpeg = JpegOf({.adobe_marker = false}, {255, 0, 0, 0}, {0, 0, 0, 0});
    // The frame header's height and width (after FF C0, its length and its precision).
    std::string huge = jpeg;
    const std::size_t frame = huge.find("\xFF\xC0");
    ASSERT_NE(frame, std::string::npos);
    huge.replace(frame + 5, 4, "\xEA\x60\xEA\x60");  // 60000 by 60000
    for (const std::string& bytes :
         {std::string("\xFF\xD8\xFF\xE0 not a JPEG"), jpeg.substr(0, 40), huge}) {
        EXPECT_FALSE(xpshost::JpegToSrgbPng(bytes));
    }
}

}  // namespace
