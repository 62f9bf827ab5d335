// Reading a FixedDocument part into the document's page list.
#include <array>

#include "document/document.h"
#include "document/root_loop.h"
#include "filter/heap.h"
#include "filter/instance.h"
#include "filter/status.h"
#include "filter/tag_stack.h"
#include "filter/xml_part.h"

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
std::uint16_t ReadPageContentAttributes(PageRecord& page, FilterInstance* instance) {
    return ReadXpsAttributes(
        instance,
        [&](const char16_t* name, const char16_t* value, std::uint32_t units) -> std::uint16_t {
            if (UTwsstrcmp(name, "Source") == 0) {
                return KeepDecoded(value, units, page.source);
            }
            if (UTwsstrcmp(name, "Width") == 0) {
                return UTXMLGetDouble(value, &page.width, nullptr);
            }
            if (UTwsstrcmp(name, "Height") == 0) {
                return UTXMLGetDouble(value, &page.height, nullptr);
            }
            return kStatusOk;
        });
}

// Adds a PageRecord for the PageContent whose start tag came last, then passes over its
// content and end tag.
std::uint16_t RecordPage(DocRecord* document, FilterInstance* instance) {
    StreamState& stream = instance->stream;
    auto* grown = GrowByOne(document->pages, document->page_count);
    if (grown == nullptr) {
        return kStatusOutOfMemory;
    }
    document->pages = grown;
    PageRecord& page = document->pages[document->page_count++];
    page = {};
    const std::uint16_t status = ReadPageContentAttributes(page, instance);
    if (status != kStatusOk) {
        return status;
    }
    return SkipElement(&stream.reader, stream.tags);
}

}  // namespace

std::uint16_t LoadPageList(DocRecord* document, FilterInstance* instance) {
    ClearReader(instance);
    std::uint16_t status = kStatusFailed;
    const char16_t* source = document->source.text != nullptr ? document->source.text : u"";
    if (PKGOpenFileByTarget(&document->part, source, instance->stream.sequence_part) ==
        PKG_STATUS_OK) {
        const TagMap maps[] = {{kXpsNamespace, kXpsNamespaceId, kXpsNamespaceId, kDocumentTags}};
        if (SetUpReader(instance, document->part, maps, 1) == UT_STATUS_OK) {
            ReadRootChildren(instance, kFixedDocument, kPageContent,
                             [&] { return RecordPage(document, instance); });
            status = UTXMLDeInit(&instance->stream.reader);
        }
    }
    document->loaded = 1;
    return status == kStatusOk && document->page_count > 0 ? kStatusOk : kStatusFailed;
}

}  // namespace xpsfilter
