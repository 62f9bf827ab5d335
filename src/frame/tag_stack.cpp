#include "frame/tag_stack.h"

#include "frame/heap.h"
#include "frame/xml_part.h"

namespace xpsfilter {
namespace {

constexpr std::int32_t kGrowth = 10;

}  // namespace

void ResetTagStack(TagStack& stack) { stack.depth = -1; }

bool PushTag(TagStack& stack, const TagRecord& tag) {
    const std::int32_t depth = stack.depth + 1;
    if (depth >= stack.capacity) {
        auto* grown =
            HeapReallocateArray(stack.entries, static_cast<std::size_t>(stack.capacity) + kGrowth);
        if (grown == nullptr) {
            return false;
        }
        stack.entries = grown;
        stack.capacity += kGrowth;
    }
    stack.depth = depth;
    stack.entries[depth] = tag;
    return true;
}

Status PopTag(TagStack& stack, const TagRecord& end_tag) {
    if (stack.depth < 0) {
        return kStatusEndTagWithoutElement;
    }
    const TagRecord& top = stack.entries[stack.depth];
    if (top.name_key != end_tag.name_key || top.tag_id != end_tag.tag_id) {
        return kStatusMismatchedEndTag;
    }
    --stack.depth;
    return kStatusOk;
}

void ReleaseTagStack(TagStack& stack) {
    HeapFree(stack.entries);
    stack = {};
}

std::uint16_t ReadNextTag(UTXMLReader* reader, TagRecord* tag) {
    std::uint16_t result = UT_STATUS_READ_AGAIN;
    while (result == UT_STATUS_READ_AGAIN) {
        result = UTXMLReadNextTag(reader, tag, 0);
    }
    return result;
}

Status SkipElement(UTXMLReader* reader, TagStack& stack) {
    const std::int32_t entry_depth = stack.depth;
    while (true) {
        TagRecord tag{};
        const std::uint16_t result = ReadNextTag(reader, &tag);
        if (!DeliversTag(result)) {
            return StatusOf(result);
        }
        if (IsEndTag(tag)) {
            const Status status = PopTag(stack, tag);
            if (status != kStatusOk || stack.depth < entry_depth) {
                return status;
            }
        } else if (!PushTag(stack, tag)) {
            return kStatusOutOfMemory;
        }
    }
}

}  // namespace xpsfilter
