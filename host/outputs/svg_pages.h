// The SVG pages of one input as page files (page_files.h), their internal links leading to the
// files of their pages.
#ifndef XPSFILTER_HOST_OUTPUTS_SVG_PAGES_H_
#define XPSFILTER_HOST_OUTPUTS_SVG_PAGES_H_

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "device/device_sink.h"
#include "media/font_outlines.h"
#include "media/package_images.h"
#include "outputs/output.h"
#include "outputs/page_files.h"
#include "outputs/svg.h"

namespace xpshost {

// The name of page `number` (from 1) of `count`: zero-padded to the digits of the count, so that
// the names sort as the pages do ("page-001.svg" of 149; "page-1.svg" of one).
std::string SvgPageName(std::size_t number, std::size_t count);

// Whether `name` is a page file's name ("page-" digits ".svg").
bool IsSvgPageName(const std::string& name);

// The SVG page `svg` as its file holds it among `count` pages: its internal links lead to the
// files of their pages.
std::string SvgPageFile(const std::string& svg, std::size_t count);

class SvgPageSet : public PageFileSet {
  public:
    using PageWriter = PageFiles::PageWriter;

    // The images and fonts come from the package of `path`, or of `bytes` when given (kept by
    // the caller while this lives). `last_page` is the highest page asked for, when not all
    // are. Without a writer every page is held.
    SvgPageSet(const std::string& path, const std::string* bytes, bool text_as_text,
               std::optional<int> last_page, PageWriter writer = nullptr);

    StreamSettings Settings() const override;
    CallSink& Sink() override { return sink_; }
    // Names the pages held, among as many pages as the stream or the pages reached.
    void Finish(int reached) override;
    std::vector<PageReport> PageReports() const override { return sink_.PageReports(); }
    std::vector<std::string> Notes() const override;

  private:
    PackageImages package_images_;
    ImageLoader images_;
    FontOutlines fonts_;
    int undrawn_images_ = 0;
    int unsafe_links_ = 0;
    int non_finite_ = 0;
    SvgDevice device_;
    DeviceSink sink_;
};

}  // namespace xpshost

#endif  // XPSFILTER_HOST_OUTPUTS_SVG_PAGES_H_
