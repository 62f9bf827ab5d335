// The document structure above page content: the documents of the sequence and their pages,
// read from the package's fixed-representation part and each document's FixedDocument part.
#ifndef XPSFILTER_SRC_DOCUMENT_DOCUMENT_H_
#define XPSFILTER_SRC_DOCUMENT_DOCUMENT_H_

#include "frame/status.h"
#include "model/model.h"

namespace xpsfilter {

// Opens the instance's input as a package and records one DocRecord per DocumentReference of
// its fixed-representation part. Gives kStatusOk when at least one document was recorded,
// kStatusFailed otherwise.
Status OpenPackageAndSequence(FilterInstance* instance);

// Reads the document's FixedDocument part into its page list; the document is marked loaded
// either way. Gives kStatusOk when the list holds at least one page, kStatusFailed otherwise.
Status LoadPageList(DocRecord* document, FilterInstance* instance);

// Sends the OutlineEntry records of every document's DocumentStructure part (document-structure
// extension); a part that can't be read to its end sends none and marks its document.
void OutputOutlines(FilterInstance* instance);

}  // namespace xpsfilter

#endif  // XPSFILTER_SRC_DOCUMENT_DOCUMENT_H_
