// The walk over a Path's Data text, the abbreviated geometry syntax of XPS: tokens are command
// letters and numbers, separated by any mix of blanks and commas; commands repeat implicitly
// for each further group of numbers; relative commands add to the unrounded current point.
// Quadratics are turned into the exact cubic and arcs into at most four cubics, so the walk
// gives only moves, lines, cubics and closes. It takes nothing from the heap.
#ifndef XPSFILTER_SRC_PATH_PATH_WALK_H_
#define XPSFILTER_SRC_PATH_PATH_WALK_H_

#include <cstdint>

namespace xpsfilter {

struct PathPoint {
    double x;
    double y;
};

// What the walk gives, in order.
struct PathSegments {
    void (*move)(void* context, PathPoint to);
    void (*line)(void* context, PathPoint to);
    void (*cubic)(void* context, PathPoint from, PathPoint control1, PathPoint control2,
                  PathPoint to);
    void (*close)(void* context);
    void* context;
};

// Walks `length` units of `text` (the terminating zero included). An unreadable token ends the
// walk; what was given before it stays.
void WalkPathData(const char16_t* text, std::uint32_t length, const PathSegments& segments);

}  // namespace xpsfilter

#endif  // XPSFILTER_SRC_PATH_PATH_WALK_H_
