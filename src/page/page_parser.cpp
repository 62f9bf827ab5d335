// The graphics-mode page parser: a FixedPage's canvases and the Glyphs and Path elements it
// records, in page order. Canvas nesting is tracked through each canvas's parent, element
// nesting through the tag stack; nothing recurses.
#include "glyphs/glyphs.h"
#include "markup/markup.h"
#include "page/page.h"
#include "page/page_loop.h"
#include "path/path.h"

namespace xpsfilter {
namespace {

struct PageParse {
    PageRecord* page;
    FilterInstance* instance;
    std::int32_t current_canvas = -1;
    bool page_met = false;
    bool go_on = true;
};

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
        LeaveCanvasResources(parse.current_canvas, parse.instance);
        CloseCanvas(parse.page, parse.current_canvas);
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
            return OpenCanvas(parse.page, parse.current_canvas, parse.instance);
        case kCanvasRenderTransform:
            return ParseCanvasTransform(parse.page, parse.current_canvas, parse.instance);
        case kCanvasOpacityMask:
            return ParseCanvasOpacityMask(parse.page, parse.current_canvas, parse.instance);
        case kCanvasClip:
            return ParseCanvasClip(parse.page, parse.current_canvas, parse.instance);
        case kFixedPageResources:
            return ParseResources(parse.page, -1, parse.instance);
        case kCanvasResources:
            return ParseResources(parse.page, parse.current_canvas, parse.instance);
        case kFixedPage:
            if (parse.page_met) {
                return kStopParse;
            }
            parse.page_met = true;
            return ReadPageAttributes(parse.page, parse.instance);
        case kGlyphs:
        case kPath: {
            CountElementForReport(tag.tag_id == kGlyphs, parse.instance);
            const std::int32_t before = parse.page->element_count;
            const Status status =
                tag.tag_id == kGlyphs
                    ? ParseGlyphs(parse.page, parse.current_canvas, parse.instance)
                    : ParsePath(parse.page, parse.instance);
            ApplyCanvasOpacity(parse.page, parse.current_canvas, before);
            if (tag.tag_id == kPath && parse.page->element_count > before) {
                static_cast<PathRecord*>(parse.page->elements[before].record)->canvas_index =
                    parse.current_canvas;
            }
            return status;
        }
        default:
            CountUnknownElement(tag, parse.instance);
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
    CountUnknownElement(tag, parse.instance);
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
