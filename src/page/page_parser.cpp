// The graphics-mode page parser: a FixedPage's canvases and the Glyphs and Path elements it
// records, in page order. Canvas nesting is tracked through each canvas's parent, element
// nesting through the tag stack; nothing recurses.
#include "document/document.h"
#include "filter/conversions.h"
#include "filter/heap.h"
#include "filter/instance.h"
#include "filter/status.h"
#include "filter/tag_stack.h"
#include "filter/xml_part.h"
#include "glyphs/glyphs.h"
#include "page/page.h"
#include "page/page_loop.h"
#include "page/page_tags.h"
#include "page/transforms.h"
#include "path/path.h"

namespace xpsfilter {
namespace {

// A status that ends the parse where the Parts name none (a canvas list that can't grow, a
// second FixedPage, the FixedPage's end); it is never returned.
constexpr std::uint16_t kStopParse = 0xFFFE;

struct PageParse {
    PageRecord* page;
    FilterInstance* instance;
    std::int32_t current_canvas = -1;
    bool page_met = false;
    bool go_on = true;
};

std::uint16_t ReadCanvasAttributes(CanvasRecord& canvas, FilterInstance* instance) {
    return ReadXpsAttributes(
        instance,
        [&](const char16_t* name, const char16_t* value, std::uint32_t units) -> std::uint16_t {
            if (UTwsstrcmp(name, "Name") == 0) {
                return KeepDecoded(value, units, canvas.name);
            }
            if (UTwsstrcmp(name, "FixedPage.NavigateUri") == 0) {
                return KeepDecoded(value, units, canvas.navigate_uri);
            }
            if (UTwsstrcmp(name, "RenderTransform") == 0 && value != nullptr) {
                ParseMatrixText(value, units, canvas.transform);
            }
            return kStatusOk;
        });
}

std::uint16_t OpenCanvas(PageParse& parse) {
    PageRecord* page = parse.page;
    const std::int32_t elements = page->element_count;
    auto* grown = GrowByOne(page->canvases, page->canvas_count);
    if (grown == nullptr) {
        return kStopParse;
    }
    page->canvases = grown;
    const std::int32_t index = page->canvas_count++;
    CanvasRecord& canvas = page->canvases[index];
    canvas = {};
    canvas.parent = parse.current_canvas;
    canvas.first_element = elements;
    canvas.last_element = -1;
    parse.current_canvas = index;
    const std::uint16_t status = ReadCanvasAttributes(canvas, parse.instance);
    canvas.bounds[2] = TruncateToInt32(page->width);
    canvas.bounds[3] = TruncateToInt32(page->height);
    return status;
}

void CloseCanvas(PageParse& parse) {
    PageRecord* page = parse.page;
    if (parse.current_canvas < 0 || parse.current_canvas >= page->canvas_count) {
        return;
    }
    CanvasRecord& canvas = page->canvases[parse.current_canvas];
    if (page->element_count > canvas.first_element) {
        canvas.last_element = page->element_count - 1;
    } else {
        canvas.first_element = -1;
    }
    parse.current_canvas = canvas.parent;
}

std::uint16_t ReadPageAttributes(PageRecord* page, FilterInstance* instance) {
    return ReadXpsAttributes(
        instance,
        [&](const char16_t* name, const char16_t* value, std::uint32_t units) -> std::uint16_t {
            if (UTwsstrcmp(name, "Name") == 0) {
                return KeepDecoded(value, units, page->name);
            }
            if (UTwsstrcmp(name, "Width") == 0) {
                return UTXMLGetDouble(value, &page->width, nullptr);
            }
            if (UTwsstrcmp(name, "Height") == 0) {
                return UTXMLGetDouble(value, &page->height, nullptr);
            }
            return kStatusOk;
        });
}

std::uint16_t EndTag(PageParse& parse, const TagRecord& tag) {
    if (tag.namespace_id == kXpsNamespaceId && tag.tag_id == kCanvas) {
        CloseCanvas(parse);
    } else if (tag.namespace_id == kXpsNamespaceId && tag.tag_id == kFixedPage) {
        parse.go_on = false;
    }
    return PopTag(parse.instance->stream.tags, tag);
}

std::uint16_t CompatibilityStartTag(PageParse& parse, const TagRecord& tag) {
    if (tag.tag_id == kAlternateContent || tag.tag_id == kFallback) {
        return kStatusOk;  // read on inside
    }
    StreamState& stream = parse.instance->stream;
    return SkipElement(&stream.reader, stream.tags);
}

std::uint16_t XpsStartTag(PageParse& parse, const TagRecord& tag) {
    StreamState& stream = parse.instance->stream;
    switch (tag.tag_id) {
        case kCanvas:
            return OpenCanvas(parse);
        case kCanvasRenderTransform:
            if (parse.current_canvas < 0) {
                return kStatusOk;  // read on inside; the MatrixTransform there is skipped
            }
            return ParseTransformElement(parse.page->canvases[parse.current_canvas].transform,
                                         parse.instance);
        case kFixedPage:
            if (parse.page_met) {
                return kStopParse;
            }
            parse.page_met = true;
            return ReadPageAttributes(parse.page, parse.instance);
        case kGlyphs:
            return ParseGlyphs(parse.page, parse.instance);
        case kPath:
            return ParsePath(parse.page, parse.instance);
        default:
            return SkipElement(&stream.reader, stream.tags);
    }
}

std::uint16_t StartTag(PageParse& parse, const TagRecord& tag) {
    StreamState& stream = parse.instance->stream;
    if (!PushTag(stream.tags, tag)) {
        return kStopParse;
    }
    if (tag.namespace_id == kCompatibilityNamespaceId) {
        return CompatibilityStartTag(parse, tag);
    }
    if (tag.namespace_id == kXpsNamespaceId) {
        return XpsStartTag(parse, tag);
    }
    return SkipElement(&stream.reader, stream.tags);
}

}  // namespace

bool AppendElement(PageRecord* page, std::uint32_t kind, void* record) {
    auto* grown = GrowByOne(page->elements, page->element_count);
    if (grown == nullptr) {
        return false;
    }
    page->elements = grown;
    page->elements[page->element_count++] = {.kind = kind, .record = record};
    return true;
}

std::uint16_t ParsePage(PageRecord* page, DocRecord* /*document*/, FilterInstance* instance) {
    PageParse parse{.page = page, .instance = instance};
    return ReadPageTags(
        page, instance, parse.go_on, [&](const TagRecord& tag) { return EndTag(parse, tag); },
        [&](const TagRecord& tag) { return StartTag(parse, tag); });
}

}  // namespace xpsfilter
