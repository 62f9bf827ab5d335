// Opening the package and reading its document sequence.
#include <array>
#include <bit>

#include "document/document.h"
#include "frame/element_loops.h"
#include "frame/heap.h"
#include "frame/instance.h"
#include "frame/xml_part.h"

namespace xpsfilter {
namespace {

// The root relationship of each dialect: XPS 1.0, then OpenXPS.
constexpr const char* kFixedRepresentationRelationships[] = {
    "http://schemas.microsoft.com/xps/2005/06/fixedrepresentation",
    "http://schemas.openxps.org/oxps/v1.0/fixedrepresentation",
};

constexpr std::uint32_t kDocumentReference = 1;
constexpr std::uint32_t kFixedDocumentSequence = 2;
constexpr std::array<UTXMLTagMapEntry, 2> kSequenceTags{{
    {kDocumentReference, "DocumentReference"},
    {kFixedDocumentSequence, "FixedDocumentSequence"},
}};

// Adds a DocRecord for the DocumentReference whose start tag came last.
Status RecordDocument(FilterInstance* instance) {
    StreamState& stream = instance->stream;
    const char16_t* value = nullptr;
    std::uint32_t units = 0;
    const std::uint16_t found =
        UTXMLGetAttribute(&stream.reader, kXpsNamespaceId, "Source", &value, &units);
    if (found != UT_STATUS_OK) {
        return StatusOf(found);
    }
    auto* grown = GrowByOne(stream.documents, stream.document_count);
    if (grown == nullptr) {
        return kStatusOutOfMemory;
    }
    stream.documents = grown;
    DocRecord& document = stream.documents[stream.document_count++];
    document = {};
    if (value == nullptr || units == 0) {
        return kStatusOk;
    }
    if (!CopyName(value, units, document.source)) {
        return kStatusOutOfMemory;
    }
    OwnedText& source = document.source;
    if (source.length >= 3 && source.text[source.length - 2] == u'/') {
        source.text[source.length - 2] = u'\0';
        --source.length;
    }
    return kStatusOk;
}

}  // namespace

// The failure of a package call: memory running out, or anything else.
Status FailureOfPackage(std::uint16_t status) {
    return status == PKG_STATUS_OUT_OF_MEMORY ? kStatusOutOfMemory : kStatusFailed;
}

Status OpenPackageAndSequence(FilterInstance* instance) {
    StreamState& stream = instance->stream;
    ClearReader(instance);
    stream.position.next_font_id = 65536;
    const std::uint16_t initialised = PKGInit(std::bit_cast<void*>(stream.file), &stream.package);
    if (initialised != PKG_STATUS_OK) {
        return FailureOfPackage(initialised);
    }
    std::uint16_t found = PKG_STATUS_NOT_FOUND;
    for (const char* relationship : kFixedRepresentationRelationships) {
        found = PKGOpenFileByType(&stream.sequence_part, 0, relationship, stream.package);
        if (found != PKG_STATUS_NOT_FOUND) {
            break;
        }
    }
    if (found != PKG_STATUS_OK) {
        return FailureOfPackage(found);
    }
    const TagMap maps[] = {{kXpsNamespace, kXpsNamespaceId, kXpsNamespaceId, kSequenceTags}};
    const Status set_up = SetUpReader(instance, stream.sequence_part, maps, 1);
    if (set_up != kStatusOk) {
        return set_up == kStatusOutOfMemory ? set_up : kStatusFailed;
    }
    const Status read = ReadRootChildren(instance, kFixedDocumentSequence, kDocumentReference,
                                         [instance] { return RecordDocument(instance); });
    if (CloseReader(instance) != kStatusOk) {
        return kStatusFailed;
    }
    if (read == kStatusOutOfMemory) {
        return read;  // the documents named before would be a wrong sequence
    }
    return stream.document_count > 0 ? kStatusOk : kStatusFailed;
}

}  // namespace xpsfilter
