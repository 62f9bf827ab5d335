// The characters of runs as the text takes them. Some producers write Windows-1252 bytes as
// characters (U+0085 for "…", U+0091 for "‘"), and control characters break the consumers of
// text (a search index, a JSON reader, Python's str.splitlines at U+0085): C1 controls are read
// as Windows-1252, as browsers read them, DEL as the blank its producers draw for it ("2012-07-10
// DEL 18:43"), and no other control but tab, line feed and form feed reaches the text.
#ifndef XPSFILTER_HOST_CORE_TEXT_CHARACTERS_H_
#define XPSFILTER_HOST_CORE_TEXT_CHARACTERS_H_

#include <array>
#include <cstdint>

namespace xpshost {

// Windows-1252 0x80..0x9F; 0 where it defines no character.
inline constexpr std::array<std::uint16_t, 32> kWindows1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The character the text takes for `unit` (a UTF-16 code unit of a run), or 0 for none.
inline std::uint16_t TextCharacter(std::uint16_t unit) {
    if (unit >= 0x20 && (unit < 0x7F || unit > 0x9F)) {
        return unit;
    }
    if (unit >= 0x80) {
        return kWindows1252High[unit - 0x80];
    }
    if (unit == 0x7F) {
        return u' ';
    }
    return unit == u'\t' || unit == u'\n' || unit == u'\f' ? unit : 0;
}

}  // namespace xpshost

#endif  // XPSFILTER_HOST_CORE_TEXT_CHARACTERS_H_
