// Where a run's glyph outline stands: the matrix from the outline (font units, y upward) to the
// run's coordinates, as the SVG pages and the cairo device draw glyphs.
#ifndef XPSFILTER_HOST_OUTPUTS_GLYPH_PLACEMENT_H_
#define XPSFILTER_HOST_OUTPUTS_GLYPH_PLACEMENT_H_

#include "device/page_device.h"
#include "media/font_outlines.h"
#include "xpsfilter/graphics.h"

namespace xpshost {

// Italic simulation slants the glyph by 20 degrees about its origin. A glyph set sideways is
// turned a quarter counter-clockwise and hung by the top centre of its unturned self from its
// origin.
inline Matrix GlyphPlacement(const GlyphDetail& detail, const GlyphOutline& outline,
                             const GlyphDetail::Glyph& glyph) {
    const double scale = detail.em_size / outline.units_per_em;
    if ((detail.flags & XPS_GLYPHS_SIDEWAYS) != 0) {
        return {0,
                -scale,
                -scale,
                0,
                glyph.x + scale * outline.top,
                glyph.y + scale * outline.advance / 2};
    }
    const double slant = (detail.flags & XPS_GLYPHS_ITALIC_SIMULATION) != 0 ? 0.36397 : 0;
    return {scale, 0, -slant * scale, -scale, glyph.x, glyph.y};
}

}  // namespace xpshost

#endif  // XPSFILTER_HOST_OUTPUTS_GLYPH_PLACEMENT_H_
