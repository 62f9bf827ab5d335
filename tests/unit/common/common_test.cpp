/*
 * Tests the shared helpers for font keys, text conversion and file positions, mostly with tables
 * of named cases that run through one loop under SCOPED_TRACE. The font tests first derive a key
 * from a part name and then use a key to toggle font bytes. The text test turns UTF-16 units into
 * UTF-8. The position test puts a recording handle in front of the seek and tell helpers, so it
 * can check the order of the calls as well as the results.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "xpscommon/font_obfuscation.h"
#include "xpscommon/utf.h"
#include "xpsfilter/host.h"

namespace {

TEST(FontObfuscationKey, IsTheGuidOfThePartNameLastByteFirst) {
    // The expected key is the GUID's 32 digits read as 16 bytes and turned round: the name ends in
    // 89AB, so the key starts 0xAB, 0x89, and the leading B0 comes last.
    const xpscommon::FontKey key = {0xAB, 0x89, 0x67, 0x45, 0x23, 0x01, 0xE9, 0xD8,
                                    0xC7, 0xB6, 0xA5, 0xF4, 0xE3, 0xD2, 0xC1, 0xB0};
    const struct {
        const char* name;
        std::string_view part_name;
        std::optional<xpscommon::FontKey> key;
    } cases[] = {
        {"a GUID alone", "B0C1D2E3-F4A5-B6C7-D8E9-0123456789AB", key},
        {"a part name", "/Resources/Fonts/B0C1D2E3-F4A5-B6C7-D8E9-0123456789AB.odttf", key},
        {"lower case in braces", "/F/{b0c1d2e3-f4a5-b6c7-d8e9-0123456789ab}.odttf", key},
        {"no GUID", "/Resources/Fonts/Arial.odttf", std::nullopt},
        {"a GUID in a folder's name", "/B0C1D2E3-F4A5-B6C7-D8E9-0123456789AB/font.odttf",
         std::nullopt},
        {"a digit that is no hexadecimal digit", "B0C1D2E3-F4A5-B6C7-D8E9-0123456789AG",
         std::nullopt},
        {"dashes out of place", "B0C1D2E3F-4A5-B6C7-D8E9-0123456789AB", std::nullopt},
        {"a digit short", "B0C1D2E3-F4A5-B6C7-D8E9-0123456789A", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(xpscommon::FontObfuscationKey(c.part_name), c.key);
        // The part names are plain ASCII, so widening each char to one unit gives the same name in
        // UTF-16, and both overloads must agree.
        const std::u16string wide(c.part_name.begin(), c.part_name.end());
        EXPECT_EQ(xpscommon::FontObfuscationKey(wide), c.key);
    }
}

// The 16-byte key is used twice over: bytes 0 and 16 both become 0xF0 ^ 1 = 0xF1, while bytes 32
// to 39 keep 0xF0.
TEST(FontObfuscation, TogglesTheFirst32BytesOnly) {
    const xpscommon::FontKey key = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    std::vector<std::uint8_t> font(40, 0xF0);
    xpscommon::ToggleFontObfuscation(font, key);
    for (std::size_t i = 0; i < font.size(); ++i) {
        EXPECT_EQ(font[i], i < 32 ? (0xF0 ^ key[i % 16]) : 0xF0) << i;
    }
    // Toggling is an exclusive or, so a second pass with the same key restores the font.
    xpscommon::ToggleFontObfuscation(font, key);
    EXPECT_EQ(font, std::vector<std::uint8_t>(40, 0xF0));
    // A font shorter than 32 bytes is toggled up to its end and no further; zeros turn into the
    // key bytes themselves.
    std::vector<std::uint8_t> short_font(3, 0);
    xpscommon::ToggleFontObfuscation(short_font, key);
    EXPECT_EQ(short_font, (std::vector<std::uint8_t>{1, 2, 3}));
}

// A surrogate without its partner becomes U+FFFD, the bytes EF BF BD, and the character after it
// survives: 0xD83D before "a" gives the replacement and then "a".
TEST(Utf8OfUnits, JoinsPairsAndReplacesLoneSurrogates) {
    const struct {
        const char* name;
        std::u16string units;
        std::string text;
    } cases[] = {
        {"ASCII and a two-byte character", u"a\u00E9", "a\xC3\xA9"},
        {"a pair", u"\U0001F600", "\xF0\x9F\x98\x80"},
        {"a lone low surrogate", std::u16string(1, 0xDC00) + u"a",
         "\xEF\xBF\xBD"
         "a"},
        {"a high surrogate before a character", std::u16string(1, 0xD83D) + u"a",
         "\xEF\xBF\xBD"
         "a"},
        {"a high surrogate at the end", u"a" + std::u16string(1, 0xD83D), "a\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(xpscommon::Utf8OfUnits(c.units), c.text);
    }
}

// A handle whose operations record what they were asked, with a choice of which it offers.
struct FakeHandle {
    // Must stay the first member: the helpers pass the handle's address to the operations, and Of
    // casts it straight back to FakeHandle.
    UTIOHandle handle;
    bool answers_64bit_query = true;
    std::uint64_t position = 0;
    std::string calls;

    static FakeHandle* Of(void* io) { return static_cast<FakeHandle*>(io); }
    static std::uint16_t Seek(void* io, std::uint32_t /*origin*/, std::uint32_t to) {
        Of(io)->calls += "seek ";
        Of(io)->position = to;
        return UTIO_STATUS_OK;
    }
    static std::uint16_t Tell(void* io, std::uint32_t* at) {
        Of(io)->calls += "tell ";
        *at = static_cast<std::uint32_t>(Of(io)->position);
        return UTIO_STATUS_OK;
    }
    static std::uint16_t Query(void* io, std::uint32_t query, void* /*data*/) {
        return query == UTIO_QUERY_64BIT && Of(io)->answers_64bit_query ? UTIO_STATUS_OK
                                                                        : UTIO_STATUS_FAILED;
    }
    static std::uint16_t Seek64(void* io, std::uint32_t /*origin*/, std::uint64_t to) {
        Of(io)->calls += "seek64 ";
        Of(io)->position = to;
        return UTIO_STATUS_OK;
    }
    static std::uint16_t Tell64(void* io, std::uint64_t* at) {
        Of(io)->calls += "tell64 ";
        *at = Of(io)->position;
        return UTIO_STATUS_OK;
    }
};
static_assert(offsetof(FakeHandle, handle) == 0);

TEST(IoHelpers, SeekAndTellThroughTheOperationsTheHandleOffers) {
    const UTIOOperations all = {.seek = FakeHandle::Seek,
                                .tell = FakeHandle::Tell,
                                .query = FakeHandle::Query,
                                .seek64 = FakeHandle::Seek64,
                                .tell64 = FakeHandle::Tell64};
    // With one 64-bit operation gone, the tell is expected to use the 32-bit form too, so the pair
    // never mixes widths.
    UTIOOperations no_seek64 = all;
    no_seek64.seek64 = nullptr;
    UTIOOperations no_query = all;
    no_query.query = nullptr;
    UTIOOperations nothing = {};
    const struct {
        const char* name;
        UTIOOperations operations;
        bool answers_64bit_query;
        std::uint64_t target;
        std::uint16_t seek_status;
        std::uint16_t tell_status;
        std::string calls;
    } cases[] = {
        {"64-bit offered", all, true, 1ull << 33, UTIO_STATUS_OK, UTIO_STATUS_OK, "seek64 tell64 "},
        {"the query says no", all, false, 7, UTIO_STATUS_OK, UTIO_STATUS_OK, "seek tell "},
        {"no seek64", no_seek64, true, 7, UTIO_STATUS_OK, UTIO_STATUS_OK, "seek tell "},
        {"no query", no_query, true, 7, UTIO_STATUS_OK, UTIO_STATUS_OK, "seek tell "},
        {"beyond 32 bits on a 32-bit handle", no_query, true, 1ull << 33, UTIO_STATUS_FAILED,
         UTIO_STATUS_OK, "tell "},
        {"no operations", nothing, true, 7, UTIO_STATUS_FAILED, UTIO_STATUS_FAILED, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHandle fake{.handle = {c.operations}, .answers_64bit_query = c.answers_64bit_query};
        EXPECT_EQ(UTIOSeekTo(&fake.handle, c.target), c.seek_status);
        // 99 marks an output that was not written. When the seek is refused, as for 1 << 33 on a
        // 32-bit handle, no seek call is made, the position stays 0 and the tell reports 0.
        std::uint64_t at = 99;
        EXPECT_EQ(UTIOTellPosition(&fake.handle, &at), c.tell_status);
        EXPECT_EQ(at, c.tell_status != UTIO_STATUS_OK   ? 99
                      : c.seek_status == UTIO_STATUS_OK ? c.target
                                                        : 0);
        EXPECT_EQ(fake.calls, c.calls);
    }
}

}  // namespace
