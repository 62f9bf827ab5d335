/*
 * Draws the pages of one input at a set scale and turns each into a PNG for the page files. Calls
 * enter through the sink to the device, whose callback hands each page's pixels to TakePage; that
 * encodes them and passes the bytes on, or counts the page as not drawn. Finish ends the sink
 * before the files, so that a page completed there is still taken.
 */
#include "drawing/png_pages.h"

#include <utility>

#include "media/png_writer.h"

namespace xpshost {

// The device draws from the package's sources and the sink feeds the device, so the members must
// be declared in that order.
PngPageSet::PngPageSet(const std::string& path, const std::string* bytes, const PageScale& scale,
                       std::optional<int> last_page, PageFiles::PageWriter writer)
    : PageFileSet(PageFiles(".png", last_page, std::move(writer))),
      package_(path, bytes),
      device_(
          scale,
          [this](const PageStart& page, const PagePixels& pixels, int sequence_pages) {
              TakePage(page, pixels, sequence_pages);
          },
          package_.Sources()),
      sink_(device_) {}

StreamSettings PngPageSet::Settings() const {
    // The pages draw every record of the page graphics; the page count names their files.
    return {.text_only = false, .extensions = kKnownExtensions};
}

void PngPageSet::TakePage(const PageStart& page, const PagePixels& pixels, int sequence_pages) {
    std::string png;
    // Rows are packed without padding: 100 pixels take 300 bytes.
    const PixelRows rows{.first = pixels.rgb.data(),
                         .row_bytes = std::size_t{pixels.width} * 3,
                         .width = pixels.width,
                         .height = pixels.height,
                         .colour = PngColour::kRgb};
    if (pixels.rgb.empty() || !PixelsToPng(rows, pixels.dpi, pixels.dpi, &png)) {
        ++not_drawn_;
        return;
    }
    Files().Take(page.index, std::move(png), sequence_pages);
}

void PngPageSet::Finish(int reached) {
    sink_.Finish();
    Files().Finish(reached);
}

std::vector<std::string> PngPageSet::Notes() const {
    std::vector<std::string> notes;
    if (not_drawn_ > 0) {
        notes.push_back(std::to_string(not_drawn_) + (not_drawn_ == 1 ? " page" : " pages") +
                        " not drawn: larger than 268 million pixels at this resolution");
    }
    const std::vector<std::string> undrawn = package_.Notes();
    notes.insert(notes.end(), undrawn.begin(), undrawn.end());
    return notes;
}

}  // namespace xpshost
