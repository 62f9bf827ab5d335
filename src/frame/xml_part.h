// Setting the instance's one XML reader up on a part, with its tag maps, and reading the
// attributes of the element it stands on.
#ifndef XPSFILTER_SRC_FRAME_XML_PART_H_
#define XPSFILTER_SRC_FRAME_XML_PART_H_

#include <cstddef>
#include <cstdint>
#include <span>

#include "frame/instance.h"
#include "frame/status.h"

namespace xpsfilter {

inline constexpr const char* kXpsNamespace = "http://schemas.microsoft.com/xps/2005/06";
// The OpenXPS dialect's namespace: its tags read as the XPS namespace's, with the same ids.
inline constexpr const char* kOpenXpsNamespace = "http://schemas.openxps.org/oxps/v1.0";
inline constexpr const char* kCompatibilityNamespace =
    "http://schemas.openxmlformats.org/markup-compatibility/2006";
// Tags and unqualified attributes of the XPS namespace arrive with this namespace id.
inline constexpr std::uint32_t kXpsNamespaceId = 1024;
inline constexpr std::uint32_t kCompatibilityFirstId = 0x1D0000;
inline constexpr std::uint32_t kCompatibilityNamespaceId = 0x170000;

struct TagMap {
    const char* namespace_name;
    std::uint32_t first_id;
    std::uint32_t namespace_id;
    std::span<const UTXMLTagMapEntry> entries;
};

// Clears the reader, ending its use of a part first when it is still set up, so that no
// reader is lost.
void ClearReader(FilterInstance* instance);

// Clears the reader and sets it up on `part` with `maps`; a map of the XPS namespace is
// registered for the OpenXPS namespace too. The first `required` maps must register; the
// results of the others are not looked at. When a required map fails the reader
// is de-initialised. Gives kStatusOk, or the failing service's status.
Status SetUpReader(FilterInstance* instance, PKGFile* part, std::span<const TagMap> maps,
                   std::size_t required);

// The same on the IO handle `io`, which outlives the reader's use of it.
Status SetUpReaderOn(FilterInstance* instance, void* io, std::span<const TagMap> maps,
                     std::size_t required);

// Ends the reader's use of its part; gives the status with which it was de-initialised.
Status CloseReader(FilterInstance* instance);

// Calls `visit(namespace_id, name, name_units, value, value_units)` for each attribute of the
// element whose start tag came last, in markup order (as UTXMLGetNextAttribute gives them),
// until `visit` gives false.
template <typename Visit>
void ForEachAttribute(FilterInstance* instance, Visit visit) {
    std::uint32_t namespace_id = 0;
    const char16_t* name = nullptr;
    const char16_t* value = nullptr;
    std::uint32_t name_units = 0;
    std::uint32_t value_units = 0;
    while (UTXMLGetNextAttribute(&instance->stream.reader, &namespace_id, &name, &value,
                                 &name_units, &value_units) == UT_STATUS_OK) {
        if (!visit(namespace_id, name, name_units, value, value_units)) {
            return;
        }
    }
}

// Calls `read(name, value, units)` for each attribute of the element whose start tag came last
// that is in the XPS namespace and has a value length other than 0, until `read` gives a
// status other than kStatusOk, which is then given; kStatusOk when the attributes ran out.
template <typename Read>
Status ReadXpsAttributes(FilterInstance* instance, Read read) {
    Status status = kStatusOk;
    ForEachAttribute(instance, [&](std::uint32_t namespace_id, const char16_t* name, std::uint32_t,
                                   const char16_t* value, std::uint32_t value_units) {
        if (namespace_id == kXpsNamespaceId && value_units != 0) {
            status = read(name, value, value_units);
        }
        return status == kStatusOk;
    });
    return status;
}

// A number attribute's value read into `number`: the status of the number reader.
Status ReadNumber(const char16_t* value, double* number);

// True when the tag is an end tag.
inline bool IsEndTag(const TagRecord& tag) { return (tag.flags & UT_TAG_END) != 0; }

}  // namespace xpsfilter

#endif  // XPSFILTER_SRC_FRAME_XML_PART_H_
