// Writing JSON text, and the numbers that JSON and SVG output share.
#ifndef XPSFILTER_HOST_JSON_H_
#define XPSFILTER_HOST_JSON_H_

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

namespace xpshost {

// Appends `value` in decimal, formatted in place.
inline void AppendInteger(std::string& out, std::int64_t value) {
    char digits[24];
    const auto written = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, written.ptr);
}

// `text` (UTF-8) as a JSON string, quotes included; bytes that are no well-formed UTF-8 (a file
// name, say) become U+FFFD, so that the line stays valid JSON.
std::string JsonString(std::string_view text);

// Appends a coordinate or size as output: at most six significant digits, as "%.6g" writes
// it, formatted in place (the SVG pages write millions).
inline void AppendShortNumber(std::string& out, double value) {
    char digits[32];
    const auto written =
        std::to_chars(digits, digits + sizeof digits, value, std::chars_format::general, 6);
    out.append(digits, written.ptr);
}

// The same as a string.
std::string ShortNumber(double value);

// Appends a fine coordinate, `fine` 256ths of a unit, to the hundredth: "%.2f" of fine / 256
// without its trailing zeros (and never "-0"), formatted from the integer. A hundredth of a
// page unit is finer than any screen or printer draws, and keeps the SVG pages small.
void AppendFineCoordinate(std::string& out, std::int32_t fine);

}  // namespace xpshost

#endif  // XPSFILTER_HOST_JSON_H_
