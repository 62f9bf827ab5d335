// The stream entry points: a package read as one section per page, in document order and then
// page order, each page delivered element by element with a break after each.
#include <bit>
#include <cstring>

#include "document/document.h"
#include "frame/conversions.h"
#include "frame/host_calls.h"
#include "frame/instance.h"
#include "frame/status.h"
#include "frame/tag_stack.h"
#include "frame/xml_part.h"
#include "glyphs/font_faces.h"
#include "markup/markup.h"
#include "model/model.h"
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
    ReleaseFontFaces(instance);
    ReleaseColorProfiles(instance);
    ReleaseFontTable(instance);
    ReleaseDocuments(instance);
    ReleaseTagStack(stream.tags);
    ReleaseOutlineBlock(instance);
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
        std::uint32_t extensions = 0;
        UTGetOption(options, UT_OPTION_EXTENSIONS, &extensions, sizeof(extensions));
        stream.extensions = extensions;
    }
    stream.position.options_read = 1;
}

// With the document-structure extension every document's page list is read once, before the
// first page, so that links, the page count and the outline can name pages of any document.
void LoadAllPageLists(FilterInstance* instance) {
    StreamState& stream = instance->stream;
    if (!ReadsDocumentStructure(instance)) {
        return;
    }
    for (std::int32_t d = 0; d < stream.document_count; ++d) {
        if (stream.documents[d].loaded == 0) {
            static_cast<void>(LoadPageList(&stream.documents[d], instance));
        }
    }
}

void OutputPropertiesOnce(FilterInstance* instance) {
    StreamState& stream = instance->stream;
    if (stream.position.properties_sent != 0) {
        return;
    }
    LoadAllPageLists(instance);
    // The service calls the routine itself, so a slot holding SODummy (no routine of the host's)
    // must not reach it: SODummy takes no arguments.
    if (TakesDocProperties(instance)) {
        MSOXPutDocPropsImp(stream.package, 0, instance, instance->routines, instance->user1,
                           instance->user2);
    }
    OutCharSet(instance, XPS_CHARSET);
    if (ReadsDocumentStructure(instance)) {
        XpsPageCountRecord count{.documents = static_cast<std::uint32_t>(stream.document_count),
                                 .pages = 0};
        for (std::int32_t d = 0; d < stream.document_count; ++d) {
            count.pages += static_cast<std::uint32_t>(stream.documents[d].page_count);
        }
        OutGraphic(instance, XPS_GRAPHIC_PAGE_COUNT, sizeof(count), &count);
        OutputOutlines(instance);
    }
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
Status ParsePageOnce(PageRecord* page, DocRecord* document, FilterInstance* instance) {
    if (page->parsed != 0) {
        return kStatusOk;
    }
    // The parser runs either way: on a reader that is not set up it reads nothing, and closing
    // that reader gives the failure signalled below.
    static_cast<void>(OpenPageReader(page, document, instance, 1));  // in the page's report
    const Status status =
        instance->stream.text_only != 0 ? ParsePageText(page, instance) : ParsePage(page, instance);
    ClosePagePart(page);
    if (status != kStatusOk) {
        OutSignal(instance, XPS_SIGNAL_FAILED);
    }
    return status;
}

void OutputPageHeader(const PageRecord* page, FilterInstance* instance) {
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

// Moves the position past the current document (one whose page list failed gives no page) and
// sends the break that ends it: XPS_BREAK_END after the last document, XPS_BREAK_PAGE otherwise.
void SkipDocument(FilterInstance* instance) {
    StreamState& stream = instance->stream;
    PositionRecord& position = stream.position;
    ++position.document_index;
    position.page_index = 0;
    // The page ends whatever the host answers: only an element break may stop the reading.
    static_cast<void>(OutBreak(instance, position.document_index >= stream.document_count
                                             ? XPS_BREAK_END
                                             : XPS_BREAK_PAGE));
}

// Moves the position to the next page of `document`, or past the document after its last
// page, and sends the break that ends the page.
void EndPage(FilterInstance* instance, const DocRecord* document) {
    PositionRecord& position = instance->stream.position;
    ++position.page_index;
    if (position.page_index >= document->page_count) {
        SkipDocument(instance);
        return;
    }
    static_cast<void>(OutBreak(instance, XPS_BREAK_PAGE));  // as in SkipDocument
}

}  // namespace
}  // namespace xpsfilter

using namespace xpsfilter;

extern "C" uint16_t VwStreamOpen(uint64_t file, uint16_t open_word, uint64_t /*unused*/,
                                 StreamOpenRecord* record, FilterInstance* instance) {
    if (instance == nullptr) {
        return XPS_STATUS_FAILED;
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
    const Status status = OpenPackageAndSequence(instance);
    if (status != kStatusOk) {
        VwStreamClose(file, instance);
    }
    return CodeOf(status);
}

extern "C" uint16_t VwStreamSection(uint64_t /*file*/, FilterInstance* instance) {
    if (instance == nullptr) {
        return XPS_STATUS_FAILED;
    }
    StreamState& stream = instance->stream;
    ReadOptionOnce(instance);
    OutSectionKind(instance, stream.text_only != 0 ? XPS_SECTION_TEXT : XPS_SECTION_GRAPHICS);
    OutputPropertiesOnce(instance);
    DocRecord* document = CurrentDocument(instance);
    if (document == nullptr) {  // after the end break
        OutSignal(instance, XPS_SIGNAL_FAILED);
        return XPS_STATUS_FAILED;
    }
    if (document->loaded == 0) {
        const Status status = LoadPageList(document, instance);
        if (status != kStatusOk) {
            OutSignal(instance, XPS_SIGNAL_FAILED);
            return CodeOf(status);
        }
    }
    PageRecord* page = CurrentPage(instance, document);
    if (page == nullptr) {  // a document whose page list failed
        OutSignal(instance, XPS_SIGNAL_FAILED);
        return document->list_out_of_memory != 0 ? XPS_STATUS_OUT_OF_MEMORY : XPS_STATUS_FAILED;
    }
    Status status = ParsePageOnce(page, document, instance);
    // The block of the outline records is taken before the page's first outline goes out; a
    // failure is the section's, as the parser's are.
    if (stream.text_only == 0 && ReadsPageGraphics(instance)) {
        if (const Status reserved = ReserveOutlineBlock(instance); reserved != kStatusOk) {
            if (status == kStatusOk) {
                OutSignal(instance, XPS_SIGNAL_FAILED);
            }
            status = reserved;
        }
    }
    stream.position.element_index = 0;
    stream.position.canvas_index = -1;
    stream.last_run = {};
    if (stream.text_only == 0) {
        OutputPageHeader(page, instance);
    }
    return CodeOf(status);
}

extern "C" uint16_t VwStreamRead(uint64_t /*file*/, FilterInstance* instance) {
    if (instance == nullptr) {
        return XPS_STATUS_OK;
    }
    DocRecord* document = CurrentDocument(instance);
    if (document == nullptr) {
        return XPS_STATUS_OK;  // after the end break: nothing to read
    }
    PageRecord* page = CurrentPage(instance, document);
    if (instance->stream.position.element_index < 0) {  // a position the host restored
        instance->stream.position.element_index = 0;
    }
    if (page == nullptr) {
        SkipDocument(instance);
        return XPS_STATUS_OK;
    }
    const bool text_only = instance->stream.text_only != 0;
    if (!text_only && page->parsed == 0) {
        // A page released once delivered, to which the host restored a position.
        static_cast<void>(ParsePageOnce(page, document, instance));
    }
    const bool page_done =
        text_only ? ReadPageText(page, document, instance) : ReadGraphicsPage(*page, instance);
    if (page_done) {
        if (ReadsDocumentStructure(instance)) {
            OutputPageReport(*page, instance);
        }
        ReleasePageStory(*page);
        instance->stream.unreadable_runs = 0;
        // A delivered page is released, so that memory stays flat however long the document:
        // a position restored to it parses it again.
        if (!text_only) {
            ReleasePageContent(*page);
            page->parsed = 0;
        }
        EndPage(instance, document);
    }
    return XPS_STATUS_OK;
}

extern "C" void VwStreamClose(uint64_t /*file*/, FilterInstance* instance) {
    if (instance != nullptr) {
        CloseStream(instance);
    }
}
