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
    UTXMLReader* reader = &instance->stream.reader;
    std::uint32_t namespace_id = 0;
    const char16_t* name = nullptr;
    const char16_t* value = nullptr;
    std::uint32_t name_units = 0;
    std::uint32_t value_units = 0;
    while (UTXMLGetNextAttribute(reader, &namespace_id, &name, &value, &name_units, &value_units) ==
           UT_STATUS_OK) {
        if (namespace_id != kXpsNamespaceId || value_units == 0) {
            continue;
        }
        std::uint16_t status = kStatusOk;
        if (UTwsstrcmp(name, "Source") == 0) {
            if (value == nullptr) {
                status = kStatusNoValue;
            } else if (!CopyDecoded(value, value_units, page.source)) {
                status = kStatusOutOfMemory;
            }
        } else if (UTwsstrcmp(name, "Width") == 0) {
            status = UTXMLGetDouble(value, &page.width, nullptr);
        } else if (UTwsstrcmp(name, "Height") == 0) {
            status = UTXMLGetDouble(value, &page.height, nullptr);
        }
        if (status != kStatusOk) {
            return status;
        }
    }
    return kStatusOk;
}

// Adds a PageRecord for the PageContent whose start tag came last, then passes over its
// content and end tag.
std::uint16_t RecordPage(DocRecord* document, FilterInstance* instance) {
    StreamState& stream = instance->stream;
    auto* grown =
        HeapReallocateArray(document->pages, static_cast<std::size_t>(document->page_count) + 1);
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
