// The producer's structure of a page (document-structure extension): the StoryFragments part
// that the FixedPage's storyfragments relationship names, read after the page's markup into
// story nodes whose elements are found by the Names of the page's Glyphs and Paths. Nesting is
// followed by a count, not by recursion, and is bounded, as is the count of nodes.
#include <array>

#include "frame/heap.h"
#include "frame/host_calls.h"
#include "frame/tag_stack.h"
#include "markup/markup.h"
#include "markup/resources.h"
#include "page/page.h"
#include "xpsfilter/graphics.h"

namespace xpsfilter {
namespace {

constexpr const char* kStoryRelationships[] = {
    "http://schemas.microsoft.com/xps/2005/06/storyfragments",
    "http://schemas.openxps.org/oxps/v1.0/storyfragments",
};
constexpr std::uint32_t kStructureId = 2050;

// The structure elements, each with its tag id: the XPS_STORY_* kind it gives.
constexpr std::array<UTXMLTagMapEntry, 12> kStoryTags{{
    {XPS_STORY_FRAGMENT, "StoryFragment"},
    {XPS_STORY_BREAK, "StoryBreak"},
    {XPS_STORY_SECTION, "SectionStructure"},
    {XPS_STORY_PARAGRAPH, "ParagraphStructure"},
    {XPS_STORY_LIST, "ListStructure"},
    {XPS_STORY_LIST_ITEM, "ListItemStructure"},
    {XPS_STORY_TABLE, "TableStructure"},
    {XPS_STORY_ROW_GROUP, "TableRowGroupStructure"},
    {XPS_STORY_ROW, "TableRowStructure"},
    {XPS_STORY_CELL, "TableCellStructure"},
    {XPS_STORY_FIGURE, "FigureStructure"},
    {XPS_STORY_ELEMENT, "NamedElement"},
}};

bool IsLeaf(std::uint32_t kind) { return kind == XPS_STORY_BREAK || kind == XPS_STORY_ELEMENT; }

// The Name of element `index`, or null.
const OwnedText* NameOf(const ElementRef& element) {
    if (element.record == nullptr) {
        return nullptr;
    }
    const OwnedText* name = nullptr;
    if (element.kind == kElementGlyphs) {
        name = &static_cast<const GlyphsRecord*>(element.record)->name;
    } else if (element.kind == kElementPath) {
        name = &DetailOf(*static_cast<const PathRecord*>(element.record)).name;
    }
    return name != nullptr && name->length > 1 ? name : nullptr;
}

// The page's named elements by name: open addressing over a power of two of slots, each an
// element index or -1; the first element of a name is found.
class ElementNames {
  public:
    explicit ElementNames(const PageRecord& page) : page_(page) {
        std::uint32_t named = 0;
        for (std::int32_t i = 0; i < page.element_count; ++i) {
            named += NameOf(page.elements[i]) != nullptr ? 1u : 0u;
        }
        slot_count_ = 16;
        while (slot_count_ < 2 * named && slot_count_ < (1u << 30)) {
            slot_count_ *= 2;
        }
        slots_ = HeapAllocateArray<std::int32_t>(slot_count_);
        if (slots_ == nullptr) {
            return;
        }
        for (std::uint32_t s = 0; s < slot_count_; ++s) {
            slots_[s] = -1;
        }
        for (std::int32_t i = 0; i < page.element_count; ++i) {
            if (const OwnedText* name = NameOf(page.elements[i]);
                name != nullptr && Find(*name) < 0) {
                std::uint32_t at = Slot(*name);
                while (slots_[at] >= 0) {
                    at = (at + 1) & (slot_count_ - 1);
                }
                slots_[at] = i;
            }
        }
    }
    ~ElementNames() { HeapFree(slots_); }
    ElementNames(const ElementNames&) = delete;
    ElementNames& operator=(const ElementNames&) = delete;

    bool Held() const { return slots_ != nullptr; }

    std::int32_t Find(const OwnedText& name) const {
        for (std::uint32_t at = Slot(name);; at = (at + 1) & (slot_count_ - 1)) {
            const std::int32_t index = slots_[at];
            if (index < 0 || SameText(*NameOf(page_.elements[index]), name)) {
                return index;
            }
        }
    }

  private:
    std::uint32_t Slot(const OwnedText& name) const {
        return KeyHash(name.text, name.length - 1) & (slot_count_ - 1);
    }

    const PageRecord& page_;
    std::uint32_t slot_count_ = 0;
    std::int32_t* slots_ = nullptr;
};

// The attribute `name` of the element whose start tag came last, or null.
const char16_t* Attribute(FilterInstance* instance, const char* name, std::uint32_t& units) {
    const char16_t* value = nullptr;
    units = 0;
    if (UTXMLGetAttribute(&instance->stream.reader, kStructureId, name, &value, &units) !=
            UT_STATUS_OK ||
        value == nullptr || units <= 1) {
        return nullptr;
    }
    return value;
}

// A span or a start index: a whole number from 1 to `most`, else 1.
std::uint32_t CountAttribute(FilterInstance* instance, const char* name, std::uint32_t most) {
    std::uint32_t units = 0;
    const char16_t* value = Attribute(instance, name, units);
    std::uint32_t count = 0;
    if (value == nullptr || UTXMLGetDecDWord(value, &count, nullptr) != UT_STATUS_OK || count < 1 ||
        count > most) {
        return 1;
    }
    return count;
}

std::uint32_t FragmentType(FilterInstance* instance) {
    std::uint32_t units = 0;
    const char16_t* value = Attribute(instance, "FragmentType", units);
    if (value != nullptr && UTwsstrcmp(value, "Header") == 0) {
        return XPS_STORY_FRAGMENT_HEADER;
    }
    if (value != nullptr && UTwsstrcmp(value, "Footer") == 0) {
        return XPS_STORY_FRAGMENT_FOOTER;
    }
    return XPS_STORY_FRAGMENT_CONTENT;
}

// The node that the start tag of `kind`, which came last, begins; false when a name can't be
// held.
[[nodiscard]] bool ReadNode(std::uint32_t kind, const ElementNames& names, FilterInstance* instance,
                            StoryNode& node) {
    node = {.kind = kind,
            .flags = 0,
            .element = -1,
            .value = 0,
            .row_span = 1,
            .column_span = 1,
            .name = {}};
    std::uint32_t units = 0;
    if (kind == XPS_STORY_ELEMENT) {
        const char16_t* reference = Attribute(instance, "NameReference", units);
        OwnedText name{};
        if (reference != nullptr) {
            if (!CopyName(reference, units, name)) {
                return false;
            }
            node.element = name.length > 1 ? names.Find(name) : -1;
            ReleaseText(name);
        }
    } else if (kind == XPS_STORY_FRAGMENT) {
        node.value = FragmentType(instance);
        const char16_t* story = Attribute(instance, "StoryName", units);
        if (story != nullptr && !CopyTitle(story, units, node.name)) {
            return false;
        }
    } else if (kind == XPS_STORY_LIST) {
        node.value = CountAttribute(instance, "StartIndex", 0x7FFFFFFF);
    } else if (kind == XPS_STORY_CELL) {
        node.row_span = static_cast<std::uint16_t>(CountAttribute(instance, "RowSpan", 0xFFFF));
        node.column_span =
            static_cast<std::uint16_t>(CountAttribute(instance, "ColumnSpan", 0xFFFF));
    }
    return true;
}

// The nodes being read: the page's list, and the kinds of the nodes open, innermost last.
struct StoryReading {
    PageRecord* page;
    std::uint32_t open_kinds[XPS_STORY_MOST_DEPTH];
    std::uint32_t open = 0;
    std::uint32_t open_beyond = 0;  // nodes nested deeper than the bound, not sent
    bool out_of_memory = false;
};

[[nodiscard]] bool Append(StoryReading& reading, const StoryNode& node) {
    PageRecord& page = *reading.page;
    auto* grown = GrowByOne(page.story, page.story_count);
    if (grown == nullptr) {
        return false;
    }
    page.story = grown;
    page.story[page.story_count++] = node;
    return true;
}

// Room for a node and the ends of every node open after it.
bool HasRoom(const StoryReading& reading) {
    return static_cast<std::uint32_t>(reading.page->story_count) + reading.open + 2 <=
           XPS_STORY_MOST_NODES;
}

bool CloseNode(StoryReading& reading) {
    const std::uint32_t kind = reading.open_kinds[--reading.open];
    return Append(reading, {.kind = kind,
                            .flags = XPS_STORY_NODE_END,
                            .element = -1,
                            .value = 0,
                            .row_span = 1,
                            .column_span = 1,
                            .name = {}});
}

// One tag of the part: false when the reading ends (no memory, or no room for more nodes).
bool TakeTag(const TagRecord& tag, const ElementNames& names, StoryReading& reading,
             FilterInstance* instance) {
    const std::uint32_t kind = tag.tag_id;
    if (tag.namespace_id != kStructureId || kind == 0 || kind > XPS_STORY_ELEMENT) {
        return true;  // other elements are read through: their structure children count
    }
    if (IsEndTag(tag)) {
        if (IsLeaf(kind)) {
            return true;
        }
        if (reading.open_beyond > 0) {
            --reading.open_beyond;
            return true;
        }
        if (reading.open > 0 && !CloseNode(reading)) {
            reading.out_of_memory = true;
            return false;
        }
        return true;
    }
    if (!IsLeaf(kind) && (reading.open == XPS_STORY_MOST_DEPTH || reading.open_beyond > 0)) {
        ++reading.open_beyond;
        return true;
    }
    if (!HasRoom(reading)) {
        return false;
    }
    StoryNode node{};
    if (!ReadNode(kind, names, instance, node) || !Append(reading, node)) {
        ReleaseText(node.name);
        reading.out_of_memory = true;
        return false;
    }
    if (!IsLeaf(kind)) {
        reading.open_kinds[reading.open++] = kind;
    }
    return true;
}

// Reads the story part `part` into the page's nodes: kStatusOk, or kStatusFailed when it can't
// be read to its end, kStatusOutOfMemory when it can't be held; the nodes are then released.
Status ReadStoryPart(PKGFile* part, PageRecord* page, FilterInstance* instance) {
    const TagMap maps[] = {{kDocumentStructureNamespaces[0], 1, kStructureId, kStoryTags},
                           {kDocumentStructureNamespaces[1], 1, kStructureId, kStoryTags}};
    const ElementNames names(*page);
    if (!names.Held()) {
        return kStatusOutOfMemory;
    }
    if (const Status set_up = SetUpReader(instance, part, maps, 2); set_up != kStatusOk) {
        return set_up == kStatusOutOfMemory ? set_up : kStatusFailed;
    }
    StoryReading reading{.page = page, .open_kinds = {}};
    TagRecord tag{};
    std::uint16_t result = UT_STATUS_OK;
    bool stopped = false;
    while (!stopped && DeliversTag(result = ReadNextTag(&instance->stream.reader, &tag))) {
        stopped = !TakeTag(tag, names, reading, instance);
    }
    // Out of room for more nodes, those read stand, closed; out of memory, or at a fault of
    // the markup, none does.
    Status status = kStatusOk;
    if (stopped && reading.out_of_memory) {
        status = kStatusOutOfMemory;
    } else if (!stopped && result != UT_STATUS_END_OF_PART) {
        status = result == UT_STATUS_OUT_OF_MEMORY ? kStatusOutOfMemory : kStatusFailed;
    }
    static_cast<void>(CloseReader(instance));  // what was read is judged by its result
    while (status == kStatusOk && reading.open > 0) {
        status = CloseNode(reading) ? kStatusOk : kStatusOutOfMemory;
    }
    if (status != kStatusOk) {
        ReleasePageStory(*page);
    }
    return status;
}

}  // namespace

void ReadPageStory(PageRecord* page, FilterInstance* instance) {
    ReleasePageStory(*page);
    page->report.story_damaged = 0;
    const char16_t* source = page->source.text != nullptr ? page->source.text : u"";
    OwnedText target{};
    Status status = RelationshipTarget(page->part, source, page->source.length, kStoryRelationships,
                                       instance, target);
    if (status == kStatusOk && target.length > 1) {
        PKGFile* part = nullptr;
        const std::uint16_t opened = PKGOpenFileByTarget(&part, target.text, page->part);
        status = opened == PKG_STATUS_OK              ? ReadStoryPart(part, page, instance)
                 : opened == PKG_STATUS_OUT_OF_MEMORY ? kStatusOutOfMemory
                                                      : kStatusFailed;
        PKGCloseFile(part);
    }
    ReleaseText(target);
    // A story that memory can't hold is signalled, and its part is not taken for damaged.
    if (status == kStatusOutOfMemory) {
        OutSignal(instance, XPS_SIGNAL_FAILED);
    }
    page->report.story_damaged = status == kStatusFailed ? 1 : 0;
}

void OutputPageStory(const PageRecord& page, FilterInstance* instance) {
    constexpr std::size_t kMostNameBytes = std::size_t{4} << 10;
    struct {
        XpsStoryNodeRecord record;
        char name[kMostNameBytes];
    } block{};
    for (std::int32_t i = 0; i < page.story_count; ++i) {
        const StoryNode& node = page.story[i];
        std::size_t bytes =
            node.name.length > 1 ? NameAsUtf8(node.name, block.name, kMostNameBytes) : 0;
        bytes = bytes == kNameTooLong ? 0 : bytes;
        block.record = {.kind = node.kind,
                        .flags = node.flags,
                        .element = node.element,
                        .value = node.value,
                        .row_span = node.row_span,
                        .column_span = node.column_span,
                        .name_bytes = static_cast<std::uint32_t>(bytes)};
        OutGraphic(instance, XPS_GRAPHIC_STORY_NODE,
                   static_cast<std::uint32_t>(sizeof(XpsStoryNodeRecord) + bytes), &block);
    }
}

}  // namespace xpsfilter
