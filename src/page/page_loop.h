// The reading loop that both page parsers share: tags until the page's end or a failing
// status, then the reader closed and the page marked parsed, whatever happened.
#ifndef XPSFILTER_SRC_PAGE_PAGE_LOOP_H_
#define XPSFILTER_SRC_PAGE_PAGE_LOOP_H_

#include <cstdint>

#include "frame/instance.h"
#include "frame/status.h"
#include "frame/tag_stack.h"
#include "frame/xml_part.h"
#include "model/model.h"

namespace xpsfilter {

// Reads the page on the instance's reader: each end tag goes to `end_tag`, each start tag to
// `start_tag`, both giving a status; `go_on` false or a status other than kStatusOk ends the
// loop, and a status only ends it. Gives the status with which the reader was de-initialised.
template <typename EndTag, typename StartTag>
Status ReadPageTags(PageRecord* page, FilterInstance* instance, const bool& go_on, EndTag end_tag,
                    StartTag start_tag) {
    StreamState& stream = instance->stream;
    ResetTagStack(stream.tags);
    Status status = kStatusOk;
    while (go_on && status == kStatusOk) {
        TagRecord tag{};
        if (!DeliversTag(ReadNextTag(&stream.reader, &tag))) {
            break;
        }
        status = IsEndTag(tag) ? end_tag(tag) : start_tag(tag);
    }
    const Status closed = CloseReader(instance);
    page->parsed = 1;
    return closed;
}

}  // namespace xpsfilter

#endif  // XPSFILTER_SRC_PAGE_PAGE_LOOP_H_
