/*
 * Turns link, outline and page-loss records into JSON through a writer the caller owns. Each
 * function appends one complete value where that writer stands, so a caller can place it after a
 * key or inside an array. The outlines come as one flat list, which is cut into a run for each
 * document and then nested by comparing levels.
 */
#include "outputs/structure_json.h"

namespace xpshost {
namespace {

// One document's entries as a JSON array, nested by level: an entry's children are the entries
// after it of a higher level.
void WriteEntries(JsonWriter& json, const std::vector<OutlineEntry>& entries, std::size_t from,
                  std::size_t to) {
    json.BeginArray();
    std::vector<int> open;  // the levels of the entries whose children lists are open
    for (std::size_t i = from; i < to; ++i) {
        const OutlineEntry& entry = entries[i];
        // An entry of the same or a higher level number can't be the parent, so it is closed
        // first. Levels 1, 3, 2 give the 1 two children: the 2 closes the 3 but not the 1.
        while (!open.empty() && open.back() >= entry.level) {
            json.EndArray().EndObject();
            open.pop_back();
        }
        json.BeginObject()
            .Key("level")
            .Int(entry.level)
            .Key("title")
            .String(entry.title)
            .Key("target")
            .String(entry.target)
            .Key("target_document")
            .OrdinalOrNull(entry.target_document)
            .Key("target_page")
            .OrdinalOrNull(entry.target_page)
            .Key("children")
            .BeginArray();
        // The object and its children array stay open here, so each level on the stack owes one
        // EndArray and one EndObject.
        open.push_back(entry.level);
    }
    for (std::size_t i = 0; i < open.size(); ++i) {
        json.EndArray().EndObject();
    }
    json.EndArray();
}

}  // namespace

void WriteOutlines(JsonWriter& json, const std::vector<OutlineEntry>& entries,
                   const std::set<int>& damaged) {
    // Starting from the damaged documents gives one without entries its object too; the set drops
    // duplicates and puts documents in ascending order.
    std::set<int> documents = damaged;
    for (const OutlineEntry& entry : entries) {
        documents.insert(entry.document);
    }
    json.BeginArray();
    for (const int document : documents) {
        // Takes the first unbroken run of the document's entries, so these must stand together in
        // the list. With none, both indexes reach the end and the outline is an empty array.
        std::size_t from = 0;
        while (from < entries.size() && entries[from].document != document) {
            ++from;
        }
        std::size_t to = from;
        while (to < entries.size() && entries[to].document == document) {
            ++to;
        }
        json.BeginObject()
            .Key("document")
            .Int(document)
            .Key("damaged")
            .Bool(damaged.contains(document))
            .Key("outline");
        WriteEntries(json, entries, from, to);
        json.EndObject();
    }
    json.EndArray();
}

void WriteLink(JsonWriter& json, const PageLink& link) {
    json.BeginObject()
        .Key("x")
        .Number(link.x)
        .Key("y")
        .Number(link.y)
        .Key("width")
        .Number(link.width)
        .Key("height")
        .Number(link.height)
        .Key("uri")
        .String(link.uri)
        .Key("target_document")
        .OrdinalOrNull(link.target_document)
        .Key("target_page")
        .OrdinalOrNull(link.target_page)
        .EndObject();
}

void WriteDropped(JsonWriter& json, const PageReport& report) {
    json.BeginObject()
        .Key("unknown_elements")
        .Int(report.unknown_elements)
        .Key("missing_keys")
        .Int(report.missing_keys)
        .Key("unusable_brushes")
        .Int(report.unusable_brushes)
        .Key("unreadable_fonts")
        .Int(report.unreadable_fonts)
        .Key("unnamed_images")
        .Int(report.unnamed_images)
        .Key("unreadable_text")
        .Int(report.unreadable_text_runs)
        .Key("colours_without_profile")
        .Int(report.colours_without_profile)
        .EndObject();
}

}  // namespace xpshost
