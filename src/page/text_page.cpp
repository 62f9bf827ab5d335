// Text-only pages: their parse and their delivery.
#include "document/release.h"
#include "filter/host_calls.h"
#include "filter/instance.h"
#include "filter/page_end.h"
#include "filter/status.h"
#include "filter/tag_stack.h"
#include "glyphs/glyphs.h"
#include "page/page.h"
#include "page/page_loop.h"
#include "page/page_tags.h"

namespace xpsfilter {

namespace {

// The start tag of the FixedPage: its Name.
std::uint16_t ReadPageName(PageRecord* page, FilterInstance* instance) {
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
    bool page_met = false;
    bool go_on = true;
};

std::uint16_t TextStartTag(TextParse& parse, const TagRecord& tag) {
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
                return kStatusOk;  // read on inside; no canvas is kept in this mode
            case kFixedPage:
                if (parse.page_met) {
                    parse.go_on = false;
                    return kStatusOk;
                }
                parse.page_met = true;
                return ReadPageName(parse.page, parse.instance);
            case kGlyphs:
                return ParseGlyphs(parse.page, parse.instance);
            default:
                break;
        }
    }
    return SkipElement(&stream.reader, stream.tags);
}

}  // namespace

std::uint16_t ParsePageText(PageRecord* page, DocRecord* /*document*/, FilterInstance* instance) {
    TextParse parse{.page = page, .instance = instance};
    return ReadPageTags(
        page, instance, parse.go_on,
        [&](const TagRecord& tag) {
            if (tag.namespace_id == kXpsNamespaceId && tag.tag_id == kFixedPage) {
                parse.go_on = false;
            }
            return PopTag(instance->stream.tags, tag);
        },
        [&](const TagRecord& tag) { return TextStartTag(parse, tag); });
}

void ReadPageText(FilterInstance* instance) {
    StreamState& stream = instance->stream;
    PositionRecord& position = stream.position;
    DocRecord* document = &stream.documents[position.document_index];
    PageRecord* page = &document->pages[position.page_index];
    if (page->parsed == 0) {
        if (OpenPageReader(page, document, instance, PageTagMaps().size())) {
            ParsePageText(page, document, instance);
        }
        ClosePagePart(page);
    }
    for (std::int32_t& index = position.element_index; index < page->element_count;) {
        const ElementRef& element = page->elements[index];
        if (element.kind == kElementGlyphs && element.record != nullptr) {
            OutputGlyphsText(*static_cast<const GlyphsRecord*>(element.record), instance);
        }
        const std::uint16_t answer = OutBreak(instance, XPS_BREAK_TEXT_ELEMENT);
        ++index;
        if (answer != 0) {
            return;
        }
    }
    ReleaseCanvasList(page->canvas_count, page->canvases, instance);
    ReleaseElementList(page->element_count, page->elements, instance);
    ReleaseText(page->name);
    page->parsed = 0;
    EndPage(instance, document);
}

}  // namespace xpsfilter
