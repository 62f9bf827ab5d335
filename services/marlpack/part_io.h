// The IO handle of an open part: reads the part's inflated bytes, and hands them over to a
// reader that takes them (UTIO_QUERY_TAKE_BYTES), so that a parsed part is held once. Read again
// after that, the part is inflated anew.
#ifndef XPSFILTER_SERVICES_MARLPACK_PART_IO_H_
#define XPSFILTER_SERVICES_MARLPACK_PART_IO_H_

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "archive.h"

namespace marlpack {

// What a part handle reads: the part's bytes while it holds them, and how to inflate them again.
struct PartBytes {
    std::shared_ptr<const Archive> archive;
    std::string key;
    std::vector<std::uint8_t> bytes;
    std::uint64_t size = 0;
    bool given_away = false;  // `bytes` went to a reader; inflate again to read
};

// A handle over `part`, which must outlive it; null when memory runs out.
void* OpenPartHandle(PartBytes* part);
void ClosePartHandle(void* handle);

}  // namespace marlpack

#endif  // XPSFILTER_SERVICES_MARLPACK_PART_IO_H_
