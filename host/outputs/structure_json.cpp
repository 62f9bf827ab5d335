#include "outputs/structure_json.h"

#include "outputs/json.h"

namespace xpshost {
namespace {

std::string OrNull(int value) { return value > 0 ? std::to_string(value) : std::string("null"); }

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

std::string DroppedJson(const PageReport& report) {
    return "{\"unknown_elements\":" + std::to_string(report.unknown_elements) +
           ",\"missing_keys\":" + std::to_string(report.missing_keys) +
           ",\"unusable_brushes\":" + std::to_string(report.unusable_brushes) +
           ",\"unreadable_fonts\":" + std::to_string(report.unreadable_fonts) +
           ",\"unnamed_images\":" + std::to_string(report.unnamed_images) + "}";
}

}  // namespace xpshost
