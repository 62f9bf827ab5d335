/*
 * Places a glyph run in page space and judges how it continues the run before it. MeasureRun
 * carries the pen's start and end through the run's own transform and then its canvases', and
 * takes the baseline's direction and the em from the same combined matrix. PlaceRun sets that
 * geometry against the RunPlacementState the caller passes in, then overwrites the state with the
 * run. Runs must therefore come in page order, each passed once, since a second call would compare
 * a run with itself.
 */
#include "glyphs/run_geometry.h"

#include <algorithm>
#include <cmath>

#include "xpsfilter/graphics.h"

namespace xpsfilter {
namespace {

// x' = m11·x + m21·y + dx, y' = m12·x + m22·y + dy.
struct Affine {
    double m11 = 1;
    double m12 = 0;
    double m21 = 0;
    double m22 = 1;
    double dx = 0;
    double dy = 0;
};

// An absent transform gives the identity, through the default values of Affine.
Affine FromTransform(const TransformValue& t) {
    if (t.present == 0) {
        return {};
    }
    return {t.m11, t.m12, t.m21, t.m22, t.offset_x, t.offset_y};
}

// `outer` applied after `inner`.
Affine Then(const Affine& inner, const Affine& outer) {
    // The order matters: doubling inside a shift of 10 takes x = 3 to 16, the other way round to
    // 26.
    return {.m11 = outer.m11 * inner.m11 + outer.m21 * inner.m12,
            .m12 = outer.m12 * inner.m11 + outer.m22 * inner.m12,
            .m21 = outer.m11 * inner.m21 + outer.m21 * inner.m22,
            .m22 = outer.m12 * inner.m21 + outer.m22 * inner.m22,
            .dx = outer.m11 * inner.dx + outer.m21 * inner.dy + outer.dx,
            .dy = outer.m12 * inner.dx + outer.m22 * inner.dy + outer.dy};
}

void Apply(const Affine& a, double x, double y, double* out_x, double* out_y) {
    *out_x = a.m11 * x + a.m21 * y + a.dx;
    *out_y = a.m12 * x + a.m22 * y + a.dy;
}

// The run's canvases, innermost first, applied after `run`. The parent chain of a page's
// canvases only points to earlier canvases, so the walk ends.
Affine WithCanvases(Affine run, const PageRecord& page, std::int32_t canvas) {
    while (canvas >= 0 && canvas < page.canvas_count && page.canvases != nullptr) {
        const CanvasRecord& record = page.canvases[canvas];
        run = Then(run, FromTransform(record.transform));
        // A parent that is not an earlier canvas is taken as none, so a malformed chain cannot
        // loop.
        canvas = record.parent < canvas ? record.parent : -1;
    }
    return run;
}

bool Finite(const RunGeometry& g) {
    return std::isfinite(g.start_x) && std::isfinite(g.start_y) && std::isfinite(g.end_x) &&
           std::isfinite(g.end_y) && std::isfinite(g.direction_x) && std::isfinite(g.direction_y) &&
           std::isfinite(g.em);
}

// FNV-1a over the first characters: runs are compared by their count and this, and a run that
// repeats another at its place and size repeats it whole.
std::uint64_t HashUnits(const char16_t* units, std::uint32_t count) {
    constexpr std::uint32_t kHashedUnits = 16;
    std::uint64_t hash = 0xcbf29ce484222325u;
    for (std::uint32_t i = 0; i < std::min(count, kHashedUnits); ++i) {
        hash = (hash ^ units[i]) * 0x100000001b3u;
    }
    return hash;
}

// Whether `run` repeats the previous run's characters at its size, in its direction, starting
// within a tenth of an em of it in both directions of the page.
bool DrawnOver(const RunGeometry& run, std::uint32_t unit_count, std::uint64_t hash,
               const RunPlacementState& previous) {
    const double em = std::max(run.em, previous.em);
    // An empty run repeats nothing. At an em of 10 the sizes may differ by 0.1 and the starts by 1
    // on each axis; the directions by about 8 degrees.
    return unit_count > 0 && unit_count == previous.unit_count && hash == previous.units_hash &&
           std::fabs(run.em - previous.em) <= 0.01 * em &&
           run.direction_x * previous.direction_x + run.direction_y * previous.direction_y > 0.99 &&
           std::fabs(run.start_x - previous.start_x) <= kOverprintEms * em &&
           std::fabs(run.start_y - previous.start_y) <= kOverprintEms * em;
}

}  // namespace

RunGeometry MeasureRun(const GlyphsRecord& record, const PageRecord& page, double advance_ems) {
    const double em = record.em_size_exact > 0 ? record.em_size_exact : record.em_size;
    const double sign = (record.bidi_level & 1) != 0 ? -1.0 : 1.0;
    // An odd level moves the pen backwards: 5 ems at size 12 travel -60.
    const double travel = sign * advance_ems * em;
    const Affine own = FromTransform(record.render_transform);
    const Affine to_page = WithCanvases(own, page, record.canvas_index);
    RunGeometry g{};
    Apply(to_page, record.origin_x, record.origin_y, &g.start_x, &g.start_y);
    Apply(to_page, record.origin_x + travel, record.origin_y, &g.end_x, &g.end_y);
    Apply(own, record.origin_x + travel, record.origin_y, &g.local_end_x, &g.local_end_y);
    // The image of the unit x vector, without the offsets, since a direction does not move with
    // its origin.
    const double along_x = to_page.m11 * sign;
    const double along_y = to_page.m12 * sign;
    const double along = std::hypot(along_x, along_y);
    // A transform that flattens the baseline to nothing leaves no direction; the page's x axis
    // stands in and the division by zero is avoided.
    g.direction_x = along > 0 ? along_x / along : 1;
    g.direction_y = along > 0 ? along_y / along : 0;
    // The em is measured across the baseline, so horizontal stretching alone does not change it.
    g.em = em * std::hypot(to_page.m21, to_page.m22);
    return g;
}

std::uint32_t PlaceRun(const RunGeometry& run, const char16_t* units, std::uint32_t unit_count,
                       RunPlacementState& previous) {
    const std::uint64_t hash = HashUnits(units, unit_count);
    std::uint32_t placement = previous.valid == kRunEndUnknown ? 0 : XPS_PLACEMENT_NEW_LINE;
    if (previous.valid == 1 && Finite(run)) {
        const double em = std::max({run.em, previous.em, 1e-6});
        const double delta_x = run.start_x - previous.end_x;
        const double delta_y = run.start_y - previous.end_y;
        const double along = delta_x * previous.direction_x + delta_y * previous.direction_y;
        // The gap is split along the previous run's baseline and at right angles to it, so rotated
        // lines are judged like level ones.
        const double across = delta_y * previous.direction_x - delta_x * previous.direction_y;
        const double same_direction =
            run.direction_x * previous.direction_x + run.direction_y * previous.direction_y;
        const bool same_line =
            std::fabs(same_direction) > 0.9 && std::fabs(across) <= kSameBaselineEms * em;
        // Tested first, because a repeat starts well before the previous end and would otherwise
        // usually count as a new line.
        if (DrawnOver(run, unit_count, hash, previous)) {
            placement = XPS_PLACEMENT_OVER_PREVIOUS;
        } else if (same_line && same_direction < 0) {
            // Right-to-left text beside left-to-right text on one line.
            placement = XPS_PLACEMENT_WORD_GAP;
        } else if (same_line && along >= -kBackwardsEms * em) {
            // With an em of 10 and the previous end at x = 100, a start at 101 is the same word,
            // 105 a word gap, 120 a wide gap; 96 lies more than 3 back and stays a new line.
            placement = along <= kSameWordEms * em  ? XPS_PLACEMENT_SAME_WORD
                        : along <= kWordGapEms * em ? XPS_PLACEMENT_WORD_GAP
                                                    : XPS_PLACEMENT_WIDE_GAP;
        }
    }
    if (Finite(run)) {
        previous = {.valid = 1,
                    .end_x = run.end_x,
                    .end_y = run.end_y,
                    .direction_x = run.direction_x,
                    .direction_y = run.direction_y,
                    .em = run.em,
                    .start_x = run.start_x,
                    .start_y = run.start_y,
                    .unit_count = unit_count,
                    .units_hash = hash};
    } else {
        // Cleared rather than kept, so that the next run is not measured from a run that is no
        // longer the last.
        previous = {};
    }
    return placement;
}

}  // namespace xpsfilter
