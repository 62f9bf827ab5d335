// Text encodings of XML parts and conversions between UTF-8 and UTF-16, for the services and
// their hosts.
#ifndef XPSFILTER_SERVICES_COMMON_XPSCOMMON_UTF_H_
#define XPSFILTER_SERVICES_COMMON_XPSCOMMON_UTF_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace xpscommon {

enum class Encoding { kUtf8, kUtf16LittleEndian, kUtf16BigEndian };

// The encoding of an XML part, from its byte-order mark or, without one, from the way "<?" or
// any first character is laid out in 16-bit units. UTF-8 when nothing says otherwise.
Encoding DetectEncoding(std::span<const std::uint8_t> bytes);

// Converts a UTF-16 part to UTF-8, without its byte-order mark. Unpaired surrogates become
// U+FFFD; a last odd byte, which can't form a unit, is dropped.
std::vector<std::uint8_t> Utf16ToUtf8(std::span<const std::uint8_t> bytes, Encoding encoding);

// Decodes one UTF-8 sequence at `text[i]` (i < text.size()), advancing `i` past it; a byte that
// does not start a well-formed sequence decodes as U+FFFD and advances by one.
char32_t DecodeUtf8(std::string_view text, std::size_t& i);

// Writes the character `code` in UTF-8 at `out`, which has room for four bytes; gives the end.
std::uint8_t* WriteUtf8(char32_t code, std::uint8_t* out);
// Appends the character `code` written in UTF-8.
void AppendUtf8(char32_t code, std::string& out);

// Writes `text` as UTF-16 into `out` and gives the number of units written. UTF-8 never takes
// fewer bytes than UTF-16 takes units, so room for text.size() units always does. Bytes that do
// not form UTF-8 each become U+FFFD.
std::size_t Utf8ToUtf16(std::string_view text, char16_t* out);

// Appends `unit` of UTF-16 to `out` as UTF-8, joining surrogate pairs through `pending` (a high
// surrogate waiting for its low one); unpaired surrogates become U+FFFD.
void AppendUtf16Unit(std::uint16_t unit, std::uint16_t& pending, std::string& out);
// Ends a text: a high surrogate still waiting becomes U+FFFD.
void FinishUtf16(std::uint16_t& pending, std::string& out);

// Units of UTF-16 as UTF-8, unpaired surrogates as U+FFFD.
std::string Utf8OfUnits(std::u16string_view units);
std::string Utf8OfUnits(std::span<const std::uint16_t> units);

}  // namespace xpscommon

#endif  // XPSFILTER_SERVICES_COMMON_XPSCOMMON_UTF_H_
