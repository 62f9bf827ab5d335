// Where a glyph run stands on its page (text geometry extension): its start and end in page
// space (the run's own transform and its canvases' applied), its direction and em size there,
// and how it stands to the run before it.
#ifndef XPSFILTER_SRC_GLYPHS_RUN_GEOMETRY_H_
#define XPSFILTER_SRC_GLYPHS_RUN_GEOMETRY_H_

#include <cstdint>

#include "frame/instance.h"
#include "model/model.h"

namespace xpsfilter {

// Tolerances of the placement, in ems of the larger of the two runs.
inline constexpr double kSameBaselineEms = 0.35;  // baselines this close are one line
inline constexpr double kSameWordEms = 0.12;      // a gap up to this joins the runs in a word
inline constexpr double kWordGapEms = 1.5;        // a gap up to this is a word space; beyond, wide
inline constexpr double kBackwardsEms = 0.3;      // a start this far before the end: a new line
inline constexpr double kOverprintEms = 0.1;      // a repeat starting this close: drawn over it

struct RunGeometry {
    double start_x;  // page space
    double start_y;
    double end_x;
    double end_y;
    double direction_x;  // unit vector along the baseline, in reading direction
    double direction_y;
    double em;           // page units
    double local_end_x;  // the end with only the run's own transform applied
    double local_end_y;
};

// The geometry of a run whose pen travels `advance_ems` from its origin; `page` holds the
// canvases the run stands in.
RunGeometry MeasureRun(const GlyphsRecord& record, const PageRecord& page, double advance_ems);

// The XPS_PLACEMENT_ value of `run`, whose characters are `units`, after `previous` (the page's
// last run so far, which `run` then becomes); 0, for no placement, when where `previous` ended
// is not known.
std::uint32_t PlaceRun(const RunGeometry& run, const char16_t* units, std::uint32_t unit_count,
                       RunPlacementState& previous);

}  // namespace xpsfilter

#endif  // XPSFILTER_SRC_GLYPHS_RUN_GEOMETRY_H_
