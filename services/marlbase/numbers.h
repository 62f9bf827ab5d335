// The number readers over zero-terminated UTF-16 text.
#ifndef XPSFILTER_SERVICES_MARLBASE_NUMBERS_H_
#define XPSFILTER_SERVICES_MARLBASE_NUMBERS_H_

#include <cstddef>
#include <cstdint>

namespace marlbase {

// A number read from the start of a text: its value and the units it took, 0 for none.
template <typename Value>
struct NumberRead {
    Value value = 0;
    std::size_t units = 0;
};

NumberRead<double> ReadDouble(const char16_t* text);
NumberRead<std::uint32_t> ReadDecimal(const char16_t* text);
NumberRead<std::uint32_t> ReadHexadecimal(const char16_t* text);

int CompareWideToNarrow(const char16_t* text, const char* narrow);

}  // namespace marlbase

#endif  // XPSFILTER_SERVICES_MARLBASE_NUMBERS_H_
