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
constexpr std::array<UTXMLTagMapEntry, 3> kDocumentTags{{
    {kFixedDocument, "FixedDocument"},
    {kLinkTarget, "LinkTarget"},
    {kPageContent, "PageContent"},
}};

// Reads the attributes of the PageContent whose start tag came last into `page`.
Status ReadPageContentAttributes(PageRecord& page, FilterInstance* instance) {
    return ReadXpsAttributes(
        instance, [&](const char16_t* name, const char16_t* value, std::uint32_t units) -> Status {
            if (UTwsstrcmp(name, "Source") == 0) {
                return KeepDecoded(value, units, page.source);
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

// Adds a PageRecord for the PageContent whose start tag came last, then passes over its
// content and end tag.
Status RecordPage(DocRecord* document, FilterInstance* instance) {
    StreamState& stream = instance->stream;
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
    return SkipElement(&stream.reader, stream.tags);
}

}  // namespace

Status LoadPageList(DocRecord* document, FilterInstance* instance) {
    ClearReader(instance);
    Status status = kStatusFailed;
    const char16_t* source = document->source.text != nullptr ? document->source.text : u"";
    if (PKGOpenFileByTarget(&document->part, source, instance->stream.sequence_part) ==
        PKG_STATUS_OK) {
        const TagMap maps[] = {{kXpsNamespace, kXpsNamespaceId, kXpsNamespaceId, kDocumentTags}};
        if (SetUpReader(instance, document->part, maps, 1) == kStatusOk) {
            ReadRootChildren(instance, kFixedDocument, kPageContent,
                             [&] { return RecordPage(document, instance); });
            status = CloseReader(instance);
        }
    }
    document->loaded = 1;
    return status == kStatusOk && document->page_count > 0 ? kStatusOk : kStatusFailed;
}

}  // namespace xpsfilter
