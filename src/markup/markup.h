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
    kCanvasOpacityMask = 4,
    kCanvasRenderTransform = 5,
    kCanvasResources = 6,
    kFixedPage = 7,
    kFixedPageResources = 8,
    kGlyphs = 9,
    kGlyphsClip = 10,
    kGlyphsFill = 11,
    kGlyphsOpacityMask = 12,
    kGlyphsRenderTransform = 13,
    kGradientStop = 14,
    kImageBrush = 15,
    kImageBrushTransform = 16,
    kLinearGradientBrush = 17,
    kLinearGradientBrushGradientStops = 18,
    kLinearGradientBrushTransform = 19,
    kMatrixTransform = 20,
    kPath = 21,
    kPathClip = 22,
    kPathData = 23,
    kPathFill = 24,
    kPathOpacityMask = 25,
    kPathRenderTransform = 26,
    kPathStroke = 27,
    kPathFigure = 28,
    kPathGeometry = 29,
    kPathGeometryTransform = 30,
    kPolyBezierSegment = 31,
    kPolyLineSegment = 32,
    kPolyQuadraticBezierSegment = 33,
    kRadialGradientBrush = 34,
    kRadialGradientBrushGradientStops = 35,
    kRadialGradientBrushTransform = 36,
    kResourceDictionary = 37,
    kSolidColorBrush = 38,
    kVisualBrush = 39,
    kVisualBrushTransform = 40,
    kVisualBrushVisual = 41,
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
// The local name of a tag of the page tag map; null for an id it does not hold.
const char* PageTagName(std::uint32_t tag_id);

// The most units a Visual's content is kept in: a larger one is not read.
inline constexpr std::uint32_t kMostVisualUnits = 1u << 22;
// Keeps the XPS element `tag_id` whose start tag was pushed last (a Visual's Canvas, Path or
// Glyphs), read up to and including its end tag, as markup that the page parser reads again
// wherever the content is painted: UTF-16 with a byte-order mark; the elements of the page tag
// map with their XPS and x:Key attributes as written; inside markup-compatibility wrappers what
// the page parser reads (their Fallback), the wrappers left out; nothing else. kStatusFailed,
// `markup` empty, for content beyond kMostVisualUnits; kStatusOutOfMemory; or the status that
// ended the reading.
Status RecordElementMarkup(FilterInstance* instance, std::uint32_t tag_id, OwnedText& markup);

// Reads a colour text (#RRGGBB, #AARRGGBB or sc#; `length` units with the zero) into `color`,
// which is 0 when the text is not a colour. Gives kStatusOk, or kStatusFailed for a text that is
// not one.
Status ParseColor(ColorValue& color, const char16_t* text, std::uint32_t length);
// The same with the colour's alpha, 255 when the text gives none (and for a text that is no
// colour).
Status ParseColor(ColorValue& color, std::uint32_t& alpha, const char16_t* text,
                  std::uint32_t length);
// True for a text that starts as a context colour: "ContextColor" and a blank.
bool IsContextColor(const char16_t* text, std::uint32_t length);
// A context colour ("ContextColor", its profile's URI from the page, the alpha and the profile's
// channels, each 0 to 1) as sRGB, through its profile, or from its channels alone when the
// profile can't be had or used (counted in the page report). kStatusFailed, `color` 0 and
// `alpha` 255, for a text that is no context colour.
Status ReadContextColor(const char16_t* text, std::uint32_t length, FilterInstance* instance,
                        ColorValue& color, std::uint32_t& alpha);
// Releases the stream's colour profiles.
void ReleaseColorProfiles(FilterInstance* instance);
// ParseColor for the page's colours, context colours included.
Status ReadColor(ColorValue& color, std::uint32_t& alpha, const char16_t* text,
                 std::uint32_t length, FilterInstance* instance);
// A colour attribute (Fill, Stroke) as a brush: present, its colour and alpha; a text that is no
// colour is kept as opaque black, as the markup asked for a brush.
bool ReadColorText(BrushValue& brush, const char16_t* text, std::uint32_t length,
                   FilterInstance* instance);
// True for a reference that starts with a scheme ("http:", "mailto:"): a URI outside the
// package, naming no part of it.
bool HasScheme(const char16_t* reference, std::uint32_t units);

// The part that `reference` (`units`, a zero at the end or not) names from the page's part, as
// a name from the package root: the page's name is resolved from its document's, and that from
// the root. False when the name can't be allocated.
[[nodiscard]] bool ResolveFromPage(const char16_t* reference, std::uint32_t units,
                                   const PageRecord& page, FilterInstance* instance,
                                   OwnedText& name);

// The document-structure namespace of each dialect: the DocumentStructure and StoryFragments
// parts' markup.
inline constexpr const char* kDocumentStructureNamespaces[] = {
    "http://schemas.microsoft.com/xps/2005/06/documentstructure",
    "http://schemas.openxps.org/oxps/v1.0/documentstructure",
};

// The Target of the first relationship of one of `types` that the part `part`, named `name`
// (`units` with its zero; only its last segment counts), has in its relationships part, kept as
// a name (KeepName) in `target`, which stays empty when it has none (or no relationships part).
// kStatusOutOfMemory when a name can't be allocated. Uses the instance's reader.
Status RelationshipTarget(PKGFile* part, const char16_t* name, std::uint32_t units,
                          std::span<const char* const> types, FilterInstance* instance,
                          OwnedText& target);

// Writes `name` (without its zero) as UTF-8 into `out`, which holds `capacity` bytes; gives the
// bytes written, or kNameTooLong when they would not fit.
inline constexpr std::size_t kNameTooLong = static_cast<std::size_t>(-1);
std::size_t NameAsUtf8(const OwnedText& name, char* out, std::size_t capacity);

// XPS_GRAPHIC_ELEMENT_NAME with the element's Name (document-structure extension), when it has
// one that fits 4 KiB of UTF-8.
void OutputElementName(const OwnedText& name, FilterInstance* instance);

// True for an Opacity value that reads as 0 (or below): the element paints nothing.
bool IsZeroOpacity(const char16_t* value);
// `opacity` (0 to 255) scaled by an Opacity value (0 to 1); a value that is no number leaves it.
std::uint32_t ScaledOpacity(std::uint32_t opacity, const char16_t* value);
// XPS_GRAPHIC_FILL_OPACITY after a fill or run colour (page-graphics extension): the brush's
// alpha times the element's `opacity` (0 to 255), when below 255.
void OutputFillOpacity(const BrushValue& brush, std::uint32_t opacity, FilterInstance* instance);
// True for the brush elements: SolidColorBrush, the gradients, ImageBrush and VisualBrush.
bool IsBrushElement(std::uint32_t tag_id);
// True when a fill's brush is read with a FillDetail: an extension reads some kind of it.
inline bool ReadsFillDetail(const FilterInstance* instance) {
    return ReadsPageGraphics(instance) || ReadsTextGeometry(instance);
}
// Reads the brush element `tag_id` whose start tag was pushed last, up to and including its end
// tag: a solid colour; a gradient as the average of its stops (alpha-weighted, in sRGB), so that
// hosts that know solid colours only draw something close; an image or visual brush as a brush
// that paints nothing here. The brush's Opacity scales its alpha.
// With `detail`, an ImageBrush's placement or a gradient's geometry and stops are read into it
// (page-graphics extension), and a VisualBrush's placement and content (text geometry
// extension).
Status ParseBrushElement(std::uint32_t tag_id, BrushValue& brush, FilterInstance* instance,
                         FillDetail* detail = nullptr);
// An OpacityMask as a constant opacity: the alpha (0 to 255) its brush paints on average (a solid
// colour's, a gradient's stops' mean), which `opacity` is scaled by; an image or visual mask
// leaves it. The attribute form (a colour or a brush resource), and the Canvas.OpacityMask,
// Glyphs.OpacityMask or Path.OpacityMask element (`own`) whose start tag was pushed last, read
// up to its end tag. With `kept` and the page-graphics extension, a gradient or ImageBrush mask
// (whose alpha varies over the element) is kept in `*kept` instead (unless it holds one already),
// for the host to apply, and `opacity` is left as it is. kStatusOutOfMemory when it can't be
// kept.
Status ApplyOpacityMaskAttribute(FilterInstance* instance, const char16_t* value,
                                 std::uint32_t units, std::uint32_t& opacity,
                                 FillDetail** kept = nullptr);
Status ApplyOpacityMaskElement(std::uint32_t own, FilterInstance* instance, std::uint32_t& opacity,
                               FillDetail** kept = nullptr);

// Reads a Glyphs.Fill, Path.Fill, Path.Stroke or *.OpacityMask element whose start tag was pushed
// last, up to and including its end tag: its first brush element, with `detail` as above.
Status ParseBrush(BrushValue& brush, FilterInstance* instance, FillDetail* detail = nullptr);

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
