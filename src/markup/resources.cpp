#include "markup/resources.h"

#include <cstring>

#include "frame/heap.h"

namespace xpsfilter {
namespace {

constexpr char16_t kPrefix[] = u"{StaticResource ";
constexpr std::uint32_t kPrefixUnits = sizeof(kPrefix) / sizeof(char16_t) - 1;

bool IsBlank(char16_t unit) { return unit == u' ' || unit == u'\t'; }

bool SameKey(const OwnedText& key, const char16_t* units, std::uint32_t count) {
    return key.length == count + 1 && std::memcmp(key.text, units, count * sizeof(char16_t)) == 0;
}

// Rebuilds the index with room for twice the entries.
bool GrowIndex(ResourceDictionary& dictionary) {
    std::size_t slots = dictionary.slot_count == 0 ? 16 : std::size_t(dictionary.slot_count) * 2;
    if (slots > 0x40000000) {
        return false;
    }
    auto* grown = HeapAllocateArray<std::int32_t>(slots);
    if (grown == nullptr) {
        return false;
    }
    for (std::size_t i = 0; i < slots; ++i) {
        grown[i] = -1;
    }
    for (std::int32_t e = 0; e < dictionary.entry_count; ++e) {
        std::size_t at = dictionary.entries[e].hash & (slots - 1);
        while (grown[at] >= 0) {
            at = (at + 1) & (slots - 1);
        }
        grown[at] = e;
    }
    HeapFree(dictionary.slots);
    dictionary.slots = grown;
    dictionary.slot_count = static_cast<std::int32_t>(slots);
    return true;
}

}  // namespace

bool IsStaticResource(const char16_t* value, std::uint32_t units, const char16_t** key,
                      std::uint32_t* key_units) {
    if (value == nullptr || units < kPrefixUnits + 3) {
        return false;
    }
    std::uint32_t end = units - 1;  // the zero
    if (std::memcmp(value, kPrefix, kPrefixUnits * sizeof(char16_t)) != 0 ||
        value[end - 1] != u'}') {
        return false;
    }
    --end;
    std::uint32_t start = kPrefixUnits;
    while (start < end && IsBlank(value[start])) {
        ++start;
    }
    while (end > start && IsBlank(value[end - 1])) {
        --end;
    }
    if (start == end) {
        return false;
    }
    *key = value + start;
    *key_units = end - start;
    return true;
}

const ResourceDictionary& ScopeEntries(const ResourceScopes& scopes, const ResourceScope& scope) {
    static constexpr ResourceDictionary kEmpty{};
    if (scope.remote < 0) {
        return scope.owned;
    }
    const DocRecord* document = scopes.document;
    if (document == nullptr || scope.remote >= document->remote_count) {
        return kEmpty;
    }
    return document->remotes[scope.remote].dictionary;
}

std::uint32_t KeyHash(const char16_t* key, std::uint32_t units) {
    std::uint32_t hash = 2166136261u;
    for (std::uint32_t i = 0; i < units; ++i) {
        hash = (hash ^ key[i]) * 16777619u;
    }
    // FNV's low bits, which pick the slot, depend only on the characters' low bits: keys such
    // as "k1" to "k999999" would crowd a few slots. The bits are mixed down first.
    hash ^= hash >> 16;
    hash *= 0x85EBCA6Bu;
    hash ^= hash >> 13;
    hash *= 0xC2B2AE35u;
    hash ^= hash >> 16;
    return hash;
}

const ResourceEntry* FindInDictionary(const ResourceDictionary& dictionary, const char16_t* key,
                                      std::uint32_t key_units) {
    if (dictionary.slot_count == 0) {
        return nullptr;
    }
    const auto mask = static_cast<std::uint32_t>(dictionary.slot_count - 1);
    const std::uint32_t hash = KeyHash(key, key_units);
    for (std::uint32_t at = hash & mask;; at = (at + 1) & mask) {
        const std::int32_t index = dictionary.slots[at];
        if (index < 0) {
            return nullptr;
        }
        const ResourceEntry& entry = dictionary.entries[index];
        if (entry.hash == hash && SameKey(entry.key, key, key_units)) {
            return &entry;
        }
    }
}

Status AddResource(ResourceDictionary& dictionary, ResourceEntry& entry) {
    const std::uint32_t key_units = entry.key.length > 0 ? entry.key.length - 1 : 0;
    if (FindInDictionary(dictionary, entry.key.text, key_units) != nullptr) {
        ReleaseResourceEntry(entry);  // the first entry of a key wins
        return kStatusOk;
    }
    if ((std::int64_t{dictionary.entry_count} + 1) * 2 > dictionary.slot_count &&
        !GrowIndex(dictionary)) {
        ReleaseResourceEntry(entry);
        return kStatusOutOfMemory;
    }
    auto* grown = GrowByOne(dictionary.entries, dictionary.entry_count);
    if (grown == nullptr) {
        ReleaseResourceEntry(entry);
        return kStatusOutOfMemory;
    }
    dictionary.entries = grown;
    entry.hash = KeyHash(entry.key.text, key_units);
    const std::int32_t index = dictionary.entry_count++;
    dictionary.entries[index] = entry;
    entry = {};
    const auto mask = static_cast<std::uint32_t>(dictionary.slot_count - 1);
    std::uint32_t at = dictionary.entries[index].hash & mask;
    while (dictionary.slots[at] >= 0) {
        at = (at + 1) & mask;
    }
    dictionary.slots[at] = index;
    return kStatusOk;
}

const ResourceEntry* PeekResource(const FilterInstance* instance, const char16_t* value,
                                  std::uint32_t units, ResourceKind kind) {
    const char16_t* key = nullptr;
    std::uint32_t key_units = 0;
    const ResourceScopes* scopes = instance->stream.resources;
    if (scopes == nullptr || !IsStaticResource(value, units, &key, &key_units)) {
        return nullptr;
    }
    const ResourceEntry* found = nullptr;
    if (scopes->reading != nullptr) {
        found = FindInDictionary(*scopes->reading, key, key_units);
    }
    for (std::int32_t s = scopes->count - 1;
         found == nullptr && scopes->reading_alone == 0 && s >= 0; --s) {
        found = FindInDictionary(ScopeEntries(*scopes, scopes->scopes[s]), key, key_units);
    }
    return found != nullptr && found->kind == kind ? found : nullptr;
}

const ResourceEntry* FindResource(FilterInstance* instance, const char16_t* value,
                                  std::uint32_t units, ResourceKind kind) {
    const ResourceEntry* found = PeekResource(instance, value, units, kind);
    const char16_t* key = nullptr;
    std::uint32_t key_units = 0;
    if (found == nullptr && instance->stream.resources != nullptr &&
        IsStaticResource(value, units, &key, &key_units)) {
        ++instance->stream.resources->missing_keys;
    }
    return found;
}

bool ReadBrushAttribute(FilterInstance* instance, const char16_t* value, std::uint32_t units,
                        BrushValue& brush) {
    const char16_t* key = nullptr;
    std::uint32_t key_units = 0;
    if (IsStaticResource(value, units, &key, &key_units)) {
        const ResourceEntry* entry = FindResource(instance, value, units, kResourceBrush);
        if (entry == nullptr) {
            return false;
        }
        brush = entry->brush;
        return true;
    }
    if (!ReadColorText(brush, value, units, instance)) {
        CountInReport(instance, &PageReportValue::unusable_brushes);
    }
    return true;
}

void ReadTransformAttribute(FilterInstance* instance, const char16_t* value, std::uint32_t units,
                            TransformValue& transform) {
    if (value == nullptr) {
        return;
    }
    const char16_t* key = nullptr;
    std::uint32_t key_units = 0;
    if (IsStaticResource(value, units, &key, &key_units)) {
        if (const ResourceEntry* entry = FindResource(instance, value, units, kResourceTransform)) {
            transform = entry->transform;
        }
        return;
    }
    ParseMatrixText(value, units, transform);
}

}  // namespace xpsfilter
