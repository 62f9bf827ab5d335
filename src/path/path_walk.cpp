#include "path/path_walk.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "frame/heap.h"
#include "frame/owned_text.h"
#include "path/path.h"
#include "xpsfilter/marlbase.h"

namespace xpsfilter {
namespace {

bool IsSeparator(char16_t unit) {
    return unit == u' ' || unit == u'\t' || unit == u'\r' || unit == u'\n' || unit == u',';
}

bool IsLetter(char16_t unit) {
    return (unit >= u'A' && unit <= u'Z') || (unit >= u'a' && unit <= u'z');
}

bool StartsNumber(char16_t unit) {
    return (unit >= u'0' && unit <= u'9') || unit == u'-' || unit == u'+' || unit == u'.';
}

// The characters a number is made of: the number reader stops at any other.
bool InNumber(char16_t unit) { return StartsNumber(unit) || unit == u'e' || unit == u'E'; }

// The number at `text`: UTF-16 is read in place; a number of the one-byte form from a copy of
// its characters.
std::uint16_t ReadNumber(const char16_t* text, std::uint32_t /*left*/, double* number) {
    std::uint16_t consumed = 0;
    UTXMLGetDouble(text, number, &consumed);
    return consumed;
}

std::uint16_t ReadNumber(const std::uint8_t* text, std::uint32_t left, double* number) {
    char16_t copy[kMostNumberUnitsInBytes + 1];
    std::uint32_t units = 0;
    while (units < left && units < kMostNumberUnitsInBytes && InNumber(text[units])) {
        copy[units] = text[units];
        ++units;
    }
    // SAFETY: KeepPathData keeps a text in bytes only when no run of number characters is
    // this long, so a copy that fills the buffer is no text of this form.
    if (units == kMostNumberUnitsInBytes) {
        return 0;
    }
    copy[units] = u'\0';
    return ReadNumber(copy, units + 1, number);
}

// Reads tokens from the text; the end is the terminating zero (or the length).
template <typename Unit>
class Tokens {
  public:
    Tokens(const Unit* text, std::uint32_t length) : text_(text), length_(length) {}

    // The unit of the next token, after separators; 0 at the end.
    char16_t Peek() {
        while (at_ < length_ && IsSeparator(text_[at_])) {
            ++at_;
        }
        return at_ < length_ ? text_[at_] : u'\0';
    }
    bool NextIsNumber() { return StartsNumber(Peek()); }
    char16_t TakeLetter() { return text_[at_++]; }

    // A number, or false when none stands next (the position is then unchanged).
    [[nodiscard]] bool TakeNumber(double* value) {
        if (!NextIsNumber()) {
            return false;
        }
        double number = 0;
        const std::uint16_t consumed = ReadNumber(text_ + at_, length_ - at_, &number);
        if (consumed == 0 || !std::isfinite(number)) {
            return false;
        }
        at_ += consumed;
        *value = number;
        return true;
    }
    // An arc flag: one digit 0 or 1, which may stand right before the next number ("01").
    [[nodiscard]] bool TakeFlag(bool* flag) {
        const char16_t unit = Peek();
        if (unit != u'0' && unit != u'1') {
            return false;
        }
        ++at_;
        *flag = unit == u'1';
        return true;
    }

  private:
    const Unit* text_;
    std::uint32_t length_;
    std::uint32_t at_ = 0;
};

struct Walk {
    const PathSegments& out;
    PathPoint current{0, 0};
    PathPoint figure_start{0, 0};
    PathPoint last_control{0, 0};  // second control point of the last C or S
    bool last_was_cubic = false;   // the previous segment was C, c, S or s

    void Move(PathPoint to) {
        current = figure_start = to;
        out.move(out.context, to);
    }
    void Line(PathPoint to) {
        current = to;
        out.line(out.context, to);
    }
    void Cubic(PathPoint control1, PathPoint control2, PathPoint to) {
        out.cubic(out.context, current, control1, control2, to);
        current = to;
    }
    void Close() {
        out.close(out.context);
        current = figure_start;
    }
};

PathPoint Plus(PathPoint a, PathPoint b) { return {a.x + b.x, a.y + b.y}; }

template <typename Unit>
[[nodiscard]] bool TakePoint(Tokens<Unit>& tokens, PathPoint* point) {
    return tokens.TakeNumber(&point->x) && tokens.TakeNumber(&point->y);
}

// Takes `count` points, relative to `origin` when `relative`; false when a group is incomplete.
template <typename Unit>
[[nodiscard]] bool TakePoints(Tokens<Unit>& tokens, int count, bool relative, PathPoint origin,
                              PathPoint* points) {
    for (int i = 0; i < count; ++i) {
        if (!TakePoint(tokens, &points[i])) {
            return false;
        }
        if (relative) {
            points[i] = Plus(points[i], origin);
        }
    }
    return true;
}

// An arc of the ellipse with radii `rx`, `ry` turned by `rotation` (degrees) from the current
// point to `to`, as at most four cubics of at most 90 degrees each.
void Arc(Walk& walk, double rx, double ry, double rotation, bool large_arc, bool sweep,
         PathPoint to) {
    const PathPoint from = walk.current;
    if (from.x == to.x && from.y == to.y) {
        return;  // an arc to its own start draws nothing
    }
    rx = std::fabs(rx);
    ry = std::fabs(ry);
    if (rx == 0 || ry == 0) {
        walk.Line(to);
        return;
    }
    const double phi = rotation * std::numbers::pi / 180;
    const double cos_phi = std::cos(phi);
    const double sin_phi = std::sin(phi);
    // The endpoints in the ellipse's own axes, halfway apart.
    const double dx = (from.x - to.x) / 2;
    const double dy = (from.y - to.y) / 2;
    const double x1 = cos_phi * dx + sin_phi * dy;
    const double y1 = -sin_phi * dx + cos_phi * dy;
    // Radii a billion times the chord make an arc no flatter than its chord, and their squares
    // may not even be representable.
    const double chord = 2 * std::hypot(dx, dy);
    if (rx > 1e9 * chord || ry > 1e9 * chord) {
        walk.Line(to);
        return;
    }
    // Radii too small to reach the end are scaled up until they just do.
    const double lambda = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
    if (lambda > 1) {
        rx *= std::sqrt(lambda);
        ry *= std::sqrt(lambda);
    }
    const double numerator = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
    const double denominator = rx * rx * y1 * y1 + ry * ry * x1 * x1;
    double factor = denominator == 0 ? 0 : std::sqrt(std::fmax(0, numerator / denominator));
    if (large_arc == sweep) {
        factor = -factor;
    }
    const double cx1 = factor * rx * y1 / ry;
    const double cy1 = -factor * ry * x1 / rx;
    const double cx = cos_phi * cx1 - sin_phi * cy1 + (from.x + to.x) / 2;
    const double cy = sin_phi * cx1 + cos_phi * cy1 + (from.y + to.y) / 2;
    const auto angle = [](double ux, double uy, double vx, double vy) {
        return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
    };
    const double theta1 = angle(1, 0, (x1 - cx1) / rx, (y1 - cy1) / ry);
    double delta = angle((x1 - cx1) / rx, (y1 - cy1) / ry, (-x1 - cx1) / rx, (-y1 - cy1) / ry);
    if (!sweep && delta > 0) {
        delta -= 2 * std::numbers::pi;
    } else if (sweep && delta < 0) {
        delta += 2 * std::numbers::pi;
    }
    if (!std::isfinite(delta) || !std::isfinite(theta1) || !std::isfinite(cx) ||
        !std::isfinite(cy) || !std::isfinite(rx) || !std::isfinite(ry)) {
        walk.Line(to);  // points too large to compute with: the chord stands for the arc
        return;
    }
    // At most a quarter turn a cubic; |delta| is at most a full turn.
    const int pieces = std::clamp(
        static_cast<int>(std::ceil(std::fabs(delta) / (std::numbers::pi / 2) - 1e-9)), 1, 4);
    const double step = delta / pieces;
    const double k = 4.0 / 3.0 * std::tan(step / 4);
    const auto point_at = [&](double theta) {
        const double ex = rx * std::cos(theta);
        const double ey = ry * std::sin(theta);
        return PathPoint{cx + cos_phi * ex - sin_phi * ey, cy + sin_phi * ex + cos_phi * ey};
    };
    const auto tangent_at = [&](double theta) {
        const double ex = -rx * std::sin(theta);
        const double ey = ry * std::cos(theta);
        return PathPoint{cos_phi * ex - sin_phi * ey, sin_phi * ex + cos_phi * ey};
    };
    double theta = theta1;
    for (int i = 0; i < pieces; ++i) {
        const double next = theta + step;
        const PathPoint start = point_at(theta);
        const PathPoint end = i + 1 == pieces ? to : point_at(next);
        const PathPoint t1 = tangent_at(theta);
        const PathPoint t2 = tangent_at(next);
        walk.Cubic({start.x + k * t1.x, start.y + k * t1.y}, {end.x - k * t2.x, end.y - k * t2.y},
                   end);
        theta = next;
    }
}

// One group of the command; false when it is incomplete (the command then ends).
template <typename Unit>
[[nodiscard]] bool Group(Walk& walk, Tokens<Unit>& tokens, char16_t command, bool first) {
    const bool relative = command >= u'a';
    const PathPoint origin = walk.current;
    PathPoint p[3];
    switch (command) {
        case u'M':
        case u'm':
            if (!TakePoints(tokens, 1, relative, origin, p)) {
                return false;
            }
            first ? walk.Move(p[0]) : walk.Line(p[0]);  // further pairs are lines
            return true;
        case u'L':
        case u'l':
            if (!TakePoints(tokens, 1, relative, origin, p)) {
                return false;
            }
            walk.Line(p[0]);
            return true;
        case u'H':
        case u'h':
        case u'V':
        case u'v': {
            double value = 0;
            if (!tokens.TakeNumber(&value)) {
                return false;
            }
            PathPoint to = walk.current;
            double& coordinate = (command == u'H' || command == u'h') ? to.x : to.y;
            coordinate = relative ? coordinate + value : value;
            walk.Line(to);
            return true;
        }
        case u'C':
        case u'c':
            if (!TakePoints(tokens, 3, relative, origin, p)) {
                return false;
            }
            walk.Cubic(p[0], p[1], p[2]);
            walk.last_control = p[1];
            return true;
        case u'S':
        case u's': {
            if (!TakePoints(tokens, 2, relative, origin, p)) {
                return false;
            }
            const PathPoint reflected = walk.last_was_cubic
                                            ? PathPoint{2 * origin.x - walk.last_control.x,
                                                        2 * origin.y - walk.last_control.y}
                                            : origin;
            walk.Cubic(reflected, p[0], p[1]);
            walk.last_control = p[0];
            return true;
        }
        case u'Q':
        case u'q': {
            if (!TakePoints(tokens, 2, relative, origin, p)) {
                return false;
            }
            // The exact cubic of the quadratic.
            const PathPoint control = p[0];
            const PathPoint end = p[1];
            walk.Cubic(
                {origin.x + 2.0 / 3 * (control.x - origin.x),
                 origin.y + 2.0 / 3 * (control.y - origin.y)},
                {end.x + 2.0 / 3 * (control.x - end.x), end.y + 2.0 / 3 * (control.y - end.y)},
                end);
            return true;
        }
        case u'A':
        case u'a': {
            double rx = 0;
            double ry = 0;
            double rotation = 0;
            bool large_arc = false;
            bool sweep = false;
            if (!tokens.TakeNumber(&rx) || !tokens.TakeNumber(&ry) ||
                !tokens.TakeNumber(&rotation) || !tokens.TakeFlag(&large_arc) ||
                !tokens.TakeFlag(&sweep) || !TakePoints(tokens, 1, relative, origin, p)) {
                return false;
            }
            Arc(walk, rx, ry, rotation, large_arc, sweep, p[0]);
            return true;
        }
        default:
            return false;
    }
}

bool IsCubicCommand(char16_t command) {
    return command == u'C' || command == u'c' || command == u'S' || command == u's';
}

template <typename Unit>
void WalkText(const Unit* text, std::uint32_t length, const PathSegments& segments) {
    if (text == nullptr) {
        return;
    }
    Tokens<Unit> tokens(text, length);
    Walk walk{.out = segments};
    // A leading fill rule, F0 or F1, says nothing the output uses.
    if (tokens.Peek() == u'F') {
        tokens.TakeLetter();
        double rule = 0;
        if (!tokens.TakeNumber(&rule)) {
            return;
        }
    }
    while (true) {
        const char16_t unit = tokens.Peek();
        if (unit == u'\0' || !IsLetter(unit)) {
            return;  // the end, or a token that is no command
        }
        const char16_t command = tokens.TakeLetter();
        if (command == u'Z' || command == u'z') {
            walk.Close();
            walk.last_was_cubic = false;
            continue;
        }
        if (!tokens.NextIsNumber()) {
            return;  // a command that is no command of the syntax, or one without numbers
        }
        // Groups until the next letter; an incomplete group sends nothing and ends the
        // command.
        bool first = true;
        while (tokens.NextIsNumber() && Group(walk, tokens, command, first)) {
            walk.last_was_cubic = IsCubicCommand(command);
            first = false;
        }
    }
}

// Calls `put` with each unit of `units` as kept: decoded, or as written with the last unit
// made the zero.
template <typename Put>
void ForEachKeptUnit(const char16_t* units, std::uint32_t count, bool decode, Put put) {
    if (decode) {
        ForEachDecodedUnit(units, count, put);
        return;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        put(i + 1 == count ? u'\0' : units[i]);
    }
}

}  // namespace

void WalkPathData(const char16_t* text, std::uint32_t length, const PathSegments& segments) {
    WalkText(text, length, segments);
}

void WalkPathData(const PathDataText& data, const PathSegments& segments) {
    if (data.wide != 0) {
        WalkText(static_cast<const char16_t*>(data.units), data.length, segments);
    } else {
        WalkText(static_cast<const std::uint8_t*>(data.units), data.length, segments);
    }
}

Status KeepPathData(const char16_t* units, std::uint32_t count, bool decode, PathDataText& data) {
    if (units == nullptr) {
        return kStatusNoValue;
    }
    ReleasePathData(data);
    // One pass to choose the form and count the units, one to copy them.
    std::uint32_t kept = 0;
    std::uint32_t run = 0;  // number characters in a row
    bool bytes = true;
    ForEachKeptUnit(units, count, decode, [&](char16_t unit) {
        ++kept;
        run = InNumber(unit) ? run + 1 : 0;
        bytes = bytes && unit < 256 && run < kMostNumberUnitsInBytes;
    });
    if (bytes) {
        auto* copy = HeapAllocateArray<std::uint8_t>(kept);
        if (copy == nullptr) {
            return kStatusOutOfMemory;
        }
        std::uint32_t at = 0;
        ForEachKeptUnit(units, count, decode,
                        [&](char16_t unit) { copy[at++] = static_cast<std::uint8_t>(unit); });
        data = {.units = copy, .length = kept, .wide = 0};
        return kStatusOk;
    }
    auto* copy = HeapAllocateArray<char16_t>(kept);
    if (copy == nullptr) {
        return kStatusOutOfMemory;
    }
    std::uint32_t at = 0;
    ForEachKeptUnit(units, count, decode, [&](char16_t unit) { copy[at++] = unit; });
    data = {.units = copy, .length = kept, .wide = 1};
    return kStatusOk;
}

bool CopyPathDataAsText(const PathDataText& data, OwnedText& text) {
    text = {};
    if (data.length == 0 || data.units == nullptr) {
        return true;
    }
    auto* units = HeapAllocateArray<char16_t>(data.length);
    if (units == nullptr) {
        return false;
    }
    for (std::uint32_t i = 0; i < data.length; ++i) {
        units[i] = data.wide != 0
                       ? static_cast<const char16_t*>(data.units)[i]
                       : static_cast<char16_t>(static_cast<const std::uint8_t*>(data.units)[i]);
    }
    units[data.length - 1] = u'\0';
    text = {data.length, units};
    return true;
}

}  // namespace xpsfilter
