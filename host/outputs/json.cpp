#include "outputs/json.h"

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

}  // namespace xpshost
