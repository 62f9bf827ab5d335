// Colour texts and the brush property elements.
#include <algorithm>
#include <cmath>

#include "frame/conversions.h"
#include "frame/element_loops.h"
#include "markup/markup.h"

namespace xpsfilter {
namespace {

constexpr std::uint32_t kSixDigitLength = 8;     // "#RRGGBB" and the zero
constexpr std::uint32_t kEightDigitLength = 10;  // "#AARRGGBB" and the zero

bool IsScRgb(const char16_t* text, std::uint32_t length) {
    return length >= 4 && text[0] == u's' && text[1] == u'c' && text[2] == u'#';
}

// A linear scRGB channel as an 8-bit sRGB value.
std::uint32_t SrgbByte(double linear) {
    const double v = std::clamp(linear, 0.0, 1.0);
    const double encoded = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
    return static_cast<std::uint32_t>(std::lround(std::clamp(encoded, 0.0, 1.0) * 255));
}

// "sc#" and three or four comma-separated numbers, alpha first when there are four.
Status ParseScRgb(ColorValue& color, const char16_t* text, std::uint32_t length) {
    double channels[4] = {};
    int count = 0;
    std::uint32_t p = 3;
    const std::uint32_t end = length - 1;  // the zero
    while (true) {
        while (p < end && (text[p] == u' ' || text[p] == u'\t')) {
            ++p;
        }
        std::uint16_t consumed = 0;
        if (count == 4 || p >= end || UTXMLGetDouble(text + p, &channels[count], &consumed) != 0 ||
            consumed == 0) {
            return kStatusFailed;
        }
        ++count;
        p += consumed;
        while (p < end && (text[p] == u' ' || text[p] == u'\t')) {
            ++p;
        }
        if (p >= end) {
            break;
        }
        if (text[p] != u',') {
            return kStatusFailed;
        }
        ++p;
    }
    if (count < 3) {
        return kStatusFailed;
    }
    const double* rgb = count == 4 ? channels + 1 : channels;
    color = SrgbByte(rgb[0]) | SrgbByte(rgb[1]) << 8 | SrgbByte(rgb[2]) << 16;
    return kStatusOk;
}

}  // namespace

Status ParseColor(ColorValue& color, const char16_t* text, std::uint32_t length) {
    color = 0;
    if (text == nullptr || length == 0) {
        return kStatusFailed;
    }
    if (IsScRgb(text, length)) {
        return ParseScRgb(color, text, length);
    }
    if (length != kSixDigitLength && length != kEightDigitLength) {
        return kStatusFailed;
    }
    std::uint32_t a = 0;
    for (std::uint32_t i = 1; i + 1 < length; ++i) {
        a = (a << 4) | static_cast<std::uint32_t>(std::max(HexDigitValue(text[i]), 0));
    }
    color = ((a >> 16) & 0xFF) | (((a >> 8) & 0xFF) << 8) | ((a & 0xFF) << 16);
    return kStatusOk;
}

Status ParseBrush(BrushValue& brush, FilterInstance* instance) {
    const auto is_brush_element = [](std::uint32_t tag_id) {
        return tag_id == kGlyphsFill || tag_id == kPathFill || tag_id == kPathStroke;
    };
    return ReadElementContent(
        instance, is_brush_element, [&](std::uint32_t tag_id) -> std::optional<Status> {
            if (tag_id != kSolidColorBrush) {
                return std::nullopt;
            }
            // Only the first brush counts; the loop reads on inside the SolidColorBrush.
            if (brush.present == 0) {
                brush.present = 1;
                const char16_t* value = nullptr;
                std::uint32_t units = 0;
                if (UTXMLGetAttribute(&instance->stream.reader, kXpsNamespaceId, "Color", &value,
                                      &units) == UT_STATUS_OK &&
                    units != 0) {
                    // An unreadable colour is kept as 0, black, as the markup asked for a fill.
                    static_cast<void>(ParseColor(brush.color, value, units));
                }
            }
            return kStatusOk;
        });
}

}  // namespace xpsfilter
