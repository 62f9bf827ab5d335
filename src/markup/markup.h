// What canvases, Glyphs and Path elements share: the tag ids of the page markup and its tag maps,
// colours and brushes, and render transforms.
#ifndef XPSFILTER_SRC_MARKUP_MARKUP_H_
#define XPSFILTER_SRC_MARKUP_MARKUP_H_

#include <cstdint>
#include <span>

#include "frame/status.h"
#include "frame/xml_part.h"
#include "model/model.h"

namespace xpsfilter {

// The tag ids of the page tag map (XPS namespace): a tag's id is its place in ascending byte
// order of the names, plus 1.
enum PageTag : std::uint32_t {
    kArcSegment = 1,
    kCanvas = 2,
    kCanvasClip = 3,
    kCanvasRenderTransform = 4,
    kFixedPage = 5,
    kGlyphs = 6,
    kGlyphsClip = 7,
    kGlyphsFill = 8,
    kGlyphsRenderTransform = 9,
    kImageBrush = 10,
    kLinearGradientBrush = 11,
    kMatrixTransform = 12,
    kPath = 13,
    kPathClip = 14,
    kPathData = 15,
    kPathFill = 16,
    kPathRenderTransform = 17,
    kPathStroke = 18,
    kPathFigure = 19,
    kPathGeometry = 20,
    kPathGeometryTransform = 21,
    kPolyBezierSegment = 22,
    kPolyLineSegment = 23,
    kPolyQuadraticBezierSegment = 24,
    kRadialGradientBrush = 25,
    kSolidColorBrush = 26,
    kVisualBrush = 27,
};

// The tag ids of the markup-compatibility tag map.
enum CompatibilityTag : std::uint32_t {
    kAlternateContent = 1,
    kChoice = 2,
    kFallback = 3,
};

// The page tag map (XPS namespace) and the markup-compatibility tag map, in that order.
std::span<const TagMap> PageTagMaps();

// Reads a colour text (#RRGGBB, #AARRGGBB or sc#; `length` units with the zero) into `color`,
// which is 0 when the text is not a colour. Gives kStatusOk, or kStatusFailed for a text that is
// not one.
Status ParseColor(ColorValue& color, const char16_t* text, std::uint32_t length);
// Reads a Glyphs.Fill, Path.Fill or Path.Stroke element whose start tag was pushed last, up to
// and including its end tag: the colour of the first SolidColorBrush in it.
Status ParseBrush(BrushValue& brush, FilterInstance* instance);

// Reads six comma-separated numbers of `text` (`length` units with the zero) into `transform`;
// present only when all six were read.
void ParseMatrixText(const char16_t* text, std::uint32_t length, TransformValue& transform);
// Reads the Matrix attribute of the MatrixTransform whose start tag came last. Always kStatusOk.
Status ParseMatrixTransform(TransformValue& transform, FilterInstance* instance);
// Reads a Canvas.RenderTransform, Glyphs.RenderTransform or Path.RenderTransform element whose
// start tag was pushed last, up to and including its end tag.
Status ParseTransformElement(TransformValue& transform, FilterInstance* instance);

}  // namespace xpsfilter

#endif  // XPSFILTER_SRC_MARKUP_MARKUP_H_
