// Page content: reading a FixedPage part into its PageRecord (graphics and text-only mode) and
// the text-only delivery of a page.
#ifndef XPSFILTER_SRC_PAGE_PAGE_H_
#define XPSFILTER_SRC_PAGE_PAGE_H_

#include <cstdint>
#include <span>

#include "document/document.h"
#include "filter/xml_part.h"

namespace xpsfilter {

// The page tag map (XPS namespace) and the markup-compatibility tag map, in that order.
std::span<const TagMap> PageTagMaps();

// Opens the page's part relative to its document's part and sets the reader up on it with the
// page tag maps, of which the first `required` must register. Gives true when the reader is
// set up; the part stays open in the page either way, until ClosePagePart.
bool OpenPageReader(PageRecord* page, DocRecord* document, FilterInstance* instance,
                    std::size_t required);
void ClosePagePart(PageRecord* page);

// Appends one element to the page's element list. Gives false when the list can't grow; the
// list is then as it was.
bool AppendElement(PageRecord* page, std::uint32_t kind, void* record);

// Reads the FixedPage on the reader into the page's content model (graphics mode). Gives the
// status with which the reader was de-initialised; the page is marked parsed.
std::uint16_t ParsePage(PageRecord* page, DocRecord* document, FilterInstance* instance);
// The same for text-only mode: only the page's Glyphs elements are recorded.
std::uint16_t ParsePageText(PageRecord* page, DocRecord* document, FilterInstance* instance);
// Before element `element` of a page with canvases: sends a canvas-leave record for each
// transformed canvas the output leaves and a canvas-enter record for each it enters, outermost
// first, from the canvas index of the position on.
void OutputCanvasState(std::int32_t canvas_count, const CanvasRecord* canvases,
                       std::int32_t element, FilterInstance* instance);

// Delivers the current page's text (text-only mode), from the element index on, stopping
// early when the host answers an element break; at the page's end releases its content and
// moves the position to the next page.
void ReadPageText(FilterInstance* instance);

}  // namespace xpsfilter

#endif  // XPSFILTER_SRC_PAGE_PAGE_H_
