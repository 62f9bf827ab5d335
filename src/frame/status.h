// The status that the filter's readers pass between them: 16 bits, 0 for success. A service's
// result becomes a status as it stands (StatusOf), so that its code reaches the host unchanged.
#ifndef XPSFILTER_SRC_FRAME_STATUS_H_
#define XPSFILTER_SRC_FRAME_STATUS_H_

#include <cstdint>

namespace xpsfilter {

// Every function that gives a status must have it looked at; a caller that means to go on
// whatever happened says so with static_cast<void> and a reason.
enum class [[nodiscard]] Status : std::uint16_t{};

inline constexpr Status kStatusOk{0};
// The part, page or document could not be read.
inline constexpr Status kStatusFailed{9};
// An end tag that does not close the open element is also 9; one with no open element is 15.
inline constexpr Status kStatusMismatchedEndTag{9};
inline constexpr Status kStatusEndTagWithoutElement{15};
// An attribute the reader needs a value of came without one.
inline constexpr Status kStatusNoValue{18};
// -102 as 16 bits.
inline constexpr Status kStatusOutOfMemory{0xFF9A};

// A service's 16-bit result as a status, and back.
constexpr Status StatusOf(std::uint16_t code) { return Status{code}; }
constexpr std::uint16_t CodeOf(Status status) { return static_cast<std::uint16_t>(status); }

}  // namespace xpsfilter

#endif  // XPSFILTER_SRC_FRAME_STATUS_H_
