#include "json.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "xpscommon/utf.h"

namespace xpshost {

namespace {

// `text` with every byte that is no part of well-formed UTF-8 replaced by U+FFFD.
std::string WellFormedUtf8(std::string_view text) {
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
    constexpr std::uint64_t kScale = 100000000;  // fine / 256 is fine * 390625 / 10^8 exactly
    const std::int64_t exact = std::int64_t{fine} * 390625;
    std::uint64_t magnitude = static_cast<std::uint64_t>(exact < 0 ? -exact : exact);
    if (magnitude == 0 || magnitude >= 100000 * kScale) {
        AppendShortNumber(out, fine / 256.0);  // 0, and 100000 up, where "%.6g" has an exponent
        return;
    }
    // Six significant digits: the integer's digits, or the fraction's after its leading zeros.
    int decimals = 6;
    for (std::uint64_t integer = magnitude / kScale; integer > 0; integer /= 10) {
        --decimals;
    }
    if (magnitude < kScale) {
        for (std::uint64_t limit = kScale / 10; magnitude < limit; limit /= 10) {
            ++decimals;
        }
    }
    if (decimals < 8) {
        // Rounded to nearest, ties to even, as printf rounds.
        std::uint64_t unit = 1;
        for (int i = decimals; i < 8; ++i) {
            unit *= 10;
        }
        const std::uint64_t rest = magnitude % unit;
        magnitude -= rest;
        if (2 * rest > unit || (2 * rest == unit && (magnitude / unit) % 2 == 1)) {
            magnitude += unit;
        }
    }
    if (exact < 0) {
        out += '-';
    }
    AppendInteger(out, static_cast<std::int64_t>(magnitude / kScale));
    std::uint64_t fraction = magnitude % kScale;
    if (fraction == 0) {
        return;
    }
    char digits[8];
    for (int i = 7; i >= 0; --i) {
        digits[i] = static_cast<char>('0' + fraction % 10);
        fraction /= 10;
    }
    int length = 8;
    while (digits[length - 1] == '0') {
        --length;
    }
    out += '.';
    out.append(digits, static_cast<std::size_t>(length));
}

std::string ShortNumber(double value) {
    std::string text;
    AppendShortNumber(text, value);
    return text;
}

}  // namespace xpshost
