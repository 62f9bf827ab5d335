// Glyph runs to the host: the graphics records around a run's characters, and the characters.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "frame/conversions.h"
#include "frame/heap.h"
#include "frame/host_calls.h"
#include "frame/instance.h"
#include "glyphs/font_faces.h"
#include "glyphs/glyphs.h"
#include "glyphs/run_geometry.h"
#include "glyphs/run_layout.h"
#include "glyphs/run_text.h"
#include "markup/links.h"
#include "markup/markup.h"
#include "xpsfilter/graphics.h"

namespace xpsfilter {
namespace {

// The em size under the run's transform: scaled by the length of the transformed vertical unit
// vector, so that rotated and mirrored runs keep their size.
std::uint32_t RunSize(const GlyphsRecord& record) {
    // Without a transform the whole em size goes out as it is. With one, the vertical unit vector
    // maps to (m21, m22): size 12 with m21 = 0, m22 = 2 gives 24, and a quarter turn with m21 =
    // -1, m22 = 0 still gives 12.
    if (record.render_transform.present == 0) {
        return record.em_size;
    }
    const TransformValue& t = record.render_transform;
    const double scaled = record.em_size * std::sqrt(t.m21 * t.m21 + t.m22 * t.m22);
    // The range is tested before the cast, because converting a double that doesn't fit the
    // integer type is undefined. Too large a size, infinity included, becomes UINT32_MAX, and NaN
    // fails the second test and becomes 0.
    if (!(scaled < 4294967296.0)) {  // NaN too
        return scaled > 0 ? UINT32_MAX : 0;
    }
    return static_cast<std::uint32_t>(scaled);
}

// Applies the run's own transform but not its canvases, the same space as the end point sent by
// OutputExtent. With m11 = 2, m21 = 0 and offset_x = 10, an origin_x of 5 gives 20.
XpsGlyphRunRecord RunOrigin(const GlyphsRecord& record) {
    double x = record.origin_x;
    double y = record.origin_y;
    if (record.render_transform.present != 0) {
        const TransformValue& t = record.render_transform;
        x = (record.origin_y * t.m21 + record.origin_x * t.m11) + t.offset_x;
        y = (record.origin_y * t.m22 + record.origin_x * t.m12) + t.offset_y;
    }
    return {TruncateToInt32(x), TruncateToInt32(y), 24, 0};
}

}  // namespace

// UnicodeString wins when both are present; Indices are read only when it is empty. With neither,
// nothing is sent.
void OutputRunText(const GlyphsRecord& record, FilterInstance* instance) {
    const CharWriter out(instance);
    if (record.unicode_string.length != 0 && record.unicode_string.text != nullptr) {
        OutputText(record.unicode_string, out);
    } else if (record.indices.length != 0 && record.indices.text != nullptr) {
        OutputGlyphNumbers(record.indices, out);
    }
}

namespace {

// A run laid out and placed, when the host asked for the text geometry extension. A run whose
// layout can't be held, or whose font's metrics the font library could not give for lack of
// memory, is lost to the extension: the failure is signalled, and the run goes out as the base
// stream sends it, without word spaces, extent, placement or glyph detail, rather than with
// guesses.
class PlacedRun {
  public:
    // With `keep_glyphs`, each glyph's placement is kept for the glyph detail.
    PlacedRun(const GlyphsRecord& record, const PageRecord& page, FilterInstance* instance,
              bool keep_glyphs = false)
        : instance_(instance), on_(ReadsTextGeometry(instance)) {
        // The storage is written by the layout before it is read; the rest starts empty.
        layout_.units = nullptr;
        layout_.unit_count = 0;
        layout_.advance_ems = 0;
        layout_.unreadable = 0;
        if (!on_) {
            return;
        }
        face_ = FindFace(instance, record.face_index);
        const std::uint32_t refused = FontAllocationsRefused(instance);
        const Status laid_out = LayOutRun(record, face_, &layout_,
                                          keep_glyphs && face_ != nullptr ? &placements_ : nullptr);
        lost_ = laid_out != kStatusOk || FontAllocationsRefused(instance) != refused;
        if (lost_) {
            ReleaseRunLayout(&layout_);
            ReleaseGlyphPlacements(&placements_);
            OutSignal(instance, XPS_SIGNAL_FAILED);
            return;
        }
        geometry_ = MeasureRun(record, page, layout_.advance_ems);
    }
    ~PlacedRun() {
        ReleaseRunLayout(&layout_);
        ReleaseGlyphPlacements(&placements_);
    }
    PlacedRun(const PlacedRun&) = delete;
    PlacedRun& operator=(const PlacedRun&) = delete;

    // True when the run is lost to the extension (see above).
    bool Lost() const { return lost_; }

    // How far the pen travels, in ems: the layout's, or half an em a character without it.
    double AdvanceEms(const GlyphsRecord& record) const {
        if (on_ && !lost_) {
            return layout_.advance_ems;
        }
        const std::uint32_t units =
            record.unicode_string.length > 1 ? record.unicode_string.length - 1 : 0;
        return 0.5 * units;
    }

    // XPS_GRAPHIC_GLYPH_DETAIL (page-graphics extension): the glyphs, placed, and the font. A
    // detail that can't be made for lack of memory is signalled.
    void OutputGlyphDetail(const GlyphsRecord& record, const PageRecord& page) const {
        if (!on_ || lost_ || face_ == nullptr) {
            return;
        }
        if (placements_.out_of_memory != 0) {
            OutSignal(instance_, XPS_SIGNAL_FAILED);
            return;
        }
        if (placements_.count == 0 || placements_.complete == 0) {
            return;
        }
        OwnedText name{};
        if (!ResolveFromPage(face_->name.text, face_->name.length, page, instance_, name)) {
            OutSignal(instance_, XPS_SIGNAL_FAILED);
            return;
        }
        constexpr std::size_t kMostNameBytes = std::size_t{3} << 10;
        const std::size_t size = sizeof(XpsGlyphDetailRecord) +
                                 std::size_t{placements_.count} * sizeof(XpsGlyphPlacement) +
                                 kMostNameBytes;
        auto* block = static_cast<std::uint8_t*>(HeapAllocate(size));
        if (block == nullptr) {
            ReleaseText(name);
            OutSignal(instance_, XPS_SIGNAL_FAILED);
            return;
        }
        const std::size_t glyphs_at = sizeof(XpsGlyphDetailRecord);
        const std::size_t name_at =
            glyphs_at + std::size_t{placements_.count} * sizeof(XpsGlyphPlacement);
        const std::size_t name_bytes =
            NameAsUtf8(name, reinterpret_cast<char*>(block + name_at), kMostNameBytes);
        ReleaseText(name);
        if (name_bytes == kNameTooLong) {
            HeapFree(block);
            return;
        }
        const bool right_to_left = (record.bidi_level & 1) != 0;
        const double em = record.em_size_exact;
        XpsGlyphDetailRecord detail{
            .em_size = em,
            .flags = ((record.flags & kGlyphsBold) != 0 ? XPS_GLYPHS_BOLD_SIMULATION : 0u) |
                     ((record.flags & kGlyphsItalic) != 0 ? XPS_GLYPHS_ITALIC_SIMULATION : 0u) |
                     (record.sideways != 0 ? XPS_GLYPHS_SIDEWAYS : 0u) |
                     (right_to_left ? XPS_GLYPHS_RIGHT_TO_LEFT : 0u),
            .glyph_count = placements_.count,
            .name_bytes = static_cast<std::uint32_t>(name_bytes)};
        const TransformValue& t = record.render_transform;
        const double identity[6] = {1, 0, 0, 1, 0, 0};
        const double given[6] = {t.m11, t.m12, t.m21, t.m22, t.offset_x, t.offset_y};
        std::copy_n(t.present != 0 ? given : identity, 6, detail.transform);
        std::memcpy(block, &detail, sizeof(detail));
        for (std::uint32_t i = 0; i < placements_.count; ++i) {
            const GlyphPlacement& glyph = placements_.glyphs[i];
            // Right to left, the pen moves before the glyph is set: the glyph stands left of it.
            const double along =
                right_to_left ? -(glyph.pen + glyph.advance) + glyph.u : glyph.pen + glyph.u;
            const XpsGlyphPlacement placed{.glyph = glyph.glyph,
                                           .x = record.origin_x + along * em,
                                           .y = record.origin_y - glyph.v * em};
            std::memcpy(block + glyphs_at + i * sizeof(placed), &placed, sizeof(placed));
        }
        OutGraphicAttr(instance_, XPS_GRAPHIC_GLYPH_DETAIL,
                       static_cast<std::uint32_t>(name_at + name_bytes), block);
        HeapFree(block);
    }

    // XPS_GRAPHIC_RUN_EXTENT, in graphics mode.
    void OutputExtent() const {
        if (on_ && !lost_) {
            const XpsPoint end{TruncateToInt32(geometry_.local_end_x),
                               TruncateToInt32(geometry_.local_end_y)};
            OutGraphicAttr(instance_, XPS_GRAPHIC_RUN_EXTENT, sizeof(end), &end);
        }
    }
    // XPS_CHAR_ATTR_PLACEMENT and the characters, with their word spaces.
    void OutputPlacementAndText(const GlyphsRecord& record) const {
        if (!on_) {
            OutputRunText(record, instance_);
            return;
        }
        RunPlacementState& last_run = instance_->stream.last_run;
        if (lost_) {
            last_run = {.valid = kRunEndUnknown};
            OutputRunText(record, instance_);
            return;
        }
        const std::uint32_t placement =
            PlaceRun(geometry_, layout_.units, layout_.unit_count, last_run);
        if (placement != 0) {
            OutCharAttr(instance_, XPS_CHAR_ATTR_PLACEMENT, placement, 0);
        }
        if (layout_.unreadable != 0) {
            OutCharAttr(instance_, XPS_CHAR_ATTR_TEXT_UNREADABLE, 1, 0);
            ++instance_->stream.unreadable_runs;
        }
        const CharWriter out(instance_);
        for (std::uint32_t i = 0; i < layout_.unit_count; ++i) {
            if (layout_.units[i] != 0) {
                out.Put(layout_.units[i]);
            }
        }
    }

  private:
    FilterInstance* instance_;
    bool on_;
    bool lost_ = false;
    RunLayout layout_;
    RunGeometry geometry_{};
    // Comes from FindFace and is not released here; null when no face was found or the extension
    // is off.
    const FaceRecord* face_ = nullptr;
    GlyphPlacements placements_{};
};

}  // namespace

void OutputGlyphs(const GlyphsRecord& record, const PageRecord& page, FilterInstance* instance) {
    const PlacedRun placed(record, page, instance, ReadsPageGraphics(instance));
    const XpsGlyphRunRecord origin = RunOrigin(record);
    OutGraphic(instance, XPS_GRAPHIC_GLYPH_RUN, sizeof(origin), &origin);
    OutGraphicAttr(instance, XPS_GRAPHIC_RUN_BEGIN, 0, nullptr);
    placed.OutputExtent();
    if (ReadsPageGraphics(instance)) {
        placed.OutputGlyphDetail(record, page);
    }
    OutputElementName(record.name, instance);
    // A fill that paints nothing (no alpha, an image brush, Opacity="0") sends no colour.
    if ((record.flags & kGlyphsHasFill) != 0 && PaintsSomething(record.fill) &&
        (record.flags & kElementTransparent) == 0) {
        OutCharColor(instance, record.fill.color);
        OutputFillOpacity(record.fill, record.opacity, instance);
    }
    const StreamState& stream = instance->stream;
    if (record.font_index >= 0 && record.font_index < stream.font_count) {
        OutFontSelect(instance, stream.fonts[record.font_index].host_font_id);
    }
    if (record.em_size != 0) {
        OutCharAttr(instance, XPS_CHAR_ATTR_SIZE, RunSize(record), 0);
    }
    if ((record.flags & kGlyphsHasStyleSimulations) != 0) {
        OutCharAttr(instance, XPS_CHAR_ATTR_STYLE, XPS_STYLE_BOLD,
                    (record.flags & kGlyphsBold) ? 1 : 0);
        OutCharAttr(instance, XPS_CHAR_ATTR_STYLE, XPS_STYLE_ITALIC,
                    (record.flags & kGlyphsItalic) ? 1 : 0);
    }
    placed.OutputPlacementAndText(record);
    OutGraphicAttr(instance, XPS_GRAPHIC_RUN_END, 0, nullptr);
    OutSpecialChar(instance, XPS_SPECIAL_CHAR_RUN_END);
}

LinkArea GlyphsArea(const GlyphsRecord& record, const PageRecord& page, FilterInstance* instance) {
    const PlacedRun placed(record, page, instance);
    if (placed.Lost()) {
        return {.any = false, .left = 0, .top = 0, .right = 0, .bottom = 0, .unknown = true};
    }
    const double em = record.em_size_exact > 0 ? record.em_size_exact : record.em_size;
    const double sign = (record.bidi_level & 1) != 0 ? -1.0 : 1.0;
    const double travel = sign * placed.AdvanceEms(record) * em;
    const TransformValue& t = record.render_transform;
    LinkArea area{};
    for (const double along : {0.0, travel}) {
        for (const double across : {-0.8 * em, 0.2 * em}) {
            double x = record.origin_x + along;
            double y = record.origin_y + across;
            if (t.present != 0) {
                const double mapped_x = t.m11 * x + t.m21 * y + t.offset_x;
                y = t.m12 * x + t.m22 * y + t.offset_y;
                x = mapped_x;
            }
            CanvasToPage(page, record.canvas_index, x, y);
            AddPoint(area, x, y);
        }
    }
    return area;
}

void OutputGlyphsText(const GlyphsRecord& record, const PageRecord& page,
                      FilterInstance* instance) {
    // This path updates last_run as well, so the next run's placement is judged against this one.
    PlacedRun(record, page, instance).OutputPlacementAndText(record);
    OutSpecialChar(instance, XPS_SPECIAL_CHAR_RUN_END);
}

}  // namespace xpsfilter
