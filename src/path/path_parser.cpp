// The Path element parser.
#include "filter/instance.h"
#include "filter/status.h"
#include "filter/tag_stack.h"
#include "page/page.h"
#include "path/path.h"

namespace xpsfilter {

// Until the path's attributes are read here, the element is recorded without a record, so that
// its place in the page (canvases, element breaks) is kept.
std::uint16_t ParsePath(PageRecord* page, FilterInstance* instance) {
    StreamState& stream = instance->stream;
    const std::uint16_t status = SkipElement(&stream.reader, stream.tags);
    if (status != kStatusOk) {
        return status;
    }
    return AppendElement(page, kElementPath, nullptr) ? kStatusOk : kStatusOutOfMemory;
}

}  // namespace xpsfilter
