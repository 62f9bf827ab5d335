// Resource dictionaries as the page parsers see them: the dictionaries in scope (the page's,
// then each enclosing canvas's, innermost last), the look-up of `{StaticResource key}` values
// through them, innermost first, and the growth of a dictionary as its entries are read.
#ifndef XPSFILTER_SRC_MARKUP_RESOURCES_H_
#define XPSFILTER_SRC_MARKUP_RESOURCES_H_

#include <cstdint>

#include "frame/instance.h"
#include "frame/status.h"
#include "markup/markup.h"
#include "model/model.h"

// One FixedPage.Resources or Canvas.Resources in scope.
struct ResourceScope {
    std::int32_t canvas;       // the canvas it belongs to; -1 for the page's
    std::int32_t remote;       // its entries: the document's remote dictionary of this index,
                               // or -1 for `owned`
    ResourceDictionary owned;  // an inline dictionary
};

struct ResourceScopes {
    DocRecord* document;  // whose remote dictionaries the scopes may name
    std::int32_t count;
    ResourceScope* scopes;
    // The dictionary being read, whose earlier entries later ones may refer to; null when none.
    const ResourceDictionary* reading;
    // When `reading` is a remote dictionary, nothing outside it is looked at.
    std::uint32_t reading_alone;
    std::uint32_t missing_keys;  // references to keys that no dictionary in scope holds
};

namespace xpsfilter {

// The names of the resource-key namespace in each dialect, read with this namespace id.
inline constexpr const char* kResourceKeyNamespace =
    "http://schemas.microsoft.com/xps/2005/06/resourcedictionary-key";
inline constexpr const char* kOpenXpsResourceKeyNamespace =
    "http://schemas.openxps.org/oxps/v1.0/resourcedictionary-key";
inline constexpr std::uint32_t kResourceKeyNamespaceId = 0x180000;
inline constexpr std::uint32_t kResourceKeyFirstId = 0x1E0000;

// True when `value` (`units` with the zero) is exactly "{StaticResource key}"; `key` and
// `key_units` (without a zero) then name the key inside it.
bool IsStaticResource(const char16_t* value, std::uint32_t units, const char16_t** key,
                      std::uint32_t* key_units);

// The entry of `kind` that the `{StaticResource key}` in `value` names, looked up in the
// dictionary being read, then in the scopes innermost first; null, and the key counted as
// missing, when none holds it or it holds another kind.
const ResourceEntry* FindResource(FilterInstance* instance, const char16_t* value,
                                  std::uint32_t units, ResourceKind kind);

// FindResource without counting a missing key: for a look that is not the element's reading.
const ResourceEntry* PeekResource(const FilterInstance* instance, const char16_t* value,
                                  std::uint32_t units, ResourceKind kind);

// The entries of a scope.
const ResourceDictionary& ScopeEntries(const ResourceScopes& scopes, const ResourceScope& scope);

// A brush attribute (Fill, Stroke): a colour text, or the brush resource it names. Gives false,
// leaving `brush`, when it names a key that is missing: the attribute then counts as absent.
bool ReadBrushAttribute(FilterInstance* instance, const char16_t* value, std::uint32_t units,
                        BrushValue& brush);
// A RenderTransform or Transform attribute: a matrix text, or the MatrixTransform resource it
// names; a missing key leaves `transform`.
void ReadTransformAttribute(FilterInstance* instance, const char16_t* value, std::uint32_t units,
                            TransformValue& transform);

// The key's hash, as the dictionaries index it.
std::uint32_t KeyHash(const char16_t* key, std::uint32_t units);

// The entry of `dictionary` with this key; null when none.
const ResourceEntry* FindInDictionary(const ResourceDictionary& dictionary, const char16_t* key,
                                      std::uint32_t key_units);

// Adds `entry` (its key set) to `dictionary`, which then owns its texts, unless the key is
// there already: then the first entry stays and `entry` is released. kStatusOutOfMemory when
// the dictionary can't grow; `entry` is then released too.
Status AddResource(ResourceDictionary& dictionary, ResourceEntry& entry);

}  // namespace xpsfilter

#endif  // XPSFILTER_SRC_MARKUP_RESOURCES_H_
