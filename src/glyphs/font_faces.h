// Embedded fonts read for their metrics (text geometry extension): each FontUri opened once per
// stream as a face of the font library, over a copy of the part's bytes (de-obfuscated), kept
// until the stream closes. The library allocates from the filter's heap.
#ifndef XPSFILTER_SRC_GLYPHS_FONT_FACES_H_
#define XPSFILTER_SRC_GLYPHS_FONT_FACES_H_

#include <cstdint>

#include "model/model.h"

namespace xpsfilter {

// The index in the face table of the font that `font_uri` (`length` units with the zero) names
// relative to the page's part. A font met before gives its index at once, also one that could
// not be read: its record has no face, and its part is not read again. -1 when no record can be
// kept.
std::int32_t OpenFontFace(const char16_t* font_uri, std::uint32_t length, const PageRecord* page,
                          FilterInstance* instance);

// The face of table entry `index`, or null when there is none or it has no face.
const FaceRecord* FindFace(const FilterInstance* instance, std::int32_t index);

// The glyph the face maps `character` to; 0 (the missing glyph) when it maps none. A font that
// maps only symbol characters is asked for U+F000 plus the character too.
std::uint32_t GlyphOfCharacter(const FaceRecord& face, char32_t character);
// The glyph's advance in font units; false when the face has no such glyph or no advance.
[[nodiscard]] bool GlyphAdvance(const FaceRecord& face, std::uint32_t glyph, double* advance);
// The advance of a glyph set sideways (IsSideways): its vertical advance, or the em where the
// font has no vertical metrics.
[[nodiscard]] bool SidewaysAdvance(const FaceRecord& face, std::uint32_t glyph, double* advance);

// The faces, their bytes, the table and the font library.
void ReleaseFontFaces(FilterInstance* instance);

}  // namespace xpsfilter

#endif  // XPSFILTER_SRC_GLYPHS_FONT_FACES_H_
