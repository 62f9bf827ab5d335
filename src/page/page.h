// Page content: reading a FixedPage part into its PageRecord (graphics and text-only mode) and
// delivering the page to the host element by element. A delivery tells its caller when the
// page is done; moving the position on is the stream's.
#ifndef XPSFILTER_SRC_PAGE_PAGE_H_
#define XPSFILTER_SRC_PAGE_PAGE_H_

#include <cstddef>
#include <cstdint>

#include "frame/status.h"
#include "model/model.h"
#include "xpsfilter/marlbase.h"

namespace xpsfilter {

// Opens the page's part relative to its document's part and sets the reader up on it with the
// page tag maps, of which the first `required` must register, and records in the page's report
// whether the part could not be had, and whether for lack of memory. Gives true when the reader
// is set up; the part stays open in the page either way, until ClosePagePart.
[[nodiscard]] bool OpenPageReader(PageRecord* page, DocRecord* document, FilterInstance* instance,
                                  std::size_t required);
void ClosePagePart(PageRecord* page);

// Reads the FixedPage on the reader into the page's content model (graphics mode). Gives the
// status with which the reader was de-initialised; the page is marked parsed. A status met
// inside the page (a list or the tag stack that can't grow among them) only ends the parse:
// what was recorded before stays.
Status ParsePage(PageRecord* page, FilterInstance* instance);
// The same for text-only mode, by the same dispatcher: only the page's Glyphs elements are
// recorded; with the text geometry extension its canvases too, and with the document-structure
// extension as well, the Paths that carry a link or stand in a canvas that does.
Status ParsePageText(PageRecord* page, FilterInstance* instance);

// Before element `element` of a page with canvases: sends a canvas-leave record for each
// transformed canvas the output leaves and a canvas-enter record for each it enters, outermost
// first, from the canvas index of the position on. With the page-graphics extension a canvas's
// clip and opacity mask are entered after its transform; `page` names a mask's image.
void OutputCanvasState(std::int32_t canvas_count, const CanvasRecord* canvases,
                       std::int32_t element, FilterInstance* instance,
                       const PageRecord* page = nullptr);

// The links of element `index` (document-structure extension): its own, then those of the
// canvases it is the last element of, innermost first, each with its area in page units.
void OutputElementLinks(const PageRecord& page, std::int32_t index, FilterInstance* instance);

// Delivers the page's elements in graphics mode from the position's element index on, each
// followed by an element break; stops early when the host answers a break. Gives true when the
// last element was delivered.
[[nodiscard]] bool ReadGraphicsPage(const PageRecord& page, FilterInstance* instance);
// The same in text-only mode, the page parsed first when it was not; at the page's end its
// content is released. With the text geometry extension each run comes with its graphics-mode
// records and the canvas records around it, and with the document-structure extension too,
// the links. Gives true when the last element was delivered.
[[nodiscard]] bool ReadPageText(PageRecord* page, DocRecord* document, FilterInstance* instance);

// The page report (document-structure extension). Both parsers count each Glyphs and Path
// start tag, each element they pass over for its unknown name or namespace, and each Path's
// Fill.
void CountElementForReport(bool glyphs, FilterInstance* instance);
void CountUnknownElement(const TagRecord& tag, FilterInstance* instance);
// Text-only mode: a Path's Fill attribute, `units` with its zero; null for none (graphics mode
// counts it, and its dictionary geometry, as the Path is parsed). Data is not read, as
// converting every Path's geometry would cost text-only mode half its time.
void CountPathForReport(const char16_t* fill, std::uint32_t units, FilterInstance* instance);
// True for a page without Glyphs whose shapes look like text (XPS_PAGE_TEXT_AS_SHAPES).
bool TextDrawnAsShapes(const PageReportValue& report);
// The page's StoryFragments part (document-structure extension), found through the page part's
// relationships while it is open, read into the page's story nodes after its markup; a part
// that can't be read whole gives none and marks the report (story_damaged).
void ReadPageStory(PageRecord* page, FilterInstance* instance);
// Sends the page's story nodes (XPS_GRAPHIC_STORY_NODE).
void OutputPageStory(const PageRecord& page, FilterInstance* instance);
// Sends the page's XPS_GRAPHIC_PAGE_REPORT.
void OutputPageReport(const PageRecord& page, FilterInstance* instance);

}  // namespace xpsfilter

#endif  // XPSFILTER_SRC_PAGE_PAGE_H_
