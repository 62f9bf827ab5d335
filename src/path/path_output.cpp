// Path output: the records of a path's outline, drawn from the walk over its Data text.
#include <cmath>
#include <cstdint>

#include "frame/conversions.h"
#include "frame/host_calls.h"
#include "frame/instance.h"
#include "path/path.h"
#include "path/path_walk.h"
#include "xpsfilter/graphics.h"

namespace xpsfilter {
namespace {

struct Output {
    FilterInstance* instance;
    const TransformValue* geometry;   // the geometry's own transform; null when none
    const TransformValue* transform;  // the path's render transform; null when none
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

XpsPoint Place(const Output& output, PathPoint point) {
    if (output.geometry != nullptr) {
        point = Apply(*output.geometry, point);
    }
    if (output.transform != nullptr) {
        point = Apply(*output.transform, point);
    }
    return {Sent(point.x), Sent(point.y)};
}

void OutputPoint(void* context, std::uint32_t code, PathPoint point) {
    auto& output = *static_cast<Output*>(context);
    output.open = true;
    const XpsPoint placed = Place(output, point);
    OutGraphic(output.instance, code, sizeof(placed), &placed);
}

void Move(void* context, PathPoint to) { OutputPoint(context, XPS_GRAPHIC_MOVE_TO, to); }

void Line(void* context, PathPoint to) { OutputPoint(context, XPS_GRAPHIC_LINE_TO, to); }

void Cubic(void* context, PathPoint from, PathPoint control1, PathPoint control2, PathPoint to) {
    auto& output = *static_cast<Output*>(context);
    output.open = true;
    const XpsCurveBeginRecord begin{.kind = 3, .point_count = 4};
    OutGraphic(output.instance, XPS_GRAPHIC_CURVE_BEGIN, sizeof(begin), &begin);
    const XpsCurvePointsRecord points{
        {Place(output, from), Place(output, control1), Place(output, control2), Place(output, to)}};
    OutGraphic(output.instance, XPS_GRAPHIC_CURVE_POINTS, sizeof(points), &points);
    OutGraphic(output.instance, XPS_GRAPHIC_CURVE_END, 0, nullptr);
}

void Close(void* context) {
    auto& output = *static_cast<Output*>(context);
    output.open = false;
    OutGraphic(output.instance, XPS_GRAPHIC_FIGURE_CLOSE, 0, nullptr);
}

}  // namespace

void OutputPath(const PathRecord& record, const PageRecord& page, FilterInstance* instance) {
    const bool transparent = (record.flags & kElementTransparent) != 0;
    const bool fills =
        (record.flags & kPathHasFill) != 0 && PaintsSomething(record.fill) && !transparent;
    const bool strokes =
        (record.flags & kPathHasStroke) != 0 && PaintsSomething(record.stroke) && !transparent;
    const bool paint_given = (record.flags & (kPathHasFill | kPathHasStroke)) != 0 || transparent;
    if (paint_given && !fills && !strokes) {
        // Paint that paints nothing: no outline either, which hosts would draw as a hairline.
        return;
    }
    if (fills && record.fill.present != 0) {
        const XpsFillColorRecord fill{.color = record.fill.color};
        OutGraphicAttr(instance, XPS_GRAPHIC_FILL_COLOR, sizeof(fill), &fill);
    }
    const XpsPathBeginRecord begin{
        .header_size = sizeof(XpsPathBeginRecord),
        .bounds = {0, 0, TruncateToInt32(page.width), TruncateToInt32(page.height)}};
    OutGraphic(instance, XPS_GRAPHIC_PATH_BEGIN, sizeof(begin), &begin);
    Output output{
        .instance = instance,
        .geometry = record.geometry_transform.present != 0 ? &record.geometry_transform : nullptr,
        .transform = record.render_transform.present != 0 ? &record.render_transform : nullptr};
    WalkPathData(record.data.text, record.data.length,
                 {.move = Move, .line = Line, .cubic = Cubic, .close = Close, .context = &output});
    if (output.open) {
        OutGraphic(instance, XPS_GRAPHIC_FIGURE_CLOSE, 0, nullptr);
    }
    OutGraphic(instance, XPS_GRAPHIC_PATH_END, 0, nullptr);
    if (fills && (record.flags & kPathHasClip) == 0) {
        const XpsFillRecord fill{.fill_rule = 2};
        OutGraphic(instance, XPS_GRAPHIC_FILL, sizeof(fill), &fill);
    }
}

}  // namespace xpsfilter
