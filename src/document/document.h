// The document model above page content: the documents of the sequence and their pages, read
// from the package's fixed-representation part and each document's FixedDocument part.
#ifndef XPSFILTER_SRC_DOCUMENT_DOCUMENT_H_
#define XPSFILTER_SRC_DOCUMENT_DOCUMENT_H_

#include <cstdint>

#include "page/page_model.h"
#include "page/values.h"
#include "xpsfilter/marlpack.h"

struct FilterInstance;

struct PageRecord {
    std::uint32_t parsed;  // 1 once a page parser has read the page, whatever the outcome
    PKGFile* part;         // open only while the page is parsed
    double width;          // page units; the FixedPage's own size replaces the PageContent's
    double height;
    OwnedText source;  // the page part's name, percent-decoded, relative to the document
    OwnedText name;
    std::int32_t canvas_count;
    CanvasRecord* canvases;
    std::int32_t element_count;
    ElementRef* elements;
};

struct DocRecord {
    std::uint32_t loaded;  // 1 once the page list was tried, also when it failed
    PKGFile* part;         // the FixedDocument part, open while the document lives
    OwnedText source;      // percent-decoded, a trailing "/" removed
    std::int32_t page_count;
    PageRecord* pages;
};

namespace xpsfilter {

// Opens the instance's input as a package and records one DocRecord per DocumentReference of
// its fixed-representation part. Gives 0 when at least one document was recorded, 9 otherwise.
std::uint16_t OpenPackageAndSequence(FilterInstance* instance);

// Reads the document's FixedDocument part into its page list; the document is marked loaded
// either way. Gives 0 when the list holds at least one page, 9 otherwise.
std::uint16_t LoadPageList(DocRecord* document, FilterInstance* instance);

// Decodes "%XY" escapes of `count` units (the terminating zero included) into `destination`,
// which has room for `count` units; each escape becomes the one unit of its byte value. Gives
// the number of units written, the zero included.
std::uint32_t PercentDecode(const char16_t* units, std::uint32_t count, char16_t* destination);

// Replaces `text` with the percent-decoded copy of `value` (`count` units with the zero).
// Gives false when the copy can't be allocated; `text` is then released.
bool CopyDecoded(const char16_t* value, std::uint32_t count, OwnedText& text);

// CopyDecoded for an attribute's value: 18 when the value text is absent, -102 when the copy
// can't be allocated, 0 otherwise.
std::uint16_t KeepDecoded(const char16_t* value, std::uint32_t count, OwnedText& text);

// Frees a kept text; it becomes zero.
void ReleaseText(OwnedText& text);

}  // namespace xpsfilter

#endif  // XPSFILTER_SRC_DOCUMENT_DOCUMENT_H_
