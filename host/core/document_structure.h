// The document-structure extension's records as the hosts read them: page reports (what a
// page's reading met and dropped).
#ifndef XPSFILTER_HOST_CORE_DOCUMENT_STRUCTURE_H_
#define XPSFILTER_HOST_CORE_DOCUMENT_STRUCTURE_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/routine_call.h"

namespace xpshost {

struct PageReport {
    int document = 0;  // from 1
    int page = 0;      // from 1 within the document
    bool markup_ended_early = false;
    bool markup_missing = false;
    bool text_drawn_as_shapes = false;
    std::uint32_t elements_read = 0;
    std::uint32_t unknown_elements = 0;
    std::uint32_t missing_keys = 0;
    std::uint32_t unusable_brushes = 0;
    std::uint32_t unreadable_fonts = 0;
    std::uint32_t unnamed_images = 0;
    bool outline_damaged = false;  // the first page of a document whose structure part is damaged
    bool out_of_memory = false;    // its reading ended because memory ran out
    bool story_damaged = false;    // its StoryFragments part could not be read whole
    // Runs whose text can't be read (text geometry: XPS_CHAR_ATTR_TEXT_UNREADABLE).
    std::uint32_t unreadable_text_runs = 0;
    // Context colours read from their channels alone, their profile missing or unusable.
    std::uint32_t colours_without_profile = 0;

    // The page's markup ended early or could not be read (not for want of memory).
    bool Damaged() const { return (markup_ended_early || markup_missing) && !out_of_memory; }
};

// A link of the page (XPS_GRAPHIC_LINK).
struct PageLink {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    std::string uri;
    int target_document = 0;  // from 1; 0 when external or unknown
    int target_page = 0;      // from 1 within that document; 0
    int target_index = 0;     // from 1 across the sequence; 0
};

// The link of an XPS_GRAPHIC_LINK call; nothing for any other call.
std::optional<PageLink> PageLinkOf(const RoutineCall& call);
// The link of an XPS_GRAPHIC_LINK record's data; nothing when it is short.
std::optional<PageLink> LinkOf(std::span<const std::uint8_t> data);

// An entry of a document's outline (XPS_GRAPHIC_OUTLINE_ENTRY).
struct OutlineEntry {
    int document = 0;  // from 1: the document whose structure holds it
    int level = 1;
    std::string title;
    std::string target;
    int target_document = 0;  // from 1; 0 when external or unknown
    int target_page = 0;
};

// The entry of an XPS_GRAPHIC_OUTLINE_ENTRY call; nothing for any other call.
std::optional<OutlineEntry> OutlineEntryOf(const RoutineCall& call);
// The entry of such a record's data; nothing when it is short.
std::optional<OutlineEntry> OutlineEntryOf(std::span<const std::uint8_t> data);

// A node of a page's story (XPS_GRAPHIC_STORY_NODE): the producer's structure of the page.
struct StoryNode {
    std::uint32_t kind = 0;   // XPS_STORY_*
    bool end = false;         // the end of a node that holds others
    int element = -1;         // XPS_STORY_ELEMENT: the page's element, from 0; -1 for none
    std::uint32_t value = 0;  // a fragment's XPS_STORY_FRAGMENT_*, a list's start
    int row_span = 1;
    int column_span = 1;
    std::string name;  // a fragment's StoryName
};

// The node of such a record's data; nothing when it is short.
std::optional<StoryNode> StoryNodeOf(std::span<const std::uint8_t> data);

// The report of an XPS_GRAPHIC_PAGE_REPORT call; nothing for any other call.
std::optional<PageReport> PageReportOf(const RoutineCall& call);
// The report of such a record's data; nothing when it is short.
std::optional<PageReport> PageReportOf(std::span<const std::uint8_t> data);

// The page reports of a stream, each with the text and colour reports that came just before it.
class PageReportReader {
  public:
    // The report an OutGraphic record completes (`code`, `data`), or nothing.
    std::optional<PageReport> Read(std::uint32_t code, std::span<const std::uint8_t> data);
    // The same for a call; nothing for calls of other routines.
    std::optional<PageReport> Read(const RoutineCall& call);

  private:
    std::uint32_t unreadable_text_runs_ = 0;
    std::uint32_t colours_without_profile_ = 0;
};

// A line for a damaged page, "document 1, page 3: the page markup ends early; its text up to
// there is kept"; empty for a page that is not damaged.
std::string DamageNote(const PageReport& report);

// A line for a page whose text is drawn as shapes, "document 1, page 2: no text, only shapes
// that look like text (it needs OCR)".
std::string ShapesNote(const PageReport& report);
// The line for a page some of whose runs' text can't be read (a symbol font's own codes).
std::string UnreadableTextNote(const PageReport& report);

}  // namespace xpshost

#endif  // XPSFILTER_HOST_CORE_DOCUMENT_STRUCTURE_H_
