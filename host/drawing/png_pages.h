// The page images of one input as PNG page files (page_files.h): each page drawn by the cairo
// device at a resolution, on white.
#ifndef XPSFILTER_HOST_DRAWING_PNG_PAGES_H_
#define XPSFILTER_HOST_DRAWING_PNG_PAGES_H_

#include <optional>
#include <string>
#include <vector>

#include "device/device_sink.h"
#include "drawing/cairo_device.h"
#include "media/font_outlines.h"
#include "media/package_images.h"
#include "outputs/page_files.h"

namespace xpshost {

class PngPageSet : public PageFileSet {
  public:
    // Pages drawn at `scale`, their glyphs from the fonts of the package of
    // `path`, or of `bytes` when given (kept by the caller while this lives). `last_page` is
    // the highest page asked for, when not all are. Without a writer every page is held.
    PngPageSet(const std::string& path, const std::string* bytes, const PageScale& scale,
               std::optional<int> last_page, PageFiles::PageWriter writer = nullptr);

    StreamSettings Settings() const override;
    CallSink& Sink() override { return sink_; }
    void Finish(int reached) override;
    std::vector<PageReport> PageReports() const override { return sink_.PageReports(); }
    std::vector<std::string> Notes() const override;

  private:
    void TakePage(const PageStart& page, const PagePixels& pixels, int sequence_pages);

    int not_drawn_ = 0;  // pages too large to draw, or whose PNG can't be written
    PackageSources package_;
    CairoDevice device_;
    DeviceSink sink_;
};

}  // namespace xpshost

#endif  // XPSFILTER_HOST_DRAWING_PNG_PAGES_H_
