// Colour texts and the brush property elements.
#include <algorithm>
#include <cmath>

#include "frame/conversions.h"
#include "frame/element_loops.h"
#include "frame/host_calls.h"
#include "markup/markup.h"
#include "markup/resources.h"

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
Status ParseScRgb(ColorValue& color, std::uint32_t& alpha, const char16_t* text,
                  std::uint32_t length) {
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
    alpha = count == 4
                ? static_cast<std::uint32_t>(std::lround(std::clamp(channels[0], 0.0, 1.0) * 255))
                : 255;
    return kStatusOk;
}

// An opacity from 0 to 1 as a byte.
std::uint32_t OpacityByte(double opacity) {
    return static_cast<std::uint32_t>(
        std::lround(255 * (std::isfinite(opacity) ? std::clamp(opacity, 0.0, 1.0) : 1.0)));
}

// Two comma- or blank-separated numbers into `pair`; false, `pair` kept, otherwise.
bool ReadPair(const char16_t* value, double* pair) {
    double read[2] = {};
    std::uint32_t at = 0;
    for (double& number : read) {
        while (value[at] == u' ' || value[at] == u',') {
            ++at;
        }
        std::uint16_t consumed = 0;
        if (value[at] == u'\0' || UTXMLGetDouble(value + at, &number, &consumed) != 0 ||
            consumed == 0 || !std::isfinite(number)) {
            return false;
        }
        at += consumed;
    }
    pair[0] = read[0];
    pair[1] = read[1];
    return true;
}

// The attributes of the gradient whose start tag came last.
void ReadGradientAttributes(std::uint32_t tag_id, GradientFillValue& gradient,
                            FilterInstance* instance) {
    gradient.radial = tag_id == kRadialGradientBrush ? 1 : 0;
    gradient.absolute = 1;  // the default mapping mode
    static_cast<void>(ReadXpsAttributes(
        instance, [&](const char16_t* name, const char16_t* value, std::uint32_t units) -> Status {
            if (UTwsstrcmp(name, "StartPoint") == 0 || UTwsstrcmp(name, "Center") == 0) {
                ReadPair(value, gradient.points);
            } else if (UTwsstrcmp(name, "EndPoint") == 0 ||
                       UTwsstrcmp(name, "GradientOrigin") == 0) {
                ReadPair(value, gradient.points + 2);
            } else if (UTwsstrcmp(name, "RadiusX") == 0) {
                static_cast<void>(ReadNumber(value, &gradient.points[4]));
            } else if (UTwsstrcmp(name, "RadiusY") == 0) {
                static_cast<void>(ReadNumber(value, &gradient.points[5]));
            } else if (UTwsstrcmp(name, "MappingMode") == 0) {
                gradient.absolute = UTwsstrcmp(value, "RelativeToBoundingBox") == 0 ? 0 : 1;
            } else if (UTwsstrcmp(name, "SpreadMethod") == 0) {
                gradient.spread = UTwsstrcmp(value, "Reflect") == 0  ? 1
                                  : UTwsstrcmp(value, "Repeat") == 0 ? 2
                                                                     : 0;
            } else if (UTwsstrcmp(name, "Transform") == 0) {
                ReadTransformAttribute(instance, value, units, gradient.transform);
            } else if (UTwsstrcmp(name, "ColorInterpolationMode") == 0) {
                gradient.linear_light = UTwsstrcmp(value, "ScRgbLinearInterpolation") == 0 ? 1 : 0;
            }
            return kStatusOk;
        }));
}

// An 8-bit sRGB channel in linear light, 0 to 1.
double LinearLight(std::uint32_t byte) {
    const double v = byte / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

// The stop `t` of the way from `from` to `to`, its colour mixed in linear light.
GradientStopValue MixedInLinearLight(const GradientStopValue& from, const GradientStopValue& to,
                                     double t) {
    ColorValue color = 0;
    for (int channel = 0; channel < 3; ++channel) {
        const double a = LinearLight((from.color >> (8 * channel)) & 0xFF);
        const double b = LinearLight((to.color >> (8 * channel)) & 0xFF);
        color |= SrgbByte(a + (b - a) * t) << (8 * channel);
    }
    const double alpha = from.alpha + (static_cast<double>(to.alpha) - from.alpha) * t;
    return {.offset = from.offset + (to.offset - from.offset) * t,
            .color = color,
            .alpha = static_cast<std::uint32_t>(std::lround(alpha))};
}

// A gradient interpolated in linear light (scRGB) as hosts draw one interpolated in sRGB: its
// stops in order of their offsets, with up to seven more between each two of them (as many as
// the stops' bound leaves room for), each mixed in linear light, so that the sRGB
// interpolation between them follows the linear one.
void InterpolateInLinearLight(GradientFillValue& gradient) {
    const std::uint32_t count = std::min(gradient.stop_count, kMostGradientStops);
    if (count < 2) {
        return;
    }
    GradientStopValue stops[kMostGradientStops];
    std::copy_n(gradient.stops, count, stops);
    // An offset that is not a number sorts as 0, so that the order stays strict.
    const auto key = [](double offset) { return std::isnan(offset) ? 0.0 : offset; };
    std::stable_sort(stops, stops + count,
                     [&](const auto& a, const auto& b) { return key(a.offset) < key(b.offset); });
    const std::uint32_t between = std::min(7u, (kMostGradientStops - count) / (count - 1));
    std::uint32_t sent = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        gradient.stops[sent++] = stops[i];
        for (std::uint32_t k = 1; i + 1 < count && k <= between; ++k) {
            gradient.stops[sent++] =
                MixedInLinearLight(stops[i], stops[i + 1], k / (between + 1.0));
        }
    }
    gradient.stop_count = sent;
}

// The stops of the gradient whose start tag was pushed last, read up to its end tag: the
// brush's colour becomes their average, each channel weighted by the stop's alpha, and its
// alpha their mean alpha; with `detail`, its transform and stops are kept there too.
Status ReadGradientStops(std::uint32_t gradient, BrushValue& brush, GradientFillValue* detail,
                         FilterInstance* instance) {
    double sums[3] = {};
    double alpha_sum = 0;
    int stops = 0;
    const Status status = ReadElementContent(
        instance, [gradient](std::uint32_t tag_id) { return tag_id == gradient; },
        [&](std::uint32_t tag_id) -> std::optional<Status> {
            if (tag_id == kLinearGradientBrushGradientStops ||
                tag_id == kRadialGradientBrushGradientStops ||
                tag_id == kLinearGradientBrushTransform ||
                tag_id == kRadialGradientBrushTransform) {
                return kStatusOk;  // its stops, or its MatrixTransform, follow inside it
            }
            if (tag_id == kMatrixTransform && detail != nullptr) {
                static_cast<void>(ParseMatrixTransform(detail->transform, instance));
                return SkipElement(&instance->stream.reader, instance->stream.tags);
            }
            if (tag_id != kGradientStop) {
                return std::nullopt;
            }
            const char16_t* value = nullptr;
            std::uint32_t units = 0;
            ColorValue color = 0;
            std::uint32_t alpha = 255;
            if (UTXMLGetAttribute(&instance->stream.reader, kXpsNamespaceId, "Color", &value,
                                  &units) == UT_STATUS_OK &&
                units != 0) {
                static_cast<void>(ReadColor(color, alpha, value, units, instance));
            }
            for (int channel = 0; channel < 3; ++channel) {
                sums[channel] += alpha * static_cast<double>((color >> (8 * channel)) & 0xFF);
            }
            alpha_sum += alpha;
            ++stops;
            if (detail != nullptr && detail->stop_count < kMostGradientStops) {
                double offset = 0;
                if (UTXMLGetAttribute(&instance->stream.reader, kXpsNamespaceId, "Offset", &value,
                                      &units) == UT_STATUS_OK &&
                    value != nullptr) {
                    static_cast<void>(ReadNumber(value, &offset));
                }
                detail->stops[detail->stop_count++] = {std::isfinite(offset) ? offset : 0, color,
                                                       alpha};
            }
            return SkipElement(&instance->stream.reader, instance->stream.tags);
        });
    brush.color = 0;
    brush.alpha = 0;
    if (stops > 0 && alpha_sum > 0) {
        for (int channel = 0; channel < 3; ++channel) {
            const auto byte = static_cast<std::uint32_t>(std::lround(sums[channel] / alpha_sum));
            brush.color |= std::min(byte, 255u) << (8 * channel);
        }
        brush.alpha = static_cast<std::uint32_t>(std::lround(alpha_sum / stops));
    }
    return status;
}

// Four comma- or blank-separated numbers of `value` into `rect`; false, `rect` kept, otherwise.
bool ReadRect(const char16_t* value, std::uint32_t units, double (&rect)[4]) {
    double read[4] = {};
    std::uint32_t at = 0;
    for (double& number : read) {
        while (at < units && (value[at] == u' ' || value[at] == u',')) {
            ++at;
        }
        std::uint16_t consumed = 0;
        if (at >= units || UTXMLGetDouble(value + at, &number, &consumed) != 0 || consumed == 0 ||
            !std::isfinite(number)) {
            return false;
        }
        at += consumed;
    }
    std::copy(std::begin(read), std::end(read), std::begin(rect));
    return true;
}

// Attributes that an ImageBrush and a VisualBrush share: how the tile is placed.
void ReadPlacementAttribute(const char16_t* name, const char16_t* value, std::uint32_t units,
                            ImageFillValue& placement, FilterInstance* instance) {
    if (UTwsstrcmp(name, "Viewbox") == 0) {
        ReadRect(value, units, placement.viewbox);
    } else if (UTwsstrcmp(name, "Viewport") == 0) {
        ReadRect(value, units, placement.viewport);
    } else if (UTwsstrcmp(name, "ViewboxUnits") == 0) {
        placement.viewbox_absolute = UTwsstrcmp(value, "Absolute") == 0 ? 1 : 0;
    } else if (UTwsstrcmp(name, "ViewportUnits") == 0) {
        placement.viewport_absolute = UTwsstrcmp(value, "Absolute") == 0 ? 1 : 0;
    } else if (UTwsstrcmp(name, "TileMode") == 0) {
        constexpr const char* kModes[] = {"None", "Tile", "FlipX", "FlipY", "FlipXY"};
        for (std::uint32_t mode = 0; mode < 5; ++mode) {
            if (UTwsstrcmp(value, kModes[mode]) == 0) {
                placement.tile_mode = mode;
            }
        }
    } else if (UTwsstrcmp(name, "Transform") == 0) {
        ReadTransformAttribute(instance, value, units, placement.transform);
    }
}

// The content of the ImageBrush or VisualBrush `tag_id` whose attributes were read, up to and
// including its end tag: its Transform in element form and, for a VisualBrush, the one element
// of its Visual kept in `visual` unless its Visual attribute gave one. A Visual too large to
// keep leaves `visual` empty.
Status ReadTileBrushContent(std::uint32_t tag_id, ImageFillValue& placement, OwnedText* visual,
                            FilterInstance* instance) {
    return ReadElementContent(
        instance, [tag_id](std::uint32_t id) { return id == tag_id; },
        [&](std::uint32_t id) -> std::optional<Status> {
            if (id == kImageBrushTransform || id == kVisualBrushTransform ||
                (id == kVisualBrushVisual && visual != nullptr)) {
                return kStatusOk;  // its MatrixTransform or its element follows inside it
            }
            if (id == kMatrixTransform) {
                static_cast<void>(ParseMatrixTransform(placement.transform, instance));
                return SkipElement(&instance->stream.reader, instance->stream.tags);
            }
            if (visual != nullptr && visual->length == 0 &&
                (id == kCanvas || id == kPath || id == kGlyphs)) {
                const Status kept = RecordElementMarkup(instance, id, *visual);
                return kept == kStatusFailed ? kStatusOk : kept;
            }
            return std::nullopt;
        });
}

// The ImageBrush whose start tag was pushed last, up to and including its end tag. Values that
// can't be read are passed over; kStatusOutOfMemory when the ImageSource can't be kept.
Status ReadImageBrush(ImageFillValue& image, FilterInstance* instance) {
    const Status attributes = ReadXpsAttributes(
        instance, [&](const char16_t* name, const char16_t* value, std::uint32_t units) -> Status {
            if (UTwsstrcmp(name, "ImageSource") == 0) {
                return KeepName(value, units, image.source);
            }
            ReadPlacementAttribute(name, value, units, image, instance);
            return kStatusOk;
        });
    if (attributes == kStatusOutOfMemory) {
        return attributes;
    }
    return ReadTileBrushContent(kImageBrush, image, nullptr, instance);
}

// The VisualBrush whose start tag was pushed last, up to and including its end tag: its
// placement, and its content from the Visual resource that its Visual attribute names or from
// its VisualBrush.Visual. A brush whose content can't be kept is left without markup.
Status ReadVisualBrush(VisualFillValue& visual, FilterInstance* instance) {
    const Status attributes = ReadXpsAttributes(
        instance, [&](const char16_t* name, const char16_t* value, std::uint32_t units) -> Status {
            if (UTwsstrcmp(name, "Visual") != 0) {
                ReadPlacementAttribute(name, value, units, visual.placement, instance);
                return kStatusOk;
            }
            const ResourceEntry* entry = FindResource(instance, value, units, kResourceVisual);
            if (entry != nullptr && entry->data.length != 0 &&
                !CopyText(entry->data, visual.markup)) {
                return kStatusOutOfMemory;
            }
            return kStatusOk;
        });
    if (attributes == kStatusOutOfMemory) {
        return attributes;
    }
    return ReadTileBrushContent(kVisualBrush, visual.placement, &visual.markup, instance);
}

}  // namespace

Status ParseColor(ColorValue& color, std::uint32_t& alpha, const char16_t* text,
                  std::uint32_t length) {
    color = 0;
    alpha = 255;
    if (text == nullptr || length == 0) {
        return kStatusFailed;
    }
    if (IsScRgb(text, length)) {
        return ParseScRgb(color, alpha, text, length);
    }
    if (length != kSixDigitLength && length != kEightDigitLength) {
        return kStatusFailed;
    }
    std::uint32_t a = 0;
    for (std::uint32_t i = 1; i + 1 < length; ++i) {
        a = (a << 4) | static_cast<std::uint32_t>(std::max(HexDigitValue(text[i]), 0));
    }
    color = ((a >> 16) & 0xFF) | (((a >> 8) & 0xFF) << 8) | ((a & 0xFF) << 16);
    if (length == kEightDigitLength) {
        alpha = a >> 24;
    }
    return kStatusOk;
}

Status ParseColor(ColorValue& color, const char16_t* text, std::uint32_t length) {
    std::uint32_t alpha = 0;
    return ParseColor(color, alpha, text, length);
}

Status ReadColor(ColorValue& color, std::uint32_t& alpha, const char16_t* text,
                 std::uint32_t length, FilterInstance* instance) {
    return IsContextColor(text, length) ? ReadContextColor(text, length, instance, color, alpha)
                                        : ParseColor(color, alpha, text, length);
}

bool ReadColorText(BrushValue& brush, const char16_t* text, std::uint32_t length,
                   FilterInstance* instance) {
    brush.present = 1;
    // An unreadable colour is kept as opaque black: the markup still asked for the brush.
    return ReadColor(brush.color, brush.alpha, text, length, instance) == kStatusOk;
}

Status ParseBrushElement(std::uint32_t tag_id, BrushValue& brush, FilterInstance* instance,
                         FillDetail* detail) {
    StreamState& stream = instance->stream;
    brush = {.present = 1, .color = 0, .alpha = 255};
    double opacity = 1;
    const char16_t* value = nullptr;
    std::uint32_t units = 0;
    if (UTXMLGetAttribute(&stream.reader, kXpsNamespaceId, "Opacity", &value, &units) ==
            UT_STATUS_OK &&
        value != nullptr && units > 1) {
        static_cast<void>(ReadNumber(value, &opacity));
    }
    Status status = kStatusOk;
    if (tag_id == kSolidColorBrush) {
        if (UTXMLGetAttribute(&stream.reader, kXpsNamespaceId, "Color", &value, &units) ==
                UT_STATUS_OK &&
            units != 0 && !ReadColorText(brush, value, units, instance)) {
            CountInReport(instance, &PageReportValue::unusable_brushes);
        }
        status = SkipElement(&stream.reader, stream.tags);
    } else if (tag_id == kLinearGradientBrush || tag_id == kRadialGradientBrush) {
        GradientFillValue* gradient =
            detail != nullptr && ReadsPageGraphics(instance) ? &detail->gradient : nullptr;
        if (gradient != nullptr) {
            detail->kind = 2;
            ReadGradientAttributes(tag_id, *gradient, instance);
            gradient->alpha = OpacityByte(opacity);
        }
        status = ReadGradientStops(tag_id, brush, gradient, instance);
        if (status == kStatusOk && gradient != nullptr && gradient->linear_light != 0) {
            InterpolateInLinearLight(*gradient);
        }
    } else if (tag_id == kImageBrush && detail != nullptr && ReadsPageGraphics(instance)) {
        detail->kind = 1;
        brush.alpha = 0;  // nothing the base stream can paint
        status = ReadImageBrush(detail->image, instance);
        detail->image.alpha = OpacityByte(opacity);
    } else if (tag_id == kVisualBrush && detail != nullptr && ReadsTextGeometry(instance)) {
        detail->kind = 3;
        brush.alpha = 0;  // painted by its content, which the page reads where it is used
        status = ReadVisualBrush(detail->visual, instance);
        detail->visual.placement.alpha = OpacityByte(opacity);
        if (status == kStatusOk && detail->visual.markup.length == 0) {
            CountInReport(instance, &PageReportValue::unusable_brushes);  // nothing to draw
        }
    } else {
        brush.alpha = 0;  // an image or a visual: nothing the base stream can paint
        if (tag_id == kVisualBrush) {
            CountInReport(instance, &PageReportValue::unusable_brushes);  // not drawn at all
        }
        status = SkipElement(&stream.reader, stream.tags);
    }
    opacity = std::isfinite(opacity) ? std::clamp(opacity, 0.0, 1.0) : 1.0;
    brush.alpha = static_cast<std::uint32_t>(std::lround(brush.alpha * opacity));
    return status;
}

bool IsZeroOpacity(const char16_t* value) {
    double opacity = 1;
    return value != nullptr && ReadNumber(value, &opacity) == kStatusOk && opacity <= 0;
}

std::uint32_t ScaledOpacity(std::uint32_t opacity, const char16_t* value) {
    double factor = 1;
    if (value == nullptr || ReadNumber(value, &factor) != kStatusOk || !std::isfinite(factor)) {
        return opacity;
    }
    return static_cast<std::uint32_t>(std::lround(opacity * std::clamp(factor, 0.0, 1.0)));
}

void OutputFillOpacity(const BrushValue& brush, std::uint32_t opacity, FilterInstance* instance) {
    const std::uint32_t alpha = ((brush.present != 0 ? brush.alpha : 255) * opacity + 127) / 255;
    if (ReadsPageGraphics(instance) && alpha < 255) {
        OutGraphicAttr(instance, XPS_GRAPHIC_FILL_OPACITY, sizeof(alpha), &alpha);
    }
}

bool IsBrushElement(std::uint32_t tag_id) {
    return tag_id == kSolidColorBrush || tag_id == kLinearGradientBrush ||
           tag_id == kRadialGradientBrush || tag_id == kImageBrush || tag_id == kVisualBrush;
}

Status ParseBrush(BrushValue& brush, FilterInstance* instance, FillDetail* detail) {
    const auto is_brush_property = [](std::uint32_t tag_id) {
        return tag_id == kGlyphsFill || tag_id == kPathFill || tag_id == kPathStroke ||
               tag_id == kCanvasOpacityMask || tag_id == kGlyphsOpacityMask ||
               tag_id == kPathOpacityMask;
    };
    return ReadElementContent(instance, is_brush_property,
                              [&](std::uint32_t tag_id) -> std::optional<Status> {
                                  // Only the first brush counts; later ones are passed over.
                                  if (!IsBrushElement(tag_id) || brush.present != 0) {
                                      return std::nullopt;
                                  }
                                  return ParseBrushElement(tag_id, brush, instance, detail);
                              });
}

namespace {

// A mask that paints nothing is an image or a visual, whose alpha varies across the element and
// is not read: it leaves the opacity as it is, rather than hide the element.
std::uint32_t Masked(std::uint32_t opacity, const BrushValue& mask) {
    const std::uint32_t alpha = mask.present != 0 && mask.alpha != 0 ? mask.alpha : 255;
    return (opacity * alpha + 127) / 255;
}

}  // namespace

namespace {

// Whether a mask's brush is one to keep for the host: its alpha varies over the element.
bool VariesOverTheElement(const FillDetail* mask) {
    return mask != nullptr && (mask->kind == 1 || mask->kind == 2);
}

bool KeepsMask(FillDetail** kept, const FilterInstance* instance) {
    return kept != nullptr && *kept == nullptr && ReadsPageGraphics(instance);
}

// A copy of a brush resource's image or gradient; null when it can't be allocated.
FillDetail* CopyOfMask(const FillDetail& mask) {
    auto* copy = HeapAllocateArray<FillDetail>(1);
    if (copy == nullptr) {
        return nullptr;
    }
    copy->kind = mask.kind;
    copy->image = mask.image;
    copy->image.source = {};
    copy->gradient = mask.gradient;
    if (!CopyText(mask.image.source, copy->image.source)) {
        ReleaseFillDetail(copy);
    }
    return copy;
}

}  // namespace

Status ApplyOpacityMaskAttribute(FilterInstance* instance, const char16_t* value,
                                 std::uint32_t units, std::uint32_t& opacity, FillDetail** kept) {
    BrushValue mask{};
    if (value == nullptr || !ReadBrushAttribute(instance, value, units, mask)) {
        return kStatusOk;
    }
    const char16_t* key = nullptr;
    std::uint32_t key_units = 0;
    if (KeepsMask(kept, instance) && IsStaticResource(value, units, &key, &key_units)) {
        const ResourceEntry* entry = PeekResource(instance, value, units, kResourceBrush);
        if (entry != nullptr && VariesOverTheElement(entry->detail)) {
            *kept = CopyOfMask(*entry->detail);
            return *kept != nullptr ? kStatusOk : kStatusOutOfMemory;
        }
    }
    opacity = Masked(opacity, mask);
    return kStatusOk;
}

Status ApplyOpacityMaskElement(std::uint32_t own, FilterInstance* instance, std::uint32_t& opacity,
                               FillDetail** kept) {
    static_cast<void>(own);  // ParseBrush reads up to the end tag of any brush property
    FillDetail* detail = nullptr;
    if (KeepsMask(kept, instance)) {
        detail = HeapAllocateArray<FillDetail>(1);
        if (detail == nullptr) {
            return kStatusOutOfMemory;
        }
    }
    BrushValue mask{};
    const Status status = ParseBrush(mask, instance, detail);
    if (status == kStatusOk && VariesOverTheElement(detail)) {
        *kept = detail;
        return kStatusOk;
    }
    ReleaseFillDetail(detail);
    if (status == kStatusOk) {
        opacity = Masked(opacity, mask);
    }
    return status;
}

}  // namespace xpsfilter
