#include "frame/tag_stack.h"

#include <climits>

#include "frame/heap.h"
#include "frame/xml_part.h"

namespace xpsfilter {
namespace {

constexpr std::int32_t kFirstCapacity = 16;

}  // namespace

void ResetTagStack(TagStack& stack) { stack.depth = -1; }

bool PushTag(TagStack& stack, const TagRecord& tag) {
    const std::int32_t depth = stack.depth + 1;
    if (depth >= stack.capacity) {
        // Doubling: a page nested n deep costs O(n) copying, whatever the allocator.
        if (stack.capacity > INT32_MAX / 2) {
            return false;
        }
        const std::int32_t capacity =
            stack.capacity < kFirstCapacity ? kFirstCapacity : stack.capacity * 2;
        auto* grown = HeapReallocateArray(stack.entries, static_cast<std::size_t>(capacity));
        if (grown == nullptr) {
            return false;
        }
        stack.entries = grown;
        stack.capacity = capacity;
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
