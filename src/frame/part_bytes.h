// A package part read whole into the filter's heap: the embedded fonts and the colour profiles.
#ifndef XPSFILTER_SRC_FRAME_PART_BYTES_H_
#define XPSFILTER_SRC_FRAME_PART_BYTES_H_

#include <cstddef>
#include <cstdint>

#include "frame/status.h"
#include "xpsfilter/marlpack.h"

namespace xpsfilter {

// The whole part into a heap block (`*bytes`, released with HeapFree). kStatusFailed when it
// can't be read, is empty or is larger than `most` bytes (it is read no further then);
// kStatusOutOfMemory when the block can't grow.
Status ReadWholePart(PKGFile* part, std::size_t most, std::uint8_t** bytes, std::size_t* size);

}  // namespace xpsfilter

#endif  // XPSFILTER_SRC_FRAME_PART_BYTES_H_
