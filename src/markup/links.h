// Links (document-structure extension): the areas of linked elements in page units, the
// targets their URIs name in the package, and the link records.
#ifndef XPSFILTER_SRC_MARKUP_LINKS_H_
#define XPSFILTER_SRC_MARKUP_LINKS_H_

#include <cstdint>
#include <optional>

#include "frame/status.h"
#include "model/model.h"

namespace xpsfilter {

// A rectangle in page units, grown point by point; empty until the first.
struct LinkArea {
    bool any;
    double left;
    double top;
    double right;
    double bottom;
    // The area of something inside could not be found (for lack of memory, which was
    // signalled): the rectangle is not the link's, and the link is not sent.
    bool unknown;
};
void AddPoint(LinkArea& area, double x, double y);
void AddArea(LinkArea& area, const LinkArea& other);

// Maps (x, y) from the coordinates of `canvas` to the page's, through it and the canvases
// around it.
void CanvasToPage(const PageRecord& page, std::int32_t canvas, double& x, double& y);

// Where a link leads: document and page from 0 and the page across the sequence, or -1 each.
struct LinkTarget {
    std::int32_t document;
    std::int32_t page;
    std::int32_t index;
};
// The target of `uri` (`units` with its zero) met in the part `base` (its name from the package
// root) of document `document`: a URI with a scheme is external; otherwise its part (the part
// name before "#", resolved from `base`) names a FixedDocument or a page of the package, or
// nothing (any document, `document` first), and its fragment a LinkTarget of a page there, or,
// when no LinkTarget has that name and it is a number, the page of that number from 1. Only
// documents whose page list was read are searched. Nothing when a part name the search
// compares can't be allocated.
std::optional<LinkTarget> ResolveLink(const char16_t* uri, std::uint32_t units,
                                      const OwnedText& base, std::int32_t document,
                                      FilterInstance* instance);
// The name from the package root of page `page` of document `document`. kStatusFailed when there
// is no such page, kStatusOutOfMemory when the name can't be allocated.
[[nodiscard]] Status PagePartName(FilterInstance* instance, std::int32_t document,
                                  std::int32_t page, OwnedText& name);

// Sends the XPS_GRAPHIC_LINK of an element (XPS_LINK_*) of the page at the position, with `uri`
// over `area`. A link whose target can't be found for lack of memory is signalled, not sent.
void OutputLink(const OwnedText& uri, const LinkArea& area, std::uint32_t element,
                FilterInstance* instance);

}  // namespace xpsfilter

#endif  // XPSFILTER_SRC_MARKUP_LINKS_H_
