// The outline of the document-structure extension: each document's DocumentStructure part,
// found through its FixedDocument's relationships, read for its OutlineEntry elements, which
// are sent once after the document properties.
#include <array>
#include <optional>

#include "document/document.h"
#include "frame/heap.h"
#include "frame/host_calls.h"
#include "frame/instance.h"
#include "frame/tag_stack.h"
#include "frame/xml_part.h"
#include "markup/links.h"
#include "markup/markup.h"

namespace xpsfilter {
namespace {

// The relationship that names a document's structure part is of the namespace's name.
constexpr const auto& kStructureRelationships = kDocumentStructureNamespaces;
constexpr std::uint32_t kStructureId = 2049;
constexpr std::uint32_t kOutlineEntry = 1;
constexpr std::array<UTXMLTagMapEntry, 1> kStructureTags{{{kOutlineEntry, "OutlineEntry"}}};

// An entry doesn't free its two texts itself: until it is stored in an Entries list, whose
// destructor releases them, the code that fills it must do so.
struct Entry {
    std::uint32_t level;
    OwnedText title;
    OwnedText target;
};

struct Entries {
    std::int32_t count = 0;
    Entry* entries = nullptr;
    ~Entries() {
        ReleaseList(count, entries, [](Entry& entry) {
            ReleaseText(entry.title);
            ReleaseText(entry.target);
        });
    }
};

// The attribute `name` of no namespace or the element's, as a value and its units.
bool Attribute(FilterInstance* instance, std::uint32_t namespace_id, const char* name,
               const char16_t** value, std::uint32_t* units) {
    // Unit counts include the closing zero, so more than 1 means the value isn't empty. An
    // attribute that is present but empty is treated as absent.
    return UTXMLGetAttribute(&instance->stream.reader, namespace_id, name, value, units) ==
               UT_STATUS_OK &&
           *value != nullptr && *units > 1;
}

// The Target of the document's first documentstructure relationship, percent-decoded, into
// `target`, which stays empty when the document has none. kStatusOutOfMemory when a name can't
// be allocated.
Status StructureTarget(DocRecord& document, FilterInstance* instance, OwnedText& target) {
    OwnedText none{};
    OwnedText name{};
    const char16_t* source = document.source.text != nullptr ? document.source.text : u"";
    if (!ResolvePartName(none, source, document.source.length, name)) {
        return kStatusOutOfMemory;
    }
    const Status status = RelationshipTarget(document.part, name.text, name.length,
                                             kStructureRelationships, instance, target);
    ReleaseText(name);
    return status;
}

// The OutlineEntry elements of the structure part, in order. kStatusFailed when the part can't
// be opened or read to its end; kStatusOutOfMemory when an entry can't be held.
Status ReadEntries(const OwnedText& target, DocRecord& document, FilterInstance* instance,
                   Entries& read) {
    PKGFile* part = nullptr;
    if (document.part == nullptr ||
        PKGOpenFileByTarget(&part, target.text, document.part) != PKG_STATUS_OK) {
        return kStatusFailed;
    }
    const TagMap maps[] = {{kDocumentStructureNamespaces[0], 1, kStructureId, kStructureTags},
                           {kDocumentStructureNamespaces[1], 1, kStructureId, kStructureTags}};
    bool whole = false;
    if (SetUpReader(instance, part, maps, 2) == kStatusOk) {
        TagRecord tag{};
        std::uint16_t result = UT_STATUS_OK;
        bool room = true;
        while (room && DeliversTag(result = ReadNextTag(&instance->stream.reader, &tag))) {
            if (IsEndTag(tag) || tag.namespace_id != kStructureId || tag.tag_id != kOutlineEntry) {
                continue;
            }
            Entry entry{.level = 1, .title = {}, .target = {}};
            const char16_t* value = nullptr;
            std::uint32_t units = 0;
            double level = 1;
            if (Attribute(instance, kStructureId, "OutlineLevel", &value, &units) &&
                ReadNumber(value, &level) == kStatusOk && level >= 1 && level <= 1000) {
                entry.level = static_cast<std::uint32_t>(level);
            }
            if (Attribute(instance, kStructureId, "Description", &value, &units)) {
                room = CopyTitle(value, units, entry.title);
            }
            if (room && Attribute(instance, kStructureId, "OutlineTarget", &value, &units)) {
                room = CopyName(value, units, entry.target);
            }
            Entry* grown = room ? GrowByOne(read.entries, read.count) : nullptr;
            if (grown == nullptr) {
                ReleaseText(entry.title);
                ReleaseText(entry.target);
                room = false;
                break;
            }
            read.entries = grown;
            read.entries[read.count++] = entry;
        }
        whole = room && result == UT_STATUS_END_OF_PART;
        if (CloseReader(instance) != kStatusOk) {
            whole = false;
        }
        if (!room) {
            PKGCloseFile(part);
            return kStatusOutOfMemory;
        }
    }
    PKGCloseFile(part);
    return whole ? kStatusOk : kStatusFailed;
}

void OutputEntry(const Entry& entry, std::int32_t document, const OwnedText& base,
                 FilterInstance* instance) {
    constexpr std::size_t kMostTextBytes = std::size_t{4} << 10;
    struct {
        XpsOutlineEntryRecord record;
        char texts[2 * kMostTextBytes];
    } block{};
    const OwnedText empty{};
    std::size_t title =
        NameAsUtf8(entry.title.text != nullptr ? entry.title : empty, block.texts, kMostTextBytes);
    title = title == kNameTooLong ? 0 : title;
    std::size_t target = NameAsUtf8(entry.target.text != nullptr ? entry.target : empty,
                                    block.texts + title, kMostTextBytes);
    target = target == kNameTooLong ? 0 : target;
    const std::optional<LinkTarget> to =
        entry.target.length > 1
            ? ResolveLink(entry.target.text, entry.target.length, base, document, instance)
            : LinkTarget{-1, -1, -1};
    if (!to) {
        OutSignal(instance, XPS_SIGNAL_FAILED);  // its target can't be found
        return;
    }
    block.record = {.document = static_cast<std::uint32_t>(document),
                    .level = entry.level,
                    .target_document = to->document,
                    .target_page = to->page,
                    .target_index = to->index,
                    .title_bytes = static_cast<std::uint32_t>(title),
                    .target_bytes = static_cast<std::uint32_t>(target),
                    .zero = 0};
    OutGraphic(instance, XPS_GRAPHIC_OUTLINE_ENTRY,
               static_cast<std::uint32_t>(sizeof(XpsOutlineEntryRecord) + title + target), &block);
}

}  // namespace

void OutputOutlines(FilterInstance* instance) {
    StreamState& stream = instance->stream;
    for (std::int32_t d = 0; d < stream.document_count; ++d) {
        DocRecord& document = stream.documents[d];
        // An outline that can't be held for lack of memory is signalled, not sent in part, and
        // its part is not taken for damaged.
        OwnedText target{};
        const Status found = StructureTarget(document, instance, target);
        if (found != kStatusOk || target.length == 0) {
            if (found != kStatusOk) {
                OutSignal(instance, XPS_SIGNAL_FAILED);
            }
            ReleaseText(target);
            continue;
        }
        Entries entries;
        if (const Status read = ReadEntries(target, document, instance, entries);
            read != kStatusOk) {
            if (read == kStatusOutOfMemory) {
                OutSignal(instance, XPS_SIGNAL_FAILED);
            } else {
                document.outline_damaged = 1;
            }
            ReleaseText(target);
            continue;
        }
        // Targets are resolved from the structure part's own name.
        OwnedText none{};
        OwnedText document_name{};
        OwnedText base{};
        const char16_t* source = document.source.text != nullptr ? document.source.text : u"";
        if (ResolvePartName(none, source, document.source.length, document_name) &&
            ResolvePartName(document_name, target.text, target.length, base)) {
            for (std::int32_t e = 0; e < entries.count; ++e) {
                OutputEntry(entries.entries[e], d, base, instance);
            }
        } else {
            OutSignal(instance, XPS_SIGNAL_FAILED);
        }
        ReleaseText(document_name);
        ReleaseText(base);
        ReleaseText(target);
    }
}

}  // namespace xpsfilter
