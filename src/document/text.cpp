// Percent-decoding and copies of the texts that the document model keeps.
#include "document/document.h"
#include "filter/heap.h"

namespace xpsfilter {
namespace {

int HexDigit(char16_t unit) {
    if (unit >= u'0' && unit <= u'9') {
        return unit - u'0';
    }
    if (unit >= u'A' && unit <= u'F') {
        return unit - u'A' + 10;
    }
    if (unit >= u'a' && unit <= u'f') {
        return unit - u'a' + 10;
    }
    return -1;
}

}  // namespace

std::uint32_t PercentDecode(const char16_t* units, std::uint32_t count, char16_t* destination) {
    std::uint32_t written = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        char16_t unit = units[i];
        if (unit == u'%' && i + 2 < count && HexDigit(units[i + 1]) >= 0 &&
            HexDigit(units[i + 2]) >= 0) {
            unit = static_cast<char16_t>(HexDigit(units[i + 1]) * 16 + HexDigit(units[i + 2]));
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

}  // namespace xpsfilter
