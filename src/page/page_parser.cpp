// The graphics-mode page parser.
#include "filter/instance.h"
#include "page/page.h"

namespace xpsfilter {

// Pages are delivered without elements until the page markup is read here.
std::uint16_t ParsePage(PageRecord* page, DocRecord* /*document*/, FilterInstance* instance) {
    const std::uint16_t status = UTXMLDeInit(&instance->stream.reader);
    page->parsed = 1;
    return status;
}

}  // namespace xpsfilter
