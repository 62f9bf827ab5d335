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
    if (document.pages != nullptr) {
        for (std::int32_t i = 0; i < document.page_count; ++i) {
            ReleasePage(document.pages[i], instance);
        }
        HeapFree(document.pages);
    }
    document.pages = nullptr;
    document.page_count = 0;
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
    if (stream.documents != nullptr) {
        for (std::int32_t i = 0; i < stream.document_count; ++i) {
            ReleaseDocument(stream.documents[i], instance);
        }
        HeapFree(stream.documents);
    }
    stream.documents = nullptr;
    stream.document_count = 0;
}

void ReleaseCanvasList(std::int32_t& count, CanvasRecord*& canvases, FilterInstance* /*instance*/) {
    if (canvases != nullptr) {
        for (std::int32_t i = 0; i < count; ++i) {
            ReleaseText(canvases[i].name);
            ReleaseText(canvases[i].navigate_uri);
            canvases[i] = {};
        }
        HeapFree(canvases);
    }
    canvases = nullptr;
    count = 0;
}

void ReleaseElementList(std::int32_t& count, ElementRef*& elements, FilterInstance* instance) {
    if (elements != nullptr) {
        for (std::int32_t i = 0; i < count; ++i) {
            ElementRef& element = elements[i];
            if (element.record == nullptr) {
                continue;
            }
            if (element.kind == kElementGlyphs) {
                ReleaseGlyphsRecord(static_cast<GlyphsRecord*>(element.record), instance);
            } else if (element.kind == kElementPath) {
                ReleasePathRecord(static_cast<PathRecord*>(element.record), instance);
            }
            HeapFree(element.record);
            element = {};
        }
        HeapFree(elements);
    }
    elements = nullptr;
    count = 0;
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
