#include "document/release.h"

#include "filter/heap.h"
#include "filter/instance.h"

namespace xpsfilter {
namespace {

void ReleasePage(PageRecord& page, FilterInstance* instance) {
    ReleaseCanvasList(page.canvas_count, page.canvases, instance);
    ReleaseElementList(page.element_count, page.elements, instance);
    ReleaseText(page.source);
    ReleaseText(page.name);
    page = {};
}

void ReleaseDocument(DocRecord& document, FilterInstance* instance) {
    ReleaseList(document.page_count, document.pages,
                [instance](PageRecord& page) { ReleasePage(page, instance); });
    ReleaseText(document.source);
    if (document.part != nullptr) {
        PKGCloseFile(document.part);
    }
    document = {};
}

}  // namespace

void ReleaseText(OwnedText& text) {
    HeapFree(text.text);
    text = {};
}

void ReleaseDocuments(FilterInstance* instance) {
    if (instance == nullptr) {
        return;
    }
    StreamState& stream = instance->stream;
    ReleaseList(stream.document_count, stream.documents,
                [instance](DocRecord& document) { ReleaseDocument(document, instance); });
}

void ReleaseCanvasList(std::int32_t& count, CanvasRecord*& canvases, FilterInstance* /*instance*/) {
    ReleaseList(count, canvases, [](CanvasRecord& canvas) {
        ReleaseText(canvas.name);
        ReleaseText(canvas.navigate_uri);
        canvas = {};
    });
}

void ReleaseElementList(std::int32_t& count, ElementRef*& elements, FilterInstance* instance) {
    ReleaseList(count, elements, [instance](ElementRef& element) {
        if (element.record == nullptr) {
            return;
        }
        if (element.kind == kElementGlyphs) {
            ReleaseGlyphsRecord(static_cast<GlyphsRecord*>(element.record), instance);
        } else if (element.kind == kElementPath) {
            ReleasePathRecord(static_cast<PathRecord*>(element.record), instance);
        }
        HeapFree(element.record);
        element = {};
    });
}

void ReleaseGlyphsRecord(GlyphsRecord* record, FilterInstance* /*instance*/) {
    if (record == nullptr) {
        return;
    }
    ReleaseText(record->name);
    ReleaseText(record->device_font_name);
    ReleaseText(record->unicode_string);
    ReleaseText(record->indices);
    ReleaseText(record->navigate_uri);
    *record = {};
}

void ReleasePathRecord(PathRecord* record, FilterInstance* /*instance*/) {
    if (record == nullptr) {
        return;
    }
    ReleaseText(record->name);
    ReleaseText(record->navigate_uri);
    ReleaseText(record->data);
    *record = {};
}

}  // namespace xpsfilter
