// The links of page elements, in both modes.
#include "frame/instance.h"
#include "glyphs/glyphs.h"
#include "markup/links.h"
#include "page/page.h"
#include "path/path.h"

namespace xpsfilter {
namespace {

// Sends the links that are due once an element's own records are out. OutputElementLinks first
// sends the element's own target, then climbs from its innermost canvas through the parents for as
// long as they end at this element. ElementArea supplies the area for both, and gives an empty one
// for an element without a record.
LinkArea ElementArea(const PageRecord& page, std::int32_t index, FilterInstance* instance) {
    const ElementRef& element = page.elements[index];
    if (element.record == nullptr) {
        return {};
    }
    return element.kind == kElementGlyphs
               ? GlyphsArea(*static_cast<const GlyphsRecord*>(element.record), page, instance)
               : PathArea(*static_cast<const PathRecord*>(element.record), page);
}

}  // namespace

void OutputElementLinks(const PageRecord& page, std::int32_t index, FilterInstance* instance) {
    const ElementRef& element = page.elements[index];
    const OwnedText* uri = nullptr;
    if (element.kind == kElementGlyphs && element.record != nullptr) {
        uri = &static_cast<const GlyphsRecord*>(element.record)->navigate_uri;
    } else if (element.kind == kElementPath && element.record != nullptr) {
        uri = &DetailOf(*static_cast<const PathRecord*>(element.record)).navigate_uri;
    }
    // The length counts the closing zero, so 1 is an empty text and sends no link.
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
    // With an outer canvas over elements 2 to 5 and an inner one over 4 to 5, element 4 sends no
    // canvas link and element 5 sends the inner, then the outer. The climb can stop at the first
    // canvas that goes on, as those around it go on too.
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
        // A parent is recorded before its children, so its index is lower; requiring that also
        // makes the loop end.
        c = canvas.parent < c ? canvas.parent : -1;
    }
}

}  // namespace xpsfilter
