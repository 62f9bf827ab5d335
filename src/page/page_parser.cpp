// The graphics-mode page parser: a FixedPage's canvases and the Glyphs and Path elements it
// records, in page order. Canvas nesting is tracked through each canvas's parent, element
// nesting through the tag stack; nothing recurses.
#include "frame/conversions.h"
#include "frame/heap.h"
#include "glyphs/glyphs.h"
#include "markup/markup.h"
#include "page/page.h"
#include "page/page_loop.h"
#include "path/path.h"

namespace xpsfilter {
namespace {

// Ends the parse without a failure of its own (a canvas list or tag stack that cannot grow, a
// second FixedPage): what was recorded is delivered, and the parse gives the status of closing
// the reader, as after any other end. It never leaves the parser.
constexpr Status kStopParse{0xFFFE};

struct PageParse {
    PageRecord* page;
    FilterInstance* instance;
    std::int32_t current_canvas = -1;
    bool page_met = false;
    bool go_on = true;
};

Status ReadCanvasAttributes(CanvasRecord& canvas, FilterInstance* instance) {
    return ReadXpsAttributes(
        instance, [&](const char16_t* name, const char16_t* value, std::uint32_t units) -> Status {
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

Status OpenCanvas(PageParse& parse) {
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
    const Status status = ReadCanvasAttributes(canvas, parse.instance);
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

Status ReadPageAttributes(PageRecord* page, FilterInstance* instance) {
    return ReadXpsAttributes(
        instance, [&](const char16_t* name, const char16_t* value, std::uint32_t units) -> Status {
            if (UTwsstrcmp(name, "Name") == 0) {
                return KeepDecoded(value, units, page->name);
            }
            if (UTwsstrcmp(name, "Width") == 0) {
                return ReadNumber(value, &page->width);
            }
            if (UTwsstrcmp(name, "Height") == 0) {
                return ReadNumber(value, &page->height);
            }
            return kStatusOk;
        });
}

Status EndTag(PageParse& parse, const TagRecord& tag) {
    if (tag.namespace_id == kXpsNamespaceId && tag.tag_id == kCanvas) {
        CloseCanvas(parse);
    } else if (tag.namespace_id == kXpsNamespaceId && tag.tag_id == kFixedPage) {
        parse.go_on = false;
    }
    return PopTag(parse.instance->stream.tags, tag);
}

Status CompatibilityStartTag(PageParse& parse, const TagRecord& tag) {
    if (tag.tag_id == kAlternateContent || tag.tag_id == kFallback) {
        return kStatusOk;  // read on inside
    }
    StreamState& stream = parse.instance->stream;
    return SkipElement(&stream.reader, stream.tags);
}

Status XpsStartTag(PageParse& parse, const TagRecord& tag) {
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

Status StartTag(PageParse& parse, const TagRecord& tag) {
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

Status ParsePage(PageRecord* page, FilterInstance* instance) {
    PageParse parse{.page = page, .instance = instance};
    return ReadPageTags(
        page, instance, parse.go_on, [&](const TagRecord& tag) { return EndTag(parse, tag); },
        [&](const TagRecord& tag) { return StartTag(parse, tag); });
}

}  // namespace xpsfilter
