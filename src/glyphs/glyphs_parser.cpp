// The Glyphs element parser.
#include "filter/instance.h"
#include "filter/status.h"
#include "filter/tag_stack.h"
#include "glyphs/glyphs.h"
#include "page/page.h"

namespace xpsfilter {

// Until the run's attributes are read here, the element is recorded without a record, so that
// its place in the page (canvases, element breaks) is kept.
std::uint16_t ParseGlyphs(PageRecord* page, FilterInstance* instance) {
    StreamState& stream = instance->stream;
    const std::uint16_t status = SkipElement(&stream.reader, stream.tags);
    if (status != kStatusOk) {
        return status;
    }
    return AppendElement(page, kElementGlyphs, nullptr) ? kStatusOk : kStatusOutOfMemory;
}

}  // namespace xpsfilter
