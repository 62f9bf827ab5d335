/*
 * Turns text and numbers into the characters of JSON and SVG output; nothing is kept between
 * calls. Text that holds a byte outside ASCII first takes a round trip through UTF-16, which
 * repairs it, and then goes through the same escaping loop as plain ASCII. Fine coordinates are
 * rounded in integer arithmetic alone.
 */
#include "json.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "xpscommon/utf.h"

namespace xpshost {

namespace {

// `text` with every byte that is no part of well-formed UTF-8 replaced by U+FFFD.
std::string WellFormedUtf8(std::string_view text) {
    // One unit per input byte is room enough, as even a four-byte sequence gives only two units;
    // the second resize cuts to the count written.
    std::u16string units(text.size(), u'\0');
    units.resize(xpscommon::Utf8ToUtf16(text, units.data()));
    return xpscommon::Utf8OfUnits(units);
}

}  // namespace

std::string JsonString(std::string_view text) {
    const bool ascii = std::all_of(text.begin(), text.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    std::string checked;
    if (!ascii) {
        checked = WellFormedUtf8(text);
        // The view now points into `checked`, which is declared outside the branch to outlive the
        // loop.
        text = checked;
    }
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof(escaped), "\\u%04x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

void AppendFineCoordinate(std::string& out, std::int32_t fine) {
    // fine / 256 is fine * 390625 / 10^8 exactly: rounded to hundredths (10^6 of those), ties
    // to even, as printf rounds.
    constexpr std::int64_t kUnit = 1000000;
    const std::int64_t exact = std::int64_t{fine} * 390625;
    const std::int64_t magnitude = exact < 0 ? -exact : exact;
    const std::int64_t rest = magnitude % kUnit;
    std::int64_t hundredths = magnitude / kUnit;
    // 32 gives 12500000: 12 hundredths and a tie, 12 is even, so 0.12. 96 gives 37 and a tie, so
    // 0.38.
    if (2 * rest > kUnit || (2 * rest == kUnit && hundredths % 2 == 1)) {
        ++hundredths;
    }
    if (exact < 0 && hundredths != 0) {
        out += '-';
    }
    AppendInteger(out, hundredths / 100);
    const std::int64_t fraction = hundredths % 100;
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
