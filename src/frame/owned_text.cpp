#include "frame/owned_text.h"

#include "frame/conversions.h"
#include "frame/heap.h"

namespace xpsfilter {

std::uint32_t PercentDecode(const char16_t* units, std::uint32_t count, char16_t* destination) {
    std::uint32_t written = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        char16_t unit = units[i];
        if (unit == u'%' && i + 2 < count && HexDigitValue(units[i + 1]) >= 0 &&
            HexDigitValue(units[i + 2]) >= 0) {
            unit = static_cast<char16_t>(HexDigitValue(units[i + 1]) * 16 +
                                         HexDigitValue(units[i + 2]));
            i += 2;
        }
        destination[written++] = unit;
    }
    return written;
}

bool CopyDecoded(const char16_t* value, std::uint32_t count, OwnedText& text) {
    ReleaseText(text);
    auto* copy = HeapAllocateArray<char16_t>(count);
    if (copy == nullptr) {
        return false;
    }
    text.text = copy;
    text.length = PercentDecode(value, count, copy);
    return true;
}

bool CopyText(const OwnedText& from, OwnedText& to) {
    ReleaseText(to);
    auto* copy = HeapAllocateArray<char16_t>(from.length);
    if (copy == nullptr) {
        return false;
    }
    for (std::uint32_t i = 0; i < from.length; ++i) {
        copy[i] = from.text[i];
    }
    to = {from.length, copy};
    return true;
}

Status KeepDecoded(const char16_t* value, std::uint32_t count, OwnedText& text) {
    if (value == nullptr) {
        return kStatusNoValue;
    }
    return CopyDecoded(value, count, text) ? kStatusOk : kStatusOutOfMemory;
}

void ReleaseText(OwnedText& text) {
    HeapFree(text.text);
    text = {};
}

}  // namespace xpsfilter
