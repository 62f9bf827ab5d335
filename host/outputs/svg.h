// A page drawn by the filter as an SVG document.
#ifndef XPSFILTER_HOST_OUTPUTS_SVG_H_
#define XPSFILTER_HOST_OUTPUTS_SVG_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "device/page_device.h"
#include "media/font_outlines.h"
#include "media/image_convert.h"
#include "media/package_images.h"

namespace xpshost {

// Gives the image part of a name, or nothing.
using ImageLoader = std::function<std::optional<ImageData>(const std::string& name)>;

// What the page's drawing may read beyond its records.
struct SvgResources {
    // With `images`, image fills are drawn: PNG and JPEG as stored, TIFF converted to PNG;
    // `undrawn` counts the images of other kinds or that could not be read, which draw nothing.
    const ImageLoader* images = nullptr;
    int* undrawn = nullptr;
    // Counted when given: links left out for their scheme (only http, https, mailto and the
    // document's own pages are written), and elements left out because a number they would
    // write is not finite.
    int* unsafe_links = nullptr;
    int* non_finite = nullptr;
    // With `fonts`, runs whose glyphs the filter sent are drawn as the embedded font's outlines
    // (each glyph defined once a page), their text kept invisible over them for selection and
    // search; unless `text_as_text`, which draws the text in a system font.
    FontOutlines* fonts = nullptr;
    bool text_as_text = false;
};

// The images of a document's pages as the SVG pages draw them: each part read and converted
// (TIFF and JPEG XR to PNG) once, and kept as its data: URI with its natural size, up to a bound
// in bytes beyond which an image is drawn again for each use.
class SvgImages {
  public:
    struct Image {
        std::string href;  // "data:image/png;base64,..."
        std::optional<ImageSize> natural;
        int serial = 0;  // the image's own among those found
    };
    explicit SvgImages(ImageLoader loader) : loader_(std::move(loader)) {}
    // The image part `name` drawable, or null when it can't be had or drawn.
    const Image* Find(const std::string& name);

  private:
    static constexpr std::size_t kMostKeptBytes = std::size_t{256} << 20;
    ImageLoader loader_;
    std::map<std::string, std::optional<Image>> images_;
    std::size_t kept_bytes_ = 0;
    std::optional<Image> last_;  // the last image not kept
    int decoded_ = 0;
};

// Each page as an SVG document, written as its events come: a <g> per transformed canvas and
// per clip, a <path> per path that paints, a <text> per glyph run. Its links are transparent
// `<a>` areas over it: external ones to their URI, internal ones to PageLinkMarker of the page
// they lead to ("#xpsfilter-page-N", which no external link gives: those have a scheme), which
// NamePageLinks replaces once the pages' files are named.
class SvgDevice : public PageDevice {
  public:
    // Called with each page's document at its end, and the pages of the sequence once the
    // stream told them (0 before).
    using PageDone =
        std::function<void(const PageStart& page, const std::string& svg, int sequence_pages)>;

    // `detailed`: the stream carries the page-graphics records, and a path that is neither
    // filled nor stroked paints nothing; without them an unfilled outline is drawn as a
    // hairline.
    SvgDevice(const SvgResources& resources, bool detailed, PageDone page_done);

    void OnPageBegin(const PageStart& page) override;
    void OnPageEnd() override;
    void OnCanvasEnter(const Matrix& matrix) override;
    void OnCanvasLeave() override;
    void OnRun(const GlyphRun& run) override;
    void OnPath(const Outline& outline, const PathPaint& paint) override;
    void OnVisualTile(const VisualTile& tile) override;
    void OnMaskEnter(const OpacityMask& mask) override;
    void OnMaskLeave() override { CloseGroup(); }
    void OnClipEnter(const Outline& outline) override;
    void OnClipLeave() override;
    void OnLink(const PageLink& link) override;
    void OnPageCount(int /*documents*/, int pages) override { sequence_pages_ = pages; }

  private:
    void CloseGroup();
    // A group with no transform of its own: a clip's or a mask's.
    void OpenPlainGroup();
    // Replaces the innermost visual content written since its tile began with its tiles.
    void FinishTile();

    // A VisualBrush's content being written: where it starts in `svg_`, and the group depth at
    // which its canvas was entered.
    struct TileCapture {
        std::size_t start = 0;
        int depth = 0;
        VisualTile tile;
    };

    SvgResources resources_;
    std::unique_ptr<SvgImages> images_;  // with resources_.images
    bool detailed_;
    PageDone page_done_;
    int sequence_pages_ = 0;
    PageStart page_;
    std::string svg_;
    std::string path_data_;  // the outline of the path being written
    std::vector<PageLink> links_;
    std::map<std::pair<std::string, std::uint32_t>, std::string> glyph_ids_;
    std::map<int, std::string> placed_images_;  // the ids of the images defined, by serial
    int depth_ = 0;
    int clips_ = 0;
    int gradients_ = 0;
    int visuals_ = 0;
    int masks_ = 0;
    std::vector<TileCapture> tiles_;  // innermost last
    std::vector<Matrix> composed_;    // each open group's matrices composed: to page coordinates
    // The last path stroked on the page, for a visual brush that strokes it.
    struct StrokedPath {
        std::string data;
        StrokeStyle style;
        Matrix canvas;
    };
    std::optional<StrokedPath> last_stroke_;
};

// Appends the outline as SVG path data: "M x y L x y x y C ... Z ", a command's letter left out
// where it repeats the one before within the last 80 characters of the data.
void AppendPathData(std::string& out, const Outline& outline);

// The page's SVG document (as SvgDevice writes it) showing only the box at (x, y), `width` by
// `height` in page units: its size and view box made the box's.
std::string CroppedSvg(std::string svg, double x, double y, double width, double height);

std::string PageLinkMarker(int index);
// Whether `svg` holds a link to a page of the document, to be named.
bool HasPageLinks(const std::string& svg);
// `svg` with each internal link's marker replaced by the file of its page, `file_of(index)`
// (from 1 across the sequence).
std::string NamePageLinks(const std::string& svg, const std::function<std::string(int)>& file_of);

}  // namespace xpshost

#endif  // XPSFILTER_HOST_OUTPUTS_SVG_H_
