/*
 * Gathers what the calls tell about an input and writes it as one JSON object. SectionStarts opens
 * a page record, and page-level calls are credited to the newest record, so the order of calls
 * decides which page they count for. Fonts, properties and outline entries are kept for the whole
 * input, whatever page is open. Json only reads what was gathered so far, so calls arriving after
 * it are not in its result.
 */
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

// Codes count from 1: 1 gives "title", 14 "version", and 0 or 15 "unknown". The range is tested
// before the lookup, which keeps the index within the table.
const char* PropertyName(std::int64_t code) {
    static constexpr const char* kNames[] = {
        "title",          "subject",  "creator",    "keywords", "description",
        "lastModifiedBy", "revision", "created",    "modified", "category",
        "contentStatus",  "language", "identifier", "version"};
    return code >= 1 && code <= 14 ? kNames[code - 1] : "unknown";
}

}  // namespace

void InfoSink::SectionStarts(const PositionRecord& position, int index) {
    // Positions count from 0 and the records from 1, so document_index 0 becomes document 1;
    // `index` is kept as given.
    pages_.push_back(
        {.document = position.document_index + 1, .page = position.page_index + 1, .index = index});
}

void InfoSink::Receive(RoutineCall call) {
    // Null until the first section starts. The pointer is good for this call only, since a later
    // push_back may move the records.
    Page* page = pages_.empty() ? nullptr : &pages_.back();
    switch (call.id) {
        case XPS_ROUTINE_OUT_PAGE_HEADER:
            if (const auto header = DataAs<PageHeaderRecord>(call); page != nullptr && header) {
                page->width = header->width;
                page->height = header->height;
            }
            break;
        case XPS_ROUTINE_OUT_GRAPHIC:
            // The first test that matches takes the call, so one read as an outline entry is
            // neither counted nor offered to the report reader.
            if (std::optional<OutlineEntry> entry = OutlineEntryOf(call)) {
                outline_.push_back(std::move(*entry));
            } else if (page != nullptr && call.args[0] == XPS_GRAPHIC_GLYPH_RUN) {
                ++page->glyph_runs;
            } else if (page != nullptr && call.args[0] == XPS_GRAPHIC_PATH_BEGIN) {
                ++page->paths;
            } else if (std::optional<PageReport> report = report_reader_.Read(call)) {
                // A report that comes before any page is dropped; a second one for the same page
                // replaces the first.
                if (page != nullptr) {
                    page->report = report;
                }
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
    // A failed section marks the newest record, which stays in the list with whatever it has
    // gathered.
    if (name == "VwStreamSection" && status != 0 && !pages_.empty()) {
        pages_.back().failed = true;
    }
}

std::vector<PageReport> InfoSink::PageReports() const {
    std::vector<PageReport> reports;
    for (const Page& page : pages_) {
        // Pages without a report are skipped, so the result can be shorter than the page list and
        // its positions need not match it.
        if (page.report) {
            reports.push_back(*page.report);
        }
    }
    return reports;
}

namespace {

// Where a page stands, numbered as the layout's JSON lines number it: within the document and
// across all.
void WritePlace(JsonWriter& json, int document, int page, int index) {
    json.Key("document").Int(document).Key("page").Int(page).Key("index").Int(index);
}

}  // namespace

std::string InfoSink::Json(const std::string& path) const {
    // A set, so a document counts once however many pages it has: pages of documents 1, 1 and 2
    // give 2.
    std::set<int> documents;
    std::set<int> damaged_outlines;
    int glyph_runs = 0;
    int paths = 0;
    for (const Page& page : pages_) {
        if (page.report && page.report->outline_damaged) {
            damaged_outlines.insert(page.document);
        }
        documents.insert(page.document);
        glyph_runs += page.glyph_runs;
        paths += page.paths;
    }
    std::string out;
    JsonWriter json(out);
    json.BeginObject()
        .Key("file")
        .String(path)
        .Key("documents")
        .Int(static_cast<std::int64_t>(documents.size()));
    json.Key("pages").BeginArray();
    for (const Page& page : pages_) {
        json.BeginObject();
        WritePlace(json, page.document, page.page, page.index);
        json.Key("width")
            .Int(page.width)
            .Key("height")
            .Int(page.height)
            .Key("glyph_runs")
            .Int(page.glyph_runs)
            .Key("paths")
            .Int(page.paths);
        // Without a report these keys are left out, "links" included, even if links were gathered.
        if (page.report) {
            json.Key("links").BeginArray();
            for (const PageLink& link : page.links) {
                WriteLink(json, link);
            }
            json.EndArray().Key("markup_ended_early").Bool(page.report->Damaged()).Key("dropped");
            WriteDropped(json, *page.report);
            json.Key("text_drawn_as_shapes").Bool(page.report->text_drawn_as_shapes);
        }
        json.EndObject();
    }
    json.EndArray().Key("fonts").BeginArray();
    for (const auto& [id, family] : fonts_) {
        json.BeginObject().Key("id").Int(id).Key("family").String(family).EndObject();
    }
    json.EndArray().Key("properties").BeginObject();
    for (const auto& [code, text] : properties_) {
        json.Key(PropertyName(code)).String(text);
    }
    json.EndObject()
        .Key("glyph_runs")
        .Int(glyph_runs)
        .Key("paths")
        .Int(paths)
        .Key("failed_pages")
        .BeginArray();
    // Failed pages are listed here by place alone; their full entries are in "pages" as well.
    for (const Page& page : pages_) {
        if (page.failed) {
            json.BeginObject();
            WritePlace(json, page.document, page.page, page.index);
            json.EndObject();
        }
    }
    json.EndArray().Key("outlines");
    WriteOutlines(json, outline_, damaged_outlines);
    json.EndObject();
    return out;
}

}  // namespace xpshost
