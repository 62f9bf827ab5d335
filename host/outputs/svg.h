// A page drawn by the filter as an SVG document.
#ifndef XPSFILTER_HOST_OUTPUTS_SVG_H_
#define XPSFILTER_HOST_OUTPUTS_SVG_H_

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "device/graphics_sink.h"
#include "media/font_outlines.h"
#include "media/package_images.h"

namespace xpshost {

// The pages as SVG documents, one a page.
std::vector<std::string> PagesAsSvg(const std::vector<PageGraphics>& pages);

// Gives the image part of a name, or nothing.
using ImageLoader = std::function<std::optional<ImageData>(const std::string& name)>;

// What the page's drawing may read beyond its records.
struct SvgResources {
    // With `images`, image fills are drawn: PNG and JPEG as stored, TIFF converted to PNG;
    // `undrawn` counts the images of other kinds or that could not be read, which draw nothing.
    const ImageLoader* images = nullptr;
    int* undrawn = nullptr;
    // With `fonts`, runs whose glyphs the filter sent are drawn as the embedded font's outlines
    // (each glyph defined once a page), their text kept invisible over them for selection and
    // search; unless `text_as_text`, which draws the text in a system font as before.
    FontOutlines* fonts = nullptr;
    bool text_as_text = false;
};

// The page as an SVG document. Its links are transparent `<a>` areas over it: external ones to
// their URI, internal ones to PageLinkMarker of the page they lead to ("#xpsfilter-page-N",
// which no external link gives: those have a scheme), which NamePageLinks replaces once the
// pages' files are named.
std::string PageAsSvg(const PageGraphics& page, const SvgResources& resources = {});
std::string PageLinkMarker(int index);
// `svg` with each internal link's marker replaced by the file of its page, `file_of(index)`
// (from 1 across the sequence).
std::string NamePageLinks(const std::string& svg, const std::function<std::string(int)>& file_of);

}  // namespace xpshost

#endif  // XPSFILTER_HOST_OUTPUTS_SVG_H_
