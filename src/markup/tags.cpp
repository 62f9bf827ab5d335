// The tag maps of page parts.
#include <array>

#include "markup/markup.h"
#include "markup/resources.h"

namespace xpsfilter {
namespace {

// In ascending byte order of the names; a tag's id is its place plus 1.
constexpr std::array<UTXMLTagMapEntry, 41> kPageTags{{
    {kArcSegment, "ArcSegment"},
    {kCanvas, "Canvas"},
    {kCanvasClip, "Canvas.Clip"},
    {kCanvasOpacityMask, "Canvas.OpacityMask"},
    {kCanvasRenderTransform, "Canvas.RenderTransform"},
    {kCanvasResources, "Canvas.Resources"},
    {kFixedPage, "FixedPage"},
    {kFixedPageResources, "FixedPage.Resources"},
    {kGlyphs, "Glyphs"},
    {kGlyphsClip, "Glyphs.Clip"},
    {kGlyphsFill, "Glyphs.Fill"},
    {kGlyphsOpacityMask, "Glyphs.OpacityMask"},
    {kGlyphsRenderTransform, "Glyphs.RenderTransform"},
    {kGradientStop, "GradientStop"},
    {kImageBrush, "ImageBrush"},
    {kImageBrushTransform, "ImageBrush.Transform"},
    {kLinearGradientBrush, "LinearGradientBrush"},
    {kLinearGradientBrushGradientStops, "LinearGradientBrush.GradientStops"},
    {kLinearGradientBrushTransform, "LinearGradientBrush.Transform"},
    {kMatrixTransform, "MatrixTransform"},
    {kPath, "Path"},
    {kPathClip, "Path.Clip"},
    {kPathData, "Path.Data"},
    {kPathFill, "Path.Fill"},
    {kPathOpacityMask, "Path.OpacityMask"},
    {kPathRenderTransform, "Path.RenderTransform"},
    {kPathStroke, "Path.Stroke"},
    {kPathFigure, "PathFigure"},
    {kPathGeometry, "PathGeometry"},
    {kPathGeometryTransform, "PathGeometry.Transform"},
    {kPolyBezierSegment, "PolyBezierSegment"},
    {kPolyLineSegment, "PolyLineSegment"},
    {kPolyQuadraticBezierSegment, "PolyQuadraticBezierSegment"},
    {kRadialGradientBrush, "RadialGradientBrush"},
    {kRadialGradientBrushGradientStops, "RadialGradientBrush.GradientStops"},
    {kRadialGradientBrushTransform, "RadialGradientBrush.Transform"},
    {kResourceDictionary, "ResourceDictionary"},
    {kSolidColorBrush, "SolidColorBrush"},
    {kVisualBrush, "VisualBrush"},
    {kVisualBrushTransform, "VisualBrush.Transform"},
    {kVisualBrushVisual, "VisualBrush.Visual"},
}};

constexpr std::array<UTXMLTagMapEntry, 3> kCompatibilityTags{{
    {kAlternateContent, "AlternateContent"},
    {kChoice, "Choice"},
    {kFallback, "Fallback"},
}};

// x:Key is the one name read in the resource-key namespace, as an attribute.
constexpr std::array<UTXMLTagMapEntry, 1> kResourceKeyTags{{{1, "Key"}}};

constexpr std::array<TagMap, 4> kPageTagMaps{{
    {kXpsNamespace, kXpsNamespaceId, kXpsNamespaceId, kPageTags},
    {kCompatibilityNamespace, kCompatibilityFirstId, kCompatibilityNamespaceId, kCompatibilityTags},
    {kResourceKeyNamespace, kResourceKeyFirstId, kResourceKeyNamespaceId, kResourceKeyTags},
    {kOpenXpsResourceKeyNamespace, kResourceKeyFirstId, kResourceKeyNamespaceId, kResourceKeyTags},
}};

}  // namespace

std::span<const TagMap> PageTagMaps() { return kPageTagMaps; }

const char* PageTagName(std::uint32_t tag_id) {
    return tag_id >= 1 && tag_id <= kPageTags.size() ? kPageTags[tag_id - 1].name : nullptr;
}

}  // namespace xpsfilter
