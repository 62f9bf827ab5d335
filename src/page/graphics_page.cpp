// Graphics-mode delivery of a parsed page: per element its canvas state, its records and an
// element break.
#include "frame/host_calls.h"
#include "frame/instance.h"
#include "glyphs/glyphs.h"
#include "page/page.h"
#include "path/path.h"

namespace xpsfilter {

// Walks the page's elements from the stream position on and sends each in a fixed order: canvas
// changes, the element's records inside its mask and clip, its links, then a break. The index is a
// reference into the position, so progress outlives the call and a later call resumes there.
bool ReadGraphicsPage(const PageRecord& page, FilterInstance* instance) {
    std::int32_t& index = instance->stream.position.element_index;
    while (index < page.element_count) {
        if (page.canvas_count > 0) {
            OutputCanvasState(page.canvas_count, page.canvases, index, instance, &page);
        }
        const ElementRef& element = page.elements[index];
        if (element.kind == kElementGlyphs && element.record != nullptr) {
            const auto& glyphs = *static_cast<const GlyphsRecord*>(element.record);
            // With the page-graphics extension a run's mask and clip go around it.
            const bool masks = glyphs.opacity_mask != nullptr && ReadsPageGraphics(instance);
            // The mask is entered before the clip and left after it, so the two nest; the leaves
            // below must keep the reverse order.
            if (masks) {
                OutputMaskBegin(*glyphs.opacity_mask, glyphs.render_transform, page, instance);
            }
            const bool clips = ReadsPageGraphics(instance) && glyphs.clip.data.length != 0;
            if (clips) {
                OutputClip(glyphs.clip, glyphs.render_transform, instance);
            }
            OutputGlyphs(glyphs, page, instance);
            if (clips) {
                OutGraphic(instance, XPS_GRAPHIC_CLIP_LEAVE, 0, nullptr);
            }
            if (masks) {
                OutGraphic(instance, XPS_GRAPHIC_MASK_LEAVE, 0, nullptr);
            }
        } else if (element.kind == kElementPath && element.record != nullptr) {
            const auto& path = *static_cast<const PathRecord*>(element.record);
            const PathDetail& detail = DetailOf(path);
            const bool masks = detail.opacity_mask != nullptr && ReadsPageGraphics(instance);
            if (masks) {
                OutputMaskBegin(*detail.opacity_mask, detail.render_transform, page, instance);
            }
            OutputPath(path, page, instance);
            if (masks) {
                OutGraphic(instance, XPS_GRAPHIC_MASK_LEAVE, 0, nullptr);
            }
        }
        if (ReadsDocumentStructure(instance)) {
            OutputElementLinks(page, index, instance);
        }
        // The break is sent even for an element without a record.
        const std::uint16_t answer = OutBreak(instance, XPS_BREAK_ELEMENT);
        // Moves on before the answer is looked at, so the element isn't sent twice: stopped after
        // element 4, the next call starts at 5. A stop at the last element still gives false, and
        // the next call then gives true without sending anything.
        ++index;
        if (answer != 0) {
            return false;
        }
    }
    return true;
}

}  // namespace xpsfilter
