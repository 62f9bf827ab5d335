// Geometry in element form (PathGeometry, PathFigure and its segments) read into the abbreviated
// text of a Data attribute, so that one walk draws both forms: a figure is "M start", each
// PolyLineSegment "L points", PolyBezierSegment "C points", PolyQuadraticBezierSegment
// "Q points", ArcSegment "A size rotation large sweep point", and "Z" closes a figure whose
// IsClosed is true. A figure with IsFilled="false" is left out: only fills are drawn.
#ifndef XPSFILTER_SRC_MARKUP_GEOMETRY_H_
#define XPSFILTER_SRC_MARKUP_GEOMETRY_H_

#include <cstdint>

#include "frame/status.h"
#include "model/model.h"

namespace xpsfilter {

struct GeometryValue {
    OwnedText data;            // abbreviated geometry; empty when the geometry draws nothing
    std::uint32_t fill_rule;   // 0 not given, 1 EvenOdd, 2 NonZero
    TransformValue transform;  // the geometry's own, applied before the element's
};

// Reads the PathGeometry whose start tag was pushed last, up to and including its end tag.
// Its Figures attribute comes first in the text, then its PathFigure elements in order.
// kStatusOutOfMemory when the text can't grow; `geometry` then holds what it owned before.
Status ParsePathGeometry(GeometryValue& geometry, FilterInstance* instance);

void ReleaseGeometry(GeometryValue& geometry);

// A Clip attribute: the abbreviated text, or the geometry resource it names. Gives false, and
// `clip` as it was, for a missing key: the attribute then counts as absent.
bool ReadClipAttribute(ClipValue& clip, FilterInstance* instance, const char16_t* value,
                       std::uint32_t units, Status& status);
// A Canvas.Clip, Glyphs.Clip or Path.Clip element (`own`) whose start tag was pushed last, read
// up to its end tag: its PathGeometry, unless `clip` holds one already.
Status ParseClipElement(ClipValue& clip, std::uint32_t own, FilterInstance* instance);

}  // namespace xpsfilter

#endif  // XPSFILTER_SRC_MARKUP_GEOMETRY_H_
