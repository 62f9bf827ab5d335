/*
 * Decodes the document-structure extension's graphic records into the host's structs and words
 * page reports as message lines. A whole RoutineCall is first checked for its routine and graphic
 * code, then its data goes to the overload that takes bytes. The decoders of links, outline
 * entries and story nodes read the fixed record first, then the strings behind it once the data
 * proves long enough. Document and page indexes count from 0 in the records and from 1 in the
 * structs. PageReportReader alone keeps state: it holds the text and colour counts until the page
 * report they belong to arrives.
 */
#include "core/document_structure.h"

#include "xpsfilter/graphics.h"
#include "xpsfilter/routines.h"

namespace xpshost {
namespace {

// The numbers already count from 1 here, so they are written as they stand. The closing ": " lets
// each note add its text directly.
std::string Where(const PageReport& report) {
    return "document " + std::to_string(report.document) + ", page " + std::to_string(report.page) +
           ": ";
}

// The routine is compared first, because args[0] is read as a graphic code only for OutGraphic
// calls.
bool IsGraphic(const RoutineCall& call, std::uint32_t code) {
    return call.id == XPS_ROUTINE_OUT_GRAPHIC && call.args[0] == code;
}

}  // namespace

std::optional<PageLink> PageLinkOf(const RoutineCall& call) {
    return IsGraphic(call, XPS_GRAPHIC_LINK) ? LinkOf(call.data) : std::nullopt;
}

std::optional<OutlineEntry> OutlineEntryOf(const RoutineCall& call) {
    // `call.data` picks the overload that takes bytes, so this doesn't call itself.
    return IsGraphic(call, XPS_GRAPHIC_OUTLINE_ENTRY) ? OutlineEntryOf(call.data) : std::nullopt;
}

std::optional<PageReport> PageReportOf(const RoutineCall& call) {
    return IsGraphic(call, XPS_GRAPHIC_PAGE_REPORT) ? PageReportOf(call.data) : std::nullopt;
}

// Order matters: the counts must come before the page report they belong to. A text report of 3
// runs, a colour report of 2 and then a page report give one PageReport with 3 and 2; a page
// report that follows with no counts of its own gets 0 and 0.
std::optional<PageReport> PageReportReader::Read(std::uint32_t code,
                                                 std::span<const std::uint8_t> data) {
    if (code == XPS_GRAPHIC_PAGE_TEXT_REPORT) {
        const std::optional<XpsPageTextReportRecord> text = RecordAs<XpsPageTextReportRecord>(data);
        // A record that can't be decoded sets the count to 0, so an earlier value can't pass for
        // this page's.
        unreadable_text_runs_ = text ? text->unreadable_runs : 0;
        return std::nullopt;
    }
    if (code == XPS_GRAPHIC_PAGE_COLOR_REPORT) {
        const std::optional<XpsPageColorReportRecord> colours =
            RecordAs<XpsPageColorReportRecord>(data);
        colours_without_profile_ = colours ? colours->colors_without_profile : 0;
        return std::nullopt;
    }
    // Other graphics leave the held counts alone, so they may stand between the counts and the
    // page report.
    if (code != XPS_GRAPHIC_PAGE_REPORT) {
        return std::nullopt;
    }
    std::optional<PageReport> report = PageReportOf(data);
    if (report) {
        report->unreadable_text_runs = unreadable_text_runs_;
        report->colours_without_profile = colours_without_profile_;
    }
    // Cleared even when the page report could not be decoded; otherwise its counts would be added
    // to the next page.
    unreadable_text_runs_ = 0;
    colours_without_profile_ = 0;
    return report;
}

std::optional<PageReport> PageReportReader::Read(const RoutineCall& call) {
    if (call.id != XPS_ROUTINE_OUT_GRAPHIC) {
        return std::nullopt;
    }
    return Read(static_cast<std::uint32_t>(call.args[0]), call.data);
}

std::optional<PageLink> LinkOf(std::span<const std::uint8_t> data) {
    const std::optional<XpsLinkRecord> record = RecordAs<XpsLinkRecord>(data);
    // The URI's bytes follow the record, and their length comes from the data itself, so it is
    // checked before the string is built. Bytes beyond that length are ignored.
    if (!record || data.size() < sizeof(XpsLinkRecord) + record->uri_bytes) {
        return std::nullopt;
    }
    // The target counts as found only when both indexes are 0 or more. Document 0 and page 4
    // become 1 and 5; if either is negative, all three target numbers are 0.
    const bool found = record->target_document >= 0 && record->target_page >= 0;
    return PageLink{
        .x = record->area[0],
        .y = record->area[1],
        .width = record->area[2],
        .height = record->area[3],
        .uri = std::string(reinterpret_cast<const char*>(data.data()) + sizeof(XpsLinkRecord),
                           record->uri_bytes),
        .target_document = found ? record->target_document + 1 : 0,
        .target_page = found ? record->target_page + 1 : 0,
        .target_index = found && record->target_index >= 0 ? record->target_index + 1 : 0,
    };
}

std::optional<OutlineEntry> OutlineEntryOf(std::span<const std::uint8_t> data) {
    const std::optional<XpsOutlineEntryRecord> record = RecordAs<XpsOutlineEntryRecord>(data);
    // Both strings must fit behind the record. The sum is made in size_t. With a title of 5 bytes
    // and a target of 7, the data needs 12 bytes after the record.
    if (!record || data.size() < sizeof(XpsOutlineEntryRecord) + std::size_t{record->title_bytes} +
                                     record->target_bytes) {
        return std::nullopt;
    }
    // The title and the target stand back to back with no separator, so the target starts
    // `title_bytes` after the title and both are built from their lengths.
    const char* texts = reinterpret_cast<const char*>(data.data()) + sizeof(XpsOutlineEntryRecord);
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

// Only the name has a variable length, so it is the only part checked beyond the record. The
// element index stays counted from 0, unlike the document and page numbers of the other structs.
std::optional<StoryNode> StoryNodeOf(std::span<const std::uint8_t> data) {
    const std::optional<XpsStoryNodeRecord> record = RecordAs<XpsStoryNodeRecord>(data);
    if (!record || data.size() < sizeof(XpsStoryNodeRecord) + std::size_t{record->name_bytes}) {
        return std::nullopt;
    }
    const char* name = reinterpret_cast<const char*>(data.data()) + sizeof(XpsStoryNodeRecord);
    return StoryNode{.kind = record->kind,
                     .end = (record->flags & XPS_STORY_NODE_END) != 0,
                     .element = record->element,
                     .value = record->value,
                     .row_span = record->row_span,
                     .column_span = record->column_span,
                     .name = std::string(name, record->name_bytes)};
}

// Leaves `unreadable_text_runs` and `colours_without_profile` at 0, since they come in records of
// their own; PageReportReader::Read fills them in.
std::optional<PageReport> PageReportOf(std::span<const std::uint8_t> data) {
    const std::optional<XpsPageReportRecord> record = RecordAs<XpsPageReportRecord>(data);
    if (!record) {
        return std::nullopt;
    }
    // Designated initializers must follow the order in which PageReport declares its fields, so a
    // new field has to take the same place in both.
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
        .out_of_memory = (record->flags & XPS_PAGE_OUT_OF_MEMORY) != 0,
        .story_damaged = (record->flags & XPS_PAGE_STORY_DAMAGED) != 0,
    };
}

std::string DamageNote(const PageReport& report) {
    // Tested first, so a page with both flags is reported as empty and not as having kept some
    // text.
    if (report.markup_missing) {
        return Where(report) + "the page part can't be read; the page is empty";
    }
    if (report.markup_ended_early) {
        return Where(report) + "the page markup ends early; its text up to there is kept";
    }
    return "";
}

// Doesn't look at `text_drawn_as_shapes`; the caller decides whether the note applies.
std::string ShapesNote(const PageReport& report) {
    return Where(report) + "no text, only shapes that look like text (it needs OCR)";
}

// A count of 0 still gives a line ("0 runs"), so the caller tests the count first.
std::string UnreadableTextNote(const PageReport& report) {
    const std::uint32_t runs = report.unreadable_text_runs;
    return Where(report) + std::to_string(runs) + (runs == 1 ? " run" : " runs") +
           " of text that can't be read: a font's own codes, not characters (left out; "
           "--keep-unreadable keeps them)";
}

}  // namespace xpshost
