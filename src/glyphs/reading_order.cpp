#include "glyphs/reading_order.h"

#include <fribidi.h>

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "frame/heap.h"
#include "xpscommon/unicode.h"

namespace xpsfilter {
namespace {

// A right-to-left character, or the first unit of one beyond the first plane (U+10800 to
// U+10FFF, U+1E800 to U+1EFFF).
inline bool IsRightToLeftUnit(char16_t unit) {
    return xpscommon::IsRightToLeftCharacter(unit) || unit == 0xD802 || unit == 0xD803 ||
           unit == 0xD83A || unit == 0xD83B;
}

// The arrays the reordering works in, taken from the filter's heap as one block.
class Workspace {
  public:
    explicit Workspace(std::uint32_t count) {
        const std::size_t n = count;
        const std::size_t bytes =
            n * (sizeof(FriBidiChar) + sizeof(FriBidiCharType) + sizeof(FriBidiBracketType) +
                 sizeof(FriBidiLevel) + 3 * sizeof(std::uint32_t));
        block_ = HeapAllocateArray<unsigned char>(bytes);
        if (block_ == nullptr) {
            return;
        }
        unsigned char* at = block_;
        characters = Take<FriBidiChar>(at, n);
        types = Take<FriBidiCharType>(at, n);
        brackets = Take<FriBidiBracketType>(at, n);
        first_span = Take<std::uint32_t>(at, n);
        last_span = Take<std::uint32_t>(at, n);
        drawn = Take<std::uint32_t>(at, n);
        levels = Take<FriBidiLevel>(at, n);
    }
    ~Workspace() { HeapFree(block_); }
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;

    bool Usable() const { return block_ != nullptr; }

    FriBidiChar* characters = nullptr;
    FriBidiCharType* types = nullptr;
    FriBidiBracketType* brackets = nullptr;
    // Clusters, pairs of surrogates kept whole: each one's first and last span, and the
    // clusters in the order they are drawn, left to right.
    std::uint32_t* first_span = nullptr;
    std::uint32_t* last_span = nullptr;
    std::uint32_t* drawn = nullptr;
    FriBidiLevel* levels = nullptr;

  private:
    // The arrays of four-byte types come first, the levels (bytes) last: each stands aligned.
    template <typename T>
    static T* Take(unsigned char*& at, std::size_t n) {
        static_assert(alignof(T) <= alignof(std::uint32_t));
        T* taken = reinterpret_cast<T*>(at);
        at += n * sizeof(T);
        return taken;
    }
    unsigned char* block_ = nullptr;
};

// Where the cluster's glyphs begin, left to right on the page, in ems: a run laid right to left
// sets each glyph left of its pen. Advances that overflow give no place (0), so that the order
// stays a strict one.
double LeftEdge(const ClusterSpan& span, bool right_to_left_run) {
    const double edge = right_to_left_run ? -(span.pen + span.advance) : span.pen;
    return std::isfinite(edge) ? edge : 0;
}

// Appends the code points of units[begin, end) at `out`; gives how many.
std::uint32_t AppendCodePoints(const char16_t* units, std::uint32_t begin, std::uint32_t end,
                               FriBidiChar* out) {
    std::uint32_t written = 0;
    for (std::uint32_t i = begin; i < end; ++i) {
        if (xpscommon::IsHighSurrogate(units[i]) && i + 1 < end &&
            xpscommon::IsLowSurrogate(units[i + 1])) {
            out[written++] = xpscommon::JoinSurrogates(units[i], units[i + 1]);
            ++i;
        } else {
            out[written++] = units[i];
        }
    }
    return written;
}

// Whether the cluster's first strong character reads right to left: its characters stand in
// the drawn sequence reversed, as the algorithm will turn them back.
bool ReadsRightToLeft(const FriBidiChar* characters, std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i) {
        const FriBidiCharType type = fribidi_get_bidi_type(characters[i]);
        if (FRIBIDI_IS_STRONG(type)) {
            return FRIBIDI_IS_RTL(type);
        }
    }
    return false;
}

}  // namespace

bool HoldsRightToLeft(const char16_t* units, std::uint32_t count) {
    return std::any_of(units, units + count, IsRightToLeftUnit);
}

bool IntoReadingOrder(char16_t* units, std::uint32_t count, const ClusterSpan* spans,
                      std::uint32_t span_count, bool right_to_left_run) {
    if (count == 0 || span_count == 0) {
        return true;
    }
    Workspace work(count);
    if (!work.Usable()) {
        return false;
    }
    // The spans cut the characters into clusters, one after another, leaving none out but the
    // spaces after them: else they are left in the order they came. Clusters that split a pair
    // of surrogates are one.
    for (std::uint32_t i = 0; i < span_count; ++i) {
        const std::uint32_t expected =
            i == 0 ? 0 : spans[i - 1].end + (spans[i - 1].space_after ? 1 : 0);
        if (spans[i].begin != expected || spans[i].end < spans[i].begin) {
            return true;
        }
    }
    const ClusterSpan& last = spans[span_count - 1];
    if (last.end + (last.space_after ? 1 : 0) != count) {
        return true;
    }
    std::uint32_t clusters = 0;
    for (std::uint32_t i = 0; i < span_count; ++i) {
        const std::uint32_t begin = spans[i].begin;
        if (clusters > 0 && begin > 0 && begin < count && !spans[i - 1].space_after &&
            xpscommon::IsLowSurrogate(units[begin]) &&
            xpscommon::IsHighSurrogate(units[begin - 1])) {
            work.last_span[clusters - 1] = i;
            continue;
        }
        work.first_span[clusters] = i;
        work.last_span[clusters] = i;
        work.drawn[clusters] = clusters;
        ++clusters;
    }
    // The clusters as drawn, left to right; those that stand together keep their order.
    const auto left_edge = [&](std::uint32_t cluster) {
        return LeftEdge(spans[work.first_span[cluster]], right_to_left_run);
    };
    std::stable_sort(work.drawn, work.drawn + clusters,
                     [&](std::uint32_t a, std::uint32_t b) { return left_edge(a) < left_edge(b); });
    // A word gap stands after its cluster in the run's direction: to its right, or to its left
    // in a run laid right to left.
    std::uint32_t length = 0;
    for (std::uint32_t i = 0; i < clusters; ++i) {
        const std::uint32_t cluster = work.drawn[i];
        const ClusterSpan& end = spans[work.last_span[cluster]];
        if (end.space_after && right_to_left_run) {
            work.characters[length++] = u' ';
        }
        FriBidiChar* at = work.characters + length;
        const std::uint32_t written =
            AppendCodePoints(units, spans[work.first_span[cluster]].begin, end.end, at);
        if (ReadsRightToLeft(at, written)) {
            std::reverse(at, at + written);
        }
        length += written;
        if (end.space_after && !right_to_left_run) {
            work.characters[length++] = u' ';
        }
    }
    // What the sequence reads as, for a paragraph of the run's direction unless its first
    // strong character says otherwise.
    const auto n = static_cast<FriBidiStrIndex>(length);
    fribidi_get_bidi_types(work.characters, n, work.types);
    fribidi_get_bracket_types(work.characters, n, work.types, work.brackets);
    FriBidiParType direction = right_to_left_run ? FRIBIDI_PAR_WRTL : FRIBIDI_PAR_WLTR;
    if (fribidi_get_par_embedding_levels_ex(work.types, work.brackets, n, &direction,
                                            work.levels) == 0) {
        return false;
    }
    // Text written in the order it is seen gives its brackets as seen too.
    if (!right_to_left_run) {
        fribidi_shape_mirroring(work.levels, n, work.characters);
    }
    if (fribidi_reorder_line(0, work.types, n, 0, direction, work.levels, work.characters,
                             nullptr) == 0) {
        return false;
    }
    std::uint32_t written = 0;
    for (std::uint32_t i = 0; i < length && written < count; ++i) {
        const FriBidiChar c = work.characters[i];
        if (c >= 0x10000 && written + 1 < count) {
            units[written++] = xpscommon::HighSurrogateOf(c);
            units[written++] = xpscommon::LowSurrogateOf(c);
        } else if (c < 0x10000) {
            units[written++] = static_cast<char16_t>(c);
        }
    }
    return true;
}

}  // namespace xpsfilter
