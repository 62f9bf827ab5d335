// FilterInstance: everything that belongs to one stream, in one zero-filled heap block that the
// host obtains from VwAllocProc. The stream state comes first; closing a stream clears it and
// leaves the routines, the user words and the self reference in place.
#ifndef XPSFILTER_SRC_FRAME_INSTANCE_H_
#define XPSFILTER_SRC_FRAME_INSTANCE_H_

#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "xpsfilter/filter.h"
#include "xpsfilter/graphics.h"
#include "xpsfilter/marlbase.h"
#include "xpsfilter/marlpack.h"
#include "xpsfilter/routines.h"

struct DocRecord;          // model/model.h
struct FontRecord;         // model/model.h
struct FaceRecord;         // model/model.h
struct ResourceScopes;     // markup/resources.h
struct PageReportValue;    // model/model.h
struct ColorProfileTable;  // model/model.h

// The elements of the XML part being read that are still open.
struct TagStack {
    std::int32_t depth;     // index of the top entry; -1 when empty
    std::int32_t capacity;  // entries the array holds
    TagRecord* entries;
};

// Where the last glyph run of the page stood, in page units, for the placement of the next
// (text geometry extension).
struct RunPlacementState {
    std::uint32_t valid;  // 0 before the page's first run; kRunEndUnknown
    double end_x;         // the pen position after the run's last glyph
    double end_y;
    double direction_x;  // the unit vector along the run's baseline, in reading direction
    double direction_y;
    double em;       // the run's em size in page units
    double start_x;  // where the run began
    double start_y;
    std::uint32_t unit_count;  // the run's characters, as sent, and a hash of them
    std::uint64_t units_hash;
};
// RunPlacementState::valid after a run that went out without its geometry: where it ended is
// not known, and neither is how the next run stands to it.
inline constexpr std::uint32_t kRunEndUnknown = 2;

// An open-addressing index of a table's names: `count` slots (a power of two, or 0), each a
// record's index or -1, holding the first `indexed` records of the table.
struct NameSlots {
    std::int32_t count;
    std::int32_t indexed;
    std::int32_t* slots;
};

// The FontUri of the run whose font was looked up last, when it was found, and what the look-up
// gave: the runs after it in the same font take it without decoding and hashing the name again.
inline constexpr std::uint32_t kMostRememberedFontUnits = 128;
struct LastFontLookup {
    std::uint32_t length;     // the URI's units as given; 0 for none
    std::uint32_t with_face;  // 1 when the face was looked up too (text geometry extension)
    std::int32_t font_index;
    std::int32_t face_index;
    char16_t uri[kMostRememberedFontUnits];
};

struct StreamState {
    std::uint64_t file;  // the host's IO handle of the input
    std::uint16_t open_word;
    std::uint32_t text_only;      // 1 in text-only mode; not part of the position
    std::uint32_t extensions;     // the host's extension mask (UT_OPTION_EXTENSIONS), read once
    std::uint64_t host_block[4];  // copied at open; the fourth word is the option handle
    PKGPackage* package;
    PKGFile* sequence_part;  // the fixed-representation part
    UTXMLReader reader;      // set up for one part at a time
    TagStack tags;
    std::int32_t document_count;
    DocRecord* documents;
    std::int32_t font_count;
    FontRecord* fonts;
    NameSlots font_slots;
    // Embedded fonts opened for their metrics, with the font library that reads them; only with
    // the text geometry extension.
    void* font_library;  // FT_Library
    void* font_memory;   // its FT_Memory, over the filter's heap
    std::int32_t face_count;
    FaceRecord* faces;
    NameSlots face_slots;
    LastFontLookup last_font;
    RunPlacementState last_run;
    std::uint32_t unreadable_runs;  // on the page being delivered (XPS_CHAR_ATTR_TEXT_UNREADABLE)
    // The resource dictionaries in scope while a page is parsed; null otherwise.
    ResourceScopes* resources;
    // The report of the page being parsed, and its part; null otherwise.
    PageReportValue* report;
    PKGFile* page_part;
    // The colour profiles that context colours named; owned, null until the first.
    ColorProfileTable* color_profiles;
    // Where the canvas walk of the page being delivered goes on, and for which element of which
    // page's canvases it was made (see OutputCanvasState).
    std::int32_t canvas_cursor;
    std::int32_t canvas_cursor_element;
    const void* canvas_cursor_list;
    std::int32_t canvas_cursor_document;
    std::int32_t canvas_cursor_page;
    // The block in which a path's outline is gathered into XPS_GRAPHIC_OUTLINE records
    // (page-graphics extension, path/path.h); owned, null until the first graphics section that
    // asks for the extension.
    std::uint8_t* outline_block;
    PositionRecord position;
};

struct FilterInstance {
    StreamState stream;
    XpsRoutine routines[XPS_ROUTINE_SLOT_COUNT];  // in slot order (routines.h)
    std::uint64_t user1;
    std::uint64_t user2;
    FilterInstance* self;  // the block's own address, written by VwAllocProc
};

static_assert(std::is_trivially_copyable_v<FilterInstance> &&
              std::is_standard_layout_v<FilterInstance>);

// The position record is stored by hosts between calls: its layout is fixed.
static_assert(std::endian::native == std::endian::little);
static_assert(sizeof(PositionRecord) == 28);
static_assert(offsetof(PositionRecord, properties_sent) == 0);
static_assert(offsetof(PositionRecord, document_index) == 4);
static_assert(offsetof(PositionRecord, page_index) == 8);
static_assert(offsetof(PositionRecord, canvas_index) == 12);
static_assert(offsetof(PositionRecord, element_index) == 16);
static_assert(offsetof(PositionRecord, next_font_id) == 20);
static_assert(offsetof(PositionRecord, options_read) == 24);

static_assert(sizeof(PageHeaderRecord) == 48);
static_assert(offsetof(StreamOpenRecord, host_block) == 16);
static_assert(offsetof(StreamOpenRecord, display_name) == 24);
static_assert(sizeof(XPS_DISPLAY_NAME) == 25);

namespace xpsfilter {

// The size of the stream state that VwGetInfo reports.
inline constexpr std::uint16_t kReportedStreamStateSize = 720;

// True when the host asked for the page-graphics extension, in graphics mode: text-only mode
// sends no page graphics.
inline bool ReadsPageGraphics(const FilterInstance* instance) {
    return (instance->stream.extensions & XPS_EXTENSION_PAGE_GRAPHICS) != 0 &&
           instance->stream.text_only == 0;
}

// True when the host asked for the document-structure extension.
inline bool ReadsDocumentStructure(const FilterInstance* instance) {
    return (instance->stream.extensions & XPS_EXTENSION_DOCUMENT_STRUCTURE) != 0;
}

// True when the host asked for the text geometry extension.
inline bool ReadsTextGeometry(const FilterInstance* instance) {
    return (instance->stream.extensions & XPS_EXTENSION_TEXT_GEOMETRY) != 0;
}

}  // namespace xpsfilter

#endif  // XPSFILTER_SRC_FRAME_INSTANCE_H_
