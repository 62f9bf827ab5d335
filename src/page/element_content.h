// The reading loop that the elements of a page share (Glyphs, Path, their property elements,
// the geometry elements): their children are read or skipped up to the element's own end tag.
#ifndef XPSFILTER_SRC_PAGE_ELEMENT_CONTENT_H_
#define XPSFILTER_SRC_PAGE_ELEMENT_CONTENT_H_

#include <cstdint>
#include <optional>

#include "filter/instance.h"
#include "filter/status.h"
#include "filter/tag_stack.h"
#include "filter/xml_part.h"

namespace xpsfilter {

// Reads on from the start tag of an element, which was pushed last, up to and including its end
// tag. `is_own(tag_id)` names the XPS elements of this kind: their end tag ends the loop, and
// one nested inside gives 9. Each other XPS start tag goes to
// `read_child(tag_id)`, which gives a status, or nothing for a child to skip with its content.
// Gives 0 after the end tag, or the first nonzero status met.
template <typename IsOwn, typename ReadChild>
std::uint16_t ReadElementContent(FilterInstance* instance, IsOwn is_own, ReadChild read_child) {
    StreamState& stream = instance->stream;
    while (true) {
        TagRecord tag{};
        const std::uint16_t result = ReadNextTag(&stream.reader, &tag);
        if (!DeliversTag(result)) {
            return result;
        }
        const bool ours = tag.namespace_id == kXpsNamespaceId;
        std::uint16_t status = kStatusOk;
        if (IsEndTag(tag)) {
            status = PopTag(stream.tags, tag);
            if (status == kStatusOk && ours && is_own(tag.tag_id)) {
                return kStatusOk;
            }
        } else if (!PushTag(stream.tags, tag)) {
            return kStatusOutOfMemory;
        } else if (ours && is_own(tag.tag_id)) {
            return kStatusMismatchedEndTag;
        } else {
            const std::optional<std::uint16_t> read = ours ? read_child(tag.tag_id) : std::nullopt;
            status = read ? *read : SkipElement(&stream.reader, stream.tags);
        }
        if (status != kStatusOk) {
            return status;
        }
    }
}

}  // namespace xpsfilter

#endif  // XPSFILTER_SRC_PAGE_ELEMENT_CONTENT_H_
