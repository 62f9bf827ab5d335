#include "glyphs/font_faces.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_MODULE_H

#include <cstddef>
#include <cstring>
#include <optional>
#include <span>

#include "frame/heap.h"
#include "frame/instance.h"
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
constexpr std::uint32_t kReadChunk = 64 * 1024;

void* Allocate(FT_Memory /*memory*/, long size) {
    return size > 0 ? HeapAllocate(static_cast<std::size_t>(size)) : nullptr;
}
void Free(FT_Memory /*memory*/, void* block) { HeapFree(block); }
void* Reallocate(FT_Memory /*memory*/, long /*current_size*/, long new_size, void* block) {
    return new_size > 0 ? HeapReallocate(block, static_cast<std::size_t>(new_size)) : nullptr;
}

// The instance's font library, made the first time a face is opened; null when it can't be.
FT_Library Library(FilterInstance* instance) {
    StreamState& stream = instance->stream;
    if (stream.font_library != nullptr) {
        return static_cast<FT_Library>(stream.font_library);
    }
    auto* memory = HeapAllocateArray<FT_MemoryRec_>(1);
    if (memory == nullptr) {
        return nullptr;
    }
    *memory = {.user = nullptr, .alloc = Allocate, .free = Free, .realloc = Reallocate};
    FT_Library library = nullptr;
    if (FT_New_Library(memory, &library) != 0) {
        HeapFree(memory);
        return nullptr;
    }
    FT_Add_Default_Modules(library);
    stream.font_library = library;
    stream.font_memory = memory;
    return library;
}

// The whole part into a heap block; false when it can't be read or is larger than the bound.
[[nodiscard]] bool ReadWholePart(PKGFile* part, std::uint8_t** bytes, std::size_t* size) {
    auto* io = static_cast<UTIOHandle*>(PKGGetHIOFILE(part));
    if (io == nullptr || io->operations.read == nullptr || UTIOSeekTo(io, 0) != UTIO_STATUS_OK) {
        return false;
    }
    std::uint8_t* block = nullptr;
    std::size_t held = 0;
    std::size_t used = 0;
    while (true) {
        if (held - used < kReadChunk) {
            held = held == 0 ? kReadChunk : held * 2;
            if (held > kMaxFontBytes + kReadChunk) {
                HeapFree(block);
                return false;
            }
            auto* grown = static_cast<std::uint8_t*>(HeapReallocate(block, held));
            if (grown == nullptr) {
                HeapFree(block);
                return false;
            }
            block = grown;
        }
        std::uint32_t got = 0;
        if (io->operations.read(io, block + used, kReadChunk, &got) != UTIO_STATUS_OK ||
            got > kReadChunk) {
            HeapFree(block);
            return false;
        }
        if (got == 0) {
            break;
        }
        used += got;
    }
    *bytes = block;
    *size = used;
    return used > 0;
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

// Reads the part into the record's face; the record keeps what it could read.
void OpenFace(FaceRecord& record, PKGFile* part, FilterInstance* instance) {
    if (part == nullptr) {
        return;
    }
    std::uint8_t* bytes = nullptr;
    std::size_t size = 0;
    const bool read = ReadWholePart(part, &bytes, &size);
    FT_Library library = read ? Library(instance) : nullptr;
    if (library == nullptr) {
        HeapFree(bytes);
        return;
    }
    Deobfuscate(record.name, bytes, size);
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(library, bytes, static_cast<FT_Long>(size), 0, &face) != 0 ||
        face->units_per_EM == 0) {
        if (face != nullptr) {
            FT_Done_Face(face);
        }
        HeapFree(bytes);
        return;
    }
    record.face = face;
    record.bytes = bytes;
    record.cache = HeapAllocateArray<FaceCache>(1);  // without it, every question goes to the face
    record.units_per_em = face->units_per_EM;
    if (!HasUnicodeMap(face) && FT_Select_Charmap(face, FT_ENCODING_MS_SYMBOL) == 0) {
        record.symbol_only = 1;
    }
    double space = 0;
    const std::uint32_t space_glyph = GlyphOfCharacter(record, U' ');
    if (space_glyph != 0 && GlyphAdvance(record, space_glyph, &space) && space > 0) {
        record.space_advance = static_cast<std::uint32_t>(space);
    }
}

}  // namespace

std::int32_t OpenFontFace(const char16_t* font_uri, std::uint32_t length, PKGFile* part,
                          FilterInstance* instance) {
    if (font_uri == nullptr || length == 0) {
        return -1;
    }
    StreamState& stream = instance->stream;
    const std::int32_t index = AppendNamed(stream.faces, stream.face_count, stream.face_slots,
                                           font_uri, length, FaceRecord{});
    if (index >= 0) {
        OpenFace(stream.faces[index], part, instance);
    }
    return index;
}

const FaceRecord* FindFace(const FilterInstance* instance, std::int32_t index) {
    const StreamState& stream = instance->stream;
    if (index < 0 || index >= stream.face_count || stream.faces[index].face == nullptr) {
        return nullptr;
    }
    return &stream.faces[index];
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
    double advance = 0;
    const std::uint32_t units = GlyphAdvance(face, GlyphOfCharacter(face, character), &advance)
                                    ? static_cast<std::uint32_t>(advance)
                                    : kNoAdvance;
    auto* cache = static_cast<FaceCache*>(face.cache);
    if (cache != nullptr && character < 0x110000) {
        SlotOf(cache->characters, character) = {.key = character + 1, .value = units};
    }
    return units;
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
    ReleaseList(stream.face_count, stream.faces, [](FaceRecord& record) {
        if (record.face != nullptr) {
            FT_Done_Face(static_cast<FT_Face>(record.face));
        }
        HeapFree(record.bytes);
        HeapFree(record.cache);
        ReleaseText(record.name);
        record = {};
    });
    if (stream.font_library != nullptr) {
        FT_Done_Library(static_cast<FT_Library>(stream.font_library));
    }
    HeapFree(stream.font_memory);
    stream.font_library = nullptr;
    stream.font_memory = nullptr;
}

}  // namespace xpsfilter
