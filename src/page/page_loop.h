// The reading loop that both page parsers share: tags until the page's end or a failing
// status, then the reader closed and the page marked parsed, whatever happened.
#ifndef XPSFILTER_SRC_PAGE_PAGE_LOOP_H_
#define XPSFILTER_SRC_PAGE_PAGE_LOOP_H_

#include <cstdint>

#include "document/document.h"
#include "filter/instance.h"
#include "filter/status.h"
#include "filter/tag_stack.h"
#include "filter/xml_part.h"

namespace xpsfilter {

// Reads the page on the instance's reader: each end tag goes to `end_tag`, each start tag to
// `start_tag`, both giving a status; `go_on` false or a nonzero status ends the loop, and a
// status only ends it. Gives the status with which the reader was de-initialised.
template <typename EndTag, typename StartTag>
std::uint16_t ReadPageTags(PageRecord* page, FilterInstance* instance, const bool& go_on,
                           EndTag end_tag, StartTag start_tag) {
    StreamState& stream = instance->stream;
    ResetTagStack(stream.tags);
    std::uint16_t status = kStatusOk;
    while (go_on && status == kStatusOk) {
        TagRecord tag{};
        if (!DeliversTag(ReadNextTag(&stream.reader, &tag))) {
            break;
        }
        status = IsEndTag(tag) ? end_tag(tag) : start_tag(tag);
    }
    const std::uint16_t closed = UTXMLDeInit(&stream.reader);
    page->parsed = 1;
    return closed;
}

}  // namespace xpsfilter

#endif  // XPSFILTER_SRC_PAGE_PAGE_LOOP_H_
