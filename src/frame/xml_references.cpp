#include "frame/xml_references.h"

#include <string_view>

#include "frame/conversions.h"
#include "xpscommon/unicode.h"

namespace xpsfilter {
namespace {

// The most digits a numeric reference is read with, as the XML reader's number readers do.
constexpr std::uint32_t kMostDigits = 65535;

// The index after the digits from `at` (hexadecimal or decimal) of the `n` units of `s`, their
// value into `value`, held at UINT32_MAX.
std::uint32_t ReadDigits(const char16_t* s, std::uint32_t at, std::uint32_t n, bool hex,
                         std::uint32_t& value) {
    std::uint64_t number = 0;
    std::uint32_t i = at;
    for (; i < n && i - at < kMostDigits; ++i) {
        const int digit = hex                            ? HexDigitValue(s[i])
                          : s[i] >= u'0' && s[i] <= u'9' ? s[i] - u'0'
                                                         : -1;
        if (digit < 0) {
            break;
        }
        number = number * (hex ? 16 : 10) + static_cast<std::uint64_t>(digit);
        number = number > UINT32_MAX ? UINT32_MAX : number;
    }
    value = static_cast<std::uint32_t>(number);
    return i;
}

// True when `word` stands at `at` with room for it before `end`.
bool Follows(const char16_t* s, std::uint32_t at, std::uint32_t end, std::u16string_view word) {
    if (at > end || end - at < word.size()) {
        return false;
    }
    return std::u16string_view(s + at, word.size()) == word;
}

}  // namespace

XmlReference ReadXmlReference(const char16_t* s, std::uint32_t at, std::uint32_t n) {
    struct Named {
        std::u16string_view name;
        char16_t character;
    };
    static constexpr Named kNamed[] = {
        {u"lt;", u'<'}, {u"gt;", u'>'}, {u"amp;", u'&'}, {u"quot;", u'"'}, {u"apos;", u'\''}};
    if (at < n && n - at > 1 && s[at + 1] == u'#') {
        const bool hex = n - at > 2 && s[at + 2] == u'x';
        const std::uint32_t start = at + (hex ? 3 : 2);
        std::uint32_t code = 0;
        const std::uint32_t end = ReadDigits(s, start, n, hex, code);
        return {.last = end, .code = code, .well_formed = end > start && end < n && s[end] == u';'};
    }
    // The name and the zero that ends the text must both fit.
    for (const Named& named : kNamed) {
        if (n > 0 && Follows(s, at + 1, n - 1, named.name)) {
            return {.last = at + static_cast<std::uint32_t>(named.name.size()),
                    .code = named.character,
                    .well_formed = true};
        }
    }
    std::uint32_t last = at;
    while (last < n && s[last] != u';') {
        ++last;
    }
    return {.last = last, .code = 0, .well_formed = false};
}

std::uint32_t ResolveXmlReferences(const char16_t* units, std::uint32_t count,
                                   char16_t* destination) {
    std::uint32_t written = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (units[i] == u'&') {
            const XmlReference reference = ReadXmlReference(units, i, count);
            // SAFETY: a well-formed reference spans at least four units and gives at most two.
            if (reference.well_formed && IsReferableCharacter(reference.code)) {
                if (reference.code < 0x10000) {
                    destination[written++] = static_cast<char16_t>(reference.code);
                } else {
                    destination[written++] = xpscommon::HighSurrogateOf(reference.code);
                    destination[written++] = xpscommon::LowSurrogateOf(reference.code);
                }
                i = reference.last;
                continue;
            }
        }
        destination[written++] = units[i];
    }
    return written;
}

bool HoldsReference(const char16_t* units, std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i) {
        if (units[i] == u'&') {
            return true;
        }
    }
    return false;
}

}  // namespace xpsfilter
