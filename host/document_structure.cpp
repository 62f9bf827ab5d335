#include "document_structure.h"

#include "json.h"
#include "xpsfilter/graphics.h"
#include "xpsfilter/routines.h"

namespace xpshost {
namespace {

std::string Where(const PageReport& report) {
    return "document " + std::to_string(report.document) + ", page " + std::to_string(report.page) +
           ": ";
}

std::string OrNull(int value) { return value > 0 ? std::to_string(value) : std::string("null"); }

}  // namespace

std::optional<PageLink> PageLinkOf(const RoutineCall& call) {
    if (call.id != XPS_ROUTINE_OUT_GRAPHIC || call.args[0] != XPS_GRAPHIC_LINK) {
        return std::nullopt;
    }
    const std::optional<XpsLinkRecord> record = DataAs<XpsLinkRecord>(call);
    if (!record || call.data.size() < sizeof(XpsLinkRecord) + record->uri_bytes) {
        return std::nullopt;
    }
    const bool found = record->target_document >= 0 && record->target_page >= 0;
    return PageLink{
        .x = record->area[0],
        .y = record->area[1],
        .width = record->area[2],
        .height = record->area[3],
        .uri = std::string(reinterpret_cast<const char*>(call.data.data()) + sizeof(XpsLinkRecord),
                           record->uri_bytes),
        .target_document = found ? record->target_document + 1 : 0,
        .target_page = found ? record->target_page + 1 : 0,
        .target_index = found && record->target_index >= 0 ? record->target_index + 1 : 0,
    };
}

std::optional<OutlineEntry> OutlineEntryOf(const RoutineCall& call) {
    if (call.id != XPS_ROUTINE_OUT_GRAPHIC || call.args[0] != XPS_GRAPHIC_OUTLINE_ENTRY) {
        return std::nullopt;
    }
    const std::optional<XpsOutlineEntryRecord> record = DataAs<XpsOutlineEntryRecord>(call);
    if (!record || call.data.size() < sizeof(XpsOutlineEntryRecord) +
                                          std::size_t{record->title_bytes} + record->target_bytes) {
        return std::nullopt;
    }
    const char* texts =
        reinterpret_cast<const char*>(call.data.data()) + sizeof(XpsOutlineEntryRecord);
    const bool found = record->target_document >= 0 && record->target_page >= 0;
    return OutlineEntry{
        .document = static_cast<int>(record->document) + 1,
        .level = static_cast<int>(record->level),
        .title = std::string(texts, record->title_bytes),
        .target = std::string(texts + record->title_bytes, record->target_bytes),
        .target_document = found ? record->target_document + 1 : 0,
        .target_page = found ? record->target_page + 1 : 0,
    };
}

namespace {

// One document's entries as a JSON array, nested by level.
std::string EntriesJson(const std::vector<OutlineEntry>& entries, std::size_t from,
                        std::size_t to) {
    std::string out = "[";
    // The levels of the entries whose children lists are open, and whether each open list (the
    // document's first, then each entry's children) has an item yet.
    std::vector<int> open;
    std::vector<bool> has_items{false};
    for (std::size_t i = from; i < to; ++i) {
        const OutlineEntry& entry = entries[i];
        while (!open.empty() && open.back() >= entry.level) {
            out += "]}";
            open.pop_back();
            has_items.pop_back();
        }
        out += has_items.back() ? "," : "";
        has_items.back() = true;
        out += "{\"level\":" + std::to_string(entry.level) +
               ",\"title\":" + JsonString(entry.title) + ",\"target\":" + JsonString(entry.target) +
               ",\"target_document\":" + OrNull(entry.target_document) +
               ",\"target_page\":" + OrNull(entry.target_page) + ",\"children\":[";
        open.push_back(entry.level);
        has_items.push_back(false);
    }
    for (std::size_t i = 0; i < open.size(); ++i) {
        out += "]}";
    }
    return out + "]";
}

}  // namespace

std::string OutlinesJson(const std::vector<OutlineEntry>& entries, const std::set<int>& damaged) {
    std::set<int> documents = damaged;
    for (const OutlineEntry& entry : entries) {
        documents.insert(entry.document);
    }
    std::string out = "[";
    for (const int document : documents) {
        std::size_t from = 0;
        while (from < entries.size() && entries[from].document != document) {
            ++from;
        }
        std::size_t to = from;
        while (to < entries.size() && entries[to].document == document) {
            ++to;
        }
        out += (out.size() > 1 ? ",{\"document\":" : "{\"document\":") + std::to_string(document) +
               ",\"damaged\":" + (damaged.contains(document) ? "true" : "false") +
               ",\"outline\":" + EntriesJson(entries, from, to) + "}";
    }
    return out + "]";
}

std::string LinkJson(const PageLink& link) {
    std::string out = "{\"x\":";
    AppendShortNumber(out, link.x);
    out += ",\"y\":";
    AppendShortNumber(out, link.y);
    out += ",\"width\":";
    AppendShortNumber(out, link.width);
    out += ",\"height\":";
    AppendShortNumber(out, link.height);
    return out + ",\"uri\":" + JsonString(link.uri) +
           ",\"target_document\":" + OrNull(link.target_document) +
           ",\"target_page\":" + OrNull(link.target_page) + "}";
}

std::optional<PageReport> PageReportOf(const RoutineCall& call) {
    if (call.id != XPS_ROUTINE_OUT_GRAPHIC || call.args[0] != XPS_GRAPHIC_PAGE_REPORT) {
        return std::nullopt;
    }
    const std::optional<XpsPageReportRecord> record = DataAs<XpsPageReportRecord>(call);
    if (!record) {
        return std::nullopt;
    }
    return PageReport{
        .document = static_cast<int>(record->document_index) + 1,
        .page = static_cast<int>(record->page_index) + 1,
        .markup_ended_early = (record->flags & XPS_PAGE_MARKUP_ENDED_EARLY) != 0,
        .markup_missing = (record->flags & XPS_PAGE_MARKUP_MISSING) != 0,
        .text_drawn_as_shapes = (record->flags & XPS_PAGE_TEXT_AS_SHAPES) != 0,
        .elements_read = record->elements_read,
        .unknown_elements = record->unknown_elements,
        .missing_keys = record->missing_keys,
        .unusable_brushes = record->unusable_brushes,
        .unreadable_fonts = record->unreadable_fonts,
        .unnamed_images = record->unnamed_images,
        .outline_damaged = (record->flags & XPS_PAGE_OUTLINE_DAMAGED) != 0,
    };
}

std::string DroppedJson(const PageReport& report) {
    return "{\"unknown_elements\":" + std::to_string(report.unknown_elements) +
           ",\"missing_keys\":" + std::to_string(report.missing_keys) +
           ",\"unusable_brushes\":" + std::to_string(report.unusable_brushes) +
           ",\"unreadable_fonts\":" + std::to_string(report.unreadable_fonts) +
           ",\"unnamed_images\":" + std::to_string(report.unnamed_images) + "}";
}

std::string DamageNote(const PageReport& report) {
    if (report.markup_missing) {
        return Where(report) + "the page part can't be read; the page is empty";
    }
    if (report.markup_ended_early) {
        return Where(report) + "the page markup ends early; its text up to there is kept";
    }
    return "";
}

std::string ShapesNote(const PageReport& report) {
    return Where(report) + "no text, only shapes that look like text (it needs OCR)";
}

}  // namespace xpshost
