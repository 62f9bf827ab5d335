// JPEGs decoded with libjpeg: those whose colours SVG viewers would show wrongly written as sRGB
// PNGs (CMYK ones, which viewers read naively or not at all, and grey ones whose profile darkens
// or lightens their tones), and every JPEG as sRGB pixels for the pages drawn here.

// jpeglib.h takes size_t and FILE from its includer, as C declares them.
// clang-format off
#include <stddef.h>
#include <stdio.h>
#include <jpeglib.h>
// clang-format on

#include <csetjmp>
#include <cstdlib>
#include <new>
#include <span>
#include <vector>

#include "media/colour_profiles.h"
#include "media/image_convert.h"
#include "media/png_writer.h"
#include "xpsfilter/host.h"

namespace xpshost {
namespace {

constexpr std::uint64_t kMostPixels = std::uint64_t{32} << 20;

// libjpeg's error manager, and where its errors jump to.
struct JpegErrors {
    jpeg_error_mgr manager{};  // first: libjpeg's pointer to it is the errors' own
    std::jmp_buf failed{};
};

// One decoding, all of it in memory the caller owns, so that libjpeg's errors can jump back to
// where the decoding began without leaving any of it behind.
struct JpegDecoding {
    jpeg_decompress_struct info{};
    JpegErrors errors;
    bool created = false;
    JOCTET* profile = nullptr;  // from jpeg_read_icc_profile: released with free()
    unsigned int profile_bytes = 0;
    SampleLayout layout = SampleLayout::kRgb;
    std::vector<std::uint8_t> samples;
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    JpegDecoding() = default;
    JpegDecoding(const JpegDecoding&) = delete;
    JpegDecoding& operator=(const JpegDecoding&) = delete;
    ~JpegDecoding() {
        if (created) {
            jpeg_destroy_decompress(&info);
        }
        std::free(profile);
    }
};

[[noreturn]] void JumpBack(j_common_ptr info) {
    std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->failed, 1);
}

void SayNothing(j_common_ptr /*info*/) {}

enum class Decoded { kConverted, kAsItIs, kFailed };

// Decodes the JPEG into `decoding` when its colours need converting, or whatever they are with
// `every_kind` (RGB and grey ones as RGB, then). Only libjpeg's own frames stand between a jump
// and its setjmp here.
Decoded DecodeForConversion(const std::string& jpeg, JpegDecoding* decoding, bool every_kind) {
    jpeg_decompress_struct* info = &decoding->info;
    info->err = jpeg_std_error(&decoding->errors.manager);
    decoding->errors.manager.error_exit = &JumpBack;
    decoding->errors.manager.output_message = &SayNothing;
    if (setjmp(decoding->errors.failed) != 0) {
        return Decoded::kFailed;
    }
    jpeg_create_decompress(info);
    decoding->created = true;
    jpeg_mem_src(info, reinterpret_cast<const unsigned char*>(jpeg.data()),
                 static_cast<unsigned long>(jpeg.size()));
    jpeg_save_markers(info, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(info, TRUE);
    const bool cmyk = info->jpeg_color_space == JCS_CMYK || info->jpeg_color_space == JCS_YCCK;
    bool grey = info->jpeg_color_space == JCS_GRAYSCALE;
    if (!cmyk && !grey && !every_kind) {
        return Decoded::kAsItIs;
    }
    if ((cmyk || grey) &&
        jpeg_read_icc_profile(info, &decoding->profile, &decoding->profile_bytes) == FALSE) {
        decoding->profile = nullptr;
        decoding->profile_bytes = 0;
    }
    if (grey && decoding->profile == nullptr) {
        if (!every_kind) {
            return Decoded::kAsItIs;
        }
        grey = false;  // its tones as they are, in RGB
    }
    info->out_color_space = cmyk ? JCS_CMYK : grey ? JCS_GRAYSCALE : JCS_RGB;
    decoding->layout = grey                     ? SampleLayout::kGrey
                       : !cmyk                  ? SampleLayout::kRgb
                       : info->saw_Adobe_marker ? SampleLayout::kInvertedCmyk
                                                : SampleLayout::kCmyk;
    jpeg_calc_output_dimensions(info);
    const std::uint64_t pixels = std::uint64_t{info->output_width} * info->output_height;
    if (pixels == 0 || pixels > kMostPixels) {
        return Decoded::kFailed;
    }
    const std::size_t row_bytes = std::size_t{info->output_width} * SamplesOf(decoding->layout);
    if (static_cast<std::size_t>(info->output_components) != SamplesOf(decoding->layout)) {
        return Decoded::kFailed;
    }
    decoding->width = info->output_width;
    decoding->height = info->output_height;
    try {
        decoding->samples.resize(row_bytes * decoding->height);
    } catch (const std::bad_alloc&) {
        return Decoded::kFailed;
    }
    jpeg_start_decompress(info);
    while (info->output_scanline < info->output_height) {
        JSAMPROW row = decoding->samples.data() + row_bytes * info->output_scanline;
        if (jpeg_read_scanlines(info, &row, 1) != 1 || UTStopAsked() != 0) {
            return Decoded::kFailed;
        }
    }
    jpeg_finish_decompress(info);
    return Decoded::kConverted;
}

bool ReadingStopped() { return UTStopAsked() != 0; }

// The decoded samples as sRGB: through the profile the JPEG embeds, else plainly.
std::vector<std::uint8_t> DecodedAsSrgb(JpegDecoding& decoding) {
    const std::size_t count = std::size_t{decoding.width} * decoding.height;
    if (decoding.layout == SampleLayout::kRgb) {
        return std::move(decoding.samples);
    }
    std::optional<std::vector<std::uint8_t>> rgb;
    if (decoding.profile != nullptr) {
        rgb = ToSrgbThroughProfile(std::span(decoding.profile, decoding.profile_bytes),
                                   decoding.layout, decoding.samples.data(), count);
    }
    return rgb ? std::move(*rgb) : ToSrgbPlainly(decoding.layout, decoding.samples.data(), count);
}

}  // namespace

std::optional<SrgbImage> JpegToSrgb(const std::string& jpeg) {
    JpegDecoding decoding;
    const std::optional<ImageSize> size = SizeOfPngOrJpeg(jpeg);
    if (!size || DecodeForConversion(jpeg, &decoding, true) != Decoded::kConverted) {
        return std::nullopt;
    }
    return SrgbImage{.width = decoding.width,
                     .height = decoding.height,
                     .rgb = DecodedAsSrgb(decoding),
                     .size = *size};
}

std::optional<ConvertedImage> JpegToSrgbPng(const std::string& jpeg) {
    JpegDecoding decoding;
    if (DecodeForConversion(jpeg, &decoding, false) != Decoded::kConverted) {
        return std::nullopt;
    }
    const std::vector<std::uint8_t> rgb = DecodedAsSrgb(decoding);
    std::optional<ImageSize> size = SizeOfPngOrJpeg(jpeg);
    ConvertedImage converted;
    const PixelRows rows{.first = rgb.data(),
                         .row_bytes = std::size_t{decoding.width} * 3,
                         .width = decoding.width,
                         .height = decoding.height,
                         .colour = PngColour::kRgb,
                         .stop = &ReadingStopped};
    if (!size || !PixelsToPng(rows, 0, 0, &converted.png)) {
        return std::nullopt;
    }
    converted.size = *size;
    return converted;
}

}  // namespace xpshost
