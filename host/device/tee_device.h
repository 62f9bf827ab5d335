// One page device's events handed to two, the first before the second.
#ifndef XPSFILTER_HOST_DEVICE_TEE_DEVICE_H_
#define XPSFILTER_HOST_DEVICE_TEE_DEVICE_H_

#include "device/page_device.h"

namespace xpshost {

// Lets one reading feed two outputs: being a PageDevice itself, it stands wherever one device is
// expected, and a tee can be given to another tee to reach three. The overrides call the first
// device, then the second, with the same arguments, so the first is done with an event before the
// second sees it.
class TeeDevice : public PageDevice {
  public:
    TeeDevice(PageDevice& first, PageDevice& second) : first_(first), second_(second) {}

    // The union, so that neither device loses data it draws with: kOutlines (1) from one and
    // kGlyphDetail (2) from the other give 3. A device may therefore be sent paths, clips or glyph
    // detail that it did not ask for itself.
    unsigned Using() const override { return first_.Using() | second_.Using(); }
    void OnPageBegin(const PageStart& page) override {
        first_.OnPageBegin(page);
        second_.OnPageBegin(page);
    }
    void OnPageEnd() override {
        first_.OnPageEnd();
        second_.OnPageEnd();
    }
    void OnCanvasEnter(const Matrix& matrix) override {
        first_.OnCanvasEnter(matrix);
        second_.OnCanvasEnter(matrix);
    }
    void OnCanvasLeave() override {
        first_.OnCanvasLeave();
        second_.OnCanvasLeave();
    }
    void OnRun(const GlyphRun& run) override {
        first_.OnRun(run);
        second_.OnRun(run);
    }
    // The outline holds spans and the paint holds pointers, so both devices read the same memory;
    // one that needs it after the call must copy it.
    void OnPath(const Outline& outline, const PathPaint& paint) override {
        first_.OnPath(outline, paint);
        second_.OnPath(outline, paint);
    }
    void OnVisualTile(const VisualTile& tile) override {
        first_.OnVisualTile(tile);
        second_.OnVisualTile(tile);
    }
    void OnMaskEnter(const OpacityMask& mask) override {
        first_.OnMaskEnter(mask);
        second_.OnMaskEnter(mask);
    }
    void OnMaskLeave() override {
        first_.OnMaskLeave();
        second_.OnMaskLeave();
    }
    void OnClipEnter(const Outline& outline) override {
        first_.OnClipEnter(outline);
        second_.OnClipEnter(outline);
    }
    void OnClipLeave() override {
        first_.OnClipLeave();
        second_.OnClipLeave();
    }
    void OnLink(const PageLink& link) override {
        first_.OnLink(link);
        second_.OnLink(link);
    }
    void OnPageReport(const PageReport& report) override {
        first_.OnPageReport(report);
        second_.OnPageReport(report);
    }
    void OnStoryNode(const StoryNode& node) override {
        first_.OnStoryNode(node);
        second_.OnStoryNode(node);
    }
    void OnOutlineEntry(const OutlineEntry& entry) override {
        first_.OnOutlineEntry(entry);
        second_.OnOutlineEntry(entry);
    }
    void OnPageCount(int documents, int pages) override {
        first_.OnPageCount(documents, pages);
        second_.OnPageCount(documents, pages);
    }

  private:
    // Held by reference, not owned: both devices must outlive the tee.
    PageDevice& first_;
    PageDevice& second_;
};

}  // namespace xpshost

#endif  // XPSFILTER_HOST_DEVICE_TEE_DEVICE_H_
