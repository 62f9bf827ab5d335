#include "frame/heap.h"

#include <cstdlib>

namespace xpsfilter {

void* HeapAllocate(std::size_t bytes) { return std::calloc(1, bytes == 0 ? 1 : bytes); }

void* HeapReallocate(void* block, std::size_t bytes) {
    return std::realloc(block, bytes == 0 ? 1 : bytes);
}

void HeapFree(void* block) { std::free(block); }

}  // namespace xpsfilter
