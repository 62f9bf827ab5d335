// Embedded fonts: each FontUri opened once per stream, its family name read from the font's
// `name` table and declared to the host under the next host font id.
#include <array>
#include <cstring>

#include "frame/conversions.h"
#include "frame/heap.h"
#include "frame/host_calls.h"
#include "frame/instance.h"
#include "frame/xml_references.h"
#include "glyphs/font_faces.h"
#include "glyphs/font_keys.h"
#include "glyphs/font_reader.h"
#include "glyphs/glyphs.h"

namespace xpsfilter {
namespace {

constexpr std::uint32_t kTrueTypeVersion = 0x00010000;
constexpr std::uint32_t kNameTag = 0x6E616D65;  // "name"
constexpr std::uint16_t kMinimumTables = 8;
constexpr std::uint16_t kFamilyNameId = 1;
constexpr std::uint32_t kDefaultBufferBytes = 2048;

std::uint32_t BufferBytes() {
    std::uint8_t block[16] = {};
    std::uint32_t size = sizeof(block);
    if (UTGetGlobalOption(UT_GLOBAL_OPTION_FONT_BUFFER_KIB, block, &size) != UT_STATUS_OK) {
        return kDefaultBufferBytes;
    }
    std::uint32_t kib = 0;
    std::memcpy(&kib, block, sizeof(kib));
    // A buffer of no bytes could read nothing; sizes beyond 4 GiB can't be held.
    if (kib == 0 || kib > UINT32_MAX / 1024) {
        return kDefaultBufferBytes;
    }
    return kib * 1024;
}

// The last six bytes of the GUID in a part name: the hexadecimal digits after its last "-".
std::array<std::uint8_t, 6> ObfuscationKey(const char16_t* font_uri, std::uint32_t length) {
    std::array<std::uint8_t, 6> key{};
    std::uint32_t dash = length;
    while (dash-- > 0) {
        if (font_uri[dash] == u'-') {
            break;
        }
    }
    if (dash >= length || length - (dash + 1) < 12) {
        return key;
    }
    std::size_t digits = 0;
    for (std::uint32_t i = dash + 1; i < length && digits < key.size() * 2; ++i, ++digits) {
        const int value = HexDigitValue(font_uri[i]);
        if (value < 0) {
            break;
        }
        key[digits / 2] =
            static_cast<std::uint8_t>(key[digits / 2] | (digits % 2 == 0 ? value << 4 : value));
    }
    return key;
}

// Positions the reader at the first table record it is to walk; gives the number of records to
// walk, or -1 when the part is no TrueType font or its table directory can't be reached.
[[nodiscard]] std::int32_t FindTableRecords(FontReader& reader, const char16_t* font_uri,
                                            std::uint32_t length) {
    MoveFontPosition(reader, 0);
    if (ReadFontU32(reader) == kTrueTypeVersion) {
        std::uint16_t tables = ReadFontU16(reader);
        if (tables < kMinimumTables) {
            tables = 0;
        }
        if (SetFontPosition(reader, FontPosition(reader) + 6) != 0) {
            return -1;
        }
        return tables;
    }
    MoveFontPosition(reader, 0);
    std::uint8_t f[6];
    for (std::uint8_t& byte : f) {
        byte = static_cast<std::uint8_t>(ReadFontByte(reader));
    }
    const std::array<std::uint8_t, 6> g = ObfuscationKey(font_uri, length);
    if ((f[0] ^ g[5]) != 0x00 || (f[1] ^ g[4]) != 0x01 || (f[2] ^ g[3]) != 0x00 ||
        (f[3] ^ g[2]) != 0x00) {
        return -1;
    }
    const std::int32_t tables = (f[4] ^ g[1]) * 256 + (f[5] ^ g[0]);
    if (tables < kMinimumTables) {
        return -1;
    }
    // The first two records lie partly in the obfuscated bytes: the walk starts at the third.
    MoveFontPosition(reader, FontPosition(reader) + 38);
    return tables - 2;
}

// Positions the reader after the tag of the `name` table record; false when there is none.
[[nodiscard]] bool FindNameTable(FontReader& reader, std::int32_t records) {
    for (std::int32_t i = 0; i < records; ++i) {
        if (ReadFontU32(reader) == kNameTag) {
            return true;
        }
        if (reader.ended != 0) {
            return false;  // the directory's records ran past the part's end
        }
        if (SetFontPosition(reader, FontPosition(reader) + 12) != 0) {
            return false;
        }
    }
    return false;
}

struct FamilyName {
    std::uint16_t platform;
    std::uint16_t byte_length;
    std::uint16_t offset;  // from the string storage
};

// Finds the first name record with the family name id; the reader stands at the name table's
// record in the table directory. Gives false when there is none.
[[nodiscard]] bool FindFamilyName(FontReader& reader, std::int64_t* storage, FamilyName* name) {
    MoveFontPosition(reader, FontPosition(reader) + 4);
    const std::uint32_t table_offset = ReadFontU32(reader);
    const std::uint32_t table_length = ReadFontU32(reader);
    if (table_offset == 0 || table_length == 0) {
        return false;
    }
    MoveFontPosition(reader, std::int64_t{table_offset} + 2);
    const std::uint16_t records = ReadFontU16(reader);
    const std::uint16_t string_offset = ReadFontU16(reader);
    *storage = std::int64_t{table_offset} + string_offset;
    for (std::uint32_t i = 0; i < records; ++i) {
        name->platform = ReadFontU16(reader);
        if (reader.ended != 0) {
            return false;  // the name records ran past the part's end
        }
        MoveFontPosition(reader, FontPosition(reader) + 4);
        if (ReadFontU16(reader) == kFamilyNameId) {
            name->byte_length = ReadFontU16(reader);
            name->offset = ReadFontU16(reader);
            return true;
        }
        if (SetFontPosition(reader, FontPosition(reader) + 4) != 0) {
            return false;
        }
    }
    return false;
}

// Family names longer than this are no names a host can show: the font is not declared.
constexpr std::uint32_t kMostNameUnits = 255;

// Reads the family name and declares it under the next host font id. Names of the Unicode and
// Windows platforms are UTF-16BE; other platforms give one byte per unit. A name longer than
// kMostNameUnits, or with bytes beyond the part's end, declares nothing and gives false.
[[nodiscard]] bool OutputFamilyName(FontReader& reader, std::int64_t storage,
                                    const FamilyName& name, FilterInstance* instance) {
    const bool utf16 = name.platform == 0 || name.platform == 3;
    const std::uint32_t units = utf16 ? name.byte_length / 2u : name.byte_length;
    if (units > kMostNameUnits) {
        return false;
    }
    char16_t text[kMostNameUnits];
    MoveFontPosition(reader, storage + name.offset);
    for (std::uint32_t i = 0; i < units; ++i) {
        const std::uint16_t high = utf16 ? ReadFontByte(reader) : 0;
        const std::uint16_t low = ReadFontByte(reader);
        if (high == kFontEndMarker || low == kFontEndMarker) {
            return false;  // read from outside the part
        }
        text[i] = static_cast<char16_t>(high << 8 | low);
    }
    OutFontName(instance, instance->stream.position.next_font_id, text, units);
    return true;
}

// Reads the font part and declares its family name; false when it is not a usable font.
[[nodiscard]] bool ReadFontAndOutputName(FontReader& reader, const char16_t* font_uri,
                                         std::uint32_t length, FilterInstance* instance) {
    const std::int32_t records = FindTableRecords(reader, font_uri, length);
    std::int64_t storage = 0;
    FamilyName name{};
    return records >= 0 && FindNameTable(reader, records) &&
           FindFamilyName(reader, &storage, &name) &&
           OutputFamilyName(reader, storage, name, instance);
}

// The host font id of a font part that could not be read as a font: it is recorded all the
// same, so that it is neither opened nor inflated again for the next run that names it.
constexpr std::uint32_t kNotAFont = 0;

// Makes room in the font table for one more record and copies the decoded `font_uri` into
// `record`'s name: what recording a font needs, had before the font is declared, so that a font
// declared is always recorded. False when either can't be allocated; `record`'s name is then
// the caller's to release.
[[nodiscard]] bool PrepareFontRecord(const char16_t* font_uri, std::uint32_t length,
                                     FontRecord& record, FilterInstance* instance) {
    StreamState& stream = instance->stream;
    auto* grown = GrowByOne(stream.fonts, stream.font_count);
    if (grown == nullptr) {
        return false;
    }
    stream.fonts = grown;
    return CopyDecoded(font_uri, length, record.name);
}

// Records the font prepared in `record` under the id just declared, or, when `declared` is
// false, as no font; gives its index.
std::int32_t AddFontRecord(FontRecord& record, bool declared, FilterInstance* instance) {
    StreamState& stream = instance->stream;
    record.host_font_id = declared ? stream.position.next_font_id++ : kNotAFont;
    stream.fonts[stream.font_count] = record;  // SAFETY: PrepareFontRecord made the room
    record = {};
    ++stream.font_count;
    IndexNamed(stream.font_slots, stream.fonts, stream.font_count);
    return stream.font_count - 1;
}

// The font table's index of a declared font; -1 for none, or for a part that is no font.
std::int32_t Declared(const StreamState& stream, std::int32_t index) {
    return index >= 0 && index < stream.font_count && stream.fonts[index].host_font_id != kNotAFont
               ? index
               : -1;
}

// True when the last look-up was of this URI (and of its face when `with_face`): its answer
// stands, as the tables only grow while the stream lives.
bool LookedUpLast(const LastFontLookup& last, const char16_t* font_uri, std::uint32_t length,
                  bool with_face) {
    return last.length == length && (!with_face || last.with_face != 0) &&
           std::memcmp(last.uri, font_uri, std::size_t{length} * sizeof(char16_t)) == 0;
}

void RememberLookUp(const char16_t* font_uri, std::uint32_t length, std::int32_t font_index,
                    const std::int32_t* face_index, LastFontLookup& last) {
    if (length > kMostRememberedFontUnits) {
        last.length = 0;
        return;
    }
    last.length = length;
    last.with_face = face_index != nullptr ? 1 : 0;
    last.font_index = font_index;
    last.face_index = face_index != nullptr ? *face_index : -1;
    std::memcpy(last.uri, font_uri, std::size_t{length} * sizeof(char16_t));
}

// RegisterFont for a FontUri whose XML references are resolved.
Status RegisterResolvedFont(const char16_t* font_uri, std::uint32_t length, PageRecord* page,
                            FilterInstance* instance, std::int32_t& font_index,
                            std::int32_t* face_index) {
    font_index = -1;
    if (face_index != nullptr) {
        *face_index = -1;
    }
    if (font_uri == nullptr || length == 0) {
        return kStatusOk;
    }
    StreamState& stream = instance->stream;
    if (LookedUpLast(stream.last_font, font_uri, length, face_index != nullptr)) {
        font_index = stream.last_font.font_index;
        if (face_index != nullptr) {
            *face_index = stream.last_font.face_index;
        }
        return kStatusOk;
    }
    const DecodedName name(font_uri, length);
    if (!name.Held()) {
        // A name that can't be held can't be looked up: the run has no font, and nothing is
        // recorded, so that the font is not declared a second time.
        return face_index != nullptr ? kStatusOutOfMemory : kStatusOk;
    }
    const std::int32_t known = name.FindIn(stream.fonts, stream.font_count, stream.font_slots);
    const std::int32_t face_known =
        face_index != nullptr ? name.FindIn(stream.faces, stream.face_count, stream.face_slots)
                              : -1;
    if (face_index != nullptr) {
        *face_index = face_known;
    }
    const bool face_wanted = face_index != nullptr && face_known < 0;
    if (known >= 0 && !face_wanted) {
        font_index = Declared(stream, known);
        RememberLookUp(font_uri, length, font_index, face_index, stream.last_font);
        return kStatusOk;
    }
    Status status = kStatusOk;
    PKGFile* part = nullptr;
    if (page == nullptr || page->part == nullptr ||
        PKGOpenFileByTarget(&part, font_uri, page->part) != PKG_STATUS_OK) {
        if (face_wanted) {
            status = OpenFontFace(font_uri, length, nullptr, instance, *face_index);
        }
        // A record that can't be kept leaves the part to be tried again by the next run.
        FontRecord record{};
        if (known < 0 && page != nullptr && page->part != nullptr &&
            PrepareFontRecord(font_uri, length, record, instance)) {
            AddFontRecord(record, false, instance);
        }
        ReleaseText(record.name);
        font_index = Declared(stream, known);
        return status;
    }
    std::int32_t index = known;
    // A record or a reader that can't be made says nothing of the part: nothing is declared or
    // recorded, and the next run that names it tries again.
    FontRecord record{};
    FontReader* reader = known < 0 && PrepareFontRecord(font_uri, length, record, instance)
                             ? MakeFontReader(PKGGetHIOFILE(part), BufferBytes())
                             : nullptr;
    if (reader != nullptr) {
        const bool font = ReadFontAndOutputName(*reader, font_uri, length, instance);
        FreeFontReader(reader);
        index = AddFontRecord(record, font, instance);
    }
    ReleaseText(record.name);
    // The part is read for its metrics while it is open: it is inflated once.
    if (face_wanted) {
        status = OpenFontFace(font_uri, length, part, instance, *face_index);
    }
    PKGCloseFile(part);
    font_index = Declared(stream, index);
    return status;
}

}  // namespace

Status RegisterFont(const char16_t* font_uri, std::uint32_t length, PageRecord* page,
                    FilterInstance* instance, std::int32_t& font_index, std::int32_t* face_index) {
    if (font_uri == nullptr || !HoldsReference(font_uri, length)) {
        return RegisterResolvedFont(font_uri, length, page, instance, font_index, face_index);
    }
    // The part name, the table keys and the obfuscation key all come from the resolved URI;
    // its percent escapes stay for the package and the keys to decode.
    auto* resolved = HeapAllocateArray<char16_t>(length);
    if (resolved == nullptr) {
        font_index = -1;
        if (face_index != nullptr) {
            *face_index = -1;
        }
        return kStatusOutOfMemory;
    }
    const std::uint32_t units = ResolveXmlReferences(font_uri, length, resolved);
    const Status status =
        RegisterResolvedFont(resolved, units, page, instance, font_index, face_index);
    HeapFree(resolved);
    return status;
}

}  // namespace xpsfilter
