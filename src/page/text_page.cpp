// Text-only pages: their delivery, the page parsed first when it was not.
#include "frame/host_calls.h"
#include "frame/instance.h"
#include "glyphs/glyphs.h"
#include "markup/markup.h"
#include "page/page.h"

namespace xpsfilter {

bool ReadPageText(PageRecord* page, DocRecord* document, FilterInstance* instance) {
    PositionRecord& position = instance->stream.position;
    if (page->parsed == 0) {
        if (OpenPageReader(page, document, instance, PageTagMaps().size())) {
            // What the parse recorded is delivered whatever its status: a damaged page gives
            // the text read before the damage.
            static_cast<void>(ParsePageText(page, instance));
        }
        ClosePagePart(page);
    }
    // With the text geometry extension each run comes with the records that graphics mode sends
    // for it and for the canvases around it, and with the document-structure extension too, the
    // links; the Paths read for the links send nothing else.
    const bool geometry = ReadsTextGeometry(instance);
    const bool links = geometry && ReadsDocumentStructure(instance);
    for (std::int32_t& index = position.element_index; index < page->element_count;) {
        if (geometry && page->canvas_count > 0) {
            OutputCanvasState(page->canvas_count, page->canvases, index, instance);
        }
        const ElementRef& element = page->elements[index];
        if (element.kind == kElementGlyphs && element.record != nullptr) {
            const auto& glyphs = *static_cast<const GlyphsRecord*>(element.record);
            if (geometry) {
                OutputGlyphs(glyphs, *page, instance);
            } else {
                OutputGlyphsText(glyphs, *page, instance);
            }
        }
        if (links) {
            OutputElementLinks(*page, index, instance);
        }
        const std::uint16_t answer = OutBreak(instance, XPS_BREAK_TEXT_ELEMENT);
        ++index;
        if (answer != 0) {
            return false;
        }
    }
    ReleasePageContent(*page);
    page->parsed = 0;
    return true;
}

}  // namespace xpsfilter
