// A VisualBrush's content read as part of the page where a Path is filled with it (text geometry
// extension): the content's markup, kept when the brush was read, is read by the page parser on a
// reader of its own, inside two canvases that place it. The reader of what was being read waits
// aside meanwhile; a stack of them, not recursion, holds nested visuals.
#include <algorithm>
#include <cmath>

#include "frame/conversions.h"
#include "frame/heap.h"
#include "frame/tag_stack.h"
#include "markup/markup.h"
#include "page/page_loop.h"
#include "path/path.h"

namespace xpsfilter {
namespace {

// `first`, then `second`: points are row vectors, so the product first × second.
TransformValue Then(const TransformValue& first, const TransformValue& second) {
    if (first.present == 0) {
        return second;
    }
    if (second.present == 0) {
        return first;
    }
    return {
        .present = 1,
        .m11 = first.m11 * second.m11 + first.m12 * second.m21,
        .m12 = first.m11 * second.m12 + first.m12 * second.m22,
        .m21 = first.m21 * second.m11 + first.m22 * second.m21,
        .m22 = first.m21 * second.m12 + first.m22 * second.m22,
        .offset_x = first.offset_x * second.m11 + first.offset_y * second.m21 + second.offset_x,
        .offset_y = first.offset_x * second.m12 + first.offset_y * second.m22 + second.offset_y};
}

bool IsUsableSize(double width, double height) {
    return std::isfinite(width) && std::isfinite(height) && width > 0 && height > 0;
}

// The content's viewbox stretched onto the viewport, then the brush's own transform; false when
// either rectangle is empty, and the brush paints nothing.
bool PlaceContent(const ImageFillValue& placement, TransformValue& transform) {
    const double* box = placement.viewbox;
    const double* port = placement.viewport;
    if (!IsUsableSize(box[2], box[3]) || !IsUsableSize(port[2], port[3])) {
        return false;
    }
    const double scale_x = port[2] / box[2];
    const double scale_y = port[3] / box[3];
    const TransformValue stretch{.present = 1,
                                 .m11 = scale_x,
                                 .m12 = 0,
                                 .m21 = 0,
                                 .m22 = scale_y,
                                 .offset_x = port[0] - box[0] * scale_x,
                                 .offset_y = port[1] - box[1] * scale_y};
    transform = Then(stretch, placement.transform);
    return std::isfinite(transform.m11) && std::isfinite(transform.m12) &&
           std::isfinite(transform.m21) && std::isfinite(transform.m22) &&
           std::isfinite(transform.offset_x) && std::isfinite(transform.offset_y);
}

// A canvas of the parser's own inside the current one, which it becomes.
Status OpenPlacingCanvas(PageRecord* page, std::int32_t& current_canvas,
                         const TransformValue& transform, std::uint32_t opacity, bool transparent) {
    auto* grown = GrowByOne(page->canvases, page->canvas_count);
    if (grown == nullptr) {
        return kStatusOutOfMemory;
    }
    page->canvases = grown;
    const std::int32_t index = page->canvas_count++;
    const CanvasRecord* parent = current_canvas >= 0 ? &page->canvases[current_canvas] : nullptr;
    page->canvases[index] = {
        .parent = current_canvas,
        .first_element = page->element_count,
        .last_element = -1,
        .bounds = {0, 0, TruncateToInt32(page->width), TruncateToInt32(page->height)},
        .transform = transform,
        .transparent = (parent != nullptr ? parent->transparent : 0) | (transparent ? 1u : 0u),
        .opacity = ((parent != nullptr ? parent->opacity : 255) * opacity + 127) / 255,
    };
    current_canvas = index;
    return kStatusOk;
}

// The path's geometry as the clip of the canvas around the content: the content paints only
// inside the path (page-graphics extension).
Status ClipToPath(const PathRecord& path, CanvasRecord& canvas) {
    if (!CopyPathDataAsText(path.data, canvas.clip.data)) {
        return kStatusOutOfMemory;
    }
    canvas.clip.fill_rule = path.fill_rule;
    canvas.clip.transform = DetailOf(path).geometry_transform;
    return kStatusOk;
}

// Sets the instance's reader up on the markup of `reading`, whose memory part is open, the
// reader and tag stack before kept in `reading`.
Status StartContentReader(VisualReading& reading, FilterInstance* instance) {
    StreamState& stream = instance->stream;
    reading.outer_reader = stream.reader;
    reading.outer_tags = stream.tags;
    stream.reader = {};
    stream.tags = {};
    ResetTagStack(stream.tags);
    return SetUpReaderOn(instance, reading.part, PageTagMaps(), 1);
}

void EndContentReader(VisualReading& reading, FilterInstance* instance) {
    StreamState& stream = instance->stream;
    ClearReader(instance);
    ReleaseTagStack(stream.tags);
    stream.reader = reading.outer_reader;
    stream.tags = reading.outer_tags;
    UTIOClose(reading.part);
    ReleaseText(reading.markup);
    reading = {};
}

}  // namespace

[[gnu::cold]] Status EnterVisual(VisualReadings& readings, const PathRecord& path, PageRecord* page,
                                 std::int32_t& current_canvas, FilterInstance* instance) {
    // One content a Path: its fill's, else (page-graphics extension) its stroke's.
    const PathDetail& detail = DetailOf(path);
    const bool strokes = detail.visual_fill == nullptr && detail.visual_stroke != nullptr &&
                         ReadsPageGraphics(instance);
    const VisualFillValue* visual = strokes ? detail.visual_stroke : detail.visual_fill;
    TransformValue placement{};
    if (visual == nullptr || visual->markup.length <= 1 ||
        !PlaceContent(visual->placement, placement)) {
        return kStatusOk;
    }
    // A brush whose content paints with the brush again ends here, and content beyond the page's
    // share is not read: the page stays bounded whatever its visuals hold.
    if (readings.depth >= kMostVisualDepth ||
        visual->markup.length > kMostVisualUnitsPerPage - readings.units_read) {
        CountInReport(instance, &PageReportValue::unusable_brushes);
        return kStatusOk;
    }
    VisualReading& reading = readings.entries[readings.depth];
    reading = {.outer_canvas = current_canvas};
    if (!CopyText(visual->markup, reading.markup)) {
        return kStatusOutOfMemory;
    }
    // The memory part reads the copy, which outlives the reader set up on it.
    reading.part = UTIOOpenMemory(reading.markup.text,
                                  std::size_t{reading.markup.length - 1} * sizeof(char16_t));
    Status status = reading.part != nullptr ? kStatusOk : kStatusOutOfMemory;
    if (status == kStatusOk) {
        status = OpenPlacingCanvas(page, current_canvas, DetailOf(path).render_transform,
                                   path.opacity, (path.flags & kElementTransparent) != 0);
    }
    if (status == kStatusOk && ReadsPageGraphics(instance) && !strokes) {
        status = ClipToPath(path, page->canvases[current_canvas]);
    }
    if (status == kStatusOk) {
        status = OpenPlacingCanvas(page, current_canvas, placement, visual->placement.alpha, false);
    }
    if (status == kStatusOk && ReadsPageGraphics(instance)) {
        CanvasRecord& tile = page->canvases[current_canvas];
        tile.places_tile = 1;
        tile.tile_mode = visual->placement.tile_mode;
        tile.tile_flags = strokes ? XPS_VISUAL_TILE_STROKE : 0;
        std::copy_n(visual->placement.viewbox, 4, tile.tile);
    }
    if (status != kStatusOk) {
        while (current_canvas != reading.outer_canvas && current_canvas >= 0) {
            CloseCanvas(page, current_canvas);
        }
        UTIOClose(reading.part);
        ReleaseText(reading.markup);
        reading = {};
        return status;
    }
    readings.units_read += visual->markup.length;
    ++readings.depth;
    status = StartContentReader(reading, instance);
    if (status != kStatusOk) {
        static_cast<void>(LeaveVisual(readings, page, current_canvas, instance));
    }
    return status;
}

bool LeaveVisual(VisualReadings& readings, PageRecord* page, std::int32_t& current_canvas,
                 FilterInstance* instance) {
    if (readings.depth <= 0) {
        return false;
    }
    VisualReading& reading = readings.entries[--readings.depth];
    // The content's own canvases are closed by their end tags; those still open when its
    // reading ended early close with the two placing it.
    while (current_canvas != reading.outer_canvas && current_canvas >= 0) {
        LeaveCanvasResources(current_canvas, instance);
        CloseCanvas(page, current_canvas);
    }
    EndContentReader(reading, instance);
    return true;
}

}  // namespace xpsfilter
