// Text-only pages: their parse and their delivery.
#include "frame/host_calls.h"
#include "frame/instance.h"
#include "frame/tag_stack.h"
#include "glyphs/glyphs.h"
#include "markup/markup.h"
#include "page/page.h"
#include "page/page_loop.h"

namespace xpsfilter {

namespace {

// The start tag of the FixedPage: its Name.
Status ReadPageName(PageRecord* page, FilterInstance* instance) {
    const char16_t* value = nullptr;
    std::uint32_t units = 0;
    if (UTXMLGetAttribute(&instance->stream.reader, kXpsNamespaceId, "Name", &value, &units) !=
        UT_STATUS_OK) {
        return kStatusOk;  // the loop reads on
    }
    return KeepDecoded(value, units, page->name);
}

struct TextParse {
    PageRecord* page;
    FilterInstance* instance;
    // With the text geometry extension the canvases are kept, for the runs' placement; the
    // characters sent stay the same.
    bool keeps_canvases = false;
    std::int32_t current_canvas = -1;
    bool page_met = false;
    bool go_on = true;
};

Status TextStartTag(TextParse& parse, const TagRecord& tag) {
    StreamState& stream = parse.instance->stream;
    if (!PushTag(stream.tags, tag)) {
        return kStatusOutOfMemory;
    }
    if (tag.namespace_id == kCompatibilityNamespaceId &&
        (tag.tag_id == kAlternateContent || tag.tag_id == kFallback)) {
        return kStatusOk;
    }
    if (tag.namespace_id == kXpsNamespaceId) {
        switch (tag.tag_id) {
            case kCanvas:
                if (parse.keeps_canvases) {
                    return OpenCanvas(parse.page, parse.current_canvas, parse.instance);
                }
                return kStatusOk;  // read on inside
            case kCanvasRenderTransform:
                if (parse.keeps_canvases) {
                    return ParseCanvasTransform(parse.page, parse.current_canvas, parse.instance);
                }
                break;
            case kFixedPageResources:
                return ParseResources(parse.page, -1, parse.instance);
            case kCanvasResources:
                return ParseResources(parse.page, parse.current_canvas, parse.instance);
            case kFixedPage:
                if (parse.page_met) {
                    parse.go_on = false;
                    return kStatusOk;
                }
                parse.page_met = true;
                return ReadPageName(parse.page, parse.instance);
            case kGlyphs:
                CountElementForReport(true, parse.instance);
                return ParseGlyphs(parse.page, parse.current_canvas, parse.instance);
            case kPath:
                CountElementForReport(false, parse.instance);
                CountPathForReport(parse.instance);
                break;
            default:
                CountUnknownElement(tag, parse.instance);
                break;
        }
    } else if (tag.namespace_id != kCompatibilityNamespaceId) {
        CountUnknownElement(tag, parse.instance);
    }
    return SkipElement(&stream.reader, stream.tags);
}

}  // namespace

Status ParsePageText(PageRecord* page, FilterInstance* instance) {
    TextParse parse{
        .page = page, .instance = instance, .keeps_canvases = ReadsTextGeometry(instance)};
    return ReadPageTags(
        page, instance, parse.go_on,
        [&](const TagRecord& tag) {
            if (tag.namespace_id == kXpsNamespaceId && tag.tag_id == kFixedPage) {
                parse.go_on = false;
            } else if (tag.namespace_id == kXpsNamespaceId && tag.tag_id == kCanvas &&
                       parse.keeps_canvases) {
                LeaveCanvasResources(parse.current_canvas, instance);
                CloseCanvas(parse.page, parse.current_canvas);
            }
            return PopTag(instance->stream.tags, tag);
        },
        [&](const TagRecord& tag) { return TextStartTag(parse, tag); },
        // Resource values place runs only through canvases and transforms.
        parse.keeps_canvases);
}

bool ReadPageText(PageRecord* page, DocRecord* document, FilterInstance* instance) {
    PositionRecord& position = instance->stream.position;
    if (page->parsed == 0) {
        const bool opened = OpenPageReader(page, document, instance, PageTagMaps().size());
        page->report.part_missing = opened ? 0 : 1;
        if (opened) {
            // What the parse recorded is delivered whatever its status: a damaged page gives
            // the text read before the damage.
            static_cast<void>(ParsePageText(page, instance));
        }
        ClosePagePart(page);
    }
    for (std::int32_t& index = position.element_index; index < page->element_count;) {
        const ElementRef& element = page->elements[index];
        if (element.kind == kElementGlyphs && element.record != nullptr) {
            OutputGlyphsText(*static_cast<const GlyphsRecord*>(element.record), *page, instance);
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
