// Pages drawn on cairo: their canvases' transforms, clips, fills and strokes (with their dashes,
// caps and joins) of colours, gradients, images and visual brushes, opacity masks and glyph runs
// (from the embedded fonts) as the filter's page-graphics records give them, on a surface that
// each kind of drawing gives a page (pixels for `png`, a PDF's page for `pdf`).
#ifndef XPSFILTER_HOST_DRAWING_CAIRO_DRAWING_H_
#define XPSFILTER_HOST_DRAWING_CAIRO_DRAWING_H_

#include <cairo.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "device/page_device.h"
#include "drawing/cairo_images.h"
#include "media/font_outlines.h"

namespace xpshost {

// What the pages read beyond their records, and where what they could not draw is counted; each
// may be null.
struct CairoSources {
    // Runs are drawn from the embedded fonts' outlines; a run whose glyphs' outlines can't be
    // had is not drawn, and counted in `undrawn_runs`.
    FontOutlines* fonts = nullptr;
    int* undrawn_runs = nullptr;
    // Image fills, strokes and masks; an image that can't be had or decoded paints nothing and
    // is counted in `undrawn_images`.
    CairoImages* images = nullptr;
    int* undrawn_images = nullptr;
};

// The sources of the pages of one document's package, as png, pdf and the recognition draw them:
// its fonts and images read from it, and the counts of runs and images that could not be drawn.
struct PackageSources {
    // The package of the file at `path`, or of `bytes` when given (kept by the caller).
    PackageSources(const std::string& path, const std::string* bytes);
    PackageSources(const PackageSources&) = delete;
    PackageSources& operator=(const PackageSources&) = delete;

    CairoSources Sources() {
        return {.fonts = &fonts,
                .undrawn_runs = &undrawn_runs,
                .images = &images,
                .undrawn_images = &undrawn_images};
    }
    // A line for each kind of what could not be drawn ("2 images not drawn: unreadable").
    std::vector<std::string> Notes() const;

    PackageImages parts;
    FontOutlines fonts;
    CairoImages images;
    int undrawn_runs = 0;
    int undrawn_images = 0;
};

class CairoDrawing : public PageDevice {
  public:
    explicit CairoDrawing(const CairoSources& sources);
    ~CairoDrawing() override;

    unsigned Using() const override { return kOutlines | kGlyphDetail; }
    void OnPageBegin(const PageStart& page) override;
    void OnPageEnd() override;
    void OnCanvasEnter(const Matrix& matrix) override;
    void OnCanvasLeave() override { Restore(); }
    void OnPath(const Outline& outline, const PathPaint& paint) override;
    void OnRun(const GlyphRun& run) override;
    void OnClipEnter(const Outline& outline) override;
    void OnClipLeave() override { Restore(); }
    void OnMaskEnter(const OpacityMask& mask) override;
    void OnMaskLeave() override { Restore(); }
    void OnVisualTile(const VisualTile& tile) override;
    void OnPageCount(int /*documents*/, int pages) override { sequence_pages_ = pages; }

  protected:
    // The context page `page` is drawn on, its user space in page units; null when the page
    // can't be drawn.
    virtual cairo_t* BeginSurface(const PageStart& page) = 0;
    // The page is drawn (every group closed), or could not be begun.
    virtual void EndSurface(const PageStart& page) = 0;
    // The face runs of `font` are shown in as text, which the surface keeps as text; null
    // when runs are filled as the glyphs' outlines.
    virtual cairo_font_face_t* RunFace(const std::string& /*font*/) { return nullptr; }
    // The pages of the sequence, once the stream told them; 0 before.
    int SequencePages() const { return sequence_pages_; }

  private:
    void Restore();

    // The image of `fill`, or null (and counted) when it can't be had.
    const CairoImages::Image* FindImage(const ImageFill& fill);
    // Strokes the current path with `fill`'s image painted over the stroke's reach.
    void StrokeWithImage(const Outline& outline, const StrokeStyle& stroke, const ImageFill& fill);

    CairoSources sources_;
    PageStart page_;
    int sequence_pages_ = 0;
    // What each open group is: a saved state (a canvas or a clip), a mask's group, or a canvas
    // whose content a visual brush's tiles paint.
    struct Group {
        bool mask = false;
        std::shared_ptr<void> pattern;  // the mask's brush (cairo_pattern_t)
        // A mask's brush relative to the bounds of what it masks, and those bounds on the
        // device so far (x0, y0, x1, y1).
        std::optional<GradientFill> relative_gradient;
        std::optional<ImageFill> relative_image;
        std::array<double, 4> drawn = {HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
        bool Relative() const { return relative_gradient || relative_image; }
        std::optional<VisualTile> tile;
        cairo_t* outer = nullptr;       // the context the tiles paint
        std::shared_ptr<void> capture;  // the context that records the content (cairo_t)
    };
    std::vector<Group> groups_;
    // The context drawing goes to: the page's, or a visual brush's capture.
    cairo_t* cr_ = nullptr;
    // The last path stroked, as it was placed, for the tiles that paint a stroke.
    struct StrokedPath {
        std::shared_ptr<void> path;  // cairo_path_t, in the user space of `matrix`
        StrokeStyle style;
        cairo_matrix_t matrix{};
    };
    std::optional<StrokedPath> last_stroke_;
    void PaintTiles(cairo_surface_t* content, const VisualTile& tile);
    // Widens the drawn bounds of the open relative masks by the current path's.
    void NoteDrawn(cairo_t* cr);
    // The mask of an image over `bounds` (a relative viewport's), of a relative brush over what
    // its group drew; null when it can't be drawn.
    std::shared_ptr<void> ImageMask(const ImageFill& fill, const std::array<double, 4>& bounds);
    std::shared_ptr<void> RelativeMask(const Group& group);
    // Shows the run's glyphs in `face` with its text, in the run's coordinates; false when they
    // can't be placed.
    bool ShowGlyphs(cairo_t* cr, const GlyphRun& run, cairo_font_face_t* face);
    // Each glyph's outline read once, as a cairo path in font units (cairo_path_t), up to a
    // bound; and the context that makes them.
    const void* GlyphPath(const std::string& font, std::uint32_t glyph, const std::string& data);
    std::map<std::pair<std::string, std::uint32_t>, std::shared_ptr<void>> glyph_paths_;
    std::shared_ptr<void> path_maker_;  // cairo_t
};

}  // namespace xpshost

#endif  // XPSFILTER_HOST_DRAWING_CAIRO_DRAWING_H_
