// Self-check of the two services on a real package: opens the package, prints its document
// properties, then walks from the fixed-representation part to its documents and their pages,
// listing each part's elements as the XML reader delivers them (tag ids from this tool's own
// maps, attributes in markup order) and the result that ended the part.
//
//   xmlcheck FILE.xps
#include <algorithm>
#include <cstdint>
#include <iostream>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "xpscommon/utf.h"
#include "xpsfilter/host.h"
#include "xpsfilter/marlbase.h"
#include "xpsfilter/marlpack.h"
#include "xpsfilter/routines.h"

namespace {

// These ids are registered with the reader and come back in each tag's namespace_id, where
// ElementName looks them up, so they have to differ from one another.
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

// Ids start at 1, so "ArcSegment" gets 1 and "Canvas" 2. ElementName relies on this when it
// subtracts 1 to find the name again.
std::vector<UTXMLTagMapEntry> MapOf(std::span<const char* const> names) {
    std::vector<UTXMLTagMapEntry> map;
    for (std::size_t i = 0; i < names.size(); ++i) {
        map.push_back({i + 1, names[i]});
    }
    return map;
}

// Built on the first call and kept until the program ends, so the map pointers given to each
// reader and the views ElementName returns stay valid.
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
        // The range check guards the index: in the XPS map id 6 reads entry 5, "FixedDocument",
        // while 0 or an id past the end falls through to the placeholder text.
        if (ns.id == tag.namespace_id && tag.tag_id >= 1 && tag.tag_id <= ns.map.size()) {
            return ns.map[tag.tag_id - 1].name;
        }
    }
    return "(an element no map lists)";
}

// The text has to be non-null and end in a zero, because the view finds its length by searching
// for it.
std::string Utf8(const char16_t* text) { return xpscommon::Utf8OfUnits(std::u16string_view(text)); }

// Words the result that stopped the read loop. Only the end of the part is the normal outcome; the
// others mean the listing above it is incomplete.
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

// These two elements carry the walk downwards: the sequence names its documents by
// DocumentReference, and a document names its pages by PageContent.
bool IsReference(const TagRecord& tag) {
    const std::string_view name = ElementName(tag);
    return tag.namespace_id == kXpsNamespaceId &&
           (name == "DocumentReference" || name == "PageContent");
}

// Lists the part's elements; gives the Source of each DocumentReference and PageContent.
std::vector<std::u16string> ListTags(void* io) {
    std::vector<std::u16string> sources;
    UTXMLReader reader{};
    if (UTXMLInit(&reader, io) != UT_STATUS_OK) {
        std::cout << "  the reader could not be set up\n";
        return sources;
    }
    // The maps are registered before the first read, so that the first element can already be
    // matched. The cast keeps the full count, as the longest list has 35 names.
    for (const Namespace& ns : Namespaces()) {
        UTXMLAddTagMap(&reader, ns.uri, ns.id, ns.id, ns.map.data(),
                       static_cast<std::uint16_t>(ns.map.size()));
    }
    int depth = 0;
    std::size_t elements = 0;
    TagRecord tag{};
    std::uint16_t result = UT_STATUS_OK;
    // The result that ends the loop is kept for the summary line, which tells a complete part from
    // a broken one.
    while ((result = UTXMLReadNextTag(&reader, &tag, 0)) == UT_STATUS_OK) {
        // An end tag only lowers the depth; it is neither printed nor counted. The start tag
        // raises the depth after its own line is written, so that its children are indented
        // further than it is.
        if (tag.flags & UT_TAG_END) {
            --depth;
            continue;
        }
        ++elements;
        // Top-level elements get 2 spaces and those at depth 2 get 6. The clamp matters if end
        // tags outnumber start tags: a negative depth turned into size_t would ask for an enormous
        // string.
        std::cout << std::string(2 + 2 * static_cast<std::size_t>(std::max(depth, 0)), ' ')
                  << ElementName(tag) << " [" << tag.namespace_id << ":" << tag.tag_id << "]";
        std::uint32_t namespace_id = 0;
        const char16_t* name = nullptr;
        const char16_t* value = nullptr;
        std::uint32_t name_units = 0;
        std::uint32_t value_units = 0;
        // The attributes belong to the tag just read, so they are drained before the loop asks for
        // the next one.
        while (UTXMLGetNextAttribute(&reader, &namespace_id, &name, &value, &name_units,
                                     &value_units) == UT_STATUS_OK) {
            std::cout << " " << Utf8(name) << "=\"" << Utf8(value) << "\"";
            if (IsReference(tag) && UTwsstrcmp(name, "Source") == 0) {
                // The string makes its own copy of the value, so the list doesn't depend on the
                // reader, which is shut down before the list is returned.
                sources.emplace_back(value);
            }
        }
        std::cout << "\n";
        ++depth;
    }
    UTXMLDeInit(&reader);
    std::cout << "  " << elements << " elements, " << ResultText(result) << "\n";
    return sources;
}

// Lets unique_ptr close a part. It isn't called for a null pointer, so a Part may also hold the
// result of an open that gave nothing.
struct PartCloser {
    void operator()(PKGFile* part) const { PKGCloseFile(part); }
};
using Part = std::unique_ptr<PKGFile, PartCloser>;

// Lists the part that `source` names relative to `from`; gives it, with the names it lists.
struct Listed {
    // Kept open together with the names because they are relative to this part, which has to serve
    // as `from` when they are opened.
    Part part;
    std::vector<std::u16string> sources;
};
Listed OpenAndList(PKGFile* from, const std::u16string& source) {
    PKGFile* opened = nullptr;
    const std::uint16_t status = PKGOpenFileByTarget(&opened, source.c_str(), from);
    // Takes ownership before the status is looked at, so whatever the call handed back is closed
    // on both branches.
    Listed listed{Part(opened), {}};
    std::cout << Utf8(source.c_str()) << "\n";
    // A part that can't be opened is reported and yields no sources, so the walk goes on with its
    // siblings instead of stopping.
    if (status != PKG_STATUS_OK) {
        std::cout << "  " << PKGDescribeStatus(status) << "\n";
    } else {
        listed.sources = ListTags(PKGGetHIOFILE(listed.part.get()));
    }
    return listed;
}

// Called through a routine slot after a cast, so the compiler can't check this parameter list
// against the caller's; it may change only together with the routine's signature.
void PrintProperty(std::uint32_t property, const char16_t* text, std::uint32_t /*units*/,
                   std::uint64_t /*user1*/, std::uint64_t /*user2*/) {
    std::cout << "property " << property << ": " << Utf8(text) << "\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        // The exit code is 2 for wrong usage and 1 when the file, the package or its
        // fixed-representation part can't be opened. Trouble in the parts listed later shows only
        // in the output, and the code stays 0.
        std::cerr << "usage: xmlcheck FILE.xps\n";
        return 2;
    }
    // Declared before the package and the parts because locals are destroyed in reverse: the parts
    // close first, then the package, and the file they read from last.
    const std::unique_ptr<void, decltype(&UTIOClose)> io(UTIOOpenPath(argv[1]), &UTIOClose);
    if (!io) {
        std::cerr << argv[1] << ": the file could not be opened\n";
        return 1;
    }
    PKGPackage* opened = nullptr;
    const std::uint16_t status = PKGInit(io.get(), &opened);
    const std::unique_ptr<PKGPackage, decltype(&PKGDeinit)> package(opened, &PKGDeinit);
    if (status != PKG_STATUS_OK) {
        std::cerr << argv[1] << ": " << PKGDescribeStatus(status) << "\n";
        return 1;
    }
    // The slots start out null and only the property routine is filled in, placed by its ID's slot
    // and not by the ID itself.
    XpsRoutine routines[XPS_ROUTINE_SLOT_COUNT] = {};
    routines[XpsRoutineSlot(XPS_ROUTINE_OUT_DOC_PROPERTY)] =
        reinterpret_cast<XpsRoutine>(&PrintProperty);
    MSOXPutDocPropsImp(package.get(), 0, nullptr, routines, 0, 0);

    PKGFile* sequence_part = nullptr;
    const std::uint16_t found = PKGOpenFileByType(
        &sequence_part, 0, "http://schemas.microsoft.com/xps/2005/06/fixedrepresentation",
        package.get());
    const Part sequence(sequence_part);
    if (found != PKG_STATUS_OK) {
        std::cerr << argv[1] << ": no XPS fixed-representation part: " << PKGDescribeStatus(found)
                  << "\n";
        return 1;
    }
    std::cout << "fixed representation\n";
    // The whole sequence part is listed, and its reader shut down, before the first document is
    // opened.
    for (const std::u16string& document_source : ListTags(PKGGetHIOFILE(sequence.get()))) {
        const Listed document = OpenAndList(sequence.get(), document_source);
        for (const std::u16string& page_source : document.sources) {
            // The returned value is dropped at once, which closes each page before the next one
            // opens, while the document stays open as the base for the page names.
            OpenAndList(document.part.get(), page_source);
        }
    }
    return 0;
}
