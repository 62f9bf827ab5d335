// The font tables' key: a FontUri percent-decoded, compared from the end, where font part names
// differ (their GUIDs and file names).
#ifndef XPSFILTER_SRC_GLYPHS_FONT_KEYS_H_
#define XPSFILTER_SRC_GLYPHS_FONT_KEYS_H_

#include <cstddef>
#include <cstdint>

#include "frame/heap.h"
#include "frame/owned_text.h"

namespace xpsfilter {

inline bool SameName(const char16_t* a, std::uint32_t a_length, const OwnedText& b) {
    if (a_length != b.length || b.text == nullptr) {
        return false;
    }
    for (std::uint32_t i = a_length; i-- > 0;) {
        if (a[i] != b.text[i]) {
            return false;
        }
    }
    return true;
}

// The index of the record among `count` whose `name` equals the decoded `font_uri` (`length`
// units with the zero), or -1; also -1 when the decoded copy can't be made.
template <typename Record>
std::int32_t FindByName(const char16_t* font_uri, std::uint32_t length, const Record* records,
                        std::int32_t count) {
    constexpr std::size_t kStackUnits = 256;
    char16_t stack_units[kStackUnits];
    char16_t* decoded = length <= kStackUnits ? stack_units : HeapAllocateArray<char16_t>(length);
    if (decoded == nullptr) {
        return -1;
    }
    const std::uint32_t decoded_length = PercentDecode(font_uri, length, decoded);
    std::int32_t found = -1;
    for (std::int32_t i = 0; i < count && found < 0; ++i) {
        if (SameName(decoded, decoded_length, records[i].name)) {
            found = i;
        }
    }
    if (decoded != stack_units) {
        HeapFree(decoded);
    }
    return found;
}

// Appends `record`, named by the decoded `font_uri`, to a font table; gives its index, or -1
// when the name can't be copied or the table can't grow (nothing is then kept).
template <typename Record>
std::int32_t AppendNamed(Record*& records, std::int32_t& count, const char16_t* font_uri,
                         std::uint32_t length, Record record) {
    if (!CopyDecoded(font_uri, length, record.name)) {
        return -1;
    }
    auto* grown = GrowByOne(records, count);
    if (grown == nullptr) {
        ReleaseText(record.name);
        return -1;
    }
    records = grown;
    records[count] = record;
    return count++;
}

}  // namespace xpsfilter

#endif  // XPSFILTER_SRC_GLYPHS_FONT_KEYS_H_
