// Conversions of numbers and units that several subsystems share.
#ifndef XPSFILTER_SRC_FRAME_CONVERSIONS_H_
#define XPSFILTER_SRC_FRAME_CONVERSIONS_H_

#include <cstdint>

#include "xpscommon/unicode.h"

namespace xpsfilter {

// Truncated toward zero; values beyond the 32-bit range saturate, and NaN gives 0.
inline std::int32_t TruncateToInt32(double value) {
    if (!(value > -2147483649.0 && value < 2147483648.0)) {
        return value > 0 ? INT32_MAX : (value < 0 ? INT32_MIN : 0);
    }
    return static_cast<std::int32_t>(value);
}

// The value of a hexadecimal digit (0 to 9, A to F, a to f), or -1.
using xpscommon::HexDigitValue;

}  // namespace xpsfilter

#endif  // XPSFILTER_SRC_FRAME_CONVERSIONS_H_
