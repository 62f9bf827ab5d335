// A page drawn by the filter as an SVG document.
#ifndef XPSFILTER_HOST_SVG_H_
#define XPSFILTER_HOST_SVG_H_

#include <string>
#include <vector>

#include "graphics_sink.h"

namespace xpshost {

// The pages as SVG documents, one a page.
std::vector<std::string> PagesAsSvg(const std::vector<PageGraphics>& pages);
std::string PageAsSvg(const PageGraphics& page);

}  // namespace xpshost

#endif  // XPSFILTER_HOST_SVG_H_
