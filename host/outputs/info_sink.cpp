#include "outputs/info_sink.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "outputs/json.h"
#include "outputs/structure_json.h"
#include "xpscommon/utf.h"
#include "xpsfilter/filter.h"
#include "xpsfilter/graphics.h"
#include "xpsfilter/host.h"
#include "xpsfilter/routines.h"

namespace xpshost {
namespace {

const char* PropertyName(std::int64_t code) {
    static constexpr const char* kNames[] = {
        "title",          "subject",  "creator",    "keywords", "description",
        "lastModifiedBy", "revision", "created",    "modified", "category",
        "contentStatus",  "language", "identifier", "version"};
    return code >= 1 && code <= 14 ? kNames[code - 1] : "unknown";
}

}  // namespace

void InfoSink::SectionStarts(const PositionRecord& position, int index) {
    pages_.push_back(
        {.document = position.document_index + 1, .page = position.page_index + 1, .index = index});
}

void InfoSink::Receive(RoutineCall call) {
    Page* page = pages_.empty() ? nullptr : &pages_.back();
    switch (call.id) {
        case XPS_ROUTINE_OUT_PAGE_HEADER:
            if (const auto header = DataAs<PageHeaderRecord>(call); page != nullptr && header) {
                page->width = header->width;
                page->height = header->height;
            }
            break;
        case XPS_ROUTINE_OUT_GRAPHIC:
            if (std::optional<OutlineEntry> entry = OutlineEntryOf(call)) {
                outline_.push_back(std::move(*entry));
            } else if (page != nullptr && call.args[0] == XPS_GRAPHIC_GLYPH_RUN) {
                ++page->glyph_runs;
            } else if (page != nullptr && call.args[0] == XPS_GRAPHIC_PATH_BEGIN) {
                ++page->paths;
            } else if (page != nullptr && call.args[0] == XPS_GRAPHIC_PAGE_REPORT) {
                page->report = PageReportOf(call);
            } else if (std::optional<PageLink> link = PageLinkOf(call); page && link) {
                page->links.push_back(std::move(*link));
            }
            break;
        case XPS_ROUTINE_OUT_FONT_NAME:
            fonts_.emplace_back(call.args[0], xpscommon::Utf8OfUnits(call.units));
            break;
        case XPS_ROUTINE_OUT_DOC_PROPERTY:
            properties_.emplace_back(call.args[0], xpscommon::Utf8OfUnits(call.units));
            break;
        default:
            break;
    }
}

void InfoSink::StreamCall(std::string_view name, int status) {
    if (name == "VwStreamSection" && status != 0 && !pages_.empty()) {
        pages_.back().failed = true;
    }
}

std::vector<PageReport> InfoSink::PageReports() const {
    std::vector<PageReport> reports;
    for (const Page& page : pages_) {
        if (page.report) {
            reports.push_back(*page.report);
        }
    }
    return reports;
}

std::string InfoSink::Json(const std::string& path) const {
    std::set<int> documents;
    int glyph_runs = 0;
    int paths = 0;
    std::string pages = "[";
    std::string failed = "[";
    std::set<int> damaged_outlines;
    for (const Page& page : pages_) {
        if (page.report && page.report->outline_damaged) {
            damaged_outlines.insert(page.document);
        }
        documents.insert(page.document);
        glyph_runs += page.glyph_runs;
        paths += page.paths;
        // Numbered as the layout's JSON lines number them: within the document and across all.
        const std::string where = "{\"document\":" + std::to_string(page.document) +
                                  ",\"page\":" + std::to_string(page.page) +
                                  ",\"index\":" + std::to_string(page.index);
        pages += (pages.size() > 1 ? "," : "") + where +
                 ",\"width\":" + std::to_string(page.width) +
                 ",\"height\":" + std::to_string(page.height) +
                 ",\"glyph_runs\":" + std::to_string(page.glyph_runs) +
                 ",\"paths\":" + std::to_string(page.paths);
        if (page.report) {
            pages += ",\"links\":[";
            for (std::size_t i = 0; i < page.links.size(); ++i) {
                pages += (i > 0 ? "," : "") + LinkJson(page.links[i]);
            }
            pages += std::string("],\"markup_ended_early\":") +
                     (page.report->Damaged() ? "true" : "false") +
                     ",\"dropped\":" + DroppedJson(*page.report) + ",\"text_drawn_as_shapes\":" +
                     (page.report->text_drawn_as_shapes ? "true" : "false");
        }
        pages += "}";
        if (page.failed) {
            failed += (failed.size() > 1 ? "," : "") + where + "}";
        }
    }
    std::string fonts = "[";
    for (const auto& [id, family] : fonts_) {
        fonts += (fonts.size() > 1 ? "," : "") + std::string("{\"id\":") + std::to_string(id) +
                 ",\"family\":" + JsonString(family) + "}";
    }
    std::string properties = "{";
    for (const auto& [code, text] : properties_) {
        properties += (properties.size() > 1 ? "," : "") + JsonString(PropertyName(code)) + ":" +
                      JsonString(text);
    }
    return "{\"file\":" + JsonString(path) + ",\"documents\":" + std::to_string(documents.size()) +
           ",\"pages\":" + pages + "],\"fonts\":" + fonts + "],\"properties\":" + properties +
           "},\"glyph_runs\":" + std::to_string(glyph_runs) +
           ",\"paths\":" + std::to_string(paths) + ",\"failed_pages\":" + failed +
           "],\"outlines\":" + OutlinesJson(outline_, damaged_outlines) + "}";
}

}  // namespace xpshost
