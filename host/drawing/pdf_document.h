// A document as one PDF drawn on cairo (cairo_drawing.h): a page of the input's size in points
// for each page, its drawing vector, its runs shown in the embedded fonts (which cairo subsets
// and embeds) with their text, so that the PDF's text can be searched and selected; its links
// as link annotations, the outline as bookmarks and the document's properties as the PDF's.
#ifndef XPSFILTER_HOST_DRAWING_PDF_DOCUMENT_H_
#define XPSFILTER_HOST_DRAWING_PDF_DOCUMENT_H_

#include <cairo.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "device/device_sink.h"
#include "drawing/cairo_drawing.h"
#include "drawing/cairo_fonts.h"
#include "drawing/cairo_images.h"
#include "media/font_outlines.h"
#include "media/package_images.h"
#include "outputs/drawing_module.h"

namespace xpshost {

// The pages of one PDF, written into `out` as cairo makes it.
class PdfDevice : public CairoDrawing {
  public:
    PdfDevice(const CairoSources& sources, CairoFontFaces* faces, std::string* out);
    ~PdfDevice() override;

    void OnLink(const PageLink& link) override;
    void OnOutlineEntry(const OutlineEntry& entry) override;
    void OnDocumentProperty(std::int64_t code, const std::string& value) override;
    // Ends the PDF: its bookmarks and properties written, the file complete in `out`. The
    // failure when cairo could not make it (nothing then in `out`), else empty.
    std::string Finish();
    // Links left out for their scheme.
    int UnsafeLinks() const { return unsafe_links_; }

  private:
    cairo_t* BeginSurface(const PageStart& page) override;
    void EndSurface(const PageStart& page) override;
    cairo_font_face_t* RunFace(const std::string& font) override { return faces_->Face(font); }

    CairoFontFaces* faces_;
    std::string* out_;
    cairo_surface_t* surface_ = nullptr;
    cairo_t* page_ = nullptr;  // the context of the page being drawn
    int pages_ = 0;
    std::map<std::pair<int, int>, int> pdf_pages_;  // document, page in it: the PDF's page
    int unsafe_links_ = 0;
    std::vector<OutlineEntry> outline_;
    std::vector<std::pair<std::int64_t, std::string>> properties_;
};

class PdfDocument : public DocumentFile {
  public:
    // The fonts and images come from the package of `path`, or of `bytes` when given (kept by
    // the caller while this lives).
    PdfDocument(const std::string& path, const std::string* bytes);

    StreamSettings Settings() const override;
    CallSink& Sink() override { return sink_; }
    void Finish(int reached) override;
    std::vector<PageReport> PageReports() const override { return sink_.PageReports(); }
    std::vector<std::string> Notes() const override;
    const std::string& Bytes() const override { return pdf_; }
    std::string Failure() const override { return failure_; }

  private:
    std::string pdf_;
    std::string failure_;
    PackageSources package_;
    CairoFontFaces faces_;
    PdfDevice device_;
    DeviceSink sink_;
};

}  // namespace xpshost

#endif  // XPSFILTER_HOST_DRAWING_PDF_DOCUMENT_H_
