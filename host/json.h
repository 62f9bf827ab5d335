// Writing JSON text.
#ifndef XPSFILTER_HOST_JSON_H_
#define XPSFILTER_HOST_JSON_H_

#include <string>
#include <string_view>

namespace xpshost {

// `text` (UTF-8) as a JSON string, quotes included.
std::string JsonString(std::string_view text);

}  // namespace xpshost

#endif  // XPSFILTER_HOST_JSON_H_
