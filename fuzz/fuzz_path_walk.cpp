// The walk over Data texts: any 16-bit units, and the path records sent from them. The text as
// a Path keeps it (in one byte a unit when it can) must walk to the very same points.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "path/path_walk.h"

namespace {

using xpsfilter::PathPoint;

// Every point the walk gives, with a marker for each kind of segment.
void Add(void* context, double kind, std::initializer_list<PathPoint> points) {
    auto& seen = *static_cast<std::vector<double>*>(context);
    seen.push_back(kind);
    for (const PathPoint& point : points) {
        seen.push_back(point.x);
        seen.push_back(point.y);
    }
}
void Move(void* context, PathPoint to) { Add(context, 1, {to}); }
void Line(void* context, PathPoint to) { Add(context, 2, {to}); }
void Cubic(void* context, PathPoint from, PathPoint c1, PathPoint c2, PathPoint to) {
    Add(context, 3, {from, c1, c2, to});
}
void Close(void* context) { Add(context, 4, {}); }

xpsfilter::PathSegments Into(std::vector<double>& seen) {
    return {.move = Move, .line = Line, .cubic = Cubic, .close = Close, .context = &seen};
}

// Equal bit for bit.
bool Same(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<char16_t> units(size / 2 + 1, u'\0');
    std::memcpy(units.data(), data, size / 2 * 2);
    // Half the inputs read their bytes as ASCII units, so that the syntax is met more often.
    if (size % 2 == 1) {
        units.assign(data, data + size);
        units.push_back(u'\0');
    }
    const auto length = static_cast<std::uint32_t>(units.size());
    std::vector<double> walked;
    xpsfilter::WalkPathData(units.data(), length, Into(walked));
    PathDataText kept{};
    if (xpsfilter::KeepPathData(units.data(), length, false, kept) == xpsfilter::kStatusOk) {
        std::vector<double> walked_kept;
        xpsfilter::WalkPathData(kept, Into(walked_kept));
        if (!Same(walked, walked_kept)) {
            std::abort();
        }
    }
    xpsfilter::ReleasePathData(kept);
    return 0;
}
