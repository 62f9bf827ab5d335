// A summary of a document out of the filter's calls in graphics mode: documents, pages and their
// sizes, fonts, properties, glyph runs and paths, and the pages that could not be read.
#ifndef XPSFILTER_HOST_OUTPUTS_INFO_SINK_H_
#define XPSFILTER_HOST_OUTPUTS_INFO_SINK_H_

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/call_sink.h"
#include "core/document_structure.h"
#include "core/stream_cycle.h"

namespace xpshost {

class InfoSink : public CallSink {
  public:
    void Receive(RoutineCall call) override;
    void ReceiveChar(std::uint16_t /*character*/) override {}  // characters are not counted
    // Paths are counted, not drawn: their points and paint are declined.
    bool TakesGraphic(std::uint32_t code) const override { return !IsOutlineOrPaintRecord(code); }
    void StreamCall(std::string_view name, int status) override;
    void SectionStarts(const PositionRecord& position, int index) override;

    // The summary as one JSON object, for the file at `path`.
    std::string Json(const std::string& path) const;
    // The page reports received (document-structure extension), in page order.
    std::vector<PageReport> PageReports() const;

  private:
    struct Page {
        int document = 0;  // counted from 1
        int page = 0;
        int index = 0;  // across the sequence
        std::int64_t width = 0;
        std::int64_t height = 0;
        int glyph_runs = 0;
        int paths = 0;
        bool failed = false;
        std::optional<PageReport> report;  // with the document-structure extension
        std::vector<PageLink> links;
    };
    std::vector<Page> pages_;
    std::vector<OutlineEntry> outline_;
    std::vector<std::pair<std::int64_t, std::string>> fonts_;
    std::vector<std::pair<std::int64_t, std::string>> properties_;
    PageReportReader report_reader_;
};

}  // namespace xpshost

#endif  // XPSFILTER_HOST_OUTPUTS_INFO_SINK_H_
