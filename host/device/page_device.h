// The pages of a document as the filter draws them, as typed events: a device is told of each
// page's beginning and end, the canvases entered and left with their matrices, the glyph runs
// with their attributes and text, the paths with their outlines and paint, the clips, and the
// document's structure (links, page reports, outline entries, fonts, properties). Every output
// that draws or places a page is a device and overrides what it uses; DeviceSink
// (device_sink.h) decodes the filter's calls into these events, once.
#ifndef XPSFILTER_HOST_DEVICE_PAGE_DEVICE_H_
#define XPSFILTER_HOST_DEVICE_PAGE_DEVICE_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/document_structure.h"
#include "xpsfilter/graphics.h"

namespace xpshost {

// x' = a·x + c·y + e, y' = b·x + d·y + f, as SVG's matrix(a b c d e f).
struct Matrix {
    double a = 1;
    double b = 0;
    double c = 0;
    double d = 1;
    double e = 0;
    double f = 0;
};
// `outer` applied after `inner`.
Matrix Compose(const Matrix& outer, const Matrix& inner);
// The inverse of `m`, or the identity for a matrix that has none.
Matrix Inverse(const Matrix& m);

// A run's glyphs as the page-graphics extension sends them.
struct GlyphDetail {
    std::string font;  // the font part, from the package root
    double em_size = 0;
    Matrix transform;         // from the run's coordinates to its canvas's
    std::uint32_t flags = 0;  // XPS_GLYPHS_*
    struct Glyph {
        std::uint32_t index = 0;
        double x = 0;
        double y = 0;
    };
    std::vector<Glyph> glyphs;
};

struct GlyphRun {
    double x = 0;  // the origin, in the coordinates of the canvas it stands in
    double y = 0;
    Matrix canvas;  // the canvases' matrices composed: to page coordinates
    double size = 0;
    std::uint32_t color = 0;  // red in bits 0 to 7
    std::uint32_t alpha = 255;
    std::string family;  // empty when no font was declared
    bool bold = false;
    bool italic = false;
    std::string text;  // UTF-8
    int characters = 0;
    // The pen's position after the last glyph, in the coordinates of `x` and `y`, when the
    // filter sent the run's extent.
    bool has_end = false;
    double end_x = 0;
    double end_y = 0;
    // The previous run drawn again over itself (a shadow, an outline): its text is read once.
    bool drawn_over_previous = false;
    // On the previous run's baseline after a gap that the text reads as a space (or a tab).
    bool after_gap = false;
    // Its characters are codes of its font's own, not text (XPS_CHAR_ATTR_TEXT_UNREADABLE).
    bool text_unreadable = false;
    // The page's element it is, from 0 (each element ends with a break), and its Name.
    int element = -1;
    std::string name;
    std::optional<GlyphDetail> detail;
};

// A point of an outline in 1/256 of a page unit (XPS_FINE_UNITS); points the filter sent in
// whole units only are scaled to these.
struct FinePoint {
    std::int64_t x = 0;
    std::int64_t y = 0;
};

// An outline as figures of commands, each taking its points in order: 'M' and 'L' one, 'C'
// three (two control points and the end; it starts at the current point), 'Z' none.
struct Outline {
    std::span<const char> commands;
    std::span<const FinePoint> points;
};

// How a path is stroked (page-graphics extension), lengths in page units.
struct StrokeStyle {
    std::uint32_t color = 0;  // red in bits 0 to 7
    std::uint32_t alpha = 255;
    double width = 1;
    std::uint32_t start_cap = 1;  // XPS_LINE_CAP_*
    std::uint32_t end_cap = 1;
    std::uint32_t dash_cap = 1;
    std::uint32_t join = 2;  // XPS_LINE_JOIN_*
    double miter_limit = 10;
    double dash_offset = 0;      // in thicknesses
    std::vector<double> dashes;  // in thicknesses
};

// An image painted inside a path's outline (page-graphics extension).
struct ImageFill {
    std::string name;  // the image part, from the package root
    double viewbox[4] = {};
    double viewport[4] = {};
    Matrix transform;         // maps the viewport's coordinates to the outline's
    std::uint32_t flags = 0;  // XPS_IMAGE_*
    std::uint32_t tile_mode = 0;
    std::uint32_t alpha = 255;
};

// A gradient that fills a path in place of its average colour (page-graphics extension).
struct GradientFill {
    bool radial = false;
    bool absolute = true;
    std::uint32_t spread = 0;  // 0 pad, 1 reflect, 2 repeat
    double points[6] = {};
    Matrix transform;
    struct Stop {
        double offset = 0;
        std::uint32_t color = 0;
        std::uint32_t alpha = 255;
    };
    std::vector<Stop> stops;
};

// A VisualBrush's content, sent once after this, up to the leave of the canvas just entered: it
// paints as tiles of `viewbox` (in the canvas's coordinates), clipped by the clip around it.
struct VisualTile {
    double viewbox[4] = {};       // x, y, width, height
    std::uint32_t tile_mode = 0;  // 0 once, clipped to the viewbox; 1 tile; 2, 3, 4 flip x, y, both
    Matrix canvas;  // the canvases' matrices composed, this one's too: to page coordinates
    // The tiles paint the stroke of the path just before (whose paint's stroke is transparent),
    // not a fill; the canvas around has no clip then.
    bool stroke = false;
};

// An OpacityMask whose alpha varies over what it masks (page-graphics extension): what is drawn
// up to its leave has its opacity multiplied by the brush's alpha at each point. Relative
// coordinates are fractions of the bounds of what it masks.
struct OpacityMask {
    const GradientFill* gradient = nullptr;  // the brush: one of the two
    const ImageFill* image = nullptr;
    Matrix canvas;  // the canvases' matrices composed: to page coordinates
};

// A path's paint: its fill, its stroke, and the image or gradient that fills or strokes it.
struct PathPaint {
    bool filled = false;
    std::uint32_t fill = 0;
    std::uint32_t fill_alpha = 255;
    bool stroked = false;
    const StrokeStyle* stroke = nullptr;  // when stroked
    const ImageFill* image = nullptr;
    const GradientFill* gradient = nullptr;
    // What the stroke is painted with in place of its colour, when not null.
    const ImageFill* stroke_image = nullptr;
    const GradientFill* stroke_gradient = nullptr;
};

// Where a page stands in the sequence, and its size.
struct PageStart {
    int width = 0;  // 0 in text-only mode, which sends no page header
    int height = 0;
    int document = 0;          // from 1
    int page_in_document = 0;  // from 1 within the document
    int index = 0;             // from 1 across the sequence
};

class PageDevice {
  public:
    PageDevice() = default;
    virtual ~PageDevice() = default;
    PageDevice(const PageDevice&) = delete;
    PageDevice& operator=(const PageDevice&) = delete;

    // What the device draws: without kOutlines the paths' points, paint and clips are declined
    // before their data is copied (OnPath and the clips are then not called); without
    // kGlyphDetail the runs come without it.
    enum Uses : unsigned { kOutlines = 1, kGlyphDetail = 2 };
    virtual unsigned Using() const { return kOutlines | kGlyphDetail; }

    virtual void OnPageBegin(const PageStart& /*page*/) {}
    // After the page's last element, or at the end of a reading stopped inside the page.
    virtual void OnPageEnd() {}
    virtual void OnCanvasEnter(const Matrix& /*matrix*/) {}
    virtual void OnCanvasLeave() {}
    virtual void OnRun(const GlyphRun& /*run*/) {}
    virtual void OnPath(const Outline& /*outline*/, const PathPaint& /*paint*/) {}
    // The canvas just entered places a VisualBrush's content (page-graphics extension).
    virtual void OnVisualTile(const VisualTile& /*tile*/) {}
    // An opacity mask applies to what follows until its leave (page-graphics extension).
    virtual void OnMaskEnter(const OpacityMask& /*mask*/) {}
    virtual void OnMaskLeave() {}
    // The area the outline encloses (non-zero rule) clips what follows until its leave.
    virtual void OnClipEnter(const Outline& /*outline*/) {}
    virtual void OnClipLeave() {}
    virtual void OnLink(const PageLink& /*link*/) {}
    virtual void OnPageReport(const PageReport& /*report*/) {}
    // The page's story, node by node, after its last element.
    virtual void OnStoryNode(const StoryNode& /*node*/) {}
    // Each entry of the documents' outlines, once, before the first page.
    virtual void OnOutlineEntry(const OutlineEntry& /*entry*/) {}
    // The documents and pages of the sequence, once the stream tells them.
    virtual void OnPageCount(int /*documents*/, int /*pages*/) {}
    // A property of the document (XPS_DOC_PROPERTY_*: its title, its author, ...).
    virtual void OnDocumentProperty(std::int64_t /*code*/, const std::string& /*value*/) {}
};

}  // namespace xpshost

#endif  // XPSFILTER_HOST_DEVICE_PAGE_DEVICE_H_
