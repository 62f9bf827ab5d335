// The reading loops that every XML part reader shares. None recurses: nesting is tracked
// through the tag stack.
//   ReadRootChildren: one root element whose children of one kind are recorded and whose other
//     content is passed over (the sequence and document parts).
//   ReadElementContent: an element's children read or skipped up to its own end tag (Glyphs,
//     Path, their property elements, the geometry elements).
#ifndef XPSFILTER_SRC_FRAME_ELEMENT_LOOPS_H_
#define XPSFILTER_SRC_FRAME_ELEMENT_LOOPS_H_

#include <cstdint>
#include <optional>

#include "frame/instance.h"
#include "frame/status.h"
#include "frame/tag_stack.h"
#include "frame/xml_part.h"

namespace xpsfilter {

// Reads the part on the instance's reader until the end tag of the XPS element `root_id`.
// Each XPS start tag `child_id` goes to `record_child` (giving a status); other elements are
// skipped with their content. A second root, a read error, an unbalanced end tag, a stack that
// can't grow or a status other than kStatusOk ends the loop. Gives kStatusOutOfMemory when
// memory ran out, kStatusOk otherwise: what was recorded before is kept either way.
template <typename RecordChild>
Status ReadRootChildren(FilterInstance* instance, std::uint32_t root_id, std::uint32_t child_id,
                        RecordChild record_child) {
    StreamState& stream = instance->stream;
    ResetTagStack(stream.tags);
    bool root_met = false;
    bool go_on = true;
    Status status = kStatusOk;
    while (go_on && status == kStatusOk) {
        TagRecord tag{};
        const std::uint16_t result = ReadNextTag(&stream.reader, &tag);
        if (!DeliversTag(result)) {
            status = StatusOf(result);
            break;
        }
        const bool ours = tag.namespace_id == kXpsNamespaceId;
        if (IsEndTag(tag)) {
            go_on = !(ours && tag.tag_id == root_id);
            status = PopTag(stream.tags, tag);
        } else if (!PushTag(stream.tags, tag)) {
            return kStatusOutOfMemory;
        } else if (ours && tag.tag_id == root_id) {
            if (root_met) {
                break;
            }
            root_met = true;
        } else if (ours && tag.tag_id == child_id) {
            status = record_child();
        } else {
            status = SkipElement(&stream.reader, stream.tags);
        }
    }
    return status == kStatusOutOfMemory ? kStatusOutOfMemory : kStatusOk;
}

// Reads on from the start tag of an element, which was pushed last, up to and including its end
// tag. `is_own(tag_id)` names the XPS elements of this kind: their end tag ends the loop, and
// one nested inside gives kStatusMismatchedEndTag. Each other XPS start tag goes to
// `read_child(tag_id)`, which gives a status, or nothing for a child to skip with its content.
// Gives kStatusOk after the end tag, or the first other status met.
template <typename IsOwn, typename ReadChild>
Status ReadElementContent(FilterInstance* instance, IsOwn is_own, ReadChild read_child) {
    StreamState& stream = instance->stream;
    while (true) {
        TagRecord tag{};
        const std::uint16_t result = ReadNextTag(&stream.reader, &tag);
        if (!DeliversTag(result)) {
            return StatusOf(result);
        }
        const bool ours = tag.namespace_id == kXpsNamespaceId;
        Status status = kStatusOk;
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
            const std::optional<Status> read = ours ? read_child(tag.tag_id) : std::nullopt;
            status = read ? *read : SkipElement(&stream.reader, stream.tags);
        }
        if (status != kStatusOk) {
            return status;
        }
    }
}

}  // namespace xpsfilter

#endif  // XPSFILTER_SRC_FRAME_ELEMENT_LOOPS_H_
