// The instance's table of declared fonts.
#ifndef XPSFILTER_SRC_GLYPHS_FONT_TABLE_H_
#define XPSFILTER_SRC_GLYPHS_FONT_TABLE_H_

#include <cstdint>

#include "page/values.h"

struct FilterInstance;

struct FontRecord {
    OwnedText name;  // the FontUri, percent-decoded: the table's key
    std::uint32_t host_font_id;
};

namespace xpsfilter {

// Frees every record's text and the table; the instance's font count and array become zero.
void ReleaseFontTable(FilterInstance* instance);

}  // namespace xpsfilter

#endif  // XPSFILTER_SRC_GLYPHS_FONT_TABLE_H_
