// Path output: the records of a path's outline, drawn from the walk over its Data text.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "frame/conversions.h"
#include "frame/heap.h"
#include "frame/host_calls.h"
#include "frame/instance.h"
#include "markup/links.h"
#include "markup/markup.h"
#include "path/path.h"
#include "path/path_walk.h"
#include "xpsfilter/graphics.h"
#include "xpsfilter/marlbase.h"

namespace xpsfilter {
namespace {

// The outline block of the page-graphics extension: the XpsOutlineRecord, room for a record's
// most command bytes, then room for their points (at most three a command). The points are
// moved down to just after the padded commands when the record is sent.
constexpr std::uint32_t kOutlineCommands = 4096;
constexpr std::uint32_t kOutlinePoints = 3 * kOutlineCommands;
constexpr std::size_t kOutlineCommandsAt = sizeof(XpsOutlineRecord);
constexpr std::size_t kOutlinePointsAt = kOutlineCommandsAt + kOutlineCommands;
constexpr std::size_t kOutlineBlockBytes = kOutlinePointsAt + kOutlinePoints * sizeof(XpsPoint);
static_assert(kOutlineCommands % 4 == 0, "the points start on a word");

struct Output {
    FilterInstance* instance;
    const TransformValue* geometry;   // the geometry's own transform; null when none
    const TransformValue* transform;  // the path's render transform; null when none
    // Page-graphics extension: the outline packed into XPS_GRAPHIC_OUTLINE records, in fine
    // units, gathered in `block` (null when the stream could not get one: nothing is sent).
    bool packed = false;
    std::uint8_t* block = nullptr;
    std::uint32_t commands = 0;  // in the record being gathered
    std::uint32_t points = 0;
    bool open = false;
};

PathPoint Apply(const TransformValue& t, PathPoint point) {
    return {t.m11 * point.x + t.m21 * point.y + t.offset_x,
            t.m12 * point.x + t.m22 * point.y + t.offset_y};
}

// A coordinate as sent: truncated toward zero; beyond the 32-bit range it becomes -2147483648.
// A value within a billionth of a whole number is taken as that number first, so that the
// rounding errors of arcs and transforms (4.9999999999 for 5) do not move a point by a unit.
std::int32_t Sent(double value) {
    const double whole = std::round(value);
    if (std::fabs(value - whole) <= 1e-9 * std::fmax(1.0, std::fabs(value))) {
        value = whole;
    }
    if (!(value > -2147483649.0 && value < 2147483648.0)) {
        return INT32_MIN;
    }
    return static_cast<std::int32_t>(value);
}

// A fine coordinate: rounded to 1/256 of a unit, in the same range.
std::int32_t SentFine(double value) { return Sent(std::round(value * XPS_FINE_UNITS)); }

PathPoint Placed(const Output& output, PathPoint point) {
    if (output.geometry != nullptr) {
        point = Apply(*output.geometry, point);
    }
    if (output.transform != nullptr) {
        point = Apply(*output.transform, point);
    }
    return point;
}

XpsPoint Whole(PathPoint point) { return {Sent(point.x), Sent(point.y)}; }
XpsPoint Fine(PathPoint point) { return {SentFine(point.x), SentFine(point.y)}; }

// Sends the outline record gathered in the block, if it holds a command, and starts the next.
void SendOutline(Output& output) {
    if (output.commands == 0) {
        return;
    }
    std::uint8_t* block = output.block;
    const std::uint32_t padded = (output.commands + 3) & ~3u;
    std::memset(block + kOutlineCommandsAt + output.commands, 0, padded - output.commands);
    std::memmove(block + kOutlineCommandsAt + padded, block + kOutlinePointsAt,
                 output.points * sizeof(XpsPoint));
    const XpsOutlineRecord header{.command_count = output.commands, .point_count = output.points};
    std::memcpy(block, &header, sizeof(header));
    OutGraphic(
        output.instance, XPS_GRAPHIC_OUTLINE,
        static_cast<std::uint32_t>(kOutlineCommandsAt + padded + output.points * sizeof(XpsPoint)),
        block);
    output.commands = 0;
    output.points = 0;
}

// Adds one command and its points, already placed, to the outline record; a full record is
// sent first.
void AddToOutline(Output& output, std::uint8_t command, std::initializer_list<PathPoint> placed) {
    if (output.block == nullptr) {
        return;
    }
    if (output.commands == kOutlineCommands || kOutlinePoints - output.points < placed.size()) {
        SendOutline(output);
    }
    output.block[kOutlineCommandsAt + output.commands++] = command;
    for (const PathPoint point : placed) {
        const XpsPoint fine = Fine(point);
        std::memcpy(output.block + kOutlinePointsAt + output.points++ * sizeof(XpsPoint), &fine,
                    sizeof(fine));
    }
}

void OutputPoint(void* context, std::uint32_t code, PathPoint point) {
    auto& output = *static_cast<Output*>(context);
    output.open = true;
    const PathPoint placed = Placed(output, point);
    if (output.packed) {
        AddToOutline(output, code == XPS_GRAPHIC_MOVE_TO ? XPS_OUTLINE_MOVE : XPS_OUTLINE_LINE,
                     {placed});
        return;
    }
    const XpsPoint whole = Whole(placed);
    OutGraphic(output.instance, code, sizeof(whole), &whole);
}

void Move(void* context, PathPoint to) { OutputPoint(context, XPS_GRAPHIC_MOVE_TO, to); }

void Line(void* context, PathPoint to) { OutputPoint(context, XPS_GRAPHIC_LINE_TO, to); }

void Cubic(void* context, PathPoint from, PathPoint control1, PathPoint control2, PathPoint to) {
    auto& output = *static_cast<Output*>(context);
    output.open = true;
    if (output.packed) {
        // The start is the current point already.
        AddToOutline(output, XPS_OUTLINE_CUBIC,
                     {Placed(output, control1), Placed(output, control2), Placed(output, to)});
        return;
    }
    const XpsCurveBeginRecord begin{.kind = 3, .point_count = 4};
    OutGraphic(output.instance, XPS_GRAPHIC_CURVE_BEGIN, sizeof(begin), &begin);
    const XpsCurvePointsRecord points{{Whole(Placed(output, from)), Whole(Placed(output, control1)),
                                       Whole(Placed(output, control2)), Whole(Placed(output, to))}};
    OutGraphic(output.instance, XPS_GRAPHIC_CURVE_POINTS, sizeof(points), &points);
    OutGraphic(output.instance, XPS_GRAPHIC_CURVE_END, 0, nullptr);
}

void Close(void* context) {
    auto& output = *static_cast<Output*>(context);
    output.open = false;
    if (output.packed) {
        AddToOutline(output, XPS_OUTLINE_CLOSE, {});
        return;
    }
    OutGraphic(output.instance, XPS_GRAPHIC_FIGURE_CLOSE, 0, nullptr);
}

// The outline of `text` through `geometry` and then `transform` (either may be absent), its
// last figure closed; with the page-graphics extension packed into outline records, and a
// figure closed only where the geometry closes it, so that a stroke draws no segment the
// markup has not.
void OutputOutline(const PathDataText& data, const TransformValue& geometry,
                   const TransformValue& transform, FilterInstance* instance) {
    Output output{.instance = instance,
                  .geometry = geometry.present != 0 ? &geometry : nullptr,
                  .transform = transform.present != 0 ? &transform : nullptr,
                  .packed = ReadsPageGraphics(instance),
                  .block = instance->stream.outline_block};
    WalkPathData(data,
                 {.move = Move, .line = Line, .cubic = Cubic, .close = Close, .context = &output});
    if (output.packed) {
        SendOutline(output);
    } else if (output.open) {
        OutGraphic(instance, XPS_GRAPHIC_FIGURE_CLOSE, 0, nullptr);
    }
}

// How much the path's own transforms scale lengths: the square root of their determinants.
double LengthScale(const PathRecord& record) {
    const PathDetail& detail = DetailOf(record);
    double scale = 1;
    for (const TransformValue* t : {&detail.geometry_transform, &detail.render_transform}) {
        if (t->present != 0) {
            scale *= std::sqrt(std::fabs(t->m11 * t->m22 - t->m12 * t->m21));
        }
    }
    return std::isfinite(scale) ? scale : 1;
}

// The dash lengths of StrokeDashArray, in 1/256 of the thickness: numbers apart by blanks or
// commas; the list ends at the first text that is no number.
void OutputStroke(const PathRecord& record, FilterInstance* instance) {
    const PathDetail& detail = DetailOf(record);
    constexpr std::size_t kMostDashes = 64;
    struct {
        XpsStrokeRecord stroke;
        std::int32_t dashes[kMostDashes];
    } block{};
    XpsStrokeRecord& stroke = block.stroke;
    stroke.color = detail.stroke.present != 0 ? detail.stroke.color : 0;
    stroke.alpha =
        ((detail.stroke.present != 0 ? detail.stroke.alpha : 255) * record.opacity + 127) / 255;
    const double thickness = detail.thickness_given != 0 ? detail.stroke_thickness : 1.0;
    stroke.thickness = SentFine(std::fabs(thickness) * LengthScale(record));
    const auto cap = [](std::uint32_t value) { return value != 0 ? value : XPS_LINE_CAP_FLAT; };
    stroke.start_cap = cap(detail.start_line_cap);
    stroke.end_cap = cap(detail.end_line_cap);
    stroke.dash_cap = cap(detail.dash_cap);
    stroke.line_join = detail.line_join != 0 ? detail.line_join : XPS_LINE_JOIN_MITER;
    stroke.miter_limit = SentFine(detail.miter_limit >= 1 ? detail.miter_limit : 10.0);
    stroke.dash_offset = SentFine(detail.dash_offset);
    const char16_t* text = detail.dash_array.text;
    for (std::uint32_t at = 0;
         text != nullptr && at < detail.dash_array.length && stroke.dash_count < kMostDashes;) {
        while (at < detail.dash_array.length && (text[at] == u' ' || text[at] == u',')) {
            ++at;
        }
        double length = 0;
        std::uint16_t consumed = 0;
        if (at >= detail.dash_array.length || text[at] == u'\0' ||
            UTXMLGetDouble(text + at, &length, &consumed) != 0 || consumed == 0) {
            break;
        }
        block.dashes[stroke.dash_count++] = SentFine(std::fabs(length));
        at += consumed;
    }
    OutGraphic(instance, XPS_GRAPHIC_STROKE,
               static_cast<std::uint32_t>(sizeof(XpsStrokeRecord) +
                                          stroke.dash_count * sizeof(std::int32_t)),
               &block);
}

// The brush's transform first, then the element's render transform, as six numbers.
void ComposeBrushTransform(const TransformValue& brush_transform,
                           const TransformValue& element_transform, double (&out)[6]) {
    const TransformValue identity{1, 1, 0, 0, 1, 0, 0};
    const TransformValue& brush = brush_transform.present != 0 ? brush_transform : identity;
    const TransformValue& path = element_transform.present != 0 ? element_transform : identity;
    out[0] = path.m11 * brush.m11 + path.m21 * brush.m12;
    out[1] = path.m12 * brush.m11 + path.m22 * brush.m12;
    out[2] = path.m11 * brush.m21 + path.m21 * brush.m22;
    out[3] = path.m12 * brush.m21 + path.m22 * brush.m22;
    out[4] = path.m11 * brush.offset_x + path.m21 * brush.offset_y + path.offset_x;
    out[5] = path.m12 * brush.offset_x + path.m22 * brush.offset_y + path.offset_y;
}

// A gradient fill, stroke or mask (`code`): its geometry and stops, in the coordinates of the
// element's render transform, its alphas times `element_opacity`.
void OutputGradient(std::uint32_t code, const GradientFillValue& gradient,
                    const TransformValue& element_transform, std::uint32_t element_opacity,
                    FilterInstance* instance) {
    struct {
        XpsGradientFillRecord fill;
        XpsGradientStop stops[kMostGradientStops];
    } block{};
    XpsGradientFillRecord& fill = block.fill;
    fill.radial = gradient.radial;
    fill.absolute = gradient.absolute;
    fill.spread = gradient.spread;
    fill.stop_count = std::min(gradient.stop_count, kMostGradientStops);
    std::copy(std::begin(gradient.points), std::end(gradient.points), fill.points);
    ComposeBrushTransform(gradient.transform, element_transform, fill.transform);
    const std::uint32_t opacity = (gradient.alpha * element_opacity + 127) / 255;
    for (std::uint32_t i = 0; i < fill.stop_count; ++i) {
        const GradientStopValue& stop = gradient.stops[i];
        block.stops[i] = {stop.offset, stop.color, (stop.alpha * opacity + 127) / 255};
    }
    OutGraphic(instance, code,
               static_cast<std::uint32_t>(sizeof(XpsGradientFillRecord) +
                                          fill.stop_count * sizeof(XpsGradientStop)),
               &block);
}

// An image fill, stroke or mask (`code`): its placement, in the coordinates of the element's
// render transform, and its part's name in UTF-8. False when it names no part that can be sent.
bool OutputImage(std::uint32_t code, const ImageFillValue& image,
                 const TransformValue& element_transform, std::uint32_t element_opacity,
                 const PageRecord& page, FilterInstance* instance) {
    OwnedText name{};
    if (ImagePartName(image, page, instance, name) != kStatusOk) {
        OutSignal(instance, XPS_SIGNAL_FAILED);  // the fill goes without its image
        return false;
    }
    if (name.length == 0) {
        return false;
    }
    constexpr std::size_t kMostNameBytes = std::size_t{3} << 10;
    struct {
        XpsImageFillRecord fill;
        char name[kMostNameBytes];
    } block{};
    XpsImageFillRecord& fill = block.fill;
    std::copy(std::begin(image.viewbox), std::end(image.viewbox), fill.viewbox);
    std::copy(std::begin(image.viewport), std::end(image.viewport), fill.viewport);
    ComposeBrushTransform(image.transform, element_transform, fill.transform);
    fill.flags = (image.viewbox_absolute != 0 ? XPS_IMAGE_VIEWBOX_ABSOLUTE : 0) |
                 (image.viewport_absolute != 0 ? XPS_IMAGE_VIEWPORT_ABSOLUTE : 0);
    fill.tile_mode = image.tile_mode;
    fill.alpha = (image.alpha * element_opacity + 127) / 255;
    // The name as UTF-8; a name too long for the block is not sent.
    const std::size_t bytes = NameAsUtf8(name, block.name, kMostNameBytes);
    ReleaseText(name);
    if (bytes == kNameTooLong) {
        return false;
    }
    fill.name_bytes = static_cast<std::uint32_t>(bytes);
    OutGraphic(instance, code, static_cast<std::uint32_t>(sizeof(XpsImageFillRecord) + bytes),
               &block);
    return true;
}

}  // namespace

Status ImagePartName(const ImageFillValue& image, const PageRecord& page, FilterInstance* instance,
                     OwnedText& name) {
    ReleaseText(name);
    const char16_t* text = image.source.text;
    std::uint32_t units = image.source.length;
    if (text == nullptr || units <= 1) {
        return kStatusOk;
    }
    constexpr char16_t kConverted[] = u"{ColorConvertedBitmap ";
    constexpr std::uint32_t kConvertedUnits = sizeof(kConverted) / sizeof(char16_t) - 1;
    if (units > kConvertedUnits && std::equal(kConverted, kConverted + kConvertedUnits, text)) {
        text += kConvertedUnits;
        units -= kConvertedUnits;
        std::uint32_t end = 0;
        while (end < units && text[end] != u' ' && text[end] != u'}' && text[end] != u'\0') {
            ++end;
        }
        units = end;
    }
    // Nothing, or a URI of a scheme ("http:"), names no part of the package.
    if (units == 0 || text[0] == u'\0' || HasScheme(text, units)) {
        return kStatusOk;
    }
    return ResolveFromPage(text, units, page, instance, name) ? kStatusOk : kStatusOutOfMemory;
}

void OutputMaskBegin(const FillDetail& mask, const TransformValue& element_transform,
                     const PageRecord& page, FilterInstance* instance) {
    const XpsMaskRecord record{.kind = mask.kind == 1 ? XPS_MASK_IMAGE : XPS_MASK_GRADIENT,
                               .zero = 0};
    OutGraphic(instance, XPS_GRAPHIC_MASK_BEGIN, sizeof(record), &record);
    if (mask.kind == 2) {
        OutputGradient(XPS_GRAPHIC_GRADIENT_FILL, mask.gradient, element_transform, 255, instance);
    } else {
        static_cast<void>(OutputImage(XPS_GRAPHIC_IMAGE_FILL, mask.image, element_transform, 255,
                                      page, instance));
    }
}

Status ReserveOutlineBlock(FilterInstance* instance) {
    StreamState& stream = instance->stream;
    if (stream.outline_block == nullptr) {
        stream.outline_block = HeapAllocateArray<std::uint8_t>(kOutlineBlockBytes);
    }
    return stream.outline_block != nullptr ? kStatusOk : kStatusOutOfMemory;
}

void ReleaseOutlineBlock(FilterInstance* instance) {
    if (instance != nullptr) {
        HeapFree(instance->stream.outline_block);
        instance->stream.outline_block = nullptr;
    }
}

void OutputClip(const ClipValue& clip, const TransformValue& element_transform,
                FilterInstance* instance) {
    OutGraphic(instance, XPS_GRAPHIC_CLIP_BEGIN, 0, nullptr);
    const PathDataText data{.units = clip.data.text, .length = clip.data.length, .wide = 1};
    OutputOutline(data, clip.transform, element_transform, instance);
    OutGraphic(instance, XPS_GRAPHIC_CLIP_END, 0, nullptr);
}

LinkArea PathArea(const PathRecord& record, const PageRecord& page) {
    const PathDetail& detail = DetailOf(record);
    struct Bounds {
        Output placing;
        const PageRecord* page;
        std::int32_t canvas;
        LinkArea area;
        void Add(PathPoint point) {
            PathPoint placed = Placed(placing, point);
            CanvasToPage(*page, canvas, placed.x, placed.y);
            AddPoint(area, placed.x, placed.y);
        }
    } bounds{
        .placing = {.instance = nullptr,
                    .geometry = detail.geometry_transform.present != 0 ? &detail.geometry_transform
                                                                       : nullptr,
                    .transform =
                        detail.render_transform.present != 0 ? &detail.render_transform : nullptr},
        .page = &page,
        .canvas = record.canvas_index,
        .area = {}};
    const auto point = [](void* context, PathPoint to) { static_cast<Bounds*>(context)->Add(to); };
    const auto cubic = [](void* context, PathPoint from, PathPoint control1, PathPoint control2,
                          PathPoint to) {
        auto& b = *static_cast<Bounds*>(context);
        for (const PathPoint p : {from, control1, control2, to}) {
            b.Add(p);
        }
    };
    WalkPathData(
        record.data,
        {.move = point, .line = point, .cubic = cubic, .close = [](void*) {}, .context = &bounds});
    return bounds.area;
}

void OutputPath(const PathRecord& record, const PageRecord& page, FilterInstance* instance) {
    const PathDetail& detail = DetailOf(record);
    const bool transparent = (record.flags & kElementTransparent) != 0;
    const bool fills =
        (record.flags & kPathHasFill) != 0 && PaintsSomething(record.fill) && !transparent;
    // A stroke's image, or the visual content read after the path, paints what its colour
    // (none) does not.
    const bool stroke_image =
        ReadsPageGraphics(instance) && record.opacity != 0 &&
        ((detail.image_stroke != nullptr && detail.image_stroke->alpha != 0) ||
         (detail.visual_stroke != nullptr && detail.visual_fill == nullptr));
    const bool strokes = (record.flags & kPathHasStroke) != 0 &&
                         (PaintsSomething(detail.stroke) || stroke_image) && !transparent;
    const bool images = ReadsPageGraphics(instance) && detail.image_fill != nullptr &&
                        detail.image_fill->alpha != 0 && record.opacity != 0 && !transparent;
    const bool paint_given = (record.flags & (kPathHasFill | kPathHasStroke)) != 0 || transparent;
    if (paint_given && !fills && !strokes && !images) {
        // Paint that paints nothing: no outline either, which hosts would draw as a hairline.
        return;
    }
    // With the page-graphics extension the clip goes first, and the path is filled inside it.
    const bool clips = ReadsPageGraphics(instance) && (record.flags & kPathHasClip) != 0 &&
                       detail.clip.data.length != 0;
    if (clips) {
        OutputClip(detail.clip, detail.render_transform, instance);
    }
    if (fills && record.fill.present != 0) {
        const XpsFillColorRecord fill{.color = record.fill.color};
        OutGraphicAttr(instance, XPS_GRAPHIC_FILL_COLOR, sizeof(fill), &fill);
        OutputFillOpacity(record.fill, record.opacity, instance);
    }
    const XpsPathBeginRecord begin{
        .header_size = sizeof(XpsPathBeginRecord),
        .bounds = {0, 0, TruncateToInt32(page.width), TruncateToInt32(page.height)}};
    OutputElementName(detail.name, instance);
    OutGraphic(instance, XPS_GRAPHIC_PATH_BEGIN, sizeof(begin), &begin);
    OutputOutline(record.data, detail.geometry_transform, detail.render_transform, instance);
    OutGraphic(instance, XPS_GRAPHIC_PATH_END, 0, nullptr);
    if (fills && ((record.flags & kPathHasClip) == 0 || clips)) {
        const XpsFillRecord fill{.fill_rule = 2};
        OutGraphic(instance, XPS_GRAPHIC_FILL, sizeof(fill), &fill);
        if (ReadsPageGraphics(instance) && detail.gradient_fill != nullptr) {
            OutputGradient(XPS_GRAPHIC_GRADIENT_FILL, *detail.gradient_fill,
                           detail.render_transform, record.opacity, instance);
        }
    }
    if (images) {
        OutputImage(XPS_GRAPHIC_IMAGE_FILL, *detail.image_fill, detail.render_transform,
                    record.opacity, page, instance);
    }
    if (strokes && ReadsPageGraphics(instance)) {
        OutputStroke(record, instance);
        if (detail.gradient_stroke != nullptr) {
            OutputGradient(XPS_GRAPHIC_GRADIENT_STROKE, *detail.gradient_stroke,
                           detail.render_transform, record.opacity, instance);
        } else if (detail.image_stroke != nullptr) {
            OutputImage(XPS_GRAPHIC_IMAGE_STROKE, *detail.image_stroke, detail.render_transform,
                        record.opacity, page, instance);
        }
    }
    if (clips) {
        OutGraphic(instance, XPS_GRAPHIC_CLIP_LEAVE, 0, nullptr);
    }
}

}  // namespace xpsfilter
