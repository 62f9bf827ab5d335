// The page report of the document-structure extension: what a page's reading met and dropped,
// counted while either parser reads it, and sent at the page's end.
#include <string>

#include "frame/host_calls.h"
#include "frame/instance.h"
#include "frame/xml_part.h"
#include "markup/markup.h"
#include "markup/resources.h"
#include "page/page.h"

namespace xpsfilter {
namespace {

// The attribute `name` of the element whose start tag came last, or null.
const char16_t* Attribute(FilterInstance* instance, const char* name, std::uint32_t* units) {
    const char16_t* value = nullptr;
    *units = 0;
    if (UTXMLGetAttribute(&instance->stream.reader, kXpsNamespaceId, name, &value, units) !=
            UT_STATUS_OK ||
        value == nullptr || *units == 0) {
        return nullptr;
    }
    return value;
}

bool StartsWith(const char16_t* text, std::uint32_t units, const char16_t* prefix) {
    const std::size_t length = std::char_traits<char16_t>::length(prefix);
    return units > length && std::char_traits<char16_t>::compare(text, prefix, length) == 0;
}

// Counts a distinct Fill value among the page's first few.
void CountFill(PageReportValue& report, std::uint32_t hash) {
    for (std::uint32_t i = 0; i < report.fill_count && i < kMostDistinctFills; ++i) {
        if (report.fills[i] == hash) {
            return;
        }
    }
    if (report.fill_count < kMostDistinctFills) {
        report.fills[report.fill_count] = hash;
    }
    if (report.fill_count <= kMostDistinctFills) {
        ++report.fill_count;
    }
}

// True for no RenderTransform, or one whose matrix only translates.
bool PlacedByTranslation(FilterInstance* instance) {
    std::uint32_t units = 0;
    const char16_t* text = Attribute(instance, "RenderTransform", &units);
    if (text == nullptr) {
        return true;
    }
    TransformValue transform{};
    ParseMatrixText(text, units, transform);
    return transform.present != 0 && transform.m11 == 1 && transform.m12 == 0 &&
           transform.m21 == 0 && transform.m22 == 1;
}

}  // namespace

void CountElementForReport(bool glyphs, FilterInstance* instance) {
    CountInReport(instance, &PageReportValue::elements_read);
    if (glyphs) {
        CountInReport(instance, &PageReportValue::glyph_runs);
    }
}

void CountUnknownElement(const TagRecord& tag, FilterInstance* instance) {
    if (tag.tag_id == 0 || tag.namespace_id == 0) {
        CountInReport(instance, &PageReportValue::unknown_elements);
    }
}

void CountPathForReport(FilterInstance* instance) {
    PageReportValue* report = instance->stream.report;
    if (report == nullptr || !ReadsDocumentStructure(instance)) {
        return;
    }
    std::uint32_t units = 0;
    if (const char16_t* fill = Attribute(instance, "Fill", &units); fill != nullptr) {
        ++report->filled_paths;
        CountFill(*report, KeyHash(fill, units));
    }
    const char16_t* data = Attribute(instance, "Data", &units);
    if (data != nullptr && StartsWith(data, units, u"{StaticResource") &&
        PlacedByTranslation(instance)) {
        ++report->placed_geometries;
    }
}

bool TextDrawnAsShapes(const PageReportValue& report) {
    return report.glyph_runs == 0 &&
           ((report.filled_paths >= 100 && report.fill_count <= kMostDistinctFills) ||
            report.placed_geometries >= 50);
}

void OutputPageReport(const PageRecord& page, FilterInstance* instance) {
    const PageReportValue& report = page.report;
    const StreamState& stream = instance->stream;
    const PositionRecord& position = stream.position;
    const bool outline_damaged = position.page_index == 0 && position.document_index >= 0 &&
                                 position.document_index < stream.document_count &&
                                 stream.documents[position.document_index].outline_damaged != 0;
    const XpsPageReportRecord record{
        .document_index = static_cast<std::uint32_t>(position.document_index),
        .page_index = static_cast<std::uint32_t>(position.page_index),
        .flags = (report.ended_early != 0 ? XPS_PAGE_MARKUP_ENDED_EARLY : 0u) |
                 (report.part_missing != 0 ? XPS_PAGE_MARKUP_MISSING : 0u) |
                 (TextDrawnAsShapes(report) ? XPS_PAGE_TEXT_AS_SHAPES : 0u) |
                 (outline_damaged ? XPS_PAGE_OUTLINE_DAMAGED : 0u),
        .elements_read = report.elements_read,
        .unknown_elements = report.unknown_elements,
        .missing_keys = page.missing_resource_keys,
        .unusable_brushes = report.unusable_brushes,
        .unreadable_fonts = report.unreadable_fonts,
        .unnamed_images = report.unnamed_images,
        .glyph_runs = report.glyph_runs,
        .filled_paths = report.filled_paths,
        .distinct_fills = report.fill_count,
        .placed_geometries = report.placed_geometries,
    };
    OutGraphic(instance, XPS_GRAPHIC_PAGE_REPORT, sizeof(record), &record);
}

}  // namespace xpsfilter
