// Graphics-mode delivery of a parsed page: per element its canvas state, its records and an
// element break.
#include "frame/host_calls.h"
#include "frame/instance.h"
#include "glyphs/glyphs.h"
#include "page/page.h"
#include "path/path.h"

namespace xpsfilter {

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
            OutputElementLinks(page, index, instance);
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
