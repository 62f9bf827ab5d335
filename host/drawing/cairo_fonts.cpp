#include "drawing/cairo_fonts.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <memory>
#include <mutex>

namespace xpshost {
namespace {

// The FreeType library the faces cairo holds are made in: one for the process, as a face may be
// released by cairo on any thread, after its document; making and releasing faces take its lock.
struct SharedFreeType {
    std::mutex mutex;
    FT_Library library = nullptr;
};

SharedFreeType& FreeType() {
    // Never destroyed: cairo may release faces as the process ends.
    static SharedFreeType* const shared = [] {
        auto* made = new SharedFreeType;
        if (FT_Init_FreeType(&made->library) != 0) {
            made->library = nullptr;
        }
        return made;
    }();
    return *shared;
}

// What a cairo face reads from, released with it; and the key it is held by.
struct HeldFace {
    std::string bytes;
    FT_Face face = nullptr;
};

constexpr cairo_user_data_key_t kHeldFace{};

void ReleaseFace(void* data) {
    std::unique_ptr<HeldFace> held(static_cast<HeldFace*>(data));
    const std::lock_guard lock(FreeType().mutex);
    FT_Done_Face(held->face);
}

cairo_font_face_t* MakeFace(const std::string& bytes) {
    SharedFreeType& freetype = FreeType();
    auto held = std::make_unique<HeldFace>();
    held->bytes = bytes;
    {
        const std::lock_guard lock(freetype.mutex);
        if (freetype.library == nullptr ||
            FT_New_Memory_Face(freetype.library,
                               reinterpret_cast<const FT_Byte*>(held->bytes.data()),
                               static_cast<FT_Long>(held->bytes.size()), 0, &held->face) != 0) {
            return nullptr;
        }
    }
    cairo_font_face_t* face = cairo_ft_font_face_create_for_ft_face(held->face, FT_LOAD_NO_HINTING);
    if (cairo_font_face_status(face) != CAIRO_STATUS_SUCCESS ||
        cairo_font_face_set_user_data(face, &kHeldFace, held.get(), &ReleaseFace) !=
            CAIRO_STATUS_SUCCESS) {
        cairo_font_face_destroy(face);
        ReleaseFace(held.release());
        return nullptr;
    }
    static_cast<void>(held.release());  // the face holds it now
    return face;
}

}  // namespace

CairoFontFaces::~CairoFontFaces() {
    for (const auto& [name, face] : faces_) {
        cairo_font_face_destroy(face);  // null is let be
    }
}

cairo_font_face_t* CairoFontFaces::Face(const std::string& font) {
    if (const auto found = faces_.find(font); found != faces_.end()) {
        return found->second;
    }
    const std::string* bytes = fonts_ != nullptr ? fonts_->Bytes(font) : nullptr;
    cairo_font_face_t* face = bytes != nullptr ? MakeFace(*bytes) : nullptr;
    faces_.emplace(font, face);
    return face;
}

}  // namespace xpshost
