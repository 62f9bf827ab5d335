// The two XML parts that the package service reads itself: relationships and core properties.
#ifndef XPSFILTER_SERVICES_MARLPACK_PACKAGE_XML_H_
#define XPSFILTER_SERVICES_MARLPACK_PACKAGE_XML_H_

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace marlpack {

// The targets of the relationships of `type` in a relationships part, in part order; external
// targets are left out. A damaged part gives the relationships read before the damage.
std::vector<std::string> RelationshipTargets(std::span<const std::uint8_t> part,
                                             std::string_view type);

// A property of a core-properties part: its code (UT_PROPERTY_*) and its text in UTF-8.
struct CoreProperty {
    std::uint32_t code;
    std::string text;
};
// The properties present with text, one per code (the first element of each), in code order.
std::vector<CoreProperty> ReadCoreProperties(std::span<const std::uint8_t> part);

}  // namespace marlpack

#endif  // XPSFILTER_SERVICES_MARLPACK_PACKAGE_XML_H_
