// The page report of the document-structure extension: what a page's reading met and dropped,
// counted while either parser reads it, and sent at the page's end.
#include "frame/host_calls.h"
#include "frame/instance.h"
#include "frame/xml_part.h"
#include "markup/markup.h"
#include "markup/resources.h"
#include "page/page.h"

namespace xpsfilter {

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

void CountPathForReport(const char16_t* fill, std::uint32_t units, FilterInstance* instance) {
    if (instance->stream.report != nullptr && ReadsDocumentStructure(instance) && fill != nullptr &&
        units > 0) {
        CountFillInReport(instance, KeyHash(fill, units));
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
        .flags =
            (report.ended_early != 0 ? XPS_PAGE_MARKUP_ENDED_EARLY : 0u) |
            (report.part_missing != 0 ? XPS_PAGE_MARKUP_MISSING : 0u) |
            (TextDrawnAsShapes(report) ? XPS_PAGE_TEXT_AS_SHAPES : 0u) |
            (outline_damaged ? XPS_PAGE_OUTLINE_DAMAGED : 0u) |
            (report.story_damaged != 0 ? XPS_PAGE_STORY_DAMAGED : 0u) |
            (report.out_of_memory != 0 || report.missing_for_memory != 0 ? XPS_PAGE_OUT_OF_MEMORY
                                                                         : 0u),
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
    OutputPageStory(page, instance);
    if (report.colors_without_profile != 0) {
        const XpsPageColorReportRecord colors{.colors_without_profile =
                                                  report.colors_without_profile};
        OutGraphic(instance, XPS_GRAPHIC_PAGE_COLOR_REPORT, sizeof(colors), &colors);
    }
    if (instance->stream.unreadable_runs != 0) {
        const XpsPageTextReportRecord text{.unreadable_runs = instance->stream.unreadable_runs};
        OutGraphic(instance, XPS_GRAPHIC_PAGE_TEXT_REPORT, sizeof(text), &text);
    }
    OutGraphic(instance, XPS_GRAPHIC_PAGE_REPORT, sizeof(record), &record);
}

}  // namespace xpsfilter
