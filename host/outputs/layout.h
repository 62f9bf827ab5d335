// The text of pages drawn by the filter, in reading order.
#ifndef XPSFILTER_HOST_OUTPUTS_LAYOUT_H_
#define XPSFILTER_HOST_OUTPUTS_LAYOUT_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "device/graphics_sink.h"

namespace xpshost {

// The lines of each page in reading order: blocks (columns, cells, paragraphs) top to bottom and
// side by side in the page's direction, the lines of a block top to bottom. As text (a line a
// line, a form feed between pages), or as JSON lines: "file", "document" (from 1), "page" (from
// 1 within its document), "index" (from 1 across the sequence), the line's box "x", "y",
// "width", "height" in page units, its "size" and "text".
std::string PagesAsLayoutText(const std::vector<PageGraphics>& pages);
std::string PagesAsLayoutJson(const std::vector<PageGraphics>& pages, std::string_view file);
// One page of each, appended to `out`; `number` counts pages from 1 across the sequence.
void AppendLayoutText(const PageGraphics& page, std::size_t number, std::string& out);
void AppendLayoutJson(const PageGraphics& page, std::size_t number, std::string_view file,
                      std::string& out);

}  // namespace xpshost

#endif  // XPSFILTER_HOST_OUTPUTS_LAYOUT_H_
