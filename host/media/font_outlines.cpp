#include "media/font_outlines.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <cstring>
#include <vector>

#include "core/number_text.h"
#include "xpscommon/font_obfuscation.h"

namespace xpshost {
namespace {

// A fixed-point 26.6 outline coordinate of an unscaled glyph: font units.
std::string Coordinate(const FT_Vector* point) {
    return ShortNumber(static_cast<double>(point->x)) + " " +
           ShortNumber(static_cast<double>(point->y));
}

// FreeType reports no end of a contour, so each new one first closes the last: two contours give
// "M... Z M...", and Outline adds the final Z. Returning 0, here and in the other callbacks, lets
// the walk go on.
int MoveTo(const FT_Vector* to, void* user) {
    auto* path = static_cast<std::string*>(user);
    *path += (path->empty() ? "M" : "Z M") + Coordinate(to);
    return 0;
}

int LineTo(const FT_Vector* to, void* user) {
    *static_cast<std::string*>(user) += " L" + Coordinate(to);
    return 0;
}

int ConicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
    *static_cast<std::string*>(user) += " Q" + Coordinate(control) + " " + Coordinate(to);
    return 0;
}

int CubicTo(const FT_Vector* control1, const FT_Vector* control2, const FT_Vector* to, void* user) {
    *static_cast<std::string*>(user) +=
        " C" + Coordinate(control1) + " " + Coordinate(control2) + " " + Coordinate(to);
    return 0;
}

bool StartsAsFont(const std::string& bytes) {
    if (bytes.size() < 4) {
        return false;
    }
    // The length 4 is given because the first signature starts with a zero byte, at which a plain
    // C string would end.
    return bytes.compare(0, 4, std::string("\0\1\0\0", 4)) == 0 ||
           bytes.compare(0, 4, "OTTO") == 0 || bytes.compare(0, 4, "true") == 0 ||
           bytes.compare(0, 4, "ttcf") == 0;
}

}  // namespace

// The test of the first bytes keeps a plain font from being scrambled by the toggle. When the name
// yields no key the bytes stay as they are, and FreeType decides whether they are a font.
void DeobfuscateFontPart(std::string& bytes, const std::string& name) {
    if (StartsAsFont(bytes)) {
        return;
    }
    if (const std::optional<xpscommon::FontKey> key = xpscommon::FontObfuscationKey(name)) {
        xpscommon::ToggleFontObfuscation(
            {reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()}, *key);
    }
}

// Stays at one address behind its unique_ptr: the face points into `bytes`, so a move could leave
// it dangling, and a copy would release the face twice.
struct FontOutlines::Font {
    std::string bytes;  // the face reads from them as long as it lives
    FT_Face face = nullptr;

    // The body runs before the members are destroyed, so the face goes while its bytes still
    // exist.
    ~Font() {
        if (face != nullptr) {
            FT_Done_Face(face);
        }
    }
};

FontOutlines::FontOutlines(PartLoader parts) : parts_(std::move(parts)) {
    FT_Library library = nullptr;
    // If this fails, library_ stays null, FontOf loads no parts and each lookup ends in null.
    if (FT_Init_FreeType(&library) == 0) {
        library_ = library;
    }
}

FontOutlines::~FontOutlines() {
    fonts_.clear();  // the faces before their library
    if (library_ != nullptr) {
        FT_Done_FreeType(static_cast<FT_Library>(library_));
    }
}

// Returns an entry even on failure, then with a null face, and keeps it, so that the loader is
// asked once per name.
FontOutlines::Font* FontOutlines::FontOf(const std::string& name) {
    if (const auto found = fonts_.find(name); found != fonts_.end()) {
        return found->second.get();
    }
    auto font = std::make_unique<Font>();
    std::optional<ImageData> part = library_ != nullptr ? parts_(name) : std::nullopt;
    if (part) {
        font->bytes = std::move(part->bytes);
        // Must come before the face is opened: FreeType reads from this buffer and makes no copy
        // of it.
        DeobfuscateFontPart(font->bytes, name);
        if (FT_New_Memory_Face(static_cast<FT_Library>(library_),
                               reinterpret_cast<const FT_Byte*>(font->bytes.data()),
                               static_cast<FT_Long>(font->bytes.size()), 0, &font->face) != 0) {
            font->face = nullptr;
        }
    }
    // Taken before the move, which leaves `font` empty; the object itself stays where it is.
    Font* kept = font.get();
    fonts_.emplace(name, std::move(font));
    return kept;
}

// The pointer leads into the cached font and holds as long as this object.
const std::string* FontOutlines::Bytes(const std::string& font) {
    const Font* read = FontOf(font);
    return read != nullptr && read->face != nullptr ? &read->bytes : nullptr;
}

// A map does not move its entries, so pointers given out earlier survive later calls. A cached
// empty entry means that the glyph already failed.
const GlyphOutline* FontOutlines::Outline(const std::string& font, std::uint32_t glyph) {
    const auto key = std::make_pair(font, glyph);
    if (const auto found = outlines_.find(key); found != outlines_.end()) {
        return found->second ? &*found->second : nullptr;
    }
    std::optional<GlyphOutline> outline;
    Font* face_font = FontOf(font);
    FT_Face face = face_font != nullptr ? face_font->face : nullptr;
    // Loading without scaling keeps points and metrics in font units, whatever the size drawn.
    if (face != nullptr && glyph < static_cast<std::uint32_t>(face->num_glyphs) &&
        FT_Load_Glyph(face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING) ==
            0 &&
        face->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
        const FT_Glyph_Metrics& metrics = face->glyph->metrics;
        // For the top, the height of the glyph above the baseline is added to its distance below
        // the vertical origin: 700 and 120 put the origin at 820.
        GlyphOutline made{.units_per_em = face->units_per_EM != 0 ? face->units_per_EM : 1000.0,
                          .advance = static_cast<double>(metrics.horiAdvance),
                          .top = FT_HAS_VERTICAL(face) ? static_cast<double>(metrics.horiBearingY +
                                                                             metrics.vertBearingY)
                                                       : static_cast<double>(face->ascender)};
        const FT_Outline_Funcs funcs{MoveTo, LineTo, ConicTo, CubicTo, 0, 0};
        // A blank glyph, such as a space, succeeds with an empty path and keeps its advance. A
        // walk that fails drops the partly written path.
        if (FT_Outline_Decompose(&face->glyph->outline, &funcs, &made.path) == 0) {
            if (!made.path.empty()) {
                made.path += "Z";
            }
            outline = std::move(made);
        }
    }
    const auto [at, added] = outlines_.emplace(key, std::move(outline));
    return at->second ? &*at->second : nullptr;
}

}  // namespace xpshost
