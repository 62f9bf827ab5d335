// The pages of a document as the filter draws them in graphics mode: for each page its size and,
// in order, canvas enters and leaves with their matrices, glyph runs with their attributes and
// text, and paths with their outlines and fills. The SVG (svg.h) and reading-order (layout.h)
// outputs draw from it; the latter in text-only mode, whose pages have runs and canvases alone
// and no size.
#ifndef XPSFILTER_HOST_GRAPHICS_SINK_H_
#define XPSFILTER_HOST_GRAPHICS_SINK_H_

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "call_sink.h"
#include "document_structure.h"
#include "stream_cycle.h"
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
    std::optional<GlyphDetail> detail;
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

struct PathShape {
    std::string outline;  // SVG path data
    bool filled = false;
    std::uint32_t fill = 0;
    std::uint32_t fill_alpha = 255;
    bool stroked = false;
    StrokeStyle stroke;
    std::optional<ImageFill> image;
    std::optional<GradientFill> gradient;
};

struct PageEvent {
    // kClipEnter: the outline of `path` clips what follows until its kClipLeave.
    enum Kind { kEnter, kLeave, kRun, kPath, kClipEnter, kClipLeave } kind;
    Matrix matrix;   // kEnter
    GlyphRun run;    // kRun
    PathShape path;  // kPath, kClipEnter
};

struct PageGraphics {
    int width = 0;
    int height = 0;
    std::vector<PageEvent> events;
    int document = 0;          // from 1, when the cycle said
    int page_in_document = 0;  // from 1 within the document
    int index = 0;             // from 1 across the sequence
    // The filter sent the page-graphics records (fine points, strokes, clips): a path that is
    // neither filled nor stroked paints nothing.
    bool detailed = false;
    std::vector<PageLink> links;  // document-structure extension
};

class GraphicsSink : public CallSink, public CycleObserver {
  public:
    // Called with each page once the next has begun, and with the last by FinishPages; the
    // sink then keeps no page, so that a long document is drawn a page at a time.
    using PageDone = std::function<void(PageGraphics&&)>;

    // What the pages keep: every drawing, or only the glyph runs and the canvases around them
    // (all that reading order needs).
    enum class Keep { kEverything, kRuns };

    GraphicsSink() = default;
    explicit GraphicsSink(PageDone page_done, Keep keep = Keep::kEverything)
        : page_done_(std::move(page_done)), keep_(keep) {}

    void Receive(RoutineCall call) override;
    void ReceiveChar(std::uint16_t character) override;
    bool TakesGraphic(std::uint32_t code) const override;
    void StreamCall(std::string_view /*name*/, int /*status*/) override {}
    void SectionStarts(const PositionRecord& position, int index) override;
    std::uint32_t TakeLastBreak() override;

    // The pages read, when no PageDone was given.
    const std::vector<PageGraphics>& Pages() const { return pages_; }
    // Hands the page still held to PageDone.
    void FinishPages();
    // The page reports received (document-structure extension).
    const std::vector<PageReport>& PageReports() const { return reports_; }
    // The pages of the sequence, once the stream said (document-structure extension); 0 before.
    int SequencePages() const { return sequence_pages_; }

  private:
    void StartPage(int width, int height);
    void EndPath();
    // Appends a point or curve record to the outline being built, keeping where it starts so
    // that fine coordinates can replace it.
    void AddPoints(char command, std::initializer_list<XpsPoint> points);
    void ReplaceWithFinePoints(const RoutineCall& call);
    std::string& Outline() { return in_clip_ ? clip_outline_ : outline_; }
    PageGraphics* Page() { return pages_.empty() ? nullptr : &pages_.back(); }

    PageDone page_done_;
    Keep keep_ = Keep::kEverything;
    std::vector<PageGraphics> pages_;
    std::vector<PageReport> reports_;
    int sequence_pages_ = 0;
    std::vector<Matrix> canvases_;  // composed, innermost last
    std::map<std::int64_t, std::string> fonts_;
    // The run settings, which last until a later run changes them.
    std::uint32_t color_ = 0;
    std::string family_;
    double size_ = 0;
    bool bold_ = false;
    bool italic_ = false;
    bool in_run_ = false;
    GlyphRun run_;
    std::uint16_t pending_unit_ = 0;
    // The path being drawn, and the one waiting for its element break.
    std::string outline_;
    std::string clip_outline_;
    bool in_clip_ = false;
    char last_command_ = 0;
    std::size_t last_command_at_ = 0;
    bool stroke_pending_ = false;
    StrokeStyle stroke_;
    std::optional<ImageFill> image_;
    std::optional<GradientFill> gradient_;
    bool path_pending_ = false;
    bool path_filled_ = false;
    bool has_fill_color_ = false;
    std::uint32_t fill_color_ = 0;
    std::uint32_t fill_alpha_ = 255;
    std::uint32_t last_break_ = 0;
    PositionRecord next_section_{};  // where the page to come stands
    int next_index_ = 0;
};

}  // namespace xpshost

#endif  // XPSFILTER_HOST_GRAPHICS_SINK_H_
