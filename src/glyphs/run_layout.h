// A glyph run laid out with its font's metrics (text geometry extension): the characters to send,
// with a space where the producer folded a word space into the advance of the glyph before it,
// and the run's length along its baseline.
//
// The run's Indices are walked with its characters: each glyph mapping is
// [(units[:glyphs])][glyph][,[advance][,[u offset][,[v offset]]]] and mappings stand apart by
// ";". A cluster of `units` code units and `glyphs` glyphs begins where a mapping has the
// parenthesis; elsewhere a code unit and a glyph go together. A glyph without a number is the
// one the font maps the character to; an advance is in hundredths of the em, and a glyph without
// one moves the pen by its natural advance. Characters beyond the mappings take one natural glyph
// each.
#ifndef XPSFILTER_SRC_GLYPHS_RUN_LAYOUT_H_
#define XPSFILTER_SRC_GLYPHS_RUN_LAYOUT_H_

#include <cstdint>

#include "frame/status.h"
#include "model/model.h"

namespace xpsfilter {

// How far a glyph's advance must pass its natural advance to hold a word space: a share of the
// font's space advance, but never more than a fifth of an em, which is also the gap for a font
// without a space glyph. Letter spacing stays below. On the corpus, any share from 0.35 to 0.9
// gives the same words (folded spaces are a whole space wide), and so does any bound from 0.15
// to 0.35 em; the bound finds the gaps of fonts whose space is wide (a CJK font's Latin text,
// letters and space half an em and word gaps 0.29 em; monospaced fonts).
inline constexpr double kWordGapOfSpace = 0.6;
inline constexpr double kWidestWordGapEms = 0.2;

// Runs up to this many units are laid out in the layout's own storage, without the heap.
inline constexpr std::uint32_t kInlineRunUnits = 160;

struct RunLayout {
    char16_t* units;  // the characters to send: in `storage`, or owned on the heap
    std::uint32_t unit_count;
    // The pen's travel over the run, in ems; where the run's font gave no metrics, a guess of
    // half an em a glyph that has no advance in the Indices.
    double advance_ems;
    // 1 when the characters can't be read as text (XPS_CHAR_ATTR_TEXT_UNREADABLE).
    std::uint32_t unreadable;
    // The characters as written, then room for them with a space after each.
    char16_t storage[3 * kInlineRunUnits];
};

// One glyph of a laid-out run: its index in the font and where it stands, in ems of the run:
// `pen` the pen's travel before it along the run's direction, `advance` its own, `u` and `v`
// its offsets along and across the baseline (v upward).
struct GlyphPlacement {
    std::uint32_t glyph;
    double pen;
    double advance;
    double u;
    double v;
};

// The glyphs of a run, in the order they are set; at most kMostPlacedGlyphs are kept.
inline constexpr std::uint32_t kMostPlacedGlyphs = 4096;
struct GlyphPlacements {
    std::uint32_t count;
    GlyphPlacement* glyphs;       // owned
    std::uint32_t complete;       // 0 when some glyph could not be kept
    std::uint32_t out_of_memory;  // 1 when the list could not grow for one
};
void ReleaseGlyphPlacements(GlyphPlacements* placements);

// Lays the run out with `face` (null when its font gave no metrics: no space is then found).
// kStatusOutOfMemory when the characters can't be held; `layout` is then empty. With
// `placements`, each glyph's index and position are kept there too.
Status LayOutRun(const GlyphsRecord& record, const FaceRecord* face, RunLayout* layout,
                 GlyphPlacements* placements = nullptr);
void ReleaseRunLayout(RunLayout* layout);

}  // namespace xpsfilter

#endif  // XPSFILTER_SRC_GLYPHS_RUN_LAYOUT_H_
