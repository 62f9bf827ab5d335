/*
 * Escapes text for XML, CSS strings and link addresses, and writes attributes through the same
 * escaping. AppendXmlText does the main work: it copies runs of plain ASCII whole and stops at
 * markup characters, control characters and bytes from 0x80 up, which SequenceLength checks as
 * UTF-8. The layers are separate, so a CSS string or a percent-encoded URI still has to pass
 * through the XML escaping when it goes into an attribute.
 */
#include "outputs/xml_text.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

#include "core/number_text.h"

namespace xpshost {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// The length of the well-formed UTF-8 sequence at the start of `text` (1 to 4), or 0 when it is
// none: overlong forms, surrogates and values past U+10FFFF are not well-formed.
std::size_t SequenceLength(std::string_view text) {
    // The text must not be empty, as its first byte is read at once. The cast matters where char
    // is signed: 0xE2 would otherwise compare as a negative number.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    std::uint32_t low = 0;
    if (lead < 0x80) {
        return 1;
    }
    // Leads 0xC0 and 0xC1 could start only overlong forms and those from 0xF5 only values past
    // U+10FFFF, so they fall to the last branch. low is the smallest value that needs the length.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        low = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is refused before its missing bytes are read.
    if (text.size() < length) {
        return 0;
    }
    // The mask drops the length bits of the lead. For E2 82 AC it is 0x0F, so value goes 0x2,
    // 0x82, 0x20AC, six bits from each further byte.
    std::uint32_t value = lead & (0x7Fu >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) {
            return 0;
        }
        value = (value << 6) | (byte(i) & 0x3F);
    }
    const bool surrogate = value >= 0xD800 && value <= 0xDFFF;
    // The bytes E0 80 80 give 0, below 0x800; ED A0 80 gives the surrogate 0xD800; F4 90 80 80
    // gives 0x110000. Each returns 0.
    return value < low || value > 0x10FFFF || surrogate ? 0 : length;
}

// U+FFFE and U+FFFF, which XML cannot hold, as UTF-8.
bool IsNonCharacter(std::string_view sequence) {
    return sequence.size() == 3 && sequence[0] == '\xEF' && sequence[1] == '\xBF' &&
           (sequence[2] == '\xBE' || sequence[2] == '\xBF');
}

}  // namespace

void AppendXmlText(std::string& out, std::string_view text) {
    // A long text gets room for itself, its escapes and the markup after it at once: the
    // output is not doubled past it by the next few bytes.
    if (text.size() > (std::size_t{1} << 20) && out.capacity() - out.size() < text.size()) {
        // The room is the text, an eighth more and 64 KiB: 8 MiB of text reserves 9 MiB and 64 KiB
        // beyond what out holds.
        out.reserve(out.size() + text.size() + text.size() / 8 + (std::size_t{1} << 16));
    }
    std::size_t at = 0;
    while (at < text.size()) {
        // A run of characters that stand as they are is appended whole.
        std::size_t end = at;
        while (end < text.size()) {
            const auto next = static_cast<unsigned char>(text[end]);
            if (next < 0x20 || next >= 0x80 || next == '<' || next == '>' || next == '&' ||
                next == '"') {
                break;
            }
            ++end;
        }
        out.append(text, at, end - at);
        at = end;
        if (at == text.size()) {
            break;
        }
        const char c = text[at];
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80) {
            const std::size_t length = SequenceLength(text.substr(at));
            if (length == 0) {
                out += kReplacement;
                // Just one byte is passed over, so the next is judged afresh: E2 82 followed by
                // "A" gives two replacement characters and then "A".
                ++at;
            } else {
                if (IsNonCharacter(text.substr(at, length))) {
                    out += kReplacement;
                } else {
                    out.append(text, at, length);
                }
                at += length;
            }
            continue;
        }
        switch (c) {
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '&':
                out += "&amp;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                // Control characters are not allowed in XML text.
                out += byte < 0x20 && c != '\t' ? ' ' : c;
        }
        ++at;
    }
}

std::string XmlText(std::string_view text) {
    std::string out;
    AppendXmlText(out, text);
    return out;
}

std::string CssString(std::string_view text) {
    std::string out = "'";
    for (const char c : text) {
        // The backslash is escaped as well, or one in the text would join with the character after
        // it. Bob's becomes 'Bob\'s'.
        if (c == '\'' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    return out + "'";
}

// The name goes out as given, so it must already be a valid XML name. The value's own double
// quotes become entities and cannot end the attribute early.
XmlWriter& XmlWriter::Attribute(std::string_view name, std::string_view value) {
    out_ += ' ';
    out_ += name;
    out_ += "=\"";
    AppendXmlText(out_, value);
    out_ += '"';
    return *this;
}

XmlWriter& XmlWriter::Attribute(std::string_view name, double value) {
    out_ += ' ';
    out_ += name;
    out_ += "=\"";
    AppendShortNumber(out_, value);
    out_ += '"';
    return *this;
}

bool IsSafeLinkUri(std::string_view uri) {
    const std::size_t colon = uri.find(':');
    if (colon == std::string_view::npos) {
        return false;
    }
    std::string scheme(uri.substr(0, colon));
    // The lambda takes unsigned char because std::tolower is undefined for negative values other
    // than EOF.
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return scheme == "http" || scheme == "https" || scheme == "mailto";
}

std::string PercentEncoded(std::string_view uri) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : uri) {
        const auto byte = static_cast<unsigned char>(c);
        // The percent sign is not in this list, so an escape already in the URI is not escaped
        // twice. A blank becomes %20, and the two UTF-8 bytes C3 A9 become %C3%A9.
        if (byte <= 0x20 || byte >= 0x7F || c == '"' || c == '<' || c == '>' || c == '\\' ||
            c == '^' || c == '`' || c == '{' || c == '|' || c == '}') {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace xpshost
