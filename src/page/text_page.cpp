// Text-only pages: their parse and their delivery.
#include "document/release.h"
#include "filter/host_calls.h"
#include "filter/instance.h"
#include "page/page.h"

namespace xpsfilter {

// Pages are delivered without elements until their Glyphs are read here.
std::uint16_t ParsePageText(PageRecord* page, DocRecord* /*document*/, FilterInstance* instance) {
    const std::uint16_t status = UTXMLDeInit(&instance->stream.reader);
    page->parsed = 1;
    return status;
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
        // Element output comes with the Glyphs reading; until then every entry gets only its
        // break.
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
    ++position.page_index;
    std::uint32_t type = XPS_BREAK_PAGE;
    if (position.page_index >= document->page_count) {
        ++position.document_index;
        position.page_index = 0;
        if (position.document_index >= stream.document_count) {
            type = XPS_BREAK_END;
        }
    }
    OutBreak(instance, type);
}

}  // namespace xpsfilter
