#include "outputs/json.h"

#include <algorithm>
#include <cmath>
#include <cstring>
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

void AppendJsonString(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    // Runs of characters that need nothing are appended whole, in one pass over the text; the
    // first byte beyond ASCII has the rest checked for well-formed UTF-8 once.
    std::string checked;
    bool utf8_checked = false;
    out += '"';
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = at;
        while (end < text.size()) {
            const auto byte = static_cast<unsigned char>(text[end]);
            if (byte < 0x20 || byte == '"' || byte == '\\' || (byte >= 0x80 && !utf8_checked)) {
                break;
            }
            ++end;
        }
        out.append(text.data() + at, end - at);
        if (end == text.size()) {
            break;
        }
        const auto byte = static_cast<unsigned char>(text[end]);
        if (byte >= 0x80) {
            checked = WellFormedUtf8(text.substr(end));
            text = checked;
            at = 0;
            utf8_checked = true;
            continue;
        }
        if (byte < 0x20) {
            const char escaped[6] = {'\\', 'u', '0', '0', kHex[byte >> 4], kHex[byte & 0xF]};
            out.append(escaped, sizeof escaped);
        } else {
            const char escaped[2] = {'\\', text[end]};
            out.append(escaped, sizeof escaped);
        }
        at = end + 1;
    }
    out += '"';
}

std::string JsonString(std::string_view text) {
    std::string out;
    AppendJsonString(out, text);
    return out;
}

JsonWriter& JsonWriter::Number(double value) {
    BeforeValue();
    if (std::isfinite(value)) {
        AppendShortNumber(out_, value);
    } else {
        out_ += "null";  // JSON has no infinities
    }
    return *this;
}

JsonWriter& JsonWriter::Bool(bool value) {
    BeforeValue();
    out_ += value ? "true" : "false";
    return *this;
}

JsonWriter& JsonWriter::Null() {
    BeforeValue();
    out_ += "null";
    return *this;
}

}  // namespace xpshost
