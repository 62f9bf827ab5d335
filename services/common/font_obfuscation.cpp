#include "xpscommon/font_obfuscation.h"

#include <cstddef>

#include "xpscommon/unicode.h"

namespace xpscommon {
namespace {

// The GUID of the name's last segment, without its extension and braces: 32 digits in groups
// of 8, 4, 4, 4 and 12.
template <typename Unit>
std::optional<FontKey> KeyOf(std::basic_string_view<Unit> name) {
    if (const std::size_t slash = name.find_last_of(Unit('/')); slash != name.npos) {
        name.remove_prefix(slash + 1);
    }
    if (const std::size_t dot = name.find_last_of(Unit('.')); dot != name.npos) {
        name = name.substr(0, dot);
    }
    if (name.size() >= 2 && name.front() == Unit('{') && name.back() == Unit('}')) {
        name = name.substr(1, name.size() - 2);
    }
    constexpr std::size_t kGuidLength = 36;
    if (name.size() != kGuidLength) {
        return std::nullopt;
    }
    std::array<std::uint8_t, 16> guid{};
    std::size_t digits = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const bool dash_place = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash_place) {
            if (name[i] != Unit('-')) {
                return std::nullopt;
            }
            continue;
        }
        const int value = HexDigitValue(static_cast<char32_t>(name[i]));
        if (value < 0) {
            return std::nullopt;
        }
        guid[digits / 2] = static_cast<std::uint8_t>(guid[digits / 2] << 4 | value);
        ++digits;
    }
    FontKey key{};
    for (std::size_t i = 0; i < key.size(); ++i) {
        key[i] = guid[guid.size() - 1 - i];
    }
    return key;
}

}  // namespace

std::optional<FontKey> FontObfuscationKey(std::u16string_view part_name) {
    return KeyOf(part_name);
}

std::optional<FontKey> FontObfuscationKey(std::string_view part_name) { return KeyOf(part_name); }

void ToggleFontObfuscation(std::span<std::uint8_t> font, const FontKey& key) {
    constexpr std::size_t kObfuscatedBytes = 32;
    for (std::size_t i = 0; i < font.size() && i < kObfuscatedBytes; ++i) {
        font[i] = static_cast<std::uint8_t>(font[i] ^ key[i % key.size()]);
    }
}

}  // namespace xpscommon
