// The walk over a Path's Data text, the abbreviated geometry syntax of XPS: tokens are command
// letters and numbers, separated by any mix of blanks and commas; commands repeat implicitly
// for each further group of numbers; relative commands add to the unrounded current point.
// Quadratics are turned into the exact cubic and arcs into at most four cubics, so the walk
// gives only moves, lines, cubics and closes. It takes nothing from the heap. The text is
// UTF-16, or the compact form of a Path's Data (PathDataText, model/model.h) made here.
#ifndef XPSFILTER_SRC_PATH_PATH_WALK_H_
#define XPSFILTER_SRC_PATH_PATH_WALK_H_

#include <cstdint>

#include "frame/status.h"
#include "model/model.h"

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
// The same over a Path's kept geometry, in either form.
void WalkPathData(const PathDataText& data, const PathSegments& segments);

// A number of the one-byte form is read from a copy of its characters in UTF-16: texts with a
// longer run of the characters numbers are made of are kept in UTF-16.
inline constexpr std::uint32_t kMostNumberUnitsInBytes = 64;

// Replaces `data` with `count` units of `units` (the terminating zero included) in the compact
// form: percent-decoded when `decode` (as the Data attribute is), else copied with the last
// unit made the zero. Gives kStatusNoValue for no `units`, kStatusOutOfMemory when the copy
// can't be allocated (`data` is then released).
[[nodiscard]] Status KeepPathData(const char16_t* units, std::uint32_t count, bool decode,
                                  PathDataText& data);

}  // namespace xpsfilter

#endif  // XPSFILTER_SRC_PATH_PATH_WALK_H_
