// A part's relationships: the target of the first relationship of a type, from the part's
// relationships part ("_rels/NAME.rels" beside it).
#include <algorithm>
#include <array>

#include "frame/heap.h"
#include "frame/tag_stack.h"
#include "markup/markup.h"

namespace xpsfilter {
namespace {

constexpr const char* kRelationshipsNamespace =
    "http://schemas.openxmlformats.org/package/2006/relationships";
constexpr std::uint32_t kRelationshipsId = 2048;
constexpr std::uint32_t kRelationship = 1;
constexpr std::array<UTXMLTagMapEntry, 1> kRelationshipTags{{{kRelationship, "Relationship"}}};

// The attribute `name` of the element's namespace, as a value and its units.
bool Attribute(FilterInstance* instance, const char* name, const char16_t** value,
               std::uint32_t* units) {
    return UTXMLGetAttribute(&instance->stream.reader, kRelationshipsId, name, value, units) ==
               UT_STATUS_OK &&
           *value != nullptr && *units > 1;
}

bool Equals(const char16_t* text, std::uint32_t units, const char* ascii) {
    std::uint32_t i = 0;
    for (; ascii[i] != '\0'; ++i) {
        if (i >= units || text[i] != static_cast<char16_t>(ascii[i])) {
            return false;
        }
    }
    return i + 1 == units || (i < units && text[i] == u'\0');
}

// "_rels/LEAF.rels" for the part named `name` (`units` with its zero), whose last segment is
// LEAF; null when it can't be allocated, empty when the name has no last segment.
char16_t* RelationshipsName(const char16_t* name, std::uint32_t units) {
    std::uint32_t slash = units > 0 ? units - 1 : 0;
    while (slash > 0 && name[slash - 1] != u'/') {
        --slash;
    }
    const std::uint32_t leaf = units > 0 ? units - 1 - slash : 0;
    auto* rels = HeapAllocateArray<char16_t>(std::size_t{leaf} + 12);
    if (rels == nullptr) {
        return nullptr;
    }
    const char16_t prefix[] = u"_rels/";
    std::copy(prefix, prefix + 6, rels);
    std::copy(name + slash, name + slash + leaf, rels + 6);
    const char16_t suffix[] = u".rels";
    std::copy(suffix, suffix + 6, rels + 6 + leaf);  // with the zero
    return rels;
}

}  // namespace

Status RelationshipTarget(PKGFile* part, const char16_t* name, std::uint32_t units,
                          std::span<const char* const> types, FilterInstance* instance,
                          OwnedText& target) {
    target = {};
    if (part == nullptr || name == nullptr || units < 2) {
        return kStatusOk;
    }
    char16_t* rels = RelationshipsName(name, units);
    if (rels == nullptr) {
        return kStatusOutOfMemory;
    }
    PKGFile* relationships = nullptr;
    const bool opened = PKGOpenFileByTarget(&relationships, rels, part) == PKG_STATUS_OK;
    HeapFree(rels);
    if (!opened) {
        return kStatusOk;
    }
    Status status = kStatusOk;
    bool found = false;
    const TagMap maps[] = {{kRelationshipsNamespace, 1, kRelationshipsId, kRelationshipTags}};
    if (SetUpReader(instance, relationships, maps, 1) == kStatusOk) {
        TagRecord tag{};
        while (!found && DeliversTag(ReadNextTag(&instance->stream.reader, &tag))) {
            const char16_t* type = nullptr;
            const char16_t* value = nullptr;
            const char16_t* mode = nullptr;
            std::uint32_t type_units = 0;
            std::uint32_t value_units = 0;
            std::uint32_t mode_units = 0;
            if (IsEndTag(tag) || tag.namespace_id != kRelationshipsId ||
                tag.tag_id != kRelationship || !Attribute(instance, "Type", &type, &type_units) ||
                !Attribute(instance, "Target", &value, &value_units) ||
                (Attribute(instance, "TargetMode", &mode, &mode_units) &&
                 Equals(mode, mode_units, "External"))) {
                continue;
            }
            for (const char* wanted : types) {
                if (Equals(type, type_units, wanted)) {
                    found = true;
                    status = KeepName(value, value_units, target);
                    break;
                }
            }
        }
        static_cast<void>(CloseReader(instance));  // a relationship met counts however it ends
    }
    PKGCloseFile(relationships);
    return status;
}

}  // namespace xpsfilter
