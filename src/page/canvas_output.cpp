// Canvas state output: the enters and leaves of transformed canvases around each element.
#include "page/canvas_output.h"

#include <cmath>

#include "frame/host_calls.h"
#include "frame/instance.h"
#include "page/page.h"
#include "path/path.h"

namespace xpsfilter {
namespace {

std::uint32_t Fraction(std::int32_t numerator, std::uint32_t denominator) {
    return (static_cast<std::uint32_t>(static_cast<std::uint16_t>(numerator)) << 16) |
           (denominator & 0xFFFF);
}

std::int32_t RoundHalfAway(double value) { return static_cast<std::int32_t>(std::round(value)); }

// With the page-graphics extension a canvas's clip is entered after its transform.
bool SendsClip(const CanvasRecord& canvas, const FilterInstance* instance) {
    return ReadsPageGraphics(instance) && canvas.clip.data.length != 0;
}

// And its opacity mask, when its alpha varies over what it masks.
bool SendsMask(const CanvasRecord& canvas, const FilterInstance* instance, const PageRecord* page) {
    return ReadsPageGraphics(instance) && canvas.opacity_mask != nullptr && page != nullptr;
}

// A canvas is entered and left when it has a transform, or a clip or a mask the host is sent.
bool IsEntered(const CanvasRecord& canvas, const FilterInstance* instance, const PageRecord* page) {
    return canvas.transform.present != 0 || SendsClip(canvas, instance) ||
           SendsMask(canvas, instance, page);
}

void OutputLeave(const CanvasRecord& canvas, FilterInstance* instance, const PageRecord* page) {
    if (SendsMask(canvas, instance, page)) {
        OutGraphic(instance, XPS_GRAPHIC_MASK_LEAVE, 0, nullptr);
    }
    if (SendsClip(canvas, instance)) {
        OutGraphic(instance, XPS_GRAPHIC_CLIP_LEAVE, 0, nullptr);
    }
    if (canvas.transform.present != 0) {
        OutGraphic(instance, XPS_GRAPHIC_CANVAS_LEAVE, 0, nullptr);
    }
}

void OutputEnter(const CanvasRecord& canvas, FilterInstance* instance, const PageRecord* page) {
    if (canvas.transform.present != 0) {
        const XpsCanvasEnterRecord record = BuildCanvasEnterRecord(canvas);
        OutGraphic(instance, XPS_GRAPHIC_CANVAS_ENTER, sizeof(record), &record);
    }
    if (SendsClip(canvas, instance)) {
        OutputClip(canvas.clip, TransformValue{}, instance);  // in the canvas's own space
    }
    if (canvas.places_tile != 0 && ReadsPageGraphics(instance)) {
        const XpsVisualTileRecord tile{
            .viewbox = {canvas.tile[0], canvas.tile[1], canvas.tile[2], canvas.tile[3]},
            .tile_mode = canvas.tile_mode,
            .flags = canvas.tile_flags};
        OutGraphic(instance, XPS_GRAPHIC_VISUAL_TILE, sizeof(tile), &tile);
    }
    if (SendsMask(canvas, instance, page)) {
        OutputMaskBegin(*canvas.opacity_mask, TransformValue{}, *page, instance);
    }
}

}  // namespace

std::uint32_t FractionWord(double v) {
    if (v > 32767.0) {
        return Fraction(32767, 1);
    }
    if (v < -32768.0) {
        return Fraction(-32768, 1);
    }
    if (v > -3e-5 && v < 3e-5) {
        return Fraction(0, 1);
    }
    if (v > -1.0 && v < 1.0) {
        return Fraction(static_cast<std::int32_t>(v * 32767), 32767);
    }
    const double magnitude = std::fabs(v);
    if (magnitude > 1.0 && magnitude < 32767.0 && v != std::trunc(v)) {
        // The largest denominator that keeps the numerator within 16 bits keeps the fraction.
        const auto denominator = static_cast<std::uint32_t>(std::floor(32767.0 / magnitude));
        return Fraction(RoundHalfAway(v * denominator), denominator);
    }
    return Fraction(RoundHalfAway(v), 1);
}

std::int32_t RoundOffset(double value) {
    const double rounded = std::round(value);
    if (!(rounded > -2147483648.0 && rounded < 2147483647.0)) {  // NaN too
        return rounded > 0 ? INT32_MAX : (rounded < 0 ? INT32_MIN : 0);
    }
    return static_cast<std::int32_t>(rounded);
}

XpsCanvasEnterRecord BuildCanvasEnterRecord(const CanvasRecord& canvas) {
    const TransformValue& transform = canvas.transform;
    XpsCanvasEnterRecord record{
        .header_size = XPS_CANVAS_ENTER_HEADER_SIZE,
        .bounds = {canvas.bounds[0], canvas.bounds[1], canvas.bounds[2], canvas.bounds[3]},
        .one = 1,
        .mask = XPS_CANVAS_MASK_ALWAYS,
        .offset_x = RoundOffset(transform.offset_x),
        .offset_y = RoundOffset(transform.offset_y),
        .m11 = FractionWord(transform.m11),
        .m22 = FractionWord(transform.m22),
    };
    if (transform.m21 != 0) {
        record.m21 = FractionWord(transform.m21);
        record.mask |= XPS_CANVAS_MASK_M21;
    }
    if (transform.m12 != 0) {
        record.m12 = FractionWord(transform.m12);
        record.mask |= XPS_CANVAS_MASK_M12;
    }
    record.mask |= record.offset_x != 0 ? XPS_CANVAS_MASK_OFFSET_X : 0;
    record.mask |= record.offset_y != 0 ? XPS_CANVAS_MASK_OFFSET_Y : 0;
    return record;
}

void OutputCanvasState(std::int32_t canvas_count, const CanvasRecord* canvases,
                       std::int32_t element, FilterInstance* instance, const PageRecord* page) {
    std::int32_t& index = instance->stream.position.canvas_index;
    if (index > canvas_count) {
        OutSignal(instance, XPS_SIGNAL_FAILED);
    }
    if (index >= canvas_count || index < -1) {
        index = -1;  // a position the host restored: start with no canvas entered
    }
    const std::int32_t start = index;
    // The canvases before the cursor were met by an earlier element's walk: each was finished
    // (no later element is in it), empty, or entered and so on the chain walked back below. A
    // walk that starts again (a new page, a restored position) starts from the first canvas.
    StreamState& stream = instance->stream;
    std::int32_t& cursor = stream.canvas_cursor;
    const bool same_walk = element > stream.canvas_cursor_element &&
                           stream.canvas_cursor_list == canvases &&
                           stream.canvas_cursor_document == stream.position.document_index &&
                           stream.canvas_cursor_page == stream.position.page_index;
    if (!same_walk || cursor < 0 || cursor > canvas_count) {
        cursor = 0;
    }
    stream.canvas_cursor_element = element;
    stream.canvas_cursor_list = canvases;
    stream.canvas_cursor_document = stream.position.document_index;
    stream.canvas_cursor_page = stream.position.page_index;
    std::int32_t c = index;
    while (c >= 0) {
        const CanvasRecord& canvas = canvases[c];
        if (element > canvas.last_element) {
            if (IsEntered(canvas, instance, page)) {
                OutputLeave(canvas, instance, page);
            }
        } else if (element >= canvas.first_element) {
            break;
        } else {
            OutSignal(instance, XPS_SIGNAL_FAILED);
        }
        c = canvas.parent < c ? canvas.parent : -1;
    }
    std::int32_t k = start + 1 > cursor ? start + 1 : cursor;
    for (; k < canvas_count; ++k) {
        const CanvasRecord& canvas = canvases[k];
        if (element < canvas.first_element) {
            break;
        }
        if (element > canvas.last_element || !IsEntered(canvas, instance, page)) {
            continue;
        }
        OutputEnter(canvas, instance, page);
        c = k;
    }
    cursor = k;
    index = c;
}

}  // namespace xpsfilter
