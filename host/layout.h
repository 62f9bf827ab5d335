// The text of pages drawn by the filter, in reading order.
#ifndef XPSFILTER_HOST_LAYOUT_H_
#define XPSFILTER_HOST_LAYOUT_H_

#include <cstddef>
#include <string>
#include <vector>

#include "graphics_sink.h"

namespace xpshost {

// The runs of each page in reading order: lines by baseline top to bottom, runs left to right.
// As text (a line a line, a form feed between pages), or as JSON lines.
std::string PagesAsLayoutText(const std::vector<PageGraphics>& pages);
std::string PagesAsLayoutJson(const std::vector<PageGraphics>& pages);
// One page of each, appended to `out`; `number` counts pages from 1.
void AppendLayoutText(const PageGraphics& page, std::size_t number, std::string& out);
void AppendLayoutJson(const PageGraphics& page, std::size_t number, std::string& out);

}  // namespace xpshost

#endif  // XPSFILTER_HOST_LAYOUT_H_
