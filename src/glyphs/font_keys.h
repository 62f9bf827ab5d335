// The font tables' key: a FontUri percent-decoded, compared from the end, where font part names
// differ (their GUIDs and file names).
#ifndef XPSFILTER_SRC_GLYPHS_FONT_KEYS_H_
#define XPSFILTER_SRC_GLYPHS_FONT_KEYS_H_

#include <cstddef>
#include <cstdint>

#include "frame/heap.h"
#include "frame/instance.h"
#include "frame/owned_text.h"
#include "markup/resources.h"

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

// The index of the record named `units` among the `count` of `records`, through `index` when
// it holds them all (else by a walk over them); -1 when there is none.
template <typename Record>
std::int32_t FindNamed(const NameSlots& index, const Record* records, std::int32_t count,
                       const char16_t* units, std::uint32_t length) {
    if (index.indexed != count || index.count == 0) {
        for (std::int32_t i = 0; i < count; ++i) {
            if (SameName(units, length, records[i].name)) {
                return i;
            }
        }
        return -1;
    }
    const auto mask = static_cast<std::uint32_t>(index.count - 1);
    for (std::uint32_t slot = KeyHash(units, length) & mask;; slot = (slot + 1) & mask) {
        const std::int32_t found = index.slots[slot];
        if (found < 0) {
            return -1;
        }
        if (SameName(units, length, records[found].name)) {
            return found;
        }
    }
}

// Puts record `record` into the index (grown to four slots a record when it passes half full;
// when it can't grow, the index is left to hold fewer records, and look-ups walk the table).
template <typename Record>
void IndexNamed(NameSlots& index, const Record* records, std::int32_t count) {
    if (index.indexed != count - 1) {
        return;  // already stale: stays so
    }
    if (std::int64_t{count} * 2 > index.count) {
        std::int32_t slots = 16;
        while (slots < count * 4 && slots < (1 << 28)) {
            slots *= 2;
        }
        auto* grown = HeapAllocateArray<std::int32_t>(static_cast<std::size_t>(slots));
        if (grown == nullptr || std::int64_t{count} * 2 > slots) {
            HeapFree(grown);
            return;
        }
        HeapFree(index.slots);
        index = {.count = slots, .indexed = 0, .slots = grown};
        for (std::int32_t i = 0; i < slots; ++i) {
            grown[i] = -1;
        }
    }
    const auto mask = static_cast<std::uint32_t>(index.count - 1);
    for (std::int32_t r = index.indexed; r < count; ++r) {
        const OwnedText& name = records[r].name;
        std::uint32_t slot = KeyHash(name.text, name.length) & mask;
        while (index.slots[slot] >= 0) {
            slot = (slot + 1) & mask;
        }
        index.slots[slot] = r;
    }
    index.indexed = count;
}

inline void ReleaseNameSlots(NameSlots& index) {
    HeapFree(index.slots);
    index = {};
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

    // False when a long name could not be held: it then names no record.
    bool Held() const { return units_ != nullptr; }

    // The index of the record among `count` with this name, or -1.
    template <typename Record>
    std::int32_t FindIn(const Record* records, std::int32_t count, const NameSlots& index) const {
        return units_ != nullptr ? FindNamed(index, records, count, units_, length_) : -1;
    }

  private:
    static constexpr std::size_t kStackUnits = 256;
    char16_t stack_units_[kStackUnits];
    char16_t* units_;
    std::uint32_t length_ = 0;
};

// Appends `record`, its name set, to a font table, which then owns what the record holds, and
// gives its index; -1 when the table can't grow: `record` is then the caller's still.
template <typename Record>
std::int32_t AppendNamedRecord(Record*& records, std::int32_t& count, NameSlots& index,
                               const Record& record) {
    auto* grown = GrowByOne(records, count);
    if (grown == nullptr) {
        return -1;
    }
    records = grown;
    records[count] = record;
    ++count;
    IndexNamed(index, records, count);
    return count - 1;
}

}  // namespace xpsfilter

#endif  // XPSFILTER_SRC_GLYPHS_FONT_KEYS_H_
