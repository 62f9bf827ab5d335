// Pixels converted to sRGB through the ICC profile their image embeds (Little CMS), and, where an
// image has none, by the plain formulas that viewers use.
#ifndef XPSFILTER_HOST_MEDIA_COLOUR_PROFILES_H_
#define XPSFILTER_HOST_MEDIA_COLOUR_PROFILES_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace xpshost {

// How the samples of a pixel are laid out, 8 bits each.
enum class SampleLayout : std::uint8_t {
    kGrey,          // one sample, 0 black
    kRgb,           // red, green, blue
    kCmyk,          // cyan, magenta, yellow, black; 0 no ink
    kInvertedCmyk,  // the same, 255 no ink: as Adobe's applications write CMYK JPEGs
};

std::size_t SamplesOf(SampleLayout layout);

// `pixels` (`count` of `layout`) as sRGB, three bytes a pixel, through `profile` (an ICC profile
// of the pixels' colour space: relative colorimetric, black points compensated); nothing when
// the profile can't be read or is not of that colour space.
std::optional<std::vector<std::uint8_t>> ToSrgbThroughProfile(std::span<const std::uint8_t> profile,
                                                              SampleLayout layout,
                                                              const std::uint8_t* pixels,
                                                              std::size_t count);

// The same without a profile: grey and RGB as they are, CMYK as (1 − C)(1 − K) and so on.
std::vector<std::uint8_t> ToSrgbPlainly(SampleLayout layout, const std::uint8_t* pixels,
                                        std::size_t count);

}  // namespace xpshost

#endif  // XPSFILTER_HOST_MEDIA_COLOUR_PROFILES_H_
