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
    kCanvasResources = 5,
    kFixedPage = 6,
    kFixedPageResources = 7,
    kGlyphs = 8,
    kGlyphsClip = 9,
    kGlyphsFill = 10,
    kGlyphsRenderTransform = 11,
    kImageBrush = 12,
    kLinearGradientBrush = 13,
    kMatrixTransform = 14,
    kPath = 15,
    kPathClip = 16,
    kPathData = 17,
    kPathFill = 18,
    kPathRenderTransform = 19,
    kPathStroke = 20,
    kPathFigure = 21,
    kPathGeometry = 22,
    kPathGeometryTransform = 23,
    kPolyBezierSegment = 24,
    kPolyLineSegment = 25,
    kPolyQuadraticBezierSegment = 26,
    kRadialGradientBrush = 27,
    kResourceDictionary = 28,
    kSolidColorBrush = 29,
    kVisualBrush = 30,
};

// The tag ids of the markup-compatibility tag map.
enum CompatibilityTag : std::uint32_t {
    kAlternateContent = 1,
    kChoice = 2,
    kFallback = 3,
};

// The page tag map (XPS namespace), the markup-compatibility tag map and the resource-key
// namespace's maps (one for each dialect; they hold no tags, only the namespace's id).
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
