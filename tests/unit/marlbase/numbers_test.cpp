/*
 * Checks the readers that take a number from the front of UTF-16 text and report how many units
 * they used, and the comparison of wide with narrow text. The readers share one contract: they
 * stop at the first unit that can't continue the number, and without a number they return
 * UT_STATUS_NO_NUMBER, set the count to 0 and leave the value alone. Doubles are also compared
 * with strtod over fixed and generated decimals, as they must match it to the last bit.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "xpsfilter/marlbase.h"

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// An exponent counts only with digits, so "1e+" gives 1 and uses one unit. "-0.25e2,7" gives -25
// and stops at the comma after 7 units. "0x10", "INF" and "NaN" are where the reader parts from
// strtod, which accepts them. Too large gives infinity, too small gives 0, and both still use the
// whole number. The count has 16 bits, so 70000 zeros report 65535.
TEST(NumberReaders, ReadDoublesWithTheirConsumedCounts) {
    const struct {
        std::u16string text;
        double value;
        std::uint16_t consumed;
    } cases[] = {
        {u"1.5", 1.5, 3},
        {u"-0.25e2,7", -25, 7},
        {u"+.5", 0.5, 3},
        {u"5.", 5, 2},
        {u"1E3 ", 1000, 3},
        {u"12abc", 12, 2},
        {u"1.2.3", 1.2, 3},
        {u"1e", 1, 1},
        {u"1e+", 1, 1},
        {u"2e-3", 0.002, 4},
        {u"-0", 0, 2},
        {u"1e400", kInfinity, 5},
        {u"-1e400", -kInfinity, 6},
        {u"1e-400", 0, 6},
        {u"0." + std::u16string(400, u'0') + u"1", 0, 403},
        {u"1" + std::u16string(400, u'0'), kInfinity, 401},
        {u"", 0, 0},
        {u" 1", 0, 0},
        {u".", 0, 0},
        {u"-", 0, 0},
        {u"e5", 0, 0},
        {u"INF", 0, 0},
        {u"NaN", 0, 0},
        {u"0x10", 0, 1},
        {u"\uFF11", 0, 0},  // a full-width digit is no digit
        {std::u16string(70000, u'0'), 0, 65535},
    };
    for (const auto& c : cases) {
        // Cut to 20 units, as some cases are hundreds or thousands of units long.
        SCOPED_TRACE(
            std::string(c.text.begin(), c.text.begin() + std::min<std::size_t>(c.text.size(), 20)));
        // Neither start value is an expected result, so a value wrongly written or a count left
        // unset shows up.
        double value = -7;
        std::uint16_t consumed = 99;
        const std::uint16_t status = UTXMLGetDouble(c.text.c_str(), &value, &consumed);
        EXPECT_EQ(value, c.consumed == 0 ? -7 : c.value) << "no number leaves the value";
        EXPECT_EQ(consumed, c.consumed);
        EXPECT_EQ(status, c.consumed == 0 ? UT_STATUS_NO_NUMBER : UT_STATUS_OK);
    }
    double value = 0;
    EXPECT_EQ(UTXMLGetDouble(u"3", &value, nullptr), UT_STATUS_OK) << "no consumed count asked";
    EXPECT_EQ(value, 3);
    EXPECT_EQ(UTXMLGetDouble(nullptr, &value, nullptr), UT_STATUS_NO_NUMBER);
}

// Plain decimals take a quicker way than numbers with exponents or many digits; every one must
// still give exactly the double that the C library's converter gives.
TEST(NumberReaders, ReadDecimalsExactlyAsTheFullConverter) {
    // The fixed texts lie around 15 to 17 digits, where a double stops holding every decimal
    // exactly. 9007199254740993 is 2^53 + 1, which no double can hold, so it has to be rounded.
    std::vector<std::string> texts = {"0",
                                      "-0",
                                      "0.1",
                                      "-0.3",
                                      ".7",
                                      "5.",
                                      "123456789012345",
                                      "12345678901234.5",
                                      "0.000000000000001",
                                      "1234567890123456",
                                      "9007199254740993",
                                      "0.1234567890123456",
                                      "+2.5",
                                      "1.7976931348623157",
                                      "4.9406564584124654"};
    // The fixed seed gives the same texts on every run, so a failure can be repeated.
    std::mt19937_64 random(20261222);
    for (int i = 0; i < 5000; ++i) {
        std::string digits = std::to_string(random() % 1000000000000000000u);
        // Keeps the first 1 to 17 digits, so short and long numbers both occur.
        digits.resize(1 + random() % std::min<std::size_t>(digits.size(), 17));
        // The point may fall before the first digit or after the last: "4821" can become ".4821"
        // or "4821.".
        const std::size_t point = random() % (digits.size() + 1);
        texts.push_back((random() % 2 ? "-" : "") + digits.substr(0, point) + "." +
                        digits.substr(point));
    }
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        const std::u16string units(text.begin(), text.end());
        double value = 0;
        ASSERT_EQ(UTXMLGetDouble(units.c_str(), &value, nullptr), UT_STATUS_OK);
        const double expected = std::strtod(text.c_str(), nullptr);
        EXPECT_EQ(value, expected);
        // -0 and 0 compare equal, so only the sign bit shows that "-0" kept its sign.
        EXPECT_EQ(std::signbit(value), std::signbit(expected));
    }
}

// Values beyond 32 bits stop at the maximum instead of wrapping: 4294967361 would wrap to 65 and
// hexadecimal 100000041 to 0x41, both the letter A. All their digits are still consumed, so a
// caller goes on at the semicolon. Signs and the 0x prefix are not part of a number.
TEST(NumberReaders, ReadDecimalAndHexadecimalWords) {
    using Reader = std::uint16_t (*)(const char16_t*, std::uint32_t*, std::uint16_t*);
    const struct {
        const char* name;
        Reader reader;
        std::u16string text;
        std::uint32_t value;
        std::uint16_t consumed;
    } cases[] = {
        {"decimal", UTXMLGetDecDWord, u"123;", 123, 3},
        {"decimal zero", UTXMLGetDecDWord, u"0", 0, 1},
        {"decimal maximum", UTXMLGetDecDWord, u"4294967295", 0xFFFFFFFF, 10},
        {"decimal beyond 32 bits", UTXMLGetDecDWord, u"4294967361;", 0xFFFFFFFF, 10},
        {"decimal sign", UTXMLGetDecDWord, u"-1", 0, 0},
        {"decimal none", UTXMLGetDecDWord, u";", 0, 0},
        {"decimal hex digit", UTXMLGetDecDWord, u"12a", 12, 2},
        {"hexadecimal", UTXMLHexToDW, u"263A;", 0x263A, 4},
        {"hexadecimal cases", UTXMLHexToDW, u"ffFF", 0xFFFF, 4},
        {"hexadecimal prefix", UTXMLHexToDW, u"0x10", 0, 1},
        {"hexadecimal beyond 32 bits", UTXMLHexToDW, u"100000041", 0xFFFFFFFF, 9},
        {"hexadecimal none", UTXMLHexToDW, u"g", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::uint32_t value = 7;
        std::uint16_t consumed = 99;
        const std::uint16_t status = c.reader(c.text.c_str(), &value, &consumed);
        EXPECT_EQ(value, c.consumed == 0 ? 7 : c.value) << "no number leaves the value";
        EXPECT_EQ(consumed, c.consumed);
        EXPECT_EQ(status, c.consumed == 0 ? UT_STATUS_NO_NUMBER : UT_STATUS_OK);
    }
}

// Each narrow byte stands for the character of the same value, without UTF-8 decoding: U+00E9
// equals the byte E9 but not the pair C3 A9. U+0141 has the same low byte as "A" and must still
// differ, so units can't be cut to 8 bits before comparing. Null equals only null, not the empty
// text.
TEST(NumberReaders, CompareWideTextWithNarrowText) {
    const struct {
        const char16_t* text;
        const char* narrow;
        bool equal;
    } cases[] = {
        {u"Width", "Width", true},  {u"Width", "Widt", false}, {u"Widt", "Width", false},
        {u"width", "Width", false}, {u"", "", true},           {u"\u00E9", "\xC3\xA9", false},
        {u"\u00E9", "\xE9", true},  {u"\u0141", "A", false},   {nullptr, nullptr, true},
        {nullptr, "", false},       {u"", nullptr, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UTwsstrcmp(c.text, c.narrow) == 0, c.equal) << (c.narrow ? c.narrow : "null");
    }
    // The sign of the result gives the order too, H coming before W.
    EXPECT_LT(UTwsstrcmp(u"Height", "Width"), 0);
    EXPECT_GT(UTwsstrcmp(u"Width", "Height"), 0);
}

}  // namespace
