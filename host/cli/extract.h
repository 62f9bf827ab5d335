// `xpsfilter extract`: the images a document's pages paint, as they are stored, and its
// embedded fonts, de-obfuscated, written into a folder.
#ifndef XPSFILTER_HOST_CLI_EXTRACT_H_
#define XPSFILTER_HOST_CLI_EXTRACT_H_

#include <string>

#include "core/filter_library.h"

namespace xpshost {

// Images as page-N-image-K.EXT (N the page's index across the sequence, K the order of first use
// on the page), fonts as their part's name with .ttf, .otf or .ttc. Gives the exit code: 0, or
// 1 when the document or an output could not be written, with a line on stderr.
int RunExtract(const FilterLibrary& library, const std::string& path, const std::string& folder);

}  // namespace xpshost

#endif  // XPSFILTER_HOST_CLI_EXTRACT_H_
