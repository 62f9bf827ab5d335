// The text of pages drawn by the filter, in reading order.
#ifndef XPSFILTER_HOST_OUTPUTS_LAYOUT_H_
#define XPSFILTER_HOST_OUTPUTS_LAYOUT_H_

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "device/page_device.h"
#include "outputs/json.h"

namespace xpshost {

// Tolerances of reading order, in ems of the larger run, as the filter's placement has them:
// runs of one baseline, of one word, and a wide gap (a table's next cell, a column's).
inline constexpr double kSameBaselineEms = 1.0 / 3;
inline constexpr double kSameWordEms = 0.12;
inline constexpr double kWideGapEms = 1.5;
// A wide gap parts columns of text only where the text on both sides is this wide at least;
// table cells, narrower, stay in their row.
inline constexpr double kColumnEms = 8;

// The lines of each page in reading order: blocks (columns, cells, paragraphs) top to bottom and
// side by side in the page's direction, the lines of a block top to bottom. As text (a line a
// line, a form feed between pages), or as JSON lines: "file", "document" (from 1), "page" (from
// 1 within its document), "index" (from 1 across the sequence), the line's box "x", "y",
// "width", "height" in page units, its "size" and "text".

// An image the page paints, by its part's name, and the box of the outline it fills, in page
// units.
struct PageImage {
    std::string name;
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

// What reading order takes of a page: its glyph runs and its links, and what the structure
// takes besides.
struct LayoutPage {
    PageStart page;
    std::vector<GlyphRun> runs;
    std::vector<PageLink> links;
    std::vector<StoryNode> story;   // the producer's structure, when the page has one
    std::vector<PageImage> images;  // when the device gathers them
    // The boxes of the other paths that paint (their images' names empty), when it does.
    std::vector<PageImage> drawn;
};

// The size that most of some text has, sizes a quarter unit apart counted as one.
class SizeTally {
  public:
    void Add(double size, int characters) { characters_[std::lround(size * 4)] += characters; }
    double Most() const { return static_cast<double>(MostCounted().first) / 4; }
    int CharactersOfMost() const { return MostCounted().second; }

  private:
    std::pair<long, int> MostCounted() const {
        std::pair<long, int> most{0, -1};
        for (const auto& [size, count] : characters_) {
            most = count > most.second ? std::pair{size, count} : most;
        }
        return {most.first, std::max(most.second, 0)};
    }
    std::map<long, int> characters_;
};

// A run as it stands on its page, in page units: its ends along the baseline (left to right
// whichever way it is laid), its baseline and its size.
struct RunPlacement {
    double left = 0;
    double right = 0;
    double baseline = 0;
    double size = 0;
    bool measured = false;       // its ends are its extent, not an estimate
    bool right_to_left = false;  // laid leftwards from its origin
};
// The placement of each of the page's runs, in the order of `page.runs`; a run without text
// stands where its origin is, of no width.
std::vector<RunPlacement> PlaceRuns(const LayoutPage& page);

// The text of the page's runs `runs` (indices into `page.runs`, standing on one baseline) in
// the order they are read, as a line of the layout reads, and its letters that read each way.
struct LineReading {
    std::string text;
    std::size_t right_to_left_letters = 0;
    std::size_t left_to_right_letters = 0;
};
LineReading ReadLine(const LayoutPage& page, const std::vector<RunPlacement>& placed,
                     std::vector<std::size_t> runs);

// One line of a page in reading order, as the JSON lines give it; `links` are those whose area
// covers at least half of the line's box.
struct LayoutLine {
    int document = 0;
    int page = 0;
    std::size_t index = 0;  // of the page, from 1 across the sequence
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    double size = 0;
    double text_size = 0;  // the size most of its characters have
    bool bold = false;     // every run of it bold
    std::string text;
    std::vector<PageLink> links;
};

// The lines of `page` in reading order; `number` counts pages from 1 across the sequence.
std::vector<LayoutLine> LayoutLines(const LayoutPage& page, std::size_t number);

std::string PagesAsLayoutText(const std::vector<LayoutPage>& pages);
std::string PagesAsLayoutJson(const std::vector<LayoutPage>& pages, std::string_view file);
// One page of each, appended to `out`; `number` counts pages from 1 across the sequence.
void AppendLayoutText(const LayoutPage& page, std::size_t number, std::string& out);
void AppendLayoutJson(const LayoutPage& page, std::size_t number, std::string_view file,
                      std::string& out);
// One line's JSON object, its fields written and left open for more (a recognised line's
// source) by `json` as AppendLayoutJson writes each; the caller ends the object.
void OpenLayoutLineJson(const LayoutLine& line, std::string_view file, JsonWriter& json);

// Gathers each page's runs and links, and hands the page on at its end.
class LayoutDevice : public PageDevice {
  public:
    using PageDone = std::function<void(const LayoutPage& page)>;
    // Runs whose text can't be read are left out unless `keep_unreadable`; the images the
    // pages paint are gathered with `images` (graphics mode).
    explicit LayoutDevice(PageDone page_done, bool keep_unreadable = false, bool images = false)
        : page_done_(std::move(page_done)), keep_unreadable_(keep_unreadable), images_(images) {}

    unsigned Using() const override { return images_ ? unsigned{kOutlines} : 0u; }
    void OnPageBegin(const PageStart& page) override;
    void OnCanvasEnter(const Matrix& matrix) override;
    void OnCanvasLeave() override;
    void OnPath(const xpshost::Outline& outline, const PathPaint& paint) override;
    void OnRun(const GlyphRun& run) override;
    void OnLink(const PageLink& link) override { page_.links.push_back(link); }
    void OnStoryNode(const StoryNode& node) override { page_.story.push_back(node); }
    void OnOutlineEntry(const OutlineEntry& entry) override { outline_.push_back(entry); }
    // The documents' outline entries, as they came.
    const std::vector<OutlineEntry>& Outline() const { return outline_; }
    void OnPageEnd() override { page_done_(page_); }

  private:
    // A page's drawing is looked at up to this many paths.
    static constexpr std::size_t kMostDrawnPaths = 100000;
    PageDone page_done_;
    bool keep_unreadable_;
    bool images_;
    std::vector<Matrix> canvases_;  // composed, the innermost last
    LayoutPage page_;
    std::vector<OutlineEntry> outline_;
};

}  // namespace xpshost

#endif  // XPSFILTER_HOST_OUTPUTS_LAYOUT_H_
