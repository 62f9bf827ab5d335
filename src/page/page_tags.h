// The tag ids of the page tag map and the markup-compatibility tag map.
#ifndef XPSFILTER_SRC_PAGE_PAGE_TAGS_H_
#define XPSFILTER_SRC_PAGE_PAGE_TAGS_H_

#include <cstdint>

namespace xpsfilter {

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

enum CompatibilityTag : std::uint32_t {
    kAlternateContent = 1,
    kChoice = 2,
    kFallback = 3,
};

}  // namespace xpsfilter

#endif  // XPSFILTER_SRC_PAGE_PAGE_TAGS_H_
