#include "numbers.h"

#include <locale.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

#include "xpscommon/unicode.h"

namespace marlbase {
namespace {

// Callers count consumed units in 16 bits.
constexpr std::size_t kMaxNumberUnits = std::numeric_limits<std::uint16_t>::max();

// The C library's number syntax with the decimal point of the C locale, whatever the host's.
locale_t CLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", nullptr);
    return locale;
}

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

int HexValue(char16_t c) { return xpscommon::HexDigitValue(c); }

// Units of `text` from `i` that are digits, stopping at the number's length limit.
std::size_t SkipDigits(const char16_t* text, std::size_t i) {
    while (i < kMaxNumberUnits && IsDigit(text[i])) {
        ++i;
    }
    return i;
}

// The length of the double at the start of `text`: [sign] digits [. digits] [e [sign] digits],
// with at least one digit before the exponent. 0 when no number stands there.
std::size_t DoubleLength(const char16_t* text) {
    std::size_t i = (text[0] == u'+' || text[0] == u'-') ? 1 : 0;
    const std::size_t integer_end = SkipDigits(text, i);
    std::size_t end = integer_end;
    bool has_digits = integer_end > i;
    if (end < kMaxNumberUnits && text[end] == u'.') {
        const std::size_t fraction_end = SkipDigits(text, end + 1);
        has_digits = has_digits || fraction_end > end + 1;
        end = fraction_end;
    }
    if (!has_digits) {
        return 0;
    }
    if (end < kMaxNumberUnits && (text[end] == u'e' || text[end] == u'E')) {
        std::size_t exponent = end + 1;
        if (exponent < kMaxNumberUnits && (text[exponent] == u'+' || text[exponent] == u'-')) {
            ++exponent;
        }
        const std::size_t exponent_end = SkipDigits(text, exponent);
        if (exponent_end > exponent) {
            end = exponent_end;
        }
    }
    return end;
}

template <typename Digit>
NumberRead<std::uint32_t> ReadUnsigned(const char16_t* text, std::uint32_t base, Digit digit) {
    NumberRead<std::uint32_t> read;
    if (text == nullptr) {
        return read;
    }
    std::uint64_t value = 0;
    std::size_t i = 0;
    for (; i < kMaxNumberUnits; ++i) {
        const int d = digit(text[i]);
        if (d < 0) {
            break;
        }
        value = std::min<std::uint64_t>(value * base + static_cast<std::uint64_t>(d),
                                        std::numeric_limits<std::uint32_t>::max());
    }
    read.value = static_cast<std::uint32_t>(value);
    read.units = i;
    return read;
}

// Most numbers of page markup are plain decimals ("12.75", "-3"): with at most 15 digits and
// no exponent, the digits as a whole number and the power of ten are both exact doubles, and
// one division rounds correctly, to the same value the full converter gives.
std::optional<double> ReadPlainDecimal(const char16_t* text, std::size_t length) {
    constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    std::size_t i = (text[0] == u'+' || text[0] == u'-') ? 1 : 0;
    std::uint64_t digits = 0;
    std::size_t count = 0;
    std::size_t fraction_digits = 0;
    bool in_fraction = false;
    for (; i < length; ++i) {
        if (text[i] == u'.') {
            in_fraction = true;
        } else if (IsDigit(text[i]) && count < 15) {
            digits = digits * 10 + static_cast<std::uint64_t>(text[i] - u'0');
            ++count;
            fraction_digits += in_fraction ? 1 : 0;
        } else {
            return std::nullopt;  // an exponent, or too many digits
        }
    }
    const double value = static_cast<double>(digits) / kPowersOfTen[fraction_digits];
    return text[0] == u'-' ? -value : value;
}

}  // namespace

NumberRead<double> ReadDouble(const char16_t* text) {
    NumberRead<double> read;
    if (text == nullptr) {
        return read;
    }
    const std::size_t length = DoubleLength(text);
    if (length == 0) {
        return read;
    }
    read.units = length;
    if (const std::optional<double> plain = ReadPlainDecimal(text, length)) {
        read.value = *plain;
        return read;
    }
    // The units are ASCII by now; the converter takes no leading "+".
    std::string ascii;
    ascii.reserve(length);
    for (std::size_t i = text[0] == u'+' ? 1 : 0; i < length; ++i) {
        ascii.push_back(static_cast<char>(text[i]));
    }
    double value = 0;
    const std::from_chars_result converted =
        std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    if (converted.ec == std::errc::result_out_of_range) {
        // The fast converter leaves such values alone; the C library rounds them to zero or
        // to an infinity of their sign.
        value = ::strtod_l(ascii.c_str(), nullptr, CLocale());
    }
    read.value = value;
    return read;
}

NumberRead<std::uint32_t> ReadDecimal(const char16_t* text) {
    return ReadUnsigned(text, 10, [](char16_t c) { return IsDigit(c) ? c - u'0' : -1; });
}

NumberRead<std::uint32_t> ReadHexadecimal(const char16_t* text) {
    return ReadUnsigned(text, 16, HexValue);
}

int CompareWideToNarrow(const char16_t* text, const char* narrow) {
    if (text == nullptr || narrow == nullptr) {
        return (text == nullptr ? 0 : 1) - (narrow == nullptr ? 0 : 1);
    }
    for (std::size_t i = 0;; ++i) {
        const int a = text[i];
        const int b = static_cast<unsigned char>(narrow[i]);
        if (a != b || a == 0) {
            return a - b;
        }
    }
}

}  // namespace marlbase
