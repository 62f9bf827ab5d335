// The tag maps of page parts.
#include <array>

#include "markup/markup.h"

namespace xpsfilter {
namespace {

// In ascending byte order of the names; a tag's id is its place plus 1.
constexpr std::array<UTXMLTagMapEntry, 27> kPageTags{{
    {kArcSegment, "ArcSegment"},
    {kCanvas, "Canvas"},
    {kCanvasClip, "Canvas.Clip"},
    {kCanvasRenderTransform, "Canvas.RenderTransform"},
    {kFixedPage, "FixedPage"},
    {kGlyphs, "Glyphs"},
    {kGlyphsClip, "Glyphs.Clip"},
    {kGlyphsFill, "Glyphs.Fill"},
    {kGlyphsRenderTransform, "Glyphs.RenderTransform"},
    {kImageBrush, "ImageBrush"},
    {kLinearGradientBrush, "LinearGradientBrush"},
    {kMatrixTransform, "MatrixTransform"},
    {kPath, "Path"},
    {kPathClip, "Path.Clip"},
    {kPathData, "Path.Data"},
    {kPathFill, "Path.Fill"},
    {kPathRenderTransform, "Path.RenderTransform"},
    {kPathStroke, "Path.Stroke"},
    {kPathFigure, "PathFigure"},
    {kPathGeometry, "PathGeometry"},
    {kPathGeometryTransform, "PathGeometry.Transform"},
    {kPolyBezierSegment, "PolyBezierSegment"},
    {kPolyLineSegment, "PolyLineSegment"},
    {kPolyQuadraticBezierSegment, "PolyQuadraticBezierSegment"},
    {kRadialGradientBrush, "RadialGradientBrush"},
    {kSolidColorBrush, "SolidColorBrush"},
    {kVisualBrush, "VisualBrush"},
}};

constexpr std::array<UTXMLTagMapEntry, 3> kCompatibilityTags{{
    {kAlternateContent, "AlternateContent"},
    {kChoice, "Choice"},
    {kFallback, "Fallback"},
}};

constexpr std::array<TagMap, 2> kPageTagMaps{{
    {kXpsNamespace, kXpsNamespaceId, kXpsNamespaceId, kPageTags},
    {kCompatibilityNamespace, kCompatibilityFirstId, kCompatibilityNamespaceId, kCompatibilityTags},
}};

}  // namespace

std::span<const TagMap> PageTagMaps() { return kPageTagMaps; }

}  // namespace xpsfilter
