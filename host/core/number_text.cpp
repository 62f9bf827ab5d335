/*
 * Rounds and writes fine coordinates in integer arithmetic alone, and gives short numbers as
 * strings.
 */
#include "core/number_text.h"

namespace xpshost {

std::int64_t FineHundredths(std::int64_t fine) {
    // fine / 256 is fine * 390625 / 10^8 exactly: rounded to hundredths (10^6 of those), ties
    // to even, as printf rounds.
    constexpr std::int64_t kUnit = 1000000;
    // At the limit of 2^40 the product is about 4.3 * 10^17, well within 64 bits.
    const std::int64_t exact = fine * 390625;
    const std::int64_t magnitude = exact < 0 ? -exact : exact;
    const std::int64_t rest = magnitude % kUnit;
    std::int64_t hundredths = magnitude / kUnit;
    // 32 is 12.5 hundredths and stays 12; 96 is 37.5 and becomes 38.
    if (2 * rest > kUnit || (2 * rest == kUnit && hundredths % 2 == 1)) {
        ++hundredths;
    }
    return exact < 0 ? -hundredths : hundredths;
}

void AppendFineCoordinate(std::string& out, std::int64_t fine) {
    std::int64_t hundredths = FineHundredths(fine);
    // The sign is taken after rounding, so -1, which rounds to 0, is written "0".
    if (hundredths < 0) {
        out += '-';
        hundredths = -hundredths;
    }
    AppendInteger(out, hundredths / 100);
    const std::int64_t fraction = hundredths % 100;
    // 200 gives "2", 150 "1.5" and 105 "1.05".
    if (fraction != 0) {
        out += '.';
        out += static_cast<char>('0' + fraction / 10);
        if (fraction % 10 != 0) {
            out += static_cast<char>('0' + fraction % 10);
        }
    }
}

std::string ShortNumber(double value) {
    std::string text;
    AppendShortNumber(text, value);
    return text;
}

}  // namespace xpshost
