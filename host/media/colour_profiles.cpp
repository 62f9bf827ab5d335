/*
 * Turns 8-bit grey, RGB or CMYK samples into three sRGB bytes a pixel, in two independent ways.
 * ToSrgbThroughProfile builds its Little CMS context, profiles and transform anew for each call
 * and releases them at the end, so calls share no state; it gives nothing when the profile can't
 * be used. ToSrgbPlainly needs no library and has no such failure, so a caller can fall back on
 * it. SampleLayout steers both: small functions turn it into a colour space, a pixel format and a
 * sample count, which must agree with one another.
 */
#include "media/colour_profiles.h"

#include <lcms2.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <type_traits>

namespace xpshost {
namespace {

// A Little CMS context of the call's own: profiles and transforms made in one thread never meet
// those of another, and its errors are not printed.
struct ContextDeleter {
    void operator()(cmsContext context) const { cmsDeleteContext(context); }
};
struct ProfileDeleter {
    void operator()(void* profile) const { cmsCloseProfile(static_cast<cmsHPROFILE>(profile)); }
};
// Little CMS declares both of its handle types as void*, so the deleters alone make Profile and
// Transform different types and keep each handle with the right closing call.
struct TransformDeleter {
    void operator()(void* transform) const {
        cmsDeleteTransform(static_cast<cmsHTRANSFORM>(transform));
    }
};
using Context = std::unique_ptr<std::remove_pointer_t<cmsContext>, ContextDeleter>;
using Profile = std::unique_ptr<void, ProfileDeleter>;
using Transform = std::unique_ptr<void, TransformDeleter>;

// Nothing is lost by staying silent: a failure still shows as a null handle, which
// ToSrgbThroughProfile tests.
void IgnoreError(cmsContext /*context*/, cmsUInt32Number /*code*/, const char* /*text*/) {}

// Both CMYK layouts share a signature, since inversion concerns how ink is stored and not the
// colour space; FormatOf tells them apart.
cmsColorSpaceSignature ColourSpaceOf(SampleLayout layout) {
    switch (layout) {
        case SampleLayout::kGrey:
            return cmsSigGrayData;
        case SampleLayout::kRgb:
            return cmsSigRgbData;
        case SampleLayout::kCmyk:
        case SampleLayout::kInvertedCmyk:
            return cmsSigCmykData;
    }
    return cmsSigRgbData;
}

// The _REV format makes Little CMS flip the samples as it reads them, so inverted pixels need no
// pass of their own.
cmsUInt32Number FormatOf(SampleLayout layout) {
    switch (layout) {
        case SampleLayout::kGrey:
            return TYPE_GRAY_8;
        case SampleLayout::kRgb:
            return TYPE_RGB_8;
        case SampleLayout::kCmyk:
            return TYPE_CMYK_8;
        case SampleLayout::kInvertedCmyk:
            return TYPE_CMYK_8_REV;
    }
    return TYPE_RGB_8;
}

// Brings both CMYK layouts to 0 for no ink: an inverted 255 becomes 0, and an inverted 55 becomes
// 200.
std::uint8_t Ink(std::uint8_t sample, bool inverted) {
    return inverted ? static_cast<std::uint8_t>(255 - sample) : sample;
}

// (1 − ink)(1 − black) of 255.
std::uint8_t Plain(std::uint32_t ink, std::uint32_t black) {
    // Adding 127 rounds to the nearest: ink 100 and black 50 give 155 * 205 = 31775, or 124.6
    // after division, which becomes 125 where plain division would cut to 124.
    return static_cast<std::uint8_t>(((255 - ink) * (255 - black) + 127) / 255);
}

}  // namespace

std::size_t SamplesOf(SampleLayout layout) {
    switch (layout) {
        case SampleLayout::kGrey:
            return 1;
        case SampleLayout::kRgb:
            return 3;
        case SampleLayout::kCmyk:
        case SampleLayout::kInvertedCmyk:
            return 4;
    }
    return 3;
}

std::optional<std::vector<std::uint8_t>> ToSrgbThroughProfile(std::span<const std::uint8_t> profile,
                                                              SampleLayout layout,
                                                              const std::uint8_t* pixels,
                                                              std::size_t count) {
    // Declared first so that it is destroyed last, after the transform and the profiles made in
    // it.
    const Context context(cmsCreateContext(nullptr, nullptr));
    // Little CMS takes the length in 32 bits; the limit keeps the cast below from cutting a larger
    // one.
    if (context == nullptr || profile.empty() ||
        profile.size() > std::numeric_limits<cmsUInt32Number>::max()) {
        return std::nullopt;
    }
    cmsSetLogErrorHandlerTHR(context.get(), &IgnoreError);
    const Profile source(cmsOpenProfileFromMemTHR(context.get(), profile.data(),
                                                  static_cast<cmsUInt32Number>(profile.size())));
    const Profile srgb(cmsCreate_sRGBProfileTHR(context.get()));
    // The null tests come first, so the colour space is asked only of an opened profile. A
    // mismatch, say an RGB profile in a CMYK image, would have the transform read samples the
    // profile does not describe.
    if (source == nullptr || srgb == nullptr ||
        cmsGetColorSpace(source.get()) != ColourSpaceOf(layout)) {
        return std::nullopt;
    }
    // Little CMS first tabulates a transform on a grid, which costs some 25 ms for a CMYK
    // profile and pays back only over a million pixels or so: smaller images go through the
    // profile pixel by pixel, which is exact too.
    constexpr std::size_t kTabulatedFrom = std::size_t{1} << 20;
    // 1000 by 1000 pixels stay under the limit and go untabulated; 1024 by 1024 reach it exactly
    // and are tabulated.
    const cmsUInt32Number flags =
        cmsFLAGS_BLACKPOINTCOMPENSATION | (count < kTabulatedFrom ? cmsFLAGS_NOOPTIMIZE : 0);
    const Transform transform(cmsCreateTransformTHR(context.get(), source.get(), FormatOf(layout),
                                                    srgb.get(), TYPE_RGB_8,
                                                    INTENT_RELATIVE_COLORIMETRIC, flags));
    if (transform == nullptr) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> out(count * 3);
    // In rows of a bounded length: Little CMS counts pixels in 32 bits.
    constexpr std::size_t kRow = std::size_t{1} << 20;
    const std::size_t samples = SamplesOf(layout);
    // 2,500,000 pixels go in runs of 1,048,576, 1,048,576 and 402,848. `pixels` must hold count *
    // samples bytes. With a count of 0 the result is an empty vector, which is not the same as
    // nothing.
    for (std::size_t done = 0; done < count; done += kRow) {
        const std::size_t now = std::min(kRow, count - done);
        cmsDoTransform(transform.get(), pixels + done * samples, out.data() + done * 3,
                       static_cast<cmsUInt32Number>(now));
    }
    return out;
}

std::vector<std::uint8_t> ToSrgbPlainly(SampleLayout layout, const std::uint8_t* pixels,
                                        std::size_t count) {
    std::vector<std::uint8_t> out(count * 3);
    const bool inverted = layout == SampleLayout::kInvertedCmyk;
    for (std::size_t i = 0; i < count; ++i) {
        std::uint8_t* rgb = out.data() + i * 3;
        switch (layout) {
            case SampleLayout::kGrey:
                rgb[0] = rgb[1] = rgb[2] = pixels[i];
                break;
            case SampleLayout::kRgb:
                std::copy_n(pixels + i * 3, 3, rgb);
                break;
            case SampleLayout::kCmyk:
            case SampleLayout::kInvertedCmyk: {
                const std::uint8_t* cmyk = pixels + i * 4;
                const std::uint8_t black = Ink(cmyk[3], inverted);
                for (int c = 0; c < 3; ++c) {
                    // Inverted samples 255, 0, 0, 255 are inks 0, 255, 255, 0 and give 255, 0, 0,
                    // pure red. Full black gives 0 in all three whatever the other inks.
                    rgb[c] = Plain(Ink(cmyk[c], inverted), black);
                }
                break;
            }
        }
    }
    return out;
}

}  // namespace xpshost
