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

// A coordinate or size as output: at most six significant digits ("%.6g").
std::string ShortNumber(double value);

}  // namespace xpshost

#endif  // XPSFILTER_HOST_JSON_H_
