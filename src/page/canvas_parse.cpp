// Canvases as the page parsers record them.
#include <algorithm>

#include "frame/conversions.h"
#include "frame/heap.h"
#include "markup/geometry.h"
#include "markup/markup.h"
#include "markup/resources.h"
#include "page/page_loop.h"

namespace xpsfilter {
namespace {

Status ReadCanvasAttributes(CanvasRecord& canvas, FilterInstance* instance) {
    return ReadXpsAttributes(
        instance, [&](const char16_t* name, const char16_t* value, std::uint32_t units) -> Status {
            if (UTwsstrcmp(name, "Name") == 0) {
                return KeepName(value, units, canvas.name);
            }
            if (UTwsstrcmp(name, "FixedPage.NavigateUri") == 0) {
                return KeepName(value, units, canvas.navigate_uri);
            }
            if (UTwsstrcmp(name, "Clip") == 0) {
                Status status = kStatusOk;
                static_cast<void>(ReadClipAttribute(canvas.clip, instance, value, units, status));
                return status;
            }
            if (UTwsstrcmp(name, "OpacityMask") == 0) {
                return ApplyOpacityMaskAttribute(instance, value, units, canvas.opacity,
                                                 &canvas.opacity_mask);
            }
            if (UTwsstrcmp(name, "Opacity") == 0) {
                canvas.transparent |= IsZeroOpacity(value) ? 1u : 0u;
                canvas.opacity = ScaledOpacity(canvas.opacity, value);
            }
            if (UTwsstrcmp(name, "RenderTransform") == 0) {
                ReadTransformAttribute(instance, value, units, canvas.transform);
            }
            return kStatusOk;
        });
}

}  // namespace

Status OpenCanvas(PageRecord* page, std::int32_t& current_canvas, FilterInstance* instance) {
    const std::int32_t elements = page->element_count;
    auto* grown = GrowByOne(page->canvases, page->canvas_count);
    if (grown == nullptr) {
        return kStatusOutOfMemory;
    }
    page->canvases = grown;
    const std::int32_t index = page->canvas_count++;
    CanvasRecord& canvas = page->canvases[index];
    canvas = {};
    canvas.parent = current_canvas;
    canvas.transparent = current_canvas >= 0 ? page->canvases[current_canvas].transparent : 0;
    canvas.opacity = current_canvas >= 0 ? page->canvases[current_canvas].opacity : 255;
    canvas.first_element = elements;
    canvas.last_element = -1;
    current_canvas = index;
    const Status status = ReadCanvasAttributes(canvas, instance);
    canvas.bounds[2] = TruncateToInt32(page->width);
    canvas.bounds[3] = TruncateToInt32(page->height);
    return status;
}

void ApplyCanvasOpacity(PageRecord* page, std::int32_t current_canvas, std::int32_t from) {
    if (current_canvas < 0 || current_canvas >= page->canvas_count) {
        return;
    }
    const CanvasRecord& canvas = page->canvases[current_canvas];
    const auto apply = [&canvas](auto& record) {
        record.flags |= canvas.transparent != 0 ? kElementTransparent : 0;
        record.opacity = (record.opacity * canvas.opacity + 127) / 255;
    };
    for (std::int32_t i = std::max(from, 0); i < page->element_count; ++i) {
        ElementRef& element = page->elements[i];
        if (element.kind == kElementGlyphs && element.record != nullptr) {
            apply(*static_cast<GlyphsRecord*>(element.record));
        } else if (element.kind == kElementPath && element.record != nullptr) {
            apply(*static_cast<PathRecord*>(element.record));
        }
    }
}

void CloseCanvas(PageRecord* page, std::int32_t& current_canvas) {
    if (current_canvas < 0 || current_canvas >= page->canvas_count) {
        return;
    }
    CanvasRecord& canvas = page->canvases[current_canvas];
    if (page->element_count > canvas.first_element) {
        canvas.last_element = page->element_count - 1;
    } else {
        canvas.first_element = -1;
    }
    current_canvas = canvas.parent;
}

Status ParseCanvasClip(PageRecord* page, std::int32_t current_canvas, FilterInstance* instance) {
    if (current_canvas < 0) {
        StreamState& stream = instance->stream;
        return SkipElement(&stream.reader, stream.tags);
    }
    return ParseClipElement(page->canvases[current_canvas].clip, kCanvasClip, instance);
}

Status ParseCanvasOpacityMask(PageRecord* page, std::int32_t current_canvas,
                              FilterInstance* instance) {
    if (current_canvas < 0) {
        StreamState& stream = instance->stream;
        return SkipElement(&stream.reader, stream.tags);
    }
    CanvasRecord& canvas = page->canvases[current_canvas];
    return ApplyOpacityMaskElement(kCanvasOpacityMask, instance, canvas.opacity,
                                   &canvas.opacity_mask);
}

Status ParseCanvasTransform(PageRecord* page, std::int32_t current_canvas,
                            FilterInstance* instance) {
    if (current_canvas < 0) {
        return kStatusOk;  // read on inside; the MatrixTransform there is skipped
    }
    return ParseTransformElement(page->canvases[current_canvas].transform, instance);
}

}  // namespace xpsfilter
