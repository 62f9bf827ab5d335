// The filter's calls decoded once into the events of a page device (page_device.h): records are
// read in place as they come, the outline of a path or clip is gathered into buffers kept from
// path to path, and a path reaches the device at the break after its records, with its paint.
#ifndef XPSFILTER_HOST_DEVICE_DEVICE_SINK_H_
#define XPSFILTER_HOST_DEVICE_DEVICE_SINK_H_

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/call_sink.h"
#include "device/page_device.h"

namespace xpshost {

class DeviceSink : public CallSink {
  public:
    explicit DeviceSink(PageDevice& device);

    void Receive(RoutineCall call) override;
    void ReceiveGraphic(std::uint32_t code, std::span<const std::uint8_t> data) override;
    void ReceiveGraphicAttr(std::uint32_t code, std::span<const std::uint8_t> data) override;
    void ReceiveChar(std::uint16_t character) override;
    bool TakesGraphic(std::uint32_t code) const override;
    void SectionStarts(const PositionRecord& position, int index) override;

    // Ends the page still open, when the reading stopped inside it.
    void Finish();
    // The page reports received (document-structure extension).
    const std::vector<PageReport>& PageReports() const { return reports_; }

  private:
    // An outline being gathered: the commands and their points.
    struct OutlineBuffer {
        std::vector<char> commands;
        std::vector<FinePoint> points;
        void Clear();
        void Add(char command, std::span<const FinePoint> points);
        Outline View() const { return {commands, points}; }
    };

    void BeginPage(int width, int height);
    void EndPage();
    void EndPath();
    void EndRun();
    void AddPoints(char command, std::span<const XpsPoint> points);
    // A packed outline record: its commands and points added to the outline being gathered.
    void AddOutline(std::span<const std::uint8_t> data);
    OutlineBuffer& Buffer() { return in_clip_ ? clip_ : outline_; }

    PageDevice& device_;
    std::vector<PageReport> reports_;
    unsigned uses_ = 0;
    bool page_open_ = false;
    PositionRecord next_section_{};  // where the page to come stands
    int next_index_ = 0;
    std::vector<Matrix> canvases_;  // composed, innermost last
    std::map<std::int64_t, std::string> fonts_;
    // The run settings, which last until a later run changes them.
    std::uint32_t color_ = 0;
    std::string family_;
    double size_ = 0;
    bool bold_ = false;
    bool italic_ = false;
    bool in_run_ = false;
    int element_ = 0;  // the page's elements ended so far
    GlyphRun run_;
    std::uint16_t pending_unit_ = 0;
    // The path being drawn, and its paint until its element break.
    OutlineBuffer outline_;
    OutlineBuffer clip_;
    bool in_clip_ = false;
    // The masks begun (innermost last), each true once its brush came and it was entered; and
    // whether the record just before was a mask's begin, whose brush comes next.
    std::vector<bool> masks_;
    bool mask_brush_next_ = false;
    // The brush record of the mask just begun, entered when it can be read.
    void EnterMask(std::uint32_t code, std::span<const std::uint8_t> data);
    bool path_pending_ = false;
    bool path_filled_ = false;
    bool has_fill_color_ = false;
    std::uint32_t fill_color_ = 0;
    std::uint32_t fill_alpha_ = 255;
    bool stroked_ = false;
    StrokeStyle stroke_;
    std::optional<ImageFill> image_;
    std::optional<GradientFill> gradient_;
    std::optional<ImageFill> stroke_image_;
    std::optional<GradientFill> stroke_gradient_;
    PageReportReader report_reader_;
};

}  // namespace xpshost

#endif  // XPSFILTER_HOST_DEVICE_DEVICE_SINK_H_
