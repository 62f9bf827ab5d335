// Colours and brushes: colour texts (#RRGGBB, #AARRGGBB, sc#) and the fill and stroke property
// elements that hold a SolidColorBrush.
#ifndef XPSFILTER_SRC_PAGE_BRUSHES_H_
#define XPSFILTER_SRC_PAGE_BRUSHES_H_

#include <cstdint>

#include "page/values.h"

struct FilterInstance;

namespace xpsfilter {

// Reads a colour text (`length` units with the zero) into `color`, which is 0 when the text is
// not a colour. Gives 0, or 9 for a text that is not one.
std::uint16_t ParseColor(ColorValue& color, const char16_t* text, std::uint32_t length);
// Reads a Glyphs.Fill, Path.Fill or Path.Stroke element whose start tag was pushed last, up to
// and including its end tag.
std::uint16_t ParseBrush(BrushValue& brush, FilterInstance* instance);

}  // namespace xpsfilter

#endif  // XPSFILTER_SRC_PAGE_BRUSHES_H_
