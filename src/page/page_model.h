// A page's content model: its canvases and the elements recorded in page order.
#ifndef XPSFILTER_SRC_PAGE_PAGE_MODEL_H_
#define XPSFILTER_SRC_PAGE_PAGE_MODEL_H_

#include <cstdint>

#include "page/values.h"

struct CanvasRecord {
    std::int32_t parent;         // index of the enclosing canvas; -1 directly in the page
    std::int32_t first_element;  // -1 when no element was recorded inside
    std::int32_t last_element;   // nested canvases included; -1 until the end tag or when empty
    std::int32_t bounds[4];      // 0, 0, page width, page height
    TransformValue transform;
    OwnedText name;
    OwnedText navigate_uri;
};

enum ElementKind : std::uint32_t {
    kElementGlyphs = 1,
    kElementPath = 2,
};

struct ElementRef {
    std::uint32_t kind;  // ElementKind
    void* record;        // owned: a GlyphsRecord or a PathRecord
};

#endif  // XPSFILTER_SRC_PAGE_PAGE_MODEL_H_
