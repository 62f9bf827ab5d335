// The tag stack: the open elements of the XML part being read, checked against each end tag,
// and SkipElement, which passes over an element the reader does not use.
#ifndef XPSFILTER_SRC_FRAME_TAG_STACK_H_
#define XPSFILTER_SRC_FRAME_TAG_STACK_H_

#include <cstdint>

#include "frame/instance.h"
#include "frame/status.h"

namespace xpsfilter {

// At the start of each part: empty, the array and its capacity kept.
void ResetTagStack(TagStack& stack);
// Pushes a start tag, growing the array by 10 entries when it is full. Gives false when it
// can't grow; the stack is then as it was.
[[nodiscard]] bool PushTag(TagStack& stack, const TagRecord& tag);
// Checks an end tag against the top entry: kStatusEndTagWithoutElement when the stack is empty,
// kStatusOk (and the entry popped) when name key and tag id match, kStatusMismatchedEndTag
// otherwise.
Status PopTag(TagStack& stack, const TagRecord& end_tag);
// Frees the array; the stack is then zero.
void ReleaseTagStack(TagStack& stack);

// True when UTXMLReadNextTag's result delivers a tag (UT_STATUS_OK or
// UT_STATUS_TAG_STILL_DELIVERED).
inline bool DeliversTag(std::uint16_t result) {
    return result == UT_STATUS_OK || result == UT_STATUS_TAG_STILL_DELIVERED;
}

// Reads the next tag, reading again on UT_STATUS_READ_AGAIN. Gives the reader's result.
[[nodiscard]] std::uint16_t ReadNextTag(UTXMLReader* reader, TagRecord* tag);

// Passes over the element whose start tag was pushed last, with all its content, up to and
// including its end tag. Gives kStatusOk after that end tag, the reader's result when it ends
// the part, PopTag's status for an unbalanced end tag, or kStatusOutOfMemory when the stack
// can't grow.
Status SkipElement(UTXMLReader* reader, TagStack& stack);

}  // namespace xpsfilter

#endif  // XPSFILTER_SRC_FRAME_TAG_STACK_H_
