// The end of a page's reading: the position moves on and the host gets the break that ends it.
#ifndef XPSFILTER_SRC_FILTER_PAGE_END_H_
#define XPSFILTER_SRC_FILTER_PAGE_END_H_

#include "document/document.h"
#include "filter/instance.h"

namespace xpsfilter {

// Moves the position to the next page of `document`, or past the document after its last
// page, and sends the break that ends the page: 2 after the last document, 3 otherwise.
void EndPage(FilterInstance* instance, const DocRecord* document);
// Moves the position past the current document (one whose page list failed gives no page) and
// sends the break that ends it.
void SkipDocument(FilterInstance* instance);

}  // namespace xpsfilter

#endif  // XPSFILTER_SRC_FILTER_PAGE_END_H_
