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

// A FontUri percent-decoded, on the stack when it is short; `units` is null when a long one
// could not be held.
class DecodedName {
  public:
    DecodedName(const char16_t* font_uri, std::uint32_t length)
        : units_(length <= kStackUnits ? stack_units_ : HeapAllocateArray<char16_t>(length)) {
        if (units_ != nullptr) {
            length_ = PercentDecode(font_uri, length, units_);
        }
    }
    ~DecodedName() {
        if (units_ != stack_units_) {
            HeapFree(units_);
        }
    }
    DecodedName(const DecodedName&) = delete;
    DecodedName& operator=(const DecodedName&) = delete;

    // The index of the record among `count` with this name, or -1.
    template <typename Record>
    std::int32_t FindIn(const Record* records, std::int32_t count) const {
        for (std::int32_t i = 0; units_ != nullptr && i < count; ++i) {
            if (SameName(units_, length_, records[i].name)) {
                return i;
            }
        }
        return -1;
    }

  private:
    static constexpr std::size_t kStackUnits = 256;
    char16_t stack_units_[kStackUnits];
    char16_t* units_;
    std::uint32_t length_ = 0;
};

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
