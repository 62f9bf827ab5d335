// Path elements: their parse into PathRecords.
#ifndef XPSFILTER_SRC_PATH_PATH_H_
#define XPSFILTER_SRC_PATH_PATH_H_

#include <cstdint>

#include "document/document.h"

namespace xpsfilter {

// Reads the Path element whose start tag was pushed last, up to and including its end tag, and
// appends it to the page's element list when it carries its geometry in Data.
std::uint16_t ParsePath(PageRecord* page, FilterInstance* instance);

}  // namespace xpsfilter

#endif  // XPSFILTER_SRC_PATH_PATH_H_
