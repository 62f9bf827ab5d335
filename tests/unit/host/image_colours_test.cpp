// JPEGs whose colours viewers would show wrongly become sRGB PNGs: CMYK ones through the profile
// they embed, or plainly without one, Adobe's inverted samples read as such; grey ones through
// their profile; others are left as they are.

// jpeglib.h takes size_t and FILE from its includer, as C declares them.
// clang-format off
#include <stddef.h>
#include <stdio.h>
#include <jpeglib.h>
// clang-format on

#include <gtest/gtest.h>
#include <lcms2.h>
#include <png.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "media/image_convert.h"

namespace {

struct JpegSpec {
    J_COLOR_SPACE colour_space = JCS_CMYK;
    int samples = 4;
    bool adobe_marker = true;
    std::string profile;  // embedded when not empty
};

// A JPEG of 16 by 8 pixels, its left 8 by 8 block of `left`'s samples and its right of `right`'s,
// at quality 100, so that each block decodes within a level or two of its samples.
std::string JpegOf(const JpegSpec& spec, const std::vector<std::uint8_t>& left,
                   const std::vector<std::uint8_t>& right) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = 16;
    info.image_height = 8;
    info.input_components = spec.samples;
    info.in_color_space = spec.colour_space;
    jpeg_set_defaults(&info);
    jpeg_set_colorspace(&info, spec.colour_space);
    info.write_Adobe_marker = spec.adobe_marker ? TRUE : FALSE;
    jpeg_set_quality(&info, 100, TRUE);
    jpeg_start_compress(&info, TRUE);
    if (!spec.profile.empty()) {
        jpeg_write_icc_profile(&info, reinterpret_cast<const JOCTET*>(spec.profile.data()),
                               static_cast<unsigned int>(spec.profile.size()));
    }
    std::vector<std::uint8_t> row;
    for (int x = 0; x < 16; ++x) {
        const std::vector<std::uint8_t>& block = x < 8 ? left : right;
        row.insert(row.end(), block.begin(), block.end());
    }
    while (info.next_scanline < info.image_height) {
        JSAMPROW pointer = row.data();
        jpeg_write_scanlines(&info, &pointer, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::string jpeg(reinterpret_cast<const char*>(out), size);
    std::free(out);
    return jpeg;
}

std::string SavedProfile(cmsHPROFILE profile) {
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::string bytes(size, '\0');
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

// A grey profile whose greys are linear light: grey 128 is sRGB's 188.
std::string LinearGreyProfile() {
    cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
    cmsHPROFILE profile = cmsCreateGrayProfile(cmsD50_xyY(), linear);
    cmsFreeToneCurve(linear);
    return SavedProfile(profile);
}

// A CMYK profile in which only black ink darkens: L* is 100 (1 − K), whatever C, M and Y are.
std::string BlackOnlyCmykProfile() {
    cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(profile, 2.1);
    cmsSetDeviceClass(profile, cmsSigInputClass);
    cmsSetColorSpace(profile, cmsSigCmykData);
    cmsSetPCS(profile, cmsSigLabData);
    cmsPipeline* pipeline = cmsPipelineAlloc(nullptr, 4, 3);
    cmsStage* table = cmsStageAllocCLut16bit(nullptr, 5, 4, 3, nullptr);
    cmsStageSampleCLut16bit(
        table,
        [](const cmsUInt16Number in[], cmsUInt16Number out[], void*) -> cmsInt32Number {
            const cmsCIELab lab{100.0 * (1.0 - in[3] / 65535.0), 0, 0};
            cmsFloat2LabEncodedV2(out, &lab);
            return TRUE;
        },
        nullptr, 0);
    cmsPipelineInsertStage(pipeline, cmsAT_BEGIN, table);
    for (const cmsTagSignature tag : {cmsSigAToB0Tag, cmsSigAToB1Tag}) {
        cmsWriteTag(profile, tag, pipeline);
    }
    cmsPipelineFree(pipeline);
    cmsMLU* description = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(description, "en", "US", "black only");
    cmsWriteTag(profile, cmsSigProfileDescriptionTag, description);
    cmsMLUfree(description);
    cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    return SavedProfile(profile);
}

// The first pixel of each half of a PNG of 16 by 8, as R, G, B.
std::vector<std::vector<int>> HalvesOf(const std::string& png) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&image, png.data(), png.size()) == 0) {
        return {};
    }
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0 ||
        image.width != 16) {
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
    const std::string grey_profile = LinearGreyProfile();
    const std::string cmyk_profile = BlackOnlyCmykProfile();
    const JpegSpec plain_cmyk{.adobe_marker = false};
    const JpegSpec adobe_cmyk{};
    const JpegSpec profiled_cmyk{.profile = cmyk_profile};
    const JpegSpec grey{.colour_space = JCS_GRAYSCALE, .samples = 1, .adobe_marker = false};
    const JpegSpec profiled_grey{.colour_space = JCS_GRAYSCALE,
                                 .samples = 1,
                                 .adobe_marker = false,
                                 .profile = grey_profile};
    const struct {
        const char* name;
        JpegSpec spec;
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
         {.colour_space = JCS_RGB, .samples = 3, .adobe_marker = false},
         {255, 0, 0},
         {0, 0, 255},
         false,
         {},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<xpshost::ConvertedImage> converted =
            xpshost::JpegToSrgbPng(JpegOf(c.spec, c.left, c.right));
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
