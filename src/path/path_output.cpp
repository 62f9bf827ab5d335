// Path output: the records of a path's outline, drawn from the walk over its Data text.
#include <cmath>
#include <cstdint>

#include "filter/conversions.h"
#include "filter/host_calls.h"
#include "filter/instance.h"
#include "path/path.h"
#include "path/path_walk.h"

namespace xpsfilter {
namespace {

constexpr std::uint32_t kFillColorCode = 275;
constexpr std::uint32_t kPathBegin = 778;
constexpr std::uint32_t kMoveTo = 791;
constexpr std::uint32_t kLineTo = 792;
constexpr std::uint32_t kCurveBegin = 775;
constexpr std::uint32_t kCurvePoints = 787;
constexpr std::uint32_t kCurveEnd = 776;
constexpr std::uint32_t kFigureClose = 780;
constexpr std::uint32_t kPathEnd = 779;
constexpr std::uint32_t kFill = 781;

struct Output {
    FilterInstance* instance;
    const TransformValue* transform;  // null when the path has none
    bool open = false;
};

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

void Put(std::int32_t* words, const Output& output, PathPoint point) {
    if (output.transform != nullptr) {
        const TransformValue& t = *output.transform;
        point = {t.m11 * point.x + t.m21 * point.y + t.offset_x,
                 t.m12 * point.x + t.m22 * point.y + t.offset_y};
    }
    words[0] = Sent(point.x);
    words[1] = Sent(point.y);
}

void SendPoint(void* context, std::uint32_t code, PathPoint point) {
    auto& output = *static_cast<Output*>(context);
    output.open = true;
    std::int32_t words[2];
    Put(words, output, point);
    OutGraphic(output.instance, code, sizeof(words), words);
}

void Move(void* context, PathPoint to) { SendPoint(context, kMoveTo, to); }

void Line(void* context, PathPoint to) { SendPoint(context, kLineTo, to); }

void Cubic(void* context, PathPoint from, PathPoint control1, PathPoint control2, PathPoint to) {
    auto& output = *static_cast<Output*>(context);
    output.open = true;
    const std::uint32_t counts[2] = {3, 4};
    OutGraphic(output.instance, kCurveBegin, sizeof(counts), counts);
    std::int32_t words[8];
    Put(words, output, from);
    Put(words + 2, output, control1);
    Put(words + 4, output, control2);
    Put(words + 6, output, to);
    OutGraphic(output.instance, kCurvePoints, sizeof(words), words);
    OutGraphic(output.instance, kCurveEnd, 0, nullptr);
}

void Close(void* context) {
    auto& output = *static_cast<Output*>(context);
    output.open = false;
    OutGraphic(output.instance, kFigureClose, 0, nullptr);
}

}  // namespace

void OutputPath(const PathRecord& record, const PageRecord& page, FilterInstance* instance) {
    if (record.fill.present != 0) {
        const std::uint32_t fill[4] = {0, record.fill.color, 0, 0};
        OutGraphicAttr(instance, kFillColorCode, sizeof(fill), fill);
    }
    const std::int32_t begin[6] = {
        24, 0, 0, TruncateToInt32(page.width), TruncateToInt32(page.height), 0};
    OutGraphic(instance, kPathBegin, sizeof(begin), begin);
    Output output{
        .instance = instance,
        .transform = record.render_transform.present != 0 ? &record.render_transform : nullptr};
    WalkPathData(record.data.text, record.data.length,
                 {.move = Move, .line = Line, .cubic = Cubic, .close = Close, .context = &output});
    if (output.open) {
        OutGraphic(instance, kFigureClose, 0, nullptr);
    }
    OutGraphic(instance, kPathEnd, 0, nullptr);
    if ((record.flags & kPathHasFill) != 0 && (record.flags & kPathHasClip) == 0) {
        const std::uint32_t fill_rule = 2;
        OutGraphic(instance, kFill, sizeof(fill_rule), &fill_rule);
    }
}

}  // namespace xpsfilter
