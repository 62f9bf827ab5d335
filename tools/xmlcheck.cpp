// Self-check of the XML reader on a real package: lists every XML part of an XPS file with its
// elements as the reader delivers them (tag ids from this tool's own maps, attributes in markup
// order) and the result that ended the part.
//
//   xmlcheck FILE.xps
#include <cstdint>
#include <iostream>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "archive_parts.h"
#include "xpsfilter/host.h"
#include "xpsfilter/marlbase.h"

namespace {

constexpr std::uint32_t kXpsNamespaceId = 1024;
constexpr std::uint32_t kCompatibilityNamespaceId = 0x170000;
constexpr std::uint32_t kRelationshipsNamespaceId = 2048;

// The names the maps list, in ascending byte order; an element's tag id is its place plus 1.
constexpr const char* kXpsNames[] = {"ArcSegment",
                                     "Canvas",
                                     "Canvas.Clip",
                                     "Canvas.RenderTransform",
                                     "DocumentReference",
                                     "FixedDocument",
                                     "FixedDocumentSequence",
                                     "FixedPage",
                                     "FixedPage.Resources",
                                     "Glyphs",
                                     "Glyphs.Clip",
                                     "Glyphs.Fill",
                                     "Glyphs.RenderTransform",
                                     "ImageBrush",
                                     "LinearGradientBrush",
                                     "LinkTarget",
                                     "MatrixTransform",
                                     "PageContent",
                                     "PageContent.LinkTargets",
                                     "Path",
                                     "Path.Clip",
                                     "Path.Data",
                                     "Path.Fill",
                                     "Path.RenderTransform",
                                     "Path.Stroke",
                                     "PathFigure",
                                     "PathGeometry",
                                     "PathGeometry.Transform",
                                     "PolyBezierSegment",
                                     "PolyLineSegment",
                                     "PolyQuadraticBezierSegment",
                                     "RadialGradientBrush",
                                     "ResourceDictionary",
                                     "SolidColorBrush",
                                     "VisualBrush"};
constexpr const char* kCompatibilityNames[] = {"AlternateContent", "Choice", "Fallback"};
constexpr const char* kRelationshipsNames[] = {"Relationship", "Relationships"};

struct Namespace {
    const char* uri;
    std::uint32_t id;
    std::vector<UTXMLTagMapEntry> map;
};

std::vector<UTXMLTagMapEntry> MapOf(std::span<const char* const> names) {
    std::vector<UTXMLTagMapEntry> map;
    for (std::size_t i = 0; i < names.size(); ++i) {
        map.push_back({i + 1, names[i]});
    }
    return map;
}

const std::vector<Namespace>& Namespaces() {
    static const std::vector<Namespace> namespaces = {
        {"http://schemas.microsoft.com/xps/2005/06", kXpsNamespaceId, MapOf(kXpsNames)},
        {"http://schemas.openxmlformats.org/markup-compatibility/2006", kCompatibilityNamespaceId,
         MapOf(kCompatibilityNames)},
        {"http://schemas.openxmlformats.org/package/2006/relationships", kRelationshipsNamespaceId,
         MapOf(kRelationshipsNames)},
    };
    return namespaces;
}

std::string_view ElementName(const TagRecord& tag) {
    for (const Namespace& ns : Namespaces()) {
        if (ns.id == tag.namespace_id && tag.tag_id >= 1 && tag.tag_id <= ns.map.size()) {
            return ns.map[tag.tag_id - 1].name;
        }
    }
    return "(an element no map lists)";
}

std::string Utf8(const char16_t* text) {
    std::string out;
    for (std::size_t i = 0; text[i] != 0; ++i) {
        char32_t code = text[i];
        if (code >= 0xD800 && code <= 0xDBFF && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            code = 0x10000 + ((code - 0xD800) << 10) + (text[++i] - 0xDC00);
        }
        if (code < 0x80) {
            out.push_back(static_cast<char>(code));
        } else if (code < 0x800) {
            out += {static_cast<char>(0xC0 | (code >> 6)), static_cast<char>(0x80 | (code & 0x3F))};
        } else if (code < 0x10000) {
            out += {static_cast<char>(0xE0 | (code >> 12)),
                    static_cast<char>(0x80 | ((code >> 6) & 0x3F)),
                    static_cast<char>(0x80 | (code & 0x3F))};
        } else {
            out += {static_cast<char>(0xF0 | (code >> 18)),
                    static_cast<char>(0x80 | ((code >> 12) & 0x3F)),
                    static_cast<char>(0x80 | ((code >> 6) & 0x3F)),
                    static_cast<char>(0x80 | (code & 0x3F))};
        }
    }
    return out;
}

std::string_view ResultText(std::uint16_t result) {
    switch (result) {
        case UT_STATUS_END_OF_PART:
            return "end of part";
        case UT_STATUS_MALFORMED:
            return "not well-formed XML";
        case UT_STATUS_READ_FAILED:
            return "the part could not be read to its end";
        default:
            return "failed";
    }
}

void ListTags(std::string_view part_name, const std::string& bytes) {
    std::cout << part_name << "\n";
    std::unique_ptr<void, decltype(&UTIOClose)> io(UTIOOpenMemory(bytes.data(), bytes.size()),
                                                   &UTIOClose);
    UTXMLReader reader{};
    if (UTXMLInit(&reader, io.get()) != UT_STATUS_OK) {
        std::cout << "  the reader could not be set up\n";
        return;
    }
    for (const Namespace& ns : Namespaces()) {
        UTXMLAddTagMap(&reader, ns.uri, ns.id, ns.id, ns.map.data(),
                       static_cast<std::uint16_t>(ns.map.size()));
    }
    int depth = 0;
    std::size_t elements = 0;
    TagRecord tag{};
    std::uint16_t result = UT_STATUS_OK;
    while ((result = UTXMLReadNextTag(&reader, &tag, 0)) == UT_STATUS_OK) {
        if (tag.flags & UT_TAG_END) {
            --depth;
            continue;
        }
        ++elements;
        std::cout << std::string(2 + 2 * depth, ' ') << ElementName(tag) << " [" << tag.namespace_id
                  << ":" << tag.tag_id << "]";
        std::uint32_t namespace_id = 0;
        const char16_t* name = nullptr;
        const char16_t* value = nullptr;
        std::uint32_t name_units = 0;
        std::uint32_t value_units = 0;
        while (UTXMLGetNextAttribute(&reader, &namespace_id, &name, &value, &name_units,
                                     &value_units) == UT_STATUS_OK) {
            std::cout << " " << Utf8(name) << "=\"" << Utf8(value) << "\"";
        }
        std::cout << "\n";
        ++depth;
    }
    UTXMLDeInit(&reader);
    std::cout << "  " << elements << " elements, " << ResultText(result) << "\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: xmlcheck FILE.xps\n";
        return 2;
    }
    const auto parts = xpsfixtures::ReadXmlParts(argv[1]);
    if (!parts) {
        std::cerr << argv[1] << ": not a ZIP archive\n";
        return 1;
    }
    for (const xpsfixtures::ArchivePart& part : *parts) {
        if (!part.readable) {
            std::cout << part.name << "\n  the part could not be read\n";
            continue;
        }
        ListTags(part.name, part.bytes);
    }
    return 0;
}
