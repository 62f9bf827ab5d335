// Numbers as the outputs write them: integers, coordinates and sizes to six significant
// digits, and fine coordinates (256ths of a unit) to the hundredth, each formatted in place.
#ifndef XPSFILTER_HOST_CORE_NUMBER_TEXT_H_
#define XPSFILTER_HOST_CORE_NUMBER_TEXT_H_

#include <charconv>
#include <cstdint>
#include <string>

namespace xpshost {

// Appends `value` in decimal, formatted in place.
inline void AppendInteger(std::string& out, std::int64_t value) {
    char digits[24];
    const auto written = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, written.ptr);
}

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
// page unit is finer than any screen or printer draws, and keeps the SVG pages small. `fine`
// is within ±2^40 (whole int32 units scaled).
void AppendFineCoordinate(std::string& out, std::int64_t fine);
// The fine coordinate as written: in hundredths of a unit, rounded as AppendFineCoordinate
// rounds.
std::int64_t FineHundredths(std::int64_t fine);

}  // namespace xpshost

#endif  // XPSFILTER_HOST_CORE_NUMBER_TEXT_H_
