// Embedded fonts read for their metrics (text geometry extension): each FontUri opened once per
// stream as a face of the font library, over a copy of the part's bytes (de-obfuscated), kept
// until the stream closes. The library allocates from the filter's heap.
#ifndef XPSFILTER_SRC_GLYPHS_FONT_FACES_H_
#define XPSFILTER_SRC_GLYPHS_FONT_FACES_H_

#include <cstddef>
#include <cstdint>

#include "frame/status.h"
#include "model/model.h"

namespace xpsfilter {

// Adds the face read from `part` (the font part `font_uri` names, open; null when it could not
// be opened) to the face table and gives its index in `index`. A part that is no font the library
// reads gets a record without a face, so that it is not read again. kStatusOutOfMemory when the
// part, the font library, the face or its record can't be held: nothing is then recorded and
// `index` is -1, so that the next run that names the font opens it again.
[[nodiscard]] Status OpenFontFace(const char16_t* font_uri, std::uint32_t length, PKGFile* part,
                                  FilterInstance* instance, std::int32_t& index);

// The face of table entry `index`, or null when there is none or it has no face.
const FaceRecord* FindFace(const FilterInstance* instance, std::int32_t index);

// How many allocations the heap has refused the font library of the stream: when the count
// grows over a question to a face, the answer may be one the library gave for lack of memory.
std::uint32_t FontAllocationsRefused(const FilterInstance* instance);

// What the run layout asks a face for, many times a page: a character's glyph and a glyph's
// advance, each kept in a direct-mapped table the size of a page of text's variety.
inline constexpr std::size_t kFaceCacheSlots = 1024;

struct FaceCacheSlot {
    std::uint32_t key;  // the character or glyph plus 1; 0 for an empty slot
    std::uint32_t value;
};

// A value that no advance takes: the face has none to give.
inline constexpr std::uint32_t kNoAdvance = 0xFFFFFFFF;

struct FaceCache {
    FaceCacheSlot glyphs[kFaceCacheSlots];      // by character
    FaceCacheSlot advances[kFaceCacheSlots];    // by glyph: the advance in font units
    FaceCacheSlot characters[kFaceCacheSlots];  // by character: its glyph's advance, or none
    // By glyph, the one character the face's Unicode map gives it, plus 1; 0 for none, and
    // kSeveralCharacters. Made the first time it is asked for; owned.
    std::uint32_t* glyph_characters;
    std::uint32_t glyph_characters_made;  // 1 once made, 2 when it could not be
};

inline constexpr std::uint32_t kSeveralCharacters = 0xFFFFFFFF;

// The character the face's Unicode map gives `glyph` when it gives it exactly one and that one
// is no presentation form (ligatures, Arabic contextual forms: glyphs that rightly differ from
// the characters they show); 0 otherwise, and for a font that maps only symbols.
char32_t CharacterOfGlyph(const FaceRecord& face, std::uint32_t glyph);

// The answers when the face was not asked before.
std::uint32_t LookUpGlyphOfCharacter(const FaceRecord& face, char32_t character);
[[nodiscard]] bool LookUpGlyphAdvance(const FaceRecord& face, std::uint32_t glyph, double* advance);
std::uint32_t LookUpCharacterAdvance(const FaceRecord& face, char32_t character);

// The glyph the face maps `character` to; 0 (the missing glyph) when it maps none. A font that
// maps only symbol characters is asked for U+F000 plus the character too.
inline std::uint32_t GlyphOfCharacter(const FaceRecord& face, char32_t character) {
    const auto* cache = static_cast<const FaceCache*>(face.cache);
    if (cache != nullptr) {
        const FaceCacheSlot& slot = cache->glyphs[character % kFaceCacheSlots];
        if (slot.key == character + 1) {
            return slot.value;
        }
    }
    return LookUpGlyphOfCharacter(face, character);
}

// The glyph's advance in font units; false when the face has no such glyph or no advance.
[[nodiscard]] inline bool GlyphAdvance(const FaceRecord& face, std::uint32_t glyph,
                                       double* advance) {
    const auto* cache = static_cast<const FaceCache*>(face.cache);
    if (cache != nullptr) {
        const FaceCacheSlot& slot = cache->advances[glyph % kFaceCacheSlots];
        if (slot.key == glyph + 1) {
            *advance = slot.value;
            return true;
        }
    }
    return LookUpGlyphAdvance(face, glyph, advance);
}

// The advance of the glyph the face maps `character` to, in font units (GlyphAdvance of
// GlyphOfCharacter, in one question), or kNoAdvance.
inline std::uint32_t CharacterAdvance(const FaceRecord& face, char32_t character) {
    const auto* cache = static_cast<const FaceCache*>(face.cache);
    if (cache != nullptr) {
        const FaceCacheSlot& slot = cache->characters[character % kFaceCacheSlots];
        if (slot.key == character + 1) {
            return slot.value;
        }
    }
    return LookUpCharacterAdvance(face, character);
}
// The advance of a glyph set sideways (IsSideways): its vertical advance, or the em where the
// font has no vertical metrics.
[[nodiscard]] bool SidewaysAdvance(const FaceRecord& face, std::uint32_t glyph, double* advance);

// The faces, their bytes, the table and the font library.
void ReleaseFontFaces(FilterInstance* instance);

}  // namespace xpsfilter

#endif  // XPSFILTER_SRC_GLYPHS_FONT_FACES_H_
