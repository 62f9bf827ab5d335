#include "drawing/pdf_document.h"

#include <cairo-pdf.h>

#include <cmath>
#include <map>

#include "core/number_text.h"
#include "outputs/finite_numbers.h"
#include "outputs/xml_text.h"

namespace xpshost {
namespace {

// Points a page unit (1/96 inch).
constexpr double kPointsPerUnit = 72.0 / 96.0;
// The most bytes a PDF may come to.
constexpr std::size_t kMostPdfBytes = std::size_t{4} << 30;

cairo_status_t Append(void* closure, const unsigned char* data, unsigned int length) {
    auto* out = static_cast<std::string*>(closure);
    if (out->size() + length > kMostPdfBytes) {
        return CAIRO_STATUS_WRITE_ERROR;
    }
    out->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// `text` as a string of cairo's tag attributes: in single quotes, with quotes and backslashes
// escaped.
std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
        if (c == '\'' || c == '\\') {
            quoted += '\\';
        }
        quoted += c;
    }
    return quoted + "'";
}

// The PDF property each document property is, by its code (the title 1, the subject 2, the
// creator 3, the keywords 4, created 8, modified 9).
std::optional<cairo_pdf_metadata_t> PdfProperty(std::int64_t code) {
    switch (code) {
        case 1:
            return CAIRO_PDF_METADATA_TITLE;
        case 2:
            return CAIRO_PDF_METADATA_SUBJECT;
        case 3:
            return CAIRO_PDF_METADATA_AUTHOR;
        case 4:
            return CAIRO_PDF_METADATA_KEYWORDS;
        case 8:
            return CAIRO_PDF_METADATA_CREATE_DATE;
        case 9:
            return CAIRO_PDF_METADATA_MOD_DATE;
        default:
            return std::nullopt;
    }
}

// Whether `value` is a date as cairo takes one: ISO 8601, "YYYY-MM-DDThh:mm:ss" and a zone.
bool IsIsoDate(const std::string& value) {
    static constexpr std::string_view kShape = "dddd-dd-ddTdd:dd:dd";
    if (value.size() < kShape.size()) {
        return false;
    }
    for (std::size_t i = 0; i < kShape.size(); ++i) {
        const bool digit = value[i] >= '0' && value[i] <= '9';
        if (kShape[i] == 'd' ? !digit : value[i] != kShape[i]) {
            return false;
        }
    }
    return true;
}

std::string PageDestination(int index) { return "page-" + std::to_string(index); }

}  // namespace

PdfDevice::PdfDevice(const CairoSources& sources, CairoFontFaces* faces, std::string* out)
    : CairoDrawing(sources), faces_(faces), out_(out) {}

PdfDevice::~PdfDevice() {
    cairo_destroy(page_);
    cairo_surface_destroy(surface_);
}

cairo_t* PdfDevice::BeginSurface(const PageStart& page) {
    const double width = std::max(1, page.width) * kPointsPerUnit;
    const double height = std::max(1, page.height) * kPointsPerUnit;
    if (surface_ == nullptr) {
        surface_ = cairo_pdf_surface_create_for_stream(&Append, out_, width, height);
        cairo_pdf_surface_set_metadata(surface_, CAIRO_PDF_METADATA_CREATOR, "xpsfilter");
    } else {
        cairo_pdf_surface_set_size(surface_, width, height);
    }
    page_ = cairo_create(surface_);
    pdf_pages_[{page.document, page.page_in_document}] = ++pages_;
    if (cairo_status(page_) != CAIRO_STATUS_SUCCESS) {
        return nullptr;
    }
    cairo_scale(page_, kPointsPerUnit, kPointsPerUnit);
    // Where internal links to this page lead.
    const std::string destination = "name=" + Quoted(PageDestination(page.index)) + " x=0 y=0";
    cairo_tag_begin(page_, CAIRO_TAG_DEST, destination.c_str());
    cairo_tag_end(page_, CAIRO_TAG_DEST);
    return page_;
}

void PdfDevice::EndSurface(const PageStart& /*page*/) {
    if (page_ != nullptr) {
        cairo_show_page(page_);
        cairo_destroy(page_);
        page_ = nullptr;
    }
}

void PdfDevice::OnLink(const PageLink& link) {
    if (page_ == nullptr || !Finite(std::array{link.x, link.y, link.width, link.height})) {
        return;
    }
    // Internal links lead to their page; external ones only of the schemes a reader may follow
    // safely.
    std::string target;
    if (link.target_index > 0) {
        // Named by the page's index: the page may come later, or not at all (--pages).
        target = "dest=" + Quoted(PageDestination(link.target_index));
    } else if (IsSafeLinkUri(link.uri)) {
        target = "uri=" + Quoted(link.uri);
    } else {
        unsafe_links_ += link.uri.find(':') != std::string::npos ? 1 : 0;
        return;
    }
    // The area in points from the page's top left, under no transform: what cairo reads a
    // link's rectangle as, whichever way its versions read it.
    const auto points = [](double units) { return ShortNumber(units * kPointsPerUnit); };
    const std::string attributes = "rect=[" + points(link.x) + " " + points(link.y) + " " +
                                   points(link.width) + " " + points(link.height) + "] " + target;
    cairo_save(page_);
    cairo_identity_matrix(page_);
    cairo_tag_begin(page_, CAIRO_TAG_LINK, attributes.c_str());
    cairo_tag_end(page_, CAIRO_TAG_LINK);
    cairo_restore(page_);
}

void PdfDevice::OnOutlineEntry(const OutlineEntry& entry) { outline_.push_back(entry); }

void PdfDevice::OnDocumentProperty(std::int64_t code, const std::string& value) {
    properties_.emplace_back(code, value);
}

std::string PdfDevice::Finish() {
    if (surface_ == nullptr) {
        return "no page to write";
    }
    // Bookmarks nest by their levels: each under the nearest entry of a lower level before it.
    std::vector<std::pair<int, int>> open;  // level, bookmark id
    for (const OutlineEntry& entry : outline_) {
        while (!open.empty() && open.back().first >= entry.level) {
            open.pop_back();
        }
        const int parent = open.empty() ? CAIRO_PDF_OUTLINE_ROOT : open.back().second;
        const auto page = pdf_pages_.find({entry.target_document, entry.target_page});
        const std::string link =
            page != pdf_pages_.end() ? "page=" + std::to_string(page->second) : std::string();
        const int id = cairo_pdf_surface_add_outline(surface_, parent, entry.title.c_str(),
                                                     link.c_str(), cairo_pdf_outline_flags_t{});
        open.emplace_back(entry.level, id);
    }
    for (const auto& [code, value] : properties_) {
        const std::optional<cairo_pdf_metadata_t> property = PdfProperty(code);
        const bool date =
            property == CAIRO_PDF_METADATA_CREATE_DATE || property == CAIRO_PDF_METADATA_MOD_DATE;
        if (property && (!date || IsIsoDate(value))) {
            cairo_pdf_surface_set_metadata(surface_, *property, value.c_str());
        }
    }
    cairo_surface_finish(surface_);
    const cairo_status_t status = cairo_surface_status(surface_);
    if (status != CAIRO_STATUS_SUCCESS) {
        out_->clear();
        return cairo_status_to_string(status);
    }
    return "";
}

PdfDocument::PdfDocument(const std::string& path, const std::string* bytes)
    : package_(path, bytes),
      faces_(&package_.fonts),
      device_(package_.Sources(), &faces_, &pdf_),
      sink_(device_) {}

StreamSettings PdfDocument::Settings() const {
    return {.text_only = false, .extensions = kKnownExtensions};
}

void PdfDocument::Finish(int /*reached*/) {
    sink_.Finish();
    failure_ = device_.Finish();
}

std::vector<std::string> PdfDocument::Notes() const {
    std::vector<std::string> notes = package_.Notes();
    if (const int links = device_.UnsafeLinks(); links > 0) {
        notes.push_back(std::to_string(links) + (links == 1 ? " link" : " links") +
                        " left out: of a scheme other than http, https and mailto");
    }
    return notes;
}

}  // namespace xpshost
