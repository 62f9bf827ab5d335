// The document tree that the readers build and the stream delivers: documents, their pages,
// each page's canvases and recorded elements (Glyphs and Path records), and the instance's table
// of declared fonts. Every record is a plain zero-filled struct owned by the one above it; each
// release frees what the owner holds and leaves it zero, and accepts a null owner or an empty
// list.
#ifndef XPSFILTER_SRC_MODEL_MODEL_H_
#define XPSFILTER_SRC_MODEL_MODEL_H_

#include <cstdint>
#include <type_traits>

#include "frame/heap.h"
#include "frame/owned_text.h"
#include "frame/status.h"
#include "xpsfilter/marlpack.h"

struct FilterInstance;

// A render transform as the markup writes it: m11, m12, m21, m22, offset x, offset y. Its
// numbers count only when `present` is 1 (all six were read).
struct TransformValue {
    std::uint32_t present;
    double m11;
    double m12;
    double m21;
    double m22;
    double offset_x;
    double offset_y;
};

// A solid colour: red in bits 0 to 7, green 8 to 15, blue 16 to 23; alpha is not kept.
using ColorValue = std::uint32_t;

// A Clip: its geometry as abbreviated text (empty when there is none), with the geometry's own
// fill rule and transform; the element's render transform applies to it as to the element.
struct ClipValue {
    OwnedText data;
    std::uint32_t fill_rule;
    TransformValue transform;
};

struct BrushValue {
    std::uint32_t present;  // 1 once a brush was met, readable or not
    ColorValue color;       // a gradient's: the average of its stops
    // 0 to 255, the brush's opacity applied; 0 paints nothing (also an image or visual brush,
    // which the base stream can't draw). Meaningful when `present`.
    std::uint32_t alpha;
};

// An ImageBrush as the page-graphics extension sends it: its image part and how the image is
// placed. Rectangles are x, y, width, height.
struct ImageFillValue {
    OwnedText source;  // ImageSource kept as a name (CopyName), "{ColorConvertedBitmap ...}" too
    double viewbox[4];
    double viewport[4];
    std::uint32_t viewbox_absolute;   // 1 for ViewboxUnits="Absolute", else relative
    std::uint32_t viewport_absolute;  // 1 for ViewportUnits="Absolute"
    std::uint32_t tile_mode;          // 0 None, 1 Tile, 2 FlipX, 3 FlipY, 4 FlipXY
    std::uint32_t alpha;              // 0 to 255, the brush's Opacity
    TransformValue transform;         // the brush's Transform
};

// A gradient brush as the page-graphics extension sends it.
inline constexpr std::uint32_t kMostGradientStops = 64;
struct GradientStopValue {
    double offset;
    ColorValue color;
    std::uint32_t alpha;
};
struct GradientFillValue {
    std::uint32_t radial;        // 1 for RadialGradientBrush
    std::uint32_t absolute;      // 1 for MappingMode="Absolute", else relative to the bounds
    std::uint32_t spread;        // 0 Pad, 1 Reflect, 2 Repeat
    std::uint32_t alpha;         // 0 to 255, the brush's Opacity
    std::uint32_t linear_light;  // 1 for ColorInterpolationMode="ScRgbLinearInterpolation"
    // Linear: start x, y, end x, y. Radial: center x, y, origin x, y, radius x, y.
    double points[6];
    TransformValue transform;  // the brush's Transform
    std::uint32_t stop_count;
    GradientStopValue stops[kMostGradientStops];
};

// A VisualBrush whose content the page reads (text geometry extension): how the content is
// placed, as an ImageBrush places its image (`placement.source` stays empty), and the content,
// its Visual's one Canvas, Path or Glyphs element as markup (RecordElementMarkup).
struct VisualFillValue {
    ImageFillValue placement;
    OwnedText markup;
};

// What a fill's brush gives beyond a colour: an image or a gradient for the page-graphics
// extension, a visual's content for the text geometry extension.
struct FillDetail {
    std::uint32_t kind;  // 0 none, 1 `image`, 2 `gradient`, 3 `visual`
    ImageFillValue image;
    GradientFillValue gradient;
    VisualFillValue visual;
};

// True unless the brush was met and paints nothing.
inline bool PaintsSomething(const BrushValue& brush) {
    return brush.present == 0 || brush.alpha != 0;
}

inline constexpr std::uint32_t kGlyphsHasFill = 0x2;
inline constexpr std::uint32_t kGlyphsHasStyleSimulations = 0x8;
inline constexpr std::uint32_t kGlyphsBold = 0x10;
inline constexpr std::uint32_t kGlyphsItalic = 0x20;
// Opacity="0" on the element or a canvas around it: nothing of it is painted.
inline constexpr std::uint32_t kElementTransparent = 0x40;
inline constexpr std::uint32_t kGlyphsNamesFont = 0x80;  // a FontUri was given

// One recorded Glyphs element.
struct GlyphsRecord {
    std::uint32_t flags;
    std::uint32_t em_size;    // whole page units
    std::int32_t font_index;  // in the font table; -1 when none
    // Read only with the text geometry extension:
    std::int32_t face_index;    // in the face table; -1 when none
    std::int32_t canvas_index;  // the canvas it stands in; -1 directly in the page
    std::uint32_t bidi_level;   // odd: right to left
    std::uint32_t sideways;     // 1 for IsSideways="true"
    double em_size_exact;       // FontRenderingEmSize as given
    double origin_x;
    double origin_y;
    OwnedText name;
    OwnedText device_font_name;
    OwnedText unicode_string;  // character references still in it
    OwnedText indices;
    OwnedText navigate_uri;
    BrushValue fill;
    TransformValue render_transform;
    ClipValue clip;
    std::uint32_t opacity;     // 0 to 255: its Opacity and its canvases'; set by the parser
    FillDetail* opacity_mask;  // owned: a gradient or image OpacityMask (page-graphics extension)
};

inline constexpr std::uint32_t kPathHasFill = 0x2;
inline constexpr std::uint32_t kPathHasStroke = 0x4;
inline constexpr std::uint32_t kPathHasClip = 0x8;
inline constexpr std::uint32_t kPathDataFromResource = 0x10;  // Data="{StaticResource …}"

// A Path's geometry as abbreviated text, in one byte a unit when every unit is below 256 (as
// the syntax's own characters are) and no number is longer than the walk reads in that form,
// else in UTF-16; `length` counts the terminating zero, and 0 means no geometry. The path walk
// (path/path_walk.h, which makes both forms) reads them alike.
struct PathDataText {
    void* units;  // owned: `length` bytes, or `length` char16_t when `wide` is 1
    std::uint32_t length;
    std::uint32_t wide;
};

// What a Path has beyond its fill and its geometry, which most Paths lack: kept out of line.
struct PathDetail {
    std::uint32_t start_line_cap;
    std::uint32_t end_line_cap;
    std::uint32_t line_join;
    std::uint32_t dash_cap;
    std::uint32_t thickness_given;  // StrokeThickness was read (default 1)
    double stroke_thickness;
    double miter_limit;  // 0 when not given
    double dash_offset;
    OwnedText dash_array;  // StrokeDashArray as written
    BrushValue stroke;
    ClipValue clip;
    ImageFillValue* image_fill;        // owned: the fill's ImageBrush; null for other fills
    GradientFillValue* gradient_fill;  // owned: the fill's gradient; null for other fills
    VisualFillValue* visual_fill;      // owned: the fill's VisualBrush; null for other fills
    // Owned: the stroke's ImageBrush or gradient (page-graphics extension); null for others.
    ImageFillValue* image_stroke;
    GradientFillValue* gradient_stroke;
    VisualFillValue* visual_stroke;  // owned: the stroke's VisualBrush (page-graphics extension)
    FillDetail* opacity_mask;  // owned: a gradient or image OpacityMask (page-graphics extension)
    OwnedText name;
    OwnedText navigate_uri;
    TransformValue render_transform;
    TransformValue geometry_transform;  // of a geometry in element form or from a resource
};

// One recorded Path element. A page may hold millions: what most Paths lack is in `detail`.
struct PathRecord {
    std::uint32_t flags;
    std::int32_t canvas_index;  // the canvas it stands in; -1 directly in the page
    std::uint32_t opacity;      // 0 to 255: its Opacity and its canvases'; set by the parser
    std::uint32_t fill_rule;    // 0 not given, 1 EvenOdd, 2 NonZero
    BrushValue fill;
    PathDataText data;   // the abbreviated geometry
    PathDetail* detail;  // owned: null when the Path has none of it
};

// The detail of a Path that has none: every field zero, which means "not given".
inline constexpr PathDetail kNoPathDetail{};

inline const PathDetail& DetailOf(const PathRecord& record) {
    return record.detail != nullptr ? *record.detail : kNoPathDetail;
}

struct CanvasRecord {
    std::int32_t parent;         // index of the enclosing canvas; -1 directly in the page
    std::int32_t first_element;  // -1 when no element was recorded inside
    std::int32_t last_element;   // nested canvases included; -1 until the end tag or when empty
    std::int32_t bounds[4];      // 0, 0, page width, page height
    TransformValue transform;
    OwnedText name;
    OwnedText navigate_uri;
    std::uint32_t transparent;  // 1 when it or a canvas around it has Opacity="0"
    std::uint32_t opacity;      // 0 to 255: its Opacity and its parents'
    ClipValue clip;
    FillDetail* opacity_mask;  // owned: a gradient or image OpacityMask (page-graphics extension)
    // A canvas of the parser's own that places a VisualBrush's content (page-graphics
    // extension): 1, and the brush's tile, the viewbox in the content's coordinates.
    std::uint32_t places_tile;
    std::uint32_t tile_mode;   // 0 None, 1 Tile, 2 FlipX, 3 FlipY, 4 FlipXY
    std::uint32_t tile_flags;  // XPS_VISUAL_TILE_*
    double tile[4];
};

enum ElementKind : std::uint32_t {
    kElementGlyphs = 1,
    kElementPath = 2,
};

// A page's elements in page order.
struct ElementRef {
    std::uint32_t kind;  // ElementKind
    void* record;        // owned: a GlyphsRecord or a PathRecord
};

// What a page's reading met and dropped, for the document-structure extension's report.
inline constexpr std::uint32_t kMostDistinctFills = 8;
struct PageReportValue {
    std::uint32_t ended_early;         // 1 when the parse ended before the FixedPage's end tag
    std::uint32_t part_missing;        // 1 when the page part could not be opened
    std::uint32_t missing_for_memory;  // 1 when that was for lack of memory
    std::uint32_t out_of_memory;       // 1 when the parse ended because memory ran out
    std::uint32_t story_damaged;       // 1 when the StoryFragments part could not be read whole
    std::uint32_t elements_read;       // Glyphs and Path start tags met
    std::uint32_t unknown_elements;
    std::uint32_t unusable_brushes;
    std::uint32_t unreadable_fonts;
    std::uint32_t unnamed_images;
    std::uint32_t glyph_runs;
    std::uint32_t filled_paths;
    std::uint32_t placed_geometries;
    std::uint32_t colors_without_profile;     // context colours read without their ICC profile
    std::uint32_t fill_count;                 // distinct Fill values, up to kMostDistinctFills + 1
    std::uint32_t fills[kMostDistinctFills];  // their hashes
};

// One node of a page's story structure (document-structure extension), as XpsStoryNodeRecord
// sends it: `kind` XPS_STORY_*, `flags` XPS_STORY_NODE_END on a node's end.
struct StoryNode {
    std::uint32_t kind;
    std::uint32_t flags;
    std::int32_t element;  // XPS_STORY_ELEMENT: the page element its name names; -1 for none
    std::uint32_t value;
    std::uint16_t row_span;
    std::uint16_t column_span;
    OwnedText name;  // a fragment's StoryName, its references resolved; empty for others
};

struct PageRecord {
    std::uint32_t parsed;  // 1 once a page parser has read the page, whatever the outcome
    PKGFile* part;         // open only while the page is parsed
    double width;          // page units; the FixedPage's own size replaces the PageContent's
    double height;
    OwnedText source;  // the page part's name (CopyName), relative to the document
    OwnedText name;
    std::int32_t canvas_count;
    CanvasRecord* canvases;
    std::int32_t element_count;
    ElementRef* elements;
    std::uint32_t missing_resource_keys;  // references to keys no dictionary in scope held
    PageReportValue report;               // set by each parse of the page
    // The Names of the PageContent's LinkTargets (document-structure extension), kept
    // as names are (CopyName).
    std::int32_t link_target_count;
    OwnedText* link_targets;
    // The nodes of the page's StoryFragments part (document-structure extension), read after
    // its markup and kept until the page's report is sent.
    std::int32_t story_count;
    StoryNode* story;
};

enum ResourceKind : std::uint32_t {
    kResourceGeometry = 1,   // a PathGeometry: `data`, `fill_rule`, `transform`
    kResourceBrush = 2,      // `brush`: a solid colour, or present 0 for another kind of brush
    kResourceTransform = 3,  // a MatrixTransform: `transform`
    kResourceVisual = 4,     // a Canvas, Path or Glyphs: `data`, its markup (text geometry)
};

// One entry of a resource dictionary, its value read as the element form reads it.
struct ResourceEntry {
    std::uint32_t hash;  // of the key
    std::uint32_t kind;  // ResourceKind
    OwnedText key;
    OwnedText data;
    std::uint32_t fill_rule;
    TransformValue transform;
    BrushValue brush;
    FillDetail* detail;  // owned: a brush's image or gradient (page-graphics extension); or null
};

// The entries of one ResourceDictionary in markup order, and an index of their keys: open
// addressing over `slot_count` slots (a power of two, or 0), each an entry index or -1.
struct ResourceDictionary {
    std::int32_t entry_count;
    ResourceEntry* entries;
    std::int32_t slot_count;
    std::int32_t* slots;
};

// A dictionary part of the document, read once for every page that names it.
struct RemoteDictionary {
    OwnedText name;  // the part's name, resolved against the package root: the cache's key
    ResourceDictionary dictionary;
    std::uint32_t failed;  // 1 when the part could not be read as a dictionary: no entries
};

struct DocRecord {
    std::uint32_t loaded;              // 1 once the page list was tried, also when it failed
    std::uint32_t list_out_of_memory;  // 1 when the page list failed for lack of memory
    PKGFile* part;                     // the FixedDocument part, open while the document lives
    OwnedText source;                  // kept as a name (CopyName), a trailing "/" removed
    std::int32_t page_count;
    PageRecord* pages;
    std::int32_t remote_count;
    RemoteDictionary* remotes;
    std::uint32_t outline_damaged;  // its DocumentStructure part could not be read to its end
};

// A colour profile part that context colours name (markup/context_colors.cpp): its transform to
// sRGB, made once a stream.
struct ColorProfileRecord {
    OwnedText name;          // the URI decoded as a name: the table's key
    void* transform;         // owned cmsHTRANSFORM; null when the profile can't be used
    std::uint32_t channels;  // the profile's colour channels
};
struct ColorProfileTable {
    void* context;  // owned cmsContext; null until a profile is read
    std::int32_t count;
    ColorProfileRecord* records;
};

// An entry of the instance's table of declared fonts.
struct FontRecord {
    OwnedText name;  // the FontUri decoded as a name: the table's key
    std::uint32_t host_font_id;
};

// An embedded font opened for its metrics (text geometry extension): the face the font library
// made of the part's bytes, which it reads from as long as the face lives.
struct FaceRecord {
    OwnedText name;       // the FontUri decoded as a name: the table's key
    void* face;           // FT_Face; null when the part is no font the library reads
    std::uint8_t* bytes;  // the part, de-obfuscated; owned, and released after the face
    std::uint32_t units_per_em;
    std::uint32_t space_advance;  // in font units; 0 when the font has no space glyph
    std::uint32_t symbol_only;    // 1 when the font maps only symbol characters (U+F020..U+F0FF)
    std::uint32_t glyph_names;    // 1 when the font names its glyphs
    void* cache;                  // owned: the characters' glyphs and the glyphs' advances met
};

// Zero-filled heap memory is a valid record only while the types stay trivial.
static_assert(std::is_trivial_v<GlyphsRecord> && std::is_trivial_v<PathRecord> &&
              std::is_trivial_v<PathDetail> && std::is_trivial_v<PathDataText> &&
              std::is_trivial_v<CanvasRecord> && std::is_trivial_v<ElementRef> &&
              std::is_trivial_v<PageRecord> && std::is_trivial_v<DocRecord> &&
              std::is_trivial_v<FontRecord> && std::is_trivial_v<FaceRecord> &&
              std::is_trivial_v<ResourceEntry> && std::is_trivial_v<ResourceDictionary> &&
              std::is_trivial_v<PageReportValue> && std::is_trivial_v<RemoteDictionary> &&
              std::is_trivial_v<StoryNode>);

namespace xpsfilter {

// Appends one element to the page's element list, which then owns `record`. Gives false when
// the list can't grow; the list is then as it was.
[[nodiscard]] bool AppendElement(PageRecord* page, std::uint32_t kind, void* record);

// Appends a heap copy of `record` to the page's element list as an element of `kind`; the
// record's texts go with it and `record` becomes zero. On failure kStatusOutOfMemory, and
// `record` keeps its texts.
template <typename Record>
Status AppendRecord(PageRecord* page, ElementKind kind, Record& record) {
    auto* kept = HeapAllocateArray<Record>(1);
    if (kept == nullptr) {
        return kStatusOutOfMemory;
    }
    *kept = record;
    if (!AppendElement(page, kind, kept)) {
        HeapFree(kept);
        return kStatusOutOfMemory;
    }
    record = {};
    return kStatusOk;
}

// Releases each of the `count` entries of `array` with `release_one`, then frees the array;
// both become zero. A null array is only cleared.
template <typename Entry, typename ReleaseOne>
void ReleaseList(std::int32_t& count, Entry*& array, ReleaseOne release_one) {
    if (array != nullptr) {
        for (std::int32_t i = 0; i < count; ++i) {
            release_one(array[i]);
        }
        HeapFree(array);
    }
    array = nullptr;
    count = 0;
}

// Adds one to `field` of the report of the page being parsed (document-structure extension),
// when a page is being parsed.
void CountInReport(FilterInstance* instance, std::uint32_t PageReportValue::*field);
// Counts a filled Path of the page being parsed, `hash` that of its Fill value, among the
// distinct ones up to kMostDistinctFills + 1.
void CountFillInReport(FilterInstance* instance, std::uint32_t hash);

// The instance's documents, with their pages and everything below them.
void ReleaseDocuments(FilterInstance* instance);
// The document's pages released, as a page list that failed has none.
void ReleasePageList(DocRecord& document);
// The document's last page released and taken off its list.
void DropLastPage(DocRecord& document);
// A page's content: its canvases, its elements and its name; the page stays in its list.
void ReleasePageContent(PageRecord& page);
// Frees the page's story nodes and their names; the list becomes empty.
void ReleasePageStory(PageRecord& page);
void ReleaseCanvasList(std::int32_t& count, CanvasRecord*& canvases);
void ReleaseElementList(std::int32_t& count, ElementRef*& elements);
// Frees the record's texts, not the record's own block.
void ReleaseGlyphsRecord(GlyphsRecord* record);
// Frees the record's geometry and detail, not the record's own block.
void ReleasePathRecord(PathRecord* record);
void ReleasePathData(PathDataText& data);
// Frees the dictionary's entries and index; it becomes zero.
void ReleaseDictionary(ResourceDictionary& dictionary);
// Frees an entry's texts and detail; it becomes zero.
void ReleaseResourceEntry(ResourceEntry& entry);
// Frees a fill detail, its image's name and its visual's markup; the pointer becomes null. Null
// is accepted.
void ReleaseFillDetail(FillDetail*& detail);
// Frees a visual fill and its markup; the pointer becomes null. Null is accepted.
void ReleaseVisualFill(VisualFillValue*& visual);

// Frees every font record's text and the table; the instance's font count and array become
// zero.
void ReleaseFontTable(FilterInstance* instance);

}  // namespace xpsfilter

#endif  // XPSFILTER_SRC_MODEL_MODEL_H_
