#include "glyphs/font_faces.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_MODULE_H

#include <cstddef>
#include <cstring>
#include <optional>
#include <span>
#include <type_traits>

#include "frame/heap.h"
#include "frame/instance.h"
#include "frame/part_bytes.h"
#include "glyphs/font_keys.h"
#include "xpscommon/font_obfuscation.h"
#include "xpsfilter/host.h"
#include "xpsfilter/marlpack.h"

namespace xpsfilter {
namespace {

FaceCacheSlot& SlotOf(FaceCacheSlot* slots, std::uint32_t key) {
    return slots[key % kFaceCacheSlots];
}

// Larger font parts are not read: a font of the largest scripts stays well below.
constexpr std::size_t kMaxFontBytes = std::size_t{64} << 20;

// The font library's memory: the filter's heap, and the number of allocations the heap refused
// it. The library gives up on some work for lack of memory without saying so (a character map
// or a module left out), so a count that grew tells a question it could not answer from one the
// font has no answer to.
struct FontMemory {
    FT_MemoryRec_ memory;
    std::uint32_t refused;
};
static_assert(std::is_trivial_v<FontMemory>);

void* Refused(FT_Memory memory) {
    ++static_cast<FontMemory*>(memory->user)->refused;
    return nullptr;
}
void* Allocate(FT_Memory memory, long size) {
    if (size <= 0) {
        return nullptr;
    }
    void* block = HeapAllocate(static_cast<std::size_t>(size));
    return block != nullptr ? block : Refused(memory);
}
void Free(FT_Memory /*memory*/, void* block) { HeapFree(block); }
void* Reallocate(FT_Memory memory, long /*current_size*/, long new_size, void* block) {
    if (new_size <= 0) {
        return nullptr;
    }
    void* grown = HeapReallocate(block, static_cast<std::size_t>(new_size));
    return grown != nullptr ? grown : Refused(memory);
}

// The allocations refused to the library that made `face`.
std::uint32_t RefusedTo(FT_Face face) {
    return static_cast<const FontMemory*>(face->memory->user)->refused;
}

// The instance's font library, made the first time a face is opened, with all its modules;
// null when it can't be.
FT_Library Library(FilterInstance* instance) {
    StreamState& stream = instance->stream;
    if (stream.font_library != nullptr) {
        return static_cast<FT_Library>(stream.font_library);
    }
    auto* memory = HeapAllocateArray<FontMemory>(1);
    if (memory == nullptr) {
        return nullptr;
    }
    memory->memory = {.user = memory, .alloc = Allocate, .free = Free, .realloc = Reallocate};
    FT_Library library = nullptr;
    if (FT_New_Library(&memory->memory, &library) != 0) {
        HeapFree(memory);
        return nullptr;
    }
    // A module that can't be added is left out without an error: a library without it would
    // take every font of its format for no font.
    FT_Add_Default_Modules(library);
    if (memory->refused != 0) {
        FT_Done_Library(library);
        HeapFree(memory);
        return nullptr;
    }
    stream.font_library = library;
    stream.font_memory = memory;
    return library;
}

bool StartsAsFont(const std::uint8_t* bytes, std::size_t size) {
    if (size < 4) {
        return false;
    }
    const std::uint32_t tag = std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
                              std::uint32_t{bytes[2]} << 8 | bytes[3];
    return tag == 0x00010000 || tag == 0x4F54544F /* OTTO */ || tag == 0x74727565 /* true */ ||
           tag == 0x74746366 /* ttcf */;
}

// An obfuscated font is de-obfuscated in place with the GUID of its name.
void Deobfuscate(const OwnedText& name, std::uint8_t* bytes, std::size_t size) {
    if (StartsAsFont(bytes, size) || name.text == nullptr || name.length == 0) {
        return;
    }
    const std::optional<xpscommon::FontKey> key =
        xpscommon::FontObfuscationKey(std::u16string_view(name.text, name.length - 1));
    if (key) {
        xpscommon::ToggleFontObfuscation({bytes, size}, *key);
    }
}

bool HasUnicodeMap(FT_Face face) {
    for (FT_Int i = 0; i < face->num_charmaps; ++i) {
        const FT_CharMap map = face->charmaps[i];
        if (map->platform_id == 0 || (map->platform_id == 3 && map->encoding_id != 0)) {
            return true;
        }
    }
    return false;
}

// Frees what the record holds; it becomes zero.
void ReleaseFace(FaceRecord& record) {
    if (record.face != nullptr) {
        FT_Done_Face(static_cast<FT_Face>(record.face));
    }
    HeapFree(record.bytes);
    if (record.cache != nullptr) {
        HeapFree(static_cast<FaceCache*>(record.cache)->glyph_characters);
    }
    HeapFree(record.cache);
    ReleaseText(record.name);
    record = {};
}

// Reads the part into the record's face. A part that is no font the library reads leaves the
// record without a face. kStatusOutOfMemory when the part, the library or the face can't be
// held, or the face could not give its metrics for lack of memory: what the record holds then
// says nothing of the font, and is released by the caller.
Status OpenFace(FaceRecord& record, PKGFile* part, FilterInstance* instance) {
    if (part == nullptr) {
        return kStatusOk;
    }
    std::uint8_t* bytes = nullptr;
    std::size_t size = 0;
    const Status read = ReadWholePart(part, kMaxFontBytes, &bytes, &size);
    if (read != kStatusOk) {
        return read == kStatusOutOfMemory ? read : kStatusOk;
    }
    FT_Library library = Library(instance);
    if (library == nullptr) {
        HeapFree(bytes);
        return kStatusOutOfMemory;
    }
    Deobfuscate(record.name, bytes, size);
    const auto* memory = static_cast<const FontMemory*>(instance->stream.font_memory);
    const std::uint32_t refused = memory->refused;
    FT_Face face = nullptr;
    const FT_Error error = FT_New_Memory_Face(library, bytes, static_cast<FT_Long>(size), 0, &face);
    const bool short_of_memory = error == FT_Err_Out_Of_Memory || memory->refused != refused;
    if (error != 0 || short_of_memory || face->units_per_EM == 0) {
        if (face != nullptr) {
            FT_Done_Face(face);
        }
        HeapFree(bytes);
        return short_of_memory ? kStatusOutOfMemory : kStatusOk;
    }
    record.face = face;
    record.bytes = bytes;
    record.cache = HeapAllocateArray<FaceCache>(1);  // without it, every question goes to the face
    record.units_per_em = face->units_per_EM;
    if (!HasUnicodeMap(face) && FT_Select_Charmap(face, FT_ENCODING_MS_SYMBOL) == 0) {
        record.symbol_only = 1;
    }
    record.glyph_names = FT_HAS_GLYPH_NAMES(face) ? 1 : 0;
    double space = 0;
    const std::uint32_t space_glyph = GlyphOfCharacter(record, U' ');
    if (space_glyph != 0 && GlyphAdvance(record, space_glyph, &space) && space > 0) {
        record.space_advance = static_cast<std::uint32_t>(space);
    }
    // A space the library could not find for lack of memory may be one the font has.
    return memory->refused == refused ? kStatusOk : kStatusOutOfMemory;
}

}  // namespace

Status OpenFontFace(const char16_t* font_uri, std::uint32_t length, PKGFile* part,
                    FilterInstance* instance, std::int32_t& index) {
    index = -1;
    if (font_uri == nullptr || length == 0) {
        return kStatusOk;
    }
    FaceRecord record{};
    if (!CopyDecoded(font_uri, length, record.name)) {
        return kStatusOutOfMemory;
    }
    if (const Status opened = OpenFace(record, part, instance); opened != kStatusOk) {
        ReleaseFace(record);
        return opened;
    }
    StreamState& stream = instance->stream;
    index = AppendNamedRecord(stream.faces, stream.face_count, stream.face_slots, record);
    if (index < 0) {
        ReleaseFace(record);
        return kStatusOutOfMemory;
    }
    return kStatusOk;
}

const FaceRecord* FindFace(const FilterInstance* instance, std::int32_t index) {
    const StreamState& stream = instance->stream;
    if (index < 0 || index >= stream.face_count || stream.faces[index].face == nullptr) {
        return nullptr;
    }
    return &stream.faces[index];
}

std::uint32_t FontAllocationsRefused(const FilterInstance* instance) {
    const auto* memory = static_cast<const FontMemory*>(instance->stream.font_memory);
    return memory != nullptr ? memory->refused : 0;
}

std::uint32_t LookUpGlyphOfCharacter(const FaceRecord& face, char32_t character) {
    auto* ft_face = static_cast<FT_Face>(face.face);
    if (ft_face == nullptr || character >= 0x110000) {
        return 0;
    }
    auto* cache = static_cast<FaceCache*>(face.cache);
    FaceCacheSlot* slot = cache != nullptr ? &SlotOf(cache->glyphs, character) : nullptr;
    FT_UInt glyph = FT_Get_Char_Index(ft_face, character);
    if (glyph == 0 && face.symbol_only != 0 && character <= 0xFF) {
        glyph = FT_Get_Char_Index(ft_face, 0xF000 + character);
    }
    if (slot != nullptr) {
        *slot = {.key = character + 1, .value = glyph};
    }
    return glyph;
}

bool LookUpGlyphAdvance(const FaceRecord& face, std::uint32_t glyph, double* advance) {
    auto* ft_face = static_cast<FT_Face>(face.face);
    if (ft_face == nullptr || glyph >= static_cast<std::uint32_t>(ft_face->num_glyphs)) {
        return false;
    }
    auto* cache = static_cast<FaceCache*>(face.cache);
    FaceCacheSlot* slot = cache != nullptr ? &SlotOf(cache->advances, glyph) : nullptr;
    FT_Fixed units = 0;
    if (FT_Get_Advance(ft_face, glyph, FT_LOAD_NO_SCALE, &units) != 0 || units < 0 ||
        units > 0xFFFF) {
        return false;
    }
    if (slot != nullptr) {
        *slot = {.key = glyph + 1, .value = static_cast<std::uint32_t>(units)};
    }
    *advance = static_cast<double>(units);
    return true;
}

std::uint32_t LookUpCharacterAdvance(const FaceRecord& face, char32_t character) {
    auto* ft_face = static_cast<FT_Face>(face.face);
    const std::uint32_t refused = ft_face != nullptr ? RefusedTo(ft_face) : 0;
    double advance = 0;
    const std::uint32_t units = GlyphAdvance(face, GlyphOfCharacter(face, character), &advance)
                                    ? static_cast<std::uint32_t>(advance)
                                    : kNoAdvance;
    auto* cache = static_cast<FaceCache*>(face.cache);
    // An advance the library could not give for lack of memory is asked for again next time.
    const bool answered = ft_face == nullptr || RefusedTo(ft_face) == refused;
    if (cache != nullptr && character < 0x110000 && answered) {
        SlotOf(cache->characters, character) = {.key = character + 1, .value = units};
    }
    return units;
}

namespace {

bool IsPresentationForm(FT_ULong character) {
    return (character >= 0xFB00 && character <= 0xFDFF) ||
           (character >= 0xFE70 && character <= 0xFEFF);
}

// The glyph-to-character table of the face, from its Unicode map; false when it can't be held.
bool MakeGlyphCharacters(FT_Face face, FaceCache& cache) {
    auto* table = HeapAllocateArray<std::uint32_t>(static_cast<std::size_t>(face->num_glyphs));
    if (table == nullptr) {
        return false;
    }
    FT_UInt glyph = 0;
    for (FT_ULong character = FT_Get_First_Char(face, &glyph); glyph != 0;
         character = FT_Get_Next_Char(face, character, &glyph)) {
        if (glyph >= static_cast<FT_UInt>(face->num_glyphs) || character >= 0x110000) {
            continue;
        }
        std::uint32_t& entry = table[glyph];
        entry = entry == 0 && !IsPresentationForm(character)
                    ? static_cast<std::uint32_t>(character) + 1
                    : kSeveralCharacters;
    }
    cache.glyph_characters = table;
    return true;
}

}  // namespace

char32_t CharacterOfGlyph(const FaceRecord& face, std::uint32_t glyph) {
    auto* ft_face = static_cast<FT_Face>(face.face);
    auto* cache = static_cast<FaceCache*>(face.cache);
    if (ft_face == nullptr || cache == nullptr || face.symbol_only != 0 ||
        glyph >= static_cast<std::uint32_t>(ft_face->num_glyphs) || ft_face->charmap == nullptr ||
        ft_face->charmap->encoding != FT_ENCODING_UNICODE) {
        return 0;
    }
    if (cache->glyph_characters_made == 0) {
        cache->glyph_characters_made = MakeGlyphCharacters(ft_face, *cache) ? 1 : 2;
    }
    if (cache->glyph_characters == nullptr) {
        return 0;
    }
    const std::uint32_t entry = cache->glyph_characters[glyph];
    return entry == 0 || entry == kSeveralCharacters ? 0 : static_cast<char32_t>(entry - 1);
}

bool SidewaysAdvance(const FaceRecord& face, std::uint32_t glyph, double* advance) {
    auto* ft_face = static_cast<FT_Face>(face.face);
    if (ft_face == nullptr || glyph >= static_cast<std::uint32_t>(ft_face->num_glyphs)) {
        return false;
    }
    FT_Fixed units = 0;
    if (FT_HAS_VERTICAL(ft_face) &&
        FT_Get_Advance(ft_face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_VERTICAL_LAYOUT, &units) == 0 &&
        units > 0 && units <= 0xFFFF) {
        *advance = static_cast<double>(units);
    } else {
        *advance = face.units_per_em;
    }
    return true;
}

void ReleaseFontFaces(FilterInstance* instance) {
    if (instance == nullptr) {
        return;
    }
    StreamState& stream = instance->stream;
    ReleaseNameSlots(stream.face_slots);
    ReleaseList(stream.face_count, stream.faces, ReleaseFace);
    if (stream.font_library != nullptr) {
        FT_Done_Library(static_cast<FT_Library>(stream.font_library));
    }
    HeapFree(stream.font_memory);
    stream.font_library = nullptr;
    stream.font_memory = nullptr;
}

}  // namespace xpsfilter
