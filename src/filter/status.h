// The statuses that the filter's readers pass between them, 16-bit.
#ifndef XPSFILTER_SRC_FILTER_STATUS_H_
#define XPSFILTER_SRC_FILTER_STATUS_H_

#include <cstdint>

namespace xpsfilter {

inline constexpr std::uint16_t kStatusOk = 0;
// The part, page or document could not be read.
inline constexpr std::uint16_t kStatusFailed = 9;
// An end tag that does not close the open element is also 9; one with no open element is 15.
inline constexpr std::uint16_t kStatusMismatchedEndTag = 9;
inline constexpr std::uint16_t kStatusEndTagWithoutElement = 15;
// An attribute the reader needs a value of came without one.
inline constexpr std::uint16_t kStatusNoValue = 18;
// -102 as 16 bits.
inline constexpr std::uint16_t kStatusOutOfMemory = 0xFF9A;

}  // namespace xpsfilter

#endif  // XPSFILTER_SRC_FILTER_STATUS_H_
