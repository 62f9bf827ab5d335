// Glyphs elements: their parse into GlyphsRecords.
#ifndef XPSFILTER_SRC_GLYPHS_GLYPHS_H_
#define XPSFILTER_SRC_GLYPHS_GLYPHS_H_

#include <cstdint>

#include "document/document.h"

namespace xpsfilter {

// Reads the Glyphs element whose start tag was pushed last, up to and including its end tag,
// and appends it to the page's element list.
std::uint16_t ParseGlyphs(PageRecord* page, FilterInstance* instance);

}  // namespace xpsfilter

#endif  // XPSFILTER_SRC_GLYPHS_GLYPHS_H_
