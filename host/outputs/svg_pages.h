// The SVG pages of one input as page files: each named by its index across the sequence,
// zero-padded to the digits of the page count ("page-001.svg" of 149 pages), its internal links
// leading to the files of their pages. Pages are handed to a writer as they are drawn once the
// stream has told the page count (with --pages, named among as many pages as the highest one
// asked for), so that a long document is never held; before that, or without a writer, they
// are held and named at the end among as many pages as the stream reached.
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

class SvgPageSet : public Output {
  public:
    struct Page {
        int index = 0;  // from 1 across the sequence
        std::string name;
        std::string svg;  // as the file holds it
    };
    // Writes a named page; gives the reason of a failure, or nothing.
    using PageWriter =
        std::function<std::optional<std::string>(const std::string& name, const std::string& svg)>;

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
    int LastIndex() const override { return last_index_; }

    // The pages held, named once finished: all of them without a writer; with one, those that
    // came before the stream told the page count.
    const std::vector<Page>& Held() const { return held_; }
    // The failure of writing the first page that could not be written, and a line counting the
    // others; empty when every page was written.
    std::string WriteFailures() const;

  private:
    void TakePage(const PageStart& page, const std::string& svg, int sequence_pages);
    void Write(const std::string& name, const std::string& svg);

    PackageImages package_images_;
    ImageLoader images_;
    FontOutlines fonts_;
    int undrawn_images_ = 0;
    int unsafe_links_ = 0;
    int non_finite_ = 0;
    SvgDevice device_;
    DeviceSink sink_;
    std::optional<int> last_page_;
    PageWriter writer_;
    std::vector<std::pair<int, std::string>> unnamed_;  // index, document
    std::vector<Page> held_;
    std::size_t written_ = 0;  // pages the writer took
    std::string first_write_failure_;
    int later_write_failures_ = 0;
    std::size_t count_ = 0;
    int last_index_ = 0;
};

}  // namespace xpshost

#endif  // XPSFILTER_HOST_OUTPUTS_SVG_PAGES_H_
