// JSON strings as every output writes them.
#ifndef XPSFILTER_HOST_OUTPUTS_JSON_H_
#define XPSFILTER_HOST_OUTPUTS_JSON_H_

#include <string>
#include <string_view>

#include "core/number_text.h"

namespace xpshost {

// `text` (UTF-8) as a JSON string, quotes included; bytes that are no well-formed UTF-8 (a file
// name, say) become U+FFFD, so that the line stays valid JSON.
std::string JsonString(std::string_view text);

}  // namespace xpshost

#endif  // XPSFILTER_HOST_OUTPUTS_JSON_H_
