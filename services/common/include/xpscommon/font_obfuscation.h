// Embedded fonts stored obfuscated: the first 32 bytes of the font XORed with the 16 bytes of
// the GUID that names the font's part, in reverse order. For the services, their hosts and the
// tools that read or write such fonts.
#ifndef XPSFILTER_SERVICES_COMMON_XPSCOMMON_FONT_OBFUSCATION_H_
#define XPSFILTER_SERVICES_COMMON_XPSCOMMON_FONT_OBFUSCATION_H_

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace xpscommon {

using FontKey = std::array<std::uint8_t, 16>;

// The key of a font part named `part_name`
// ("/Resources/B0C1D2E3-F4A5-B6C7-D8E9-0123456789AB.odttf"; the GUID may stand in braces): the
// GUID's bytes, last first. Nothing when the name's last segment, without its extension, is no
// GUID.
std::optional<FontKey> FontObfuscationKey(std::u16string_view part_name);
std::optional<FontKey> FontObfuscationKey(std::string_view part_name);

// XORs the first 32 bytes of `font` (fewer when it is shorter) with `key`: obfuscates a font, and
// de-obfuscates it again.
void ToggleFontObfuscation(std::span<std::uint8_t> font, const FontKey& key);

}  // namespace xpscommon

#endif  // XPSFILTER_SERVICES_COMMON_XPSCOMMON_FONT_OBFUSCATION_H_
