/*
 * Turns references and names into forms that can be compared: ResolvePartName gives an absolute
 * name, NameKey folds a name into its key, and ParsePieceName splits the key of an interleaved
 * piece. Names in 16-bit units first become bytes, through UnitsAsBytes or UnitsAsCharacters.
 * Percent escapes survive resolution and are decoded once, in NameKey, so dots and slashes written
 * as escapes take no part in the removal of dot segments.
 */
#include "part_names.h"

#include <charconv>

#include "xpscommon/unicode.h"
#include "xpscommon/utf.h"

namespace marlpack {
namespace {

int HexValue(char c) { return xpscommon::HexDigitValue(static_cast<unsigned char>(c)); }

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool IsSchemeCharacter(char c) {
    return IsAlpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// A colon counts only while the characters before it could form a scheme: a:b has one, but in
// pages/a:b the slash ends the search and the reference stays relative.
bool HasScheme(std::string_view reference) {
    if (reference.empty() || !IsAlpha(reference.front())) {
        return false;
    }
    for (const char c : reference) {
        if (c == ':') {
            return true;
        }
        if (!IsSchemeCharacter(c)) {
            return false;
        }
    }
    return false;
}

// The part of `path` after its last segment is removed ("/a/b" gives "/a"), for "..".
void RemoveLastSegment(std::string& output) {
    const auto slash = output.rfind('/');
    output.erase(slash == std::string::npos ? 0 : slash);
}

// Removes "." and ".." segments from an absolute path, one step at a time, so that ".." above
// the root stays at the root.
std::string RemoveDotSegments(std::string_view input) {
    std::string output;
    // Each round shortens the input, and a segment moves to the output with its leading slash.
    // /a/b/../c puts out /a and /b, then /../ leaves /c to read and cuts the output to /a, giving
    // /a/c.
    while (!input.empty()) {
        if (input.starts_with("../")) {
            input.remove_prefix(3);
        } else if (input.starts_with("./") || input.starts_with("/./")) {
            input.remove_prefix(2);
        } else if (input == "/.") {
            input = "/";
        } else if (input.starts_with("/../")) {
            input.remove_prefix(3);
            RemoveLastSegment(output);
        } else if (input == "/..") {
            input = "/";
            RemoveLastSegment(output);
        } else if (input == "." || input == "..") {
            input = {};
        } else {
            const auto end = input.find('/', 1);
            const auto segment = input.substr(0, end);
            output.append(segment);
            input.remove_prefix(segment.size());
        }
    }
    return output;
}

// Writes the units as text, each unit below `first_character` as a byte of its own.
std::string UnitsToBytes(std::u16string_view units, char32_t first_character) {
    std::string out;
    out.reserve(units.size());
    std::uint16_t pending = 0;
    for (const char16_t unit : units) {
        if (unit < first_character) {
            // A surrogate still waiting for its partner is written out before this byte, so the
            // order of the units is kept.
            xpscommon::FinishUtf16(pending, out);
            out.push_back(static_cast<char>(unit));
        } else {
            xpscommon::AppendUtf16Unit(unit, pending, out);
        }
    }
    xpscommon::FinishUtf16(pending, out);
    return out;
}

// "%00": a name that would end at its byte names no part.
bool EscapesNul(std::string_view reference) {
    for (std::size_t at = reference.find('%'); at != std::string_view::npos;
         at = reference.find('%', at + 1)) {
        // In %2500 the escape is that of the percent sign itself, so it isn't taken for a zero
        // byte.
        if (at + 2 < reference.size() && reference[at + 1] == '0' && reference[at + 2] == '0') {
            return true;
        }
    }
    return false;
}

}  // namespace

std::string NameKey(std::string_view name) {
    if (name.starts_with('/')) {
        name.remove_prefix(1);
    }
    std::string key;
    key.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        // Decoding comes before folding, so %41, A and a share one key. Decoded output isn't read
        // again: %2541 gives %41. A percent sign without two hex digits after it stays as it is.
        if (name[i] == '%' && i + 2 < name.size() && HexValue(name[i + 1]) >= 0 &&
            HexValue(name[i + 2]) >= 0) {
            key.push_back(
                AsciiLower(static_cast<char>(HexValue(name[i + 1]) * 16 + HexValue(name[i + 2]))));
            i += 2;
        } else {
            key.push_back(AsciiLower(name[i]));
        }
    }
    return key;
}

std::optional<std::string> ResolvePartName(std::string_view base, std::string_view reference) {
    // Dropped first, so a reference that is only a query or fragment counts as empty. With base
    // /a/b.fdoc, p/1.fpage?x loses ?x, joins /a/ and gives /a/p/1.fpage.
    reference = reference.substr(0, reference.find_first_of("?#"));
    if (reference.empty() || HasScheme(reference) || reference.starts_with("//") ||
        EscapesNul(reference)) {
        return std::nullopt;
    }
    if (reference.starts_with('/')) {
        return RemoveDotSegments(reference);
    }
    const auto slash = base.rfind('/');
    std::string merged(slash == std::string_view::npos ? std::string_view("/")
                                                       : base.substr(0, slash + 1));
    if (!merged.starts_with('/')) {
        merged.insert(0, 1, '/');
    }
    merged.append(reference);
    return RemoveDotSegments(merged);
}

// Unit 0xE9 becomes the single byte E9 here, but the two UTF-8 bytes C3 A9 in UnitsAsCharacters.
std::string UnitsAsBytes(std::u16string_view units) { return UnitsToBytes(units, 0x100); }

std::string UnitsAsCharacters(std::u16string_view units) { return UnitsToBytes(units, 0x80); }

std::string EscapePercentSigns(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        if (c == '%') {
            out.append("%25");
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::optional<PieceName> ParsePieceName(std::string_view key) {
    const auto slash = key.rfind('/');
    if (slash == std::string_view::npos || slash == 0) {
        return std::nullopt;
    }
    std::string_view segment = key.substr(slash + 1);
    // The part is a view into the key, so the key's text must outlive the result.
    PieceName piece{.part = key.substr(0, slash)};
    if (segment.ends_with("].last.piece")) {
        piece.last = true;
        segment.remove_suffix(std::string_view("].last.piece").size());
    } else if (segment.ends_with("].piece")) {
        segment.remove_suffix(std::string_view("].piece").size());
    } else {
        return std::nullopt;
    }
    if (!segment.starts_with('[') || segment.size() < 2) {
        return std::nullopt;
    }
    segment.remove_prefix(1);
    const auto* end = segment.data() + segment.size();
    // For docs/a.xaml/[12].last.piece this reads 12. The number is unsigned, so from_chars takes
    // no sign; letters, or a number too large for 32 bits, give nothing.
    const auto [stop, error] = std::from_chars(segment.data(), end, piece.number);
    if (error != std::errc() || stop != end) {
        return std::nullopt;
    }
    return piece;
}

}  // namespace marlpack
