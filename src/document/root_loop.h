// The reading loop that the sequence and document parts share: one root element whose children
// of one kind are recorded and whose other content is passed over.
#ifndef XPSFILTER_SRC_DOCUMENT_ROOT_LOOP_H_
#define XPSFILTER_SRC_DOCUMENT_ROOT_LOOP_H_

#include <cstdint>

#include "filter/instance.h"
#include "filter/status.h"
#include "filter/tag_stack.h"
#include "filter/xml_part.h"

namespace xpsfilter {

// Reads the part on the instance's reader until the end tag of the XPS element `root_id`.
// Each XPS start tag `child_id` goes to `record_child` (giving a status); other elements are
// skipped with their content. A second root, a read error, an unbalanced end tag, a stack that
// can't grow or a nonzero status ends the loop.
template <typename RecordChild>
void ReadRootChildren(FilterInstance* instance, std::uint32_t root_id, std::uint32_t child_id,
                      RecordChild record_child) {
    StreamState& stream = instance->stream;
    ResetTagStack(stream.tags);
    bool root_met = false;
    bool go_on = true;
    std::uint16_t status = kStatusOk;
    while (go_on && status == kStatusOk) {
        TagRecord tag{};
        if (!DeliversTag(ReadNextTag(&stream.reader, &tag))) {
            return;
        }
        const bool ours = tag.namespace_id == kXpsNamespaceId;
        if (IsEndTag(tag)) {
            go_on = !(ours && tag.tag_id == root_id);
            status = PopTag(stream.tags, tag);
        } else if (!PushTag(stream.tags, tag)) {
            return;
        } else if (ours && tag.tag_id == root_id) {
            if (root_met) {
                return;
            }
            root_met = true;
        } else if (ours && tag.tag_id == child_id) {
            status = record_child();
        } else {
            status = SkipElement(&stream.reader, stream.tags);
        }
    }
}

}  // namespace xpsfilter

#endif  // XPSFILTER_SRC_DOCUMENT_ROOT_LOOP_H_
