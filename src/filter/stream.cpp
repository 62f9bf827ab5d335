// The stream entry points: a package read as one section per page, in document order and then
// page order, each page delivered element by element with a break after each.
#include <bit>
#include <cstring>

#include "document/document.h"
#include "document/release.h"
#include "filter/conversions.h"
#include "filter/host_calls.h"
#include "filter/instance.h"
#include "filter/page_end.h"
#include "filter/status.h"
#include "filter/tag_stack.h"
#include "filter/xml_part.h"
#include "glyphs/font_table.h"
#include "glyphs/glyphs.h"
#include "page/page.h"
#include "path/path.h"
#include "xpsfilter/filter.h"
#include "xpsfilter/host.h"

namespace xpsfilter {
namespace {

constexpr std::size_t kOptionHandleWord = 3;

// Releases everything the stream holds and clears the stream state.
void CloseStream(FilterInstance* instance) {
    StreamState& stream = instance->stream;
    ReleaseFontTable(instance);
    ReleaseDocuments(instance);
    ReleaseTagStack(stream.tags);
    if (stream.sequence_part != nullptr) {
        PKGCloseFile(stream.sequence_part);
    }
    if (stream.package != nullptr) {
        PKGDeinit(stream.package);
    }
    ClearReader(instance);
    stream = {};
}

void ReadOptionOnce(FilterInstance* instance) {
    StreamState& stream = instance->stream;
    if (stream.position.options_read != 0) {
        return;
    }
    void* options = std::bit_cast<void*>(stream.host_block[kOptionHandleWord]);
    if (options != nullptr) {
        std::uint32_t value = 0;
        UTGetOption(options, UT_OPTION_TEXT_ONLY, &value, sizeof(value));
        if ((value & 1) != 0) {
            stream.text_only = 1;
        }
    }
    stream.position.options_read = 1;
}

void SendPropertiesOnce(FilterInstance* instance) {
    StreamState& stream = instance->stream;
    if (stream.position.properties_sent != 0) {
        return;
    }
    MSOXPutDocPropsImp(stream.package, 0, instance, instance->routines, instance->user1,
                       instance->user2);
    OutCharSet(instance, XPS_CHARSET);
    stream.position.properties_sent = 1;
}

// The document at the position's document index, or null when there is none.
DocRecord* CurrentDocument(FilterInstance* instance) {
    StreamState& stream = instance->stream;
    const std::int32_t index = stream.position.document_index;
    if (stream.documents == nullptr || index < 0 || index >= stream.document_count) {
        return nullptr;
    }
    return &stream.documents[index];
}

// The page at the position's page index of `document`, or null when there is none.
PageRecord* CurrentPage(FilterInstance* instance, DocRecord* document) {
    const std::int32_t index = instance->stream.position.page_index;
    if (document == nullptr || document->pages == nullptr || index < 0 ||
        index >= document->page_count) {
        return nullptr;
    }
    return &document->pages[index];
}

// Opens and parses a page that has not been parsed yet. Gives the parser's status.
std::uint16_t ParsePageOnce(PageRecord* page, DocRecord* document, FilterInstance* instance) {
    if (page->parsed != 0) {
        return kStatusOk;
    }
    OpenPageReader(page, document, instance, 1);
    const std::uint16_t status = instance->stream.text_only != 0
                                     ? ParsePageText(page, document, instance)
                                     : ParsePage(page, document, instance);
    ClosePagePart(page);
    if (status != kStatusOk) {
        OutSignal(instance, XPS_SIGNAL_FAILED);
    }
    return status;
}

void SendPageHeader(const PageRecord* page, FilterInstance* instance) {
    const PageHeaderRecord header{
        .size = sizeof(PageHeaderRecord),
        .width = TruncateToInt32(page->width),
        .height = TruncateToInt32(page->height),
        .units_per_inch_x = 96,
        .units_per_inch_y = 96,
        .background = 0x00FFFFFF,
        .one = 1,
    };
    OutPageHeader(instance, header);
}

void ReadGraphicsPage(PageRecord* page, DocRecord* document, FilterInstance* instance) {
    std::int32_t& index = instance->stream.position.element_index;
    while (index < page->element_count) {
        if (page->canvas_count > 0) {
            OutputCanvasState(page->canvas_count, page->canvases, index, instance);
        }
        const ElementRef& element = page->elements[index];
        if (element.kind == kElementGlyphs && element.record != nullptr) {
            OutputGlyphs(*static_cast<const GlyphsRecord*>(element.record), instance);
        } else if (element.kind == kElementPath && element.record != nullptr) {
            OutputPath(*static_cast<const PathRecord*>(element.record), *page, instance);
        }
        const std::uint16_t answer = OutBreak(instance, XPS_BREAK_ELEMENT);
        ++index;
        if (answer != 0) {
            return;
        }
    }
    EndPage(instance, document);
}

}  // namespace

void EndPage(FilterInstance* instance, const DocRecord* document) {
    PositionRecord& position = instance->stream.position;
    ++position.page_index;
    if (position.page_index >= document->page_count) {
        SkipDocument(instance);
        return;
    }
    OutBreak(instance, XPS_BREAK_PAGE);
}

void SkipDocument(FilterInstance* instance) {
    StreamState& stream = instance->stream;
    PositionRecord& position = stream.position;
    ++position.document_index;
    position.page_index = 0;
    OutBreak(instance,
             position.document_index >= stream.document_count ? XPS_BREAK_END : XPS_BREAK_PAGE);
}

}  // namespace xpsfilter

using namespace xpsfilter;

extern "C" uint16_t VwStreamOpen(uint64_t file, uint16_t open_word, uint64_t /*unused*/,
                                 StreamOpenRecord* record, FilterInstance* instance) {
    if (instance == nullptr) {
        return kStatusFailed;
    }
    CloseStream(instance);  // a stream the host left open is released, not lost
    StreamState& stream = instance->stream;
    stream.file = file;
    stream.open_word = open_word;
    if (record != nullptr) {
        record->section_kind = XPS_SECTION_GRAPHICS;
        record->charset = XPS_CHARSET;
        std::memcpy(record->display_name, XPS_DISPLAY_NAME, sizeof(XPS_DISPLAY_NAME));
        if (record->host_block != nullptr) {
            std::memcpy(stream.host_block, record->host_block, sizeof(stream.host_block));
        }
    }
    const std::uint16_t status = OpenPackageAndSequence(instance);
    if (status != kStatusOk) {
        VwStreamClose(file, instance);
    }
    return status;
}

extern "C" uint16_t VwStreamSection(uint64_t /*file*/, FilterInstance* instance) {
    if (instance == nullptr) {
        return kStatusFailed;
    }
    StreamState& stream = instance->stream;
    ReadOptionOnce(instance);
    OutSectionKind(instance, stream.text_only != 0 ? XPS_SECTION_TEXT : XPS_SECTION_GRAPHICS);
    SendPropertiesOnce(instance);
    DocRecord* document = CurrentDocument(instance);
    if (document == nullptr) {  // after the end break
        OutSignal(instance, XPS_SIGNAL_FAILED);
        return kStatusFailed;
    }
    if (document->loaded == 0) {
        const std::uint16_t status = LoadPageList(document, instance);
        if (status != kStatusOk) {
            OutSignal(instance, XPS_SIGNAL_FAILED);
            return status;
        }
    }
    PageRecord* page = CurrentPage(instance, document);
    if (page == nullptr) {  // a document whose page list failed
        OutSignal(instance, XPS_SIGNAL_FAILED);
        return kStatusFailed;
    }
    const std::uint16_t status = ParsePageOnce(page, document, instance);
    stream.position.element_index = 0;
    stream.position.canvas_index = -1;
    if (stream.text_only == 0) {
        SendPageHeader(page, instance);
    }
    return status;
}

extern "C" uint16_t VwStreamRead(uint64_t /*file*/, FilterInstance* instance) {
    if (instance == nullptr) {
        return kStatusOk;
    }
    DocRecord* document = CurrentDocument(instance);
    if (document == nullptr) {
        return kStatusOk;  // after the end break: nothing to read
    }
    PageRecord* page = CurrentPage(instance, document);
    if (instance->stream.position.element_index < 0) {  // a position the host restored
        instance->stream.position.element_index = 0;
    }
    if (page == nullptr) {
        SkipDocument(instance);
    } else if (instance->stream.text_only != 0) {
        ReadPageText(instance);
    } else {
        ReadGraphicsPage(page, document, instance);
    }
    return kStatusOk;
}

extern "C" void VwStreamClose(uint64_t /*file*/, FilterInstance* instance) {
    if (instance != nullptr) {
        CloseStream(instance);
    }
}
