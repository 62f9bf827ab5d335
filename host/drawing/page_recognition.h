// The text of pages that draw it as shapes, recognised: each page asked for drawn by the cairo
// device at 300 pixels an inch and read by Tesseract, line by line in its reading order.
#ifndef XPSFILTER_HOST_DRAWING_PAGE_RECOGNITION_H_
#define XPSFILTER_HOST_DRAWING_PAGE_RECOGNITION_H_

#include <memory>
#include <set>
#include <string>
#include <utility>

#include "device/device_sink.h"
#include "drawing/cairo_device.h"
#include "drawing/cairo_images.h"
#include "media/font_outlines.h"
#include "media/package_images.h"
#include "outputs/drawing_module.h"

namespace tesseract {
class TessBaseAPI;
}

namespace xpshost {

class TesseractPages : public PageRecognition {
  public:
    static constexpr double kDpi = 300;

    explicit TesseractPages(const RecognitionRequest& request);
    ~TesseractPages() override;

    StreamSettings Settings() const override;
    CallSink& Sink() override { return sink_; }
    void Finish(int reached) override;
    std::vector<PageReport> PageReports() const override { return sink_.PageReports(); }
    const Lines& Recognised() const override { return lines_; }
    std::string Failure() const override { return failure_; }

  private:
    void Recognise(const PageStart& page, const PagePixels& pixels);
    tesseract::TessBaseAPI* Engine();

    std::string language_;
    int milliseconds_a_page_;
    std::set<std::pair<int, int>> wanted_;
    Lines lines_;
    std::string failure_;
    std::unique_ptr<tesseract::TessBaseAPI> engine_;
    bool engine_tried_ = false;
    PackageSources package_;
    CairoDevice device_;
    DeviceSink sink_;
};

}  // namespace xpshost

#endif  // XPSFILTER_HOST_DRAWING_PAGE_RECOGNITION_H_
