// A run's characters in the order a reader reads them, found from where its glyphs stand (text
// geometry extension). The clusters are taken in the order they are drawn along the baseline,
// left to right, and the Unicode bidirectional algorithm (GNU FriBidi) turns that sequence into
// reading order. So a run laid right to left whose letters read left to right (Latin text
// written reversed at an odd BidiLevel, as test suites and some producers write it) reads as it
// is drawn; right-to-left text in reading order stays as it is; right-to-left text written in
// the order it is seen, at an even level, is put back into reading order, its brackets
// mirrored; and numbers inside right-to-left text keep their digits in the order drawn.
#ifndef XPSFILTER_SRC_GLYPHS_READING_ORDER_H_
#define XPSFILTER_SRC_GLYPHS_READING_ORDER_H_

#include <cstdint>

namespace xpsfilter {

// A cluster of a run: its characters units[begin, end) as sent, where its glyphs stand (in ems
// along the run's direction from its origin, the word gap folded into them included), and
// whether a word space found in its advance follows it, at units[end].
struct ClusterSpan {
    std::uint32_t begin;
    std::uint32_t end;
    double pen;
    double advance;
    bool space_after;
};

// No right-to-left character comes before this one: a run whose highest unit is lower holds
// none, and needs no look at its characters.
inline constexpr char16_t kFirstRightToLeftUnit = 0x0590;

// Whether the characters hold a right-to-left one: a run that does, or that is laid right to
// left, is put in reading order.
bool HoldsRightToLeft(const char16_t* units, std::uint32_t count);

// Puts units[0, count), cut into clusters by `spans` (in the order the characters came), into
// reading order. Gives false, the units as they were, when memory runs out.
bool IntoReadingOrder(char16_t* units, std::uint32_t count, const ClusterSpan* spans,
                      std::uint32_t span_count, bool right_to_left_run);

}  // namespace xpsfilter

#endif  // XPSFILTER_SRC_GLYPHS_READING_ORDER_H_
