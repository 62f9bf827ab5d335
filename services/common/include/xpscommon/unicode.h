// Units and digits that every reader of the package's text meets: UTF-16 surrogates, the
// right-to-left scripts and hexadecimal digits. Header only, for the filter, the services and their
// hosts alike.
#ifndef XPSFILTER_SERVICES_COMMON_XPSCOMMON_UNICODE_H_
#define XPSFILTER_SERVICES_COMMON_XPSCOMMON_UNICODE_H_

#include <cstdint>

namespace xpscommon {

// What a unit or sequence that is no character becomes.
inline constexpr char32_t kReplacementCharacter = 0xFFFD;

constexpr bool IsHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
constexpr bool IsLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }
constexpr bool IsSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDFFF; }

// The character of a surrogate pair.
constexpr char32_t JoinSurrogates(char32_t high, char32_t low) {
    return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}
// The two units of a character above U+FFFF.
constexpr char16_t HighSurrogateOf(char32_t code) {
    return static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
}
constexpr char16_t LowSurrogateOf(char32_t code) {
    return static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
}

// Whether `code` is a letter of a script written right to left: Hebrew, Arabic, Syriac, Thaana,
// N'Ko, Samaritan, Mandaic and their presentation forms, and those beyond the first plane
// (U+10800 to U+10FFF, U+1E800 to U+1EFFF).
constexpr bool IsRightToLeftCharacter(char32_t code) {
    return (code >= 0x0590 && code <= 0x08FF) || (code >= 0xFB1D && code <= 0xFDFF) ||
           (code >= 0xFE70 && code <= 0xFEFF) || (code >= 0x10800 && code <= 0x10FFF) ||
           (code >= 0x1E800 && code <= 0x1EFFF);
}

// The value of a hexadecimal digit (0 to 9, A to F, a to f), or -1.
constexpr int HexDigitValue(char32_t unit) {
    if (unit >= U'0' && unit <= U'9') {
        return static_cast<int>(unit - U'0');
    }
    if (unit >= U'A' && unit <= U'F') {
        return static_cast<int>(unit - U'A') + 10;
    }
    if (unit >= U'a' && unit <= U'f') {
        return static_cast<int>(unit - U'a') + 10;
    }
    return -1;
}

}  // namespace xpscommon

#endif  // XPSFILTER_SERVICES_COMMON_XPSCOMMON_UNICODE_H_
