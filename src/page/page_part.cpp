// The page tag maps and the opening of a page part.
#include <array>

#include "filter/instance.h"
#include "page/page.h"

namespace xpsfilter {
namespace {

// In ascending byte order of the names; a tag's id is its place plus 1.
constexpr std::array<UTXMLTagMapEntry, 27> kPageTags{{
    {1, "ArcSegment"},
    {2, "Canvas"},
    {3, "Canvas.Clip"},
    {4, "Canvas.RenderTransform"},
    {5, "FixedPage"},
    {6, "Glyphs"},
    {7, "Glyphs.Clip"},
    {8, "Glyphs.Fill"},
    {9, "Glyphs.RenderTransform"},
    {10, "ImageBrush"},
    {11, "LinearGradientBrush"},
    {12, "MatrixTransform"},
    {13, "Path"},
    {14, "Path.Clip"},
    {15, "Path.Data"},
    {16, "Path.Fill"},
    {17, "Path.RenderTransform"},
    {18, "Path.Stroke"},
    {19, "PathFigure"},
    {20, "PathGeometry"},
    {21, "PathGeometry.Transform"},
    {22, "PolyBezierSegment"},
    {23, "PolyLineSegment"},
    {24, "PolyQuadraticBezierSegment"},
    {25, "RadialGradientBrush"},
    {26, "SolidColorBrush"},
    {27, "VisualBrush"},
}};

constexpr std::array<UTXMLTagMapEntry, 3> kCompatibilityTags{{
    {1, "AlternateContent"},
    {2, "Choice"},
    {3, "Fallback"},
}};

constexpr std::array<TagMap, 2> kPageTagMaps{{
    {kXpsNamespace, kXpsNamespaceId, kXpsNamespaceId, kPageTags},
    {kCompatibilityNamespace, kCompatibilityFirstId, kCompatibilityNamespaceId, kCompatibilityTags},
}};

}  // namespace

std::span<const TagMap> PageTagMaps() { return kPageTagMaps; }

bool OpenPageReader(PageRecord* page, DocRecord* document, FilterInstance* instance,
                    std::size_t required) {
    ClearReader(instance);
    const char16_t* source = page->source.text != nullptr ? page->source.text : u"";
    if (PKGOpenFileByTarget(&page->part, source, document->part) != PKG_STATUS_OK) {
        return false;
    }
    return SetUpReader(instance, page->part, kPageTagMaps, required) == UT_STATUS_OK;
}

void ClosePagePart(PageRecord* page) {
    if (page->part != nullptr) {
        PKGCloseFile(page->part);
        page->part = nullptr;
    }
}

}  // namespace xpsfilter
