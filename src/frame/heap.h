// The filter's heap: three calls over the process heap. Tests link a heap of their own in place
// of heap.cpp, one that can make any allocation fail.
#ifndef XPSFILTER_SRC_FRAME_HEAP_H_
#define XPSFILTER_SRC_FRAME_HEAP_H_

#include <bit>
#include <cstddef>
#include <cstdint>

namespace xpsfilter {

// A zero-filled block of `bytes`, or null.
void* HeapAllocate(std::size_t bytes);
// The block grown or shrunk to `bytes`, contents kept (bytes beyond the old size undefined),
// or null, leaving `block` as it was. A null `block` allocates.
void* HeapReallocate(void* block, std::size_t bytes);
// Null is accepted.
void HeapFree(void* block);

// Allocates `count` zero-filled objects of a trivial type; null when the heap gives nothing or
// the size overflows.
template <typename T>
T* HeapAllocateArray(std::size_t count) {
    if (count > static_cast<std::size_t>(-1) / sizeof(T)) {
        return nullptr;
    }
    return static_cast<T*>(HeapAllocate(count * sizeof(T)));
}

// Grows or shrinks an array of a trivial type to `count` objects; null on failure, leaving
// `array` as it was.
template <typename T>
T* HeapReallocateArray(T* array, std::size_t count) {
    if (count > static_cast<std::size_t>(-1) / sizeof(T)) {
        return nullptr;
    }
    return static_cast<T*>(HeapReallocate(array, count * sizeof(T)));
}

// Makes room for one more entry after the `count` entries of `array`, for lists whose length is
// their count. The block grows to the next power of two, so that it is reallocated only when
// the count reaches one: appending n entries costs O(n), not O(n²). Gives the array, or null
// when it can't grow, leaving `array` as it was.
template <typename T>
T* GrowByOne(T* array, std::int32_t count) {
    if (count < 0) {
        return nullptr;
    }
    const auto held = static_cast<std::size_t>(count);
    if (array != nullptr && held != 0 && !std::has_single_bit(held)) {
        return array;  // the block has room up to the next power of two
    }
    return HeapReallocateArray(array, held == 0 ? 1 : held * 2);
}

}  // namespace xpsfilter

#endif  // XPSFILTER_SRC_FRAME_HEAP_H_
