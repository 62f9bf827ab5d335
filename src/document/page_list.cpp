// Reading a FixedDocument part into the document's page list.
#include <array>

#include "document/document.h"
#include "frame/element_loops.h"
#include "frame/heap.h"
#include "frame/instance.h"
#include "frame/tag_stack.h"
#include "frame/xml_part.h"

namespace xpsfilter {
namespace {

constexpr std::uint32_t kFixedDocument = 1;
constexpr std::uint32_t kLinkTarget = 2;
constexpr std::uint32_t kPageContent = 3;
constexpr std::uint32_t kPageContentLinkTargets = 4;
constexpr std::array<UTXMLTagMapEntry, 4> kDocumentTags{{
    {kFixedDocument, "FixedDocument"},
    {kLinkTarget, "LinkTarget"},
    {kPageContent, "PageContent"},
    {kPageContentLinkTargets, "PageContent.LinkTargets"},
}};

// The Name of the LinkTarget whose start tag came last, added to the page's link targets.
Status RecordLinkTarget(PageRecord& page, FilterInstance* instance) {
    const char16_t* value = nullptr;
    std::uint32_t units = 0;
    if (UTXMLGetAttribute(&instance->stream.reader, kXpsNamespaceId, "Name", &value, &units) !=
            UT_STATUS_OK ||
        value == nullptr || units <= 1) {
        return kStatusOk;
    }
    auto* grown = GrowByOne(page.link_targets, page.link_target_count);
    if (grown == nullptr) {
        return kStatusOutOfMemory;
    }
    page.link_targets = grown;
    OwnedText& name = page.link_targets[page.link_target_count];
    name = {};
    if (!CopyName(value, units, name)) {
        return kStatusOutOfMemory;
    }
    ++page.link_target_count;
    return kStatusOk;
}

// The content of the PageContent whose start tag was pushed last, up to its end tag: with the
// document-structure extension its LinkTargets' names are kept, else it is passed over.
Status ReadPageContent(PageRecord& page, FilterInstance* instance) {
    StreamState& stream = instance->stream;
    if (!ReadsDocumentStructure(instance)) {
        return SkipElement(&stream.reader, stream.tags);
    }
    return ReadElementContent(
        instance, [](std::uint32_t tag_id) { return tag_id == kPageContent; },
        [&](std::uint32_t tag_id) -> std::optional<Status> {
            if (tag_id == kPageContentLinkTargets) {
                return kStatusOk;  // read on inside
            }
            if (tag_id == kLinkTarget) {
                return RecordLinkTarget(page, instance);
            }
            return std::nullopt;
        });
}

// Reads the attributes of the PageContent whose start tag came last into `page`.
Status ReadPageContentAttributes(PageRecord& page, FilterInstance* instance) {
    return ReadXpsAttributes(
        instance, [&](const char16_t* name, const char16_t* value, std::uint32_t units) -> Status {
            if (UTwsstrcmp(name, "Source") == 0) {
                return KeepName(value, units, page.source);
            }
            if (UTwsstrcmp(name, "Width") == 0) {
                return ReadNumber(value, &page.width);
            }
            if (UTwsstrcmp(name, "Height") == 0) {
                return ReadNumber(value, &page.height);
            }
            return kStatusOk;
        });
}

// What a page record holds, counted against the package's budget: a document's page list is
// made from a part that markup may name again and again (a FixedDocument of many pages
// referenced by every DocumentReference), and the records must not outgrow what reading its
// parts may cost.
std::uint64_t HeldBytes(const PageRecord& page) {
    std::uint64_t bytes = sizeof(PageRecord) + sizeof(char16_t) * page.source.length;
    for (std::int32_t i = 0; i < page.link_target_count; ++i) {
        bytes += sizeof(OwnedText) + sizeof(char16_t) * page.link_targets[i].length;
    }
    return bytes;
}

// Adds a PageRecord for the PageContent whose start tag came last, then passes over its
// content and end tag; kStatusFailed, the page left out, once the package's budget is spent.
Status RecordPage(DocRecord* document, FilterInstance* instance) {
    auto* grown = GrowByOne(document->pages, document->page_count);
    if (grown == nullptr) {
        return kStatusOutOfMemory;
    }
    document->pages = grown;
    PageRecord& page = document->pages[document->page_count++];
    page = {};
    const Status status = ReadPageContentAttributes(page, instance);
    if (status != kStatusOk) {
        return status;
    }
    const Status content = ReadPageContent(page, instance);
    if (content != kStatusOk) {
        return content;
    }
    if (PKGChargeBudget(document->part, HeldBytes(page)) != PKG_STATUS_OK) {
        DropLastPage(*document);
        return kStatusFailed;
    }
    return kStatusOk;
}

}  // namespace

Status LoadPageList(DocRecord* document, FilterInstance* instance) {
    ClearReader(instance);
    Status status = kStatusFailed;
    bool out_of_memory = false;
    const char16_t* source = document->source.text != nullptr ? document->source.text : u"";
    const std::uint16_t opened =
        PKGOpenFileByTarget(&document->part, source, instance->stream.sequence_part);
    out_of_memory = opened == PKG_STATUS_OUT_OF_MEMORY;
    if (opened == PKG_STATUS_OK) {
        const TagMap maps[] = {{kXpsNamespace, kXpsNamespaceId, kXpsNamespaceId, kDocumentTags}};
        const Status set_up = SetUpReader(instance, document->part, maps, 1);
        out_of_memory = set_up == kStatusOutOfMemory;
        if (set_up == kStatusOk) {
            out_of_memory = ReadRootChildren(instance, kFixedDocument, kPageContent, [&] {
                                return RecordPage(document, instance);
                            }) == kStatusOutOfMemory;
            status = CloseReader(instance);
        }
    }
    document->loaded = 1;
    document->list_out_of_memory = out_of_memory ? 1 : 0;
    if (out_of_memory) {
        ReleasePageList(*document);  // the pages recorded before are not the document's
        return kStatusOutOfMemory;
    }
    return status == kStatusOk && document->page_count > 0 ? kStatusOk : kStatusFailed;
}

}  // namespace xpsfilter
