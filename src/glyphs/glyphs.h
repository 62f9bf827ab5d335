// Glyph runs: Glyphs elements read into GlyphsRecords, their output in both modes, and the
// embedded fonts they name.
#ifndef XPSFILTER_SRC_GLYPHS_GLYPHS_H_
#define XPSFILTER_SRC_GLYPHS_GLYPHS_H_

#include <cstdint>

#include "frame/status.h"
#include "markup/links.h"
#include "model/model.h"

namespace xpsfilter {

// Reads the Glyphs element whose start tag was pushed last, up to and including its end tag,
// and appends it to the page's element list when it has a UnicodeString or Indices.
// `canvas_index` is the canvas it stands in (-1 for none), kept for its placement.
Status ParseGlyphs(PageRecord* page, std::int32_t canvas_index, FilterInstance* instance);

// The run in graphics mode, and in text-only mode with the text geometry extension: position,
// markers, colour, font, size, styles and characters; with the text geometry extension also its
// extent, its placement and word spaces (`page` holds the canvases it stands in).
void OutputGlyphs(const GlyphsRecord& record, const PageRecord& page, FilterInstance* instance);
// The run's area in page units for its link: from its origin along its advance, 0.8 em up and
// 0.2 em down, through its transform and its canvases.
LinkArea GlyphsArea(const GlyphsRecord& record, const PageRecord& page, FilterInstance* instance);

// The run in text-only mode without the text geometry extension: its characters and the run-end
// character.
void OutputGlyphsText(const GlyphsRecord& record, const PageRecord& page, FilterInstance* instance);
// The run's characters: its UnicodeString with references resolved, or else the glyph numbers
// of its Indices.
void OutputRunText(const GlyphsRecord& record, FilterInstance* instance);

// Into `font_index`, the index in the font table of the font that `font_uri` (as the attribute
// gave it, `length` units with the zero, its XML references resolved here) names relative to
// the page's part, registered and declared to the host the first time it is met; -1 when it
// can't be. With `face_index` (text geometry extension), also its index in the face table, the
// face opened from the same reading of the part. kStatusOutOfMemory when the face, or the
// resolved copy of a FontUri with a reference, can't be held: nothing of it is recorded, and
// `face_index` is -1. A font that can't be read is no failure.
[[nodiscard]] Status RegisterFont(const char16_t* font_uri, std::uint32_t length, PageRecord* page,
                                  FilterInstance* instance, std::int32_t& font_index,
                                  std::int32_t* face_index = nullptr);

}  // namespace xpsfilter

#endif  // XPSFILTER_SRC_GLYPHS_GLYPHS_H_
