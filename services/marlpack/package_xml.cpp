/*
 * Parses XML parts with pugixml and copies out what the package service needs, so nothing returned
 * refers to the parsed tree. RelationshipTargets and ReadCoreProperties each run Parse on the
 * whole part, then walk the direct children of the root element. Relationship elements are matched
 * by local name alone, while a property element must pass PropertyCode, which checks its namespace
 * before it looks up the name. An empty part has no root element and gives an empty list from
 * either.
 */
#include "package_xml.h"

#include <array>
#include <map>
#include <optional>
#include <pugixml.hpp>

#include "xpsfilter/host.h"

namespace marlpack {
namespace {

constexpr std::string_view kDublinCore = "http://purl.org/dc/elements/1.1/";
constexpr std::string_view kDublinCoreTerms = "http://purl.org/dc/terms/";
constexpr std::string_view kCoreProperties =
    "http://schemas.openxmlformats.org/package/2006/metadata/core-properties";

struct PropertyName {
    std::string_view local_name;
    std::uint32_t code;
};
// Names are compared with case. A new row needs the array size raised too; a size above the number
// of rows would add rows with an empty name.
constexpr std::array<PropertyName, 14> kPropertyNames{{
    {"title", UT_PROPERTY_TITLE},
    {"subject", UT_PROPERTY_SUBJECT},
    {"creator", UT_PROPERTY_CREATOR},
    {"keywords", UT_PROPERTY_KEYWORDS},
    {"description", UT_PROPERTY_DESCRIPTION},
    {"lastModifiedBy", UT_PROPERTY_LAST_MODIFIED_BY},
    {"revision", UT_PROPERTY_REVISION},
    {"created", UT_PROPERTY_CREATED},
    {"modified", UT_PROPERTY_MODIFIED},
    {"category", UT_PROPERTY_CATEGORY},
    {"contentStatus", UT_PROPERTY_CONTENT_STATUS},
    {"language", UT_PROPERTY_LANGUAGE},
    {"identifier", UT_PROPERTY_IDENTIFIER},
    {"version", UT_PROPERTY_VERSION},
}};

pugi::xml_document Parse(std::span<const std::uint8_t> part) {
    // load_buffer works on a copy, so the tree doesn't depend on the caller's bytes. parse_default
    // drops text that is only white space, so a property holding just blanks has no text.
    pugi::xml_document document;
    // A damaged part keeps the tree built before the damage.
    document.load_buffer(part.data(), part.size(), pugi::parse_default, pugi::encoding_auto);
    return document;
}

std::string_view LocalName(std::string_view name) {
    const auto colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

std::string_view Prefix(std::string_view name) {
    const auto colon = name.find(':');
    return colon == std::string_view::npos ? std::string_view() : name.substr(0, colon);
}

// The namespace that `prefix` stands for at `node`, from the declarations in scope.
std::optional<std::string_view> NamespaceOf(pugi::xml_node node, std::string_view prefix) {
    const std::string attribute = prefix.empty() ? "xmlns" : "xmlns:" + std::string(prefix);
    // The nearest declaration wins, so the walk starts at the element itself and goes up. The view
    // returned points into the document and is valid only while that lives.
    for (; node; node = node.parent()) {
        if (const auto declaration = node.attribute(attribute.c_str())) {
            return std::string_view(declaration.value());
        }
    }
    return std::nullopt;
}

// Only a declared namespace other than these three is turned down: dc:title with no xmlns:dc in
// scope gives no URI and still counts as a title.
bool IsPropertyNamespace(std::optional<std::string_view> uri) {
    return !uri || uri->empty() || *uri == kDublinCore || *uri == kDublinCoreTerms ||
           *uri == kCoreProperties;
}

std::optional<std::uint32_t> PropertyCode(pugi::xml_node element) {
    const std::string_view name = element.name();
    if (!IsPropertyNamespace(NamespaceOf(element, Prefix(name)))) {
        return std::nullopt;
    }
    for (const PropertyName& property : kPropertyNames) {
        if (property.local_name == LocalName(name)) {
            return property.code;
        }
    }
    return std::nullopt;
}

// Joins the direct text and CDATA children; text inside a nested element is left out.
std::string TextOf(pugi::xml_node element) {
    std::string text;
    for (const pugi::xml_node child : element.children()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
            text.append(child.value());
        }
    }
    return text;
}

}  // namespace

std::vector<std::string> RelationshipTargets(std::span<const std::uint8_t> part,
                                             std::string_view type) {
    const pugi::xml_document document = Parse(part);
    std::vector<std::string> targets;
    for (const pugi::xml_node relationship : document.document_element().children()) {
        // A missing attribute reads as an empty string, so a relationship with no TargetMode is
        // kept.
        if (relationship.type() != pugi::node_element ||
            LocalName(relationship.name()) != "Relationship" ||
            relationship.attribute("Type").value() != type ||
            std::string_view(relationship.attribute("TargetMode").value()) == "External") {
            continue;
        }
        targets.emplace_back(relationship.attribute("Target").value());
    }
    return targets;
}

std::vector<CoreProperty> ReadCoreProperties(std::span<const std::uint8_t> part) {
    const pugi::xml_document document = Parse(part);
    std::map<std::uint32_t, std::string> found;
    for (const pugi::xml_node element : document.document_element().children()) {
        if (element.type() != pugi::node_element) {
            continue;
        }
        const auto code = PropertyCode(element);
        // The first element claims the code even when its text is empty: an empty title followed
        // by a filled one leaves the title out of the result.
        if (code && !found.contains(*code)) {
            found.emplace(*code, TextOf(element));
        }
    }
    std::vector<CoreProperty> properties;
    for (auto& [code, text] : found) {
        if (!text.empty()) {
            properties.push_back({code, std::move(text)});
        }
    }
    return properties;
}

}  // namespace marlpack
