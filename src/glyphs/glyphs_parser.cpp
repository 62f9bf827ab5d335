// The Glyphs element parser.
#include "frame/conversions.h"
#include "frame/element_loops.h"
#include "frame/heap.h"
#include "glyphs/font_faces.h"
#include "glyphs/glyphs.h"
#include "markup/geometry.h"
#include "markup/markup.h"
#include "markup/resources.h"

namespace xpsfilter {
namespace {

// The em size as a whole number of page units, truncated toward zero.
std::uint32_t WholeEmSize(double size) {
    if (size >= 4294967295.0) {
        return UINT32_MAX;
    }
    return size >= 0 ? static_cast<std::uint32_t>(size)
                     : static_cast<std::uint32_t>(TruncateToInt32(size));
}

void ReadStyleSimulations(const char16_t* value, GlyphsRecord& record) {
    record.flags |= kGlyphsHasStyleSimulations;
    record.flags &= ~(kGlyphsBold | kGlyphsItalic);
    if (UTwsstrcmp(value, "BoldSimulation") == 0) {
        record.flags |= kGlyphsBold;
    } else if (UTwsstrcmp(value, "ItalicSimulation") == 0) {
        record.flags |= kGlyphsItalic;
    } else if (UTwsstrcmp(value, "BoldItalicSimulation") == 0) {
        record.flags |= kGlyphsBold | kGlyphsItalic;
    }
}

Status ReadAttribute(GlyphsRecord& record, PageRecord* page, FilterInstance* instance,
                     const char16_t* name, const char16_t* value, std::uint32_t units) {
    // The attributes that nearly every run has are compared first.
    if (UTwsstrcmp(name, "OriginX") == 0) {
        return ReadNumber(value, &record.origin_x);
    }
    if (UTwsstrcmp(name, "OriginY") == 0) {
        return ReadNumber(value, &record.origin_y);
    }
    if (UTwsstrcmp(name, "FontRenderingEmSize") == 0) {
        double size = 0;
        const Status status = ReadNumber(value, &size);
        if (status == kStatusOk) {
            record.em_size = WholeEmSize(size);
            record.em_size_exact = size;
        }
        return status;
    }
    if (UTwsstrcmp(name, "FontUri") == 0) {
        record.flags |= kGlyphsNamesFont;
        return RegisterFont(value, units, page, instance, record.font_index,
                            ReadsTextGeometry(instance) ? &record.face_index : nullptr);
    }
    // UnicodeString and Indices are text and glyph data, not names, kept as written: "100%41"
    // stays 100%41.
    if (UTwsstrcmp(name, "UnicodeString") == 0) {
        return KeepVerbatim(value, units, record.unicode_string);
    }
    if (UTwsstrcmp(name, "Indices") == 0) {
        return KeepVerbatim(value, units, record.indices);
    }
    if (UTwsstrcmp(name, "Fill") == 0) {
        if (ReadBrushAttribute(instance, value, units, record.fill)) {
            record.flags |= kGlyphsHasFill;
        }
        return kStatusOk;
    }
    if (UTwsstrcmp(name, "RenderTransform") == 0) {
        ReadTransformAttribute(instance, value, units, record.render_transform);
        return kStatusOk;
    }
    if (UTwsstrcmp(name, "Clip") == 0) {
        Status status = kStatusOk;
        static_cast<void>(ReadClipAttribute(record.clip, instance, value, units, status));
        return status;
    }
    if (UTwsstrcmp(name, "OpacityMask") == 0) {
        return ApplyOpacityMaskAttribute(instance, value, units, record.opacity,
                                         &record.opacity_mask);
    }
    if (UTwsstrcmp(name, "Opacity") == 0) {
        if (IsZeroOpacity(value)) {
            record.flags |= kElementTransparent;
        }
        record.opacity = ScaledOpacity(record.opacity, value);
        return kStatusOk;
    }
    if (UTwsstrcmp(name, "StyleSimulations") == 0 && value != nullptr) {
        ReadStyleSimulations(value, record);
        return kStatusOk;
    }
    if (UTwsstrcmp(name, "BidiLevel") == 0 && value != nullptr) {
        // Levels run from 0 to 61; a text that is no level leaves the run left to right.
        std::uint32_t level = 0;
        if (UTXMLGetDecDWord(value, &level, nullptr) == UT_STATUS_OK && level <= 61) {
            record.bidi_level = level;
        }
        return kStatusOk;
    }
    if (UTwsstrcmp(name, "IsSideways") == 0 && value != nullptr) {
        record.sideways = UTwsstrcmp(value, "true") == 0 ? 1 : 0;
        return kStatusOk;
    }
    if (UTwsstrcmp(name, "Name") == 0) {
        return KeepName(value, units, record.name);
    }
    if (UTwsstrcmp(name, "DeviceFontName") == 0) {
        return KeepDecoded(value, units, record.device_font_name);
    }
    if (UTwsstrcmp(name, "FixedPage.NavigateUri") == 0) {
        return KeepName(value, units, record.navigate_uri);
    }
    return kStatusOk;
}

// Reads the element's children up to and including its end tag.
Status ReadChildren(GlyphsRecord& record, FilterInstance* instance) {
    return ReadElementContent(
        instance, [](std::uint32_t tag_id) { return tag_id == kGlyphs; },
        [&](std::uint32_t tag_id) -> std::optional<Status> {
            if (tag_id == kGlyphsFill) {
                // A fill given already by the attribute or an earlier element keeps; this
                // one's brush is then skipped as the loop reads on inside it.
                if ((record.flags & kGlyphsHasFill) != 0) {
                    return kStatusOk;
                }
                const Status status = ParseBrush(record.fill, instance);
                if (status == kStatusOk) {
                    record.flags |= kGlyphsHasFill;
                }
                return status;
            }
            if (tag_id == kGlyphsRenderTransform) {
                return ParseTransformElement(record.render_transform, instance);
            }
            if (tag_id == kGlyphsOpacityMask) {
                return ApplyOpacityMaskElement(kGlyphsOpacityMask, instance, record.opacity,
                                               &record.opacity_mask);
            }
            if (tag_id == kGlyphsClip) {
                return ParseClipElement(record.clip, kGlyphsClip, instance);
            }
            return std::nullopt;
        });
}

// True when the run's font part was opened as a font.
bool FaceReadable(const GlyphsRecord& record, FilterInstance* instance) {
    const StreamState& stream = instance->stream;
    return record.face_index >= 0 && record.face_index < stream.face_count &&
           stream.faces[record.face_index].face != nullptr;
}

}  // namespace

Status ParseGlyphs(PageRecord* page, std::int32_t canvas_index, FilterInstance* instance) {
    GlyphsRecord record{};
    record.opacity = 255;
    record.font_index = -1;
    record.face_index = -1;
    record.canvas_index = canvas_index;
    Status status = ReadXpsAttributes(
        instance, [&](const char16_t* name, const char16_t* value, std::uint32_t units) {
            return ReadAttribute(record, page, instance, name, value, units);
        });
    if (status == kStatusOk) {
        status = ReadChildren(record, instance);
    }
    // A font part that is missing or no font; with the text geometry extension, also one that
    // the font library can't open for its metrics.
    if ((record.flags & kGlyphsNamesFont) != 0 && status != kStatusOutOfMemory &&
        (record.font_index < 0 ||
         (ReadsTextGeometry(instance) && !FaceReadable(record, instance)))) {
        CountInReport(instance, &PageReportValue::unreadable_fonts);
    }
    if (status == kStatusOk && (record.unicode_string.length != 0 || record.indices.length != 0)) {
        status = AppendRecord(page, kElementGlyphs, record);
    }
    ReleaseGlyphsRecord(&record);
    return status;
}

}  // namespace xpsfilter
