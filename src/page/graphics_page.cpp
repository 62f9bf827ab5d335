// Graphics-mode delivery of a parsed page: per element its canvas state, its records and an
// element break.
#include "frame/host_calls.h"
#include "frame/instance.h"
#include "glyphs/glyphs.h"
#include "page/page.h"
#include "path/path.h"

namespace xpsfilter {
namespace {

LinkArea ElementArea(const PageRecord& page, std::int32_t index, FilterInstance* instance) {
    const ElementRef& element = page.elements[index];
    if (element.record == nullptr) {
        return {};
    }
    return element.kind == kElementGlyphs
               ? GlyphsArea(*static_cast<const GlyphsRecord*>(element.record), page, instance)
               : PathArea(*static_cast<const PathRecord*>(element.record), page);
}

// The links of element `index` (document-structure extension): its own, then those of the
// canvases it is the last element of, innermost first.
void OutputLinks(const PageRecord& page, std::int32_t index, FilterInstance* instance) {
    const ElementRef& element = page.elements[index];
    const OwnedText* uri = nullptr;
    if (element.kind == kElementGlyphs && element.record != nullptr) {
        uri = &static_cast<const GlyphsRecord*>(element.record)->navigate_uri;
    } else if (element.kind == kElementPath && element.record != nullptr) {
        uri = &static_cast<const PathRecord*>(element.record)->navigate_uri;
    }
    if (uri != nullptr && uri->length > 1) {
        OutputLink(*uri, ElementArea(page, index, instance),
                   element.kind == kElementGlyphs ? XPS_LINK_GLYPHS : XPS_LINK_PATH, instance);
    }
    // The canvases that end with this element are the innermost around it and those around
    // them that end with it too.
    std::int32_t c = -1;
    if (element.kind == kElementGlyphs && element.record != nullptr) {
        c = static_cast<const GlyphsRecord*>(element.record)->canvas_index;
    } else if (element.kind == kElementPath && element.record != nullptr) {
        c = static_cast<const PathRecord*>(element.record)->canvas_index;
    }
    while (c >= 0 && c < page.canvas_count && page.canvases != nullptr &&
           page.canvases[c].last_element == index) {
        const CanvasRecord& canvas = page.canvases[c];
        if (canvas.navigate_uri.length > 1 && canvas.first_element >= 0) {
            LinkArea area{};
            for (std::int32_t e = canvas.first_element; e <= canvas.last_element; ++e) {
                AddArea(area, ElementArea(page, e, instance));
            }
            OutputLink(canvas.navigate_uri, area, XPS_LINK_CANVAS, instance);
        }
        c = canvas.parent < c ? canvas.parent : -1;
    }
}

}  // namespace

bool ReadGraphicsPage(const PageRecord& page, FilterInstance* instance) {
    std::int32_t& index = instance->stream.position.element_index;
    while (index < page.element_count) {
        if (page.canvas_count > 0) {
            OutputCanvasState(page.canvas_count, page.canvases, index, instance);
        }
        const ElementRef& element = page.elements[index];
        if (element.kind == kElementGlyphs && element.record != nullptr) {
            const auto& glyphs = *static_cast<const GlyphsRecord*>(element.record);
            // With the page-graphics extension a run's clip goes around it.
            const bool clips = ReadsPageGraphics(instance) && glyphs.clip.data.length != 0;
            if (clips) {
                OutputClip(glyphs.clip, glyphs.render_transform, instance);
            }
            OutputGlyphs(glyphs, page, instance);
            if (clips) {
                OutGraphic(instance, XPS_GRAPHIC_CLIP_LEAVE, 0, nullptr);
            }
        } else if (element.kind == kElementPath && element.record != nullptr) {
            OutputPath(*static_cast<const PathRecord*>(element.record), page, instance);
        }
        if (ReadsDocumentStructure(instance)) {
            OutputLinks(page, index, instance);
        }
        const std::uint16_t answer = OutBreak(instance, XPS_BREAK_ELEMENT);
        ++index;
        if (answer != 0) {
            return false;
        }
    }
    return true;
}

}  // namespace xpsfilter
