// Growth and release of the document tree, and the page report's counts.
#include "frame/instance.h"
#include "model/model.h"

namespace xpsfilter {
namespace {

void ReleasePage(PageRecord& page) {
    ReleasePageContent(page);
    ReleasePageStory(page);
    ReleaseList(page.link_target_count, page.link_targets, ReleaseText);
    ReleaseText(page.source);
    page = {};
}

void ReleaseDocument(DocRecord& document) {
    ReleasePageList(document);
    ReleaseList(document.remote_count, document.remotes, [](RemoteDictionary& remote) {
        ReleaseText(remote.name);
        ReleaseDictionary(remote.dictionary);
        remote = {};
    });
    ReleaseText(document.source);
    if (document.part != nullptr) {
        PKGCloseFile(document.part);
    }
    document = {};
}

}  // namespace

void ReleasePageList(DocRecord& document) {
    ReleaseList(document.page_count, document.pages, ReleasePage);
}

void DropLastPage(DocRecord& document) {
    if (document.page_count > 0) {
        ReleasePage(document.pages[--document.page_count]);
    }
}

void CountInReport(FilterInstance* instance, std::uint32_t PageReportValue::*field) {
    if (instance != nullptr && instance->stream.report != nullptr) {
        ++(instance->stream.report->*field);
    }
}

void CountFillInReport(FilterInstance* instance, std::uint32_t hash) {
    if (instance == nullptr || instance->stream.report == nullptr) {
        return;
    }
    PageReportValue& report = *instance->stream.report;
    ++report.filled_paths;
    for (std::uint32_t i = 0; i < report.fill_count && i < kMostDistinctFills; ++i) {
        if (report.fills[i] == hash) {
            return;
        }
    }
    if (report.fill_count < kMostDistinctFills) {
        report.fills[report.fill_count] = hash;
    }
    if (report.fill_count <= kMostDistinctFills) {
        ++report.fill_count;
    }
}

bool AppendElement(PageRecord* page, std::uint32_t kind, void* record) {
    auto* grown = GrowByOne(page->elements, page->element_count);
    if (grown == nullptr) {
        return false;
    }
    page->elements = grown;
    page->elements[page->element_count++] = {.kind = kind, .record = record};
    return true;
}

void ReleaseDocuments(FilterInstance* instance) {
    if (instance == nullptr) {
        return;
    }
    StreamState& stream = instance->stream;
    ReleaseList(stream.document_count, stream.documents, ReleaseDocument);
}

void ReleasePageContent(PageRecord& page) {
    ReleaseCanvasList(page.canvas_count, page.canvases);
    ReleaseElementList(page.element_count, page.elements);
    ReleaseText(page.name);
}

void ReleasePageStory(PageRecord& page) {
    ReleaseList(page.story_count, page.story, [](StoryNode& node) { ReleaseText(node.name); });
}

void ReleaseCanvasList(std::int32_t& count, CanvasRecord*& canvases) {
    ReleaseList(count, canvases, [](CanvasRecord& canvas) {
        ReleaseText(canvas.name);
        ReleaseText(canvas.navigate_uri);
        ReleaseText(canvas.clip.data);
        ReleaseFillDetail(canvas.opacity_mask);
        canvas = {};
    });
}

void ReleaseElementList(std::int32_t& count, ElementRef*& elements) {
    ReleaseList(count, elements, [](ElementRef& element) {
        if (element.record == nullptr) {
            return;
        }
        if (element.kind == kElementGlyphs) {
            ReleaseGlyphsRecord(static_cast<GlyphsRecord*>(element.record));
        } else if (element.kind == kElementPath) {
            ReleasePathRecord(static_cast<PathRecord*>(element.record));
        }
        HeapFree(element.record);
        element = {};
    });
}

void ReleaseGlyphsRecord(GlyphsRecord* record) {
    if (record == nullptr) {
        return;
    }
    ReleaseText(record->name);
    ReleaseText(record->device_font_name);
    ReleaseText(record->unicode_string);
    ReleaseText(record->indices);
    ReleaseText(record->navigate_uri);
    ReleaseText(record->clip.data);
    ReleaseFillDetail(record->opacity_mask);
    *record = {};
}

void ReleasePathRecord(PathRecord* record) {
    if (record == nullptr) {
        return;
    }
    ReleasePathData(record->data);
    if (PathDetail* detail = record->detail; detail != nullptr) {
        ReleaseText(detail->name);
        ReleaseText(detail->navigate_uri);
        ReleaseText(detail->dash_array);
        ReleaseText(detail->clip.data);
        if (detail->image_fill != nullptr) {
            ReleaseText(detail->image_fill->source);
            HeapFree(detail->image_fill);
        }
        HeapFree(detail->gradient_fill);
        ReleaseVisualFill(detail->visual_fill);
        if (detail->image_stroke != nullptr) {
            ReleaseText(detail->image_stroke->source);
            HeapFree(detail->image_stroke);
        }
        HeapFree(detail->gradient_stroke);
        ReleaseVisualFill(detail->visual_stroke);
        ReleaseFillDetail(detail->opacity_mask);
        HeapFree(detail);
    }
    *record = {};
}

void ReleasePathData(PathDataText& data) {
    HeapFree(data.units);
    data = {};
}

void ReleaseVisualFill(VisualFillValue*& visual) {
    if (visual != nullptr) {
        ReleaseText(visual->markup);
        HeapFree(visual);
    }
    visual = nullptr;
}

void ReleaseFillDetail(FillDetail*& detail) {
    if (detail != nullptr) {
        ReleaseText(detail->image.source);
        ReleaseText(detail->visual.markup);
        HeapFree(detail);
    }
    detail = nullptr;
}

void ReleaseResourceEntry(ResourceEntry& entry) {
    ReleaseText(entry.key);
    ReleaseText(entry.data);
    ReleaseFillDetail(entry.detail);
    entry = {};
}

void ReleaseDictionary(ResourceDictionary& dictionary) {
    ReleaseList(dictionary.entry_count, dictionary.entries, ReleaseResourceEntry);
    HeapFree(dictionary.slots);
    dictionary = {};
}

void ReleaseFontTable(FilterInstance* instance) {
    if (instance == nullptr) {
        return;
    }
    StreamState& stream = instance->stream;
    HeapFree(stream.font_slots.slots);
    stream.font_slots = {};
    ReleaseList(stream.font_count, stream.fonts, [](FontRecord& font) {
        ReleaseText(font.name);
        font = {};
    });
}

}  // namespace xpsfilter
