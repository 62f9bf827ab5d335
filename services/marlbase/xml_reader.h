// The pull XML reader: a parsed part delivered tag by tag in document order, with tag ids from
// the maps registered per namespace, and the attributes of the last start tag as UTF-16.
#ifndef XPSFILTER_SERVICES_MARLBASE_XML_READER_H_
#define XPSFILTER_SERVICES_MARLBASE_XML_READER_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <pugixml.hpp>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "io.h"
#include "xpsfilter/marlbase.h"

namespace marlbase {

// Storage for texts handed out until the next tag: a few reused chunks, so that reading a tag's
// attributes allocates nothing in the usual case.
class UnitArena {
  public:
    char16_t* Allocate(std::size_t units);
    void Reset();

  private:
    static constexpr std::size_t kChunkUnits = std::size_t{16} * 1024;
    std::vector<std::unique_ptr<char16_t[]>> chunks_;
    std::size_t chunks_used_ = 0;
    std::size_t units_used_ = 0;  // in the last chunk in use
    std::vector<std::unique_ptr<char16_t[]>> large_;
};

class XmlReader {
  public:
    // The part's bytes once more, untouched, for finding where a fault stands; nothing when
    // they can't be had again.
    using Reread = std::function<std::optional<Bytes>()>;

    // Parses `part`, in place when `reread` is given. A part that is not well formed, or not read
    // to its end, keeps the tags before its fault; `reread` then gives the original text to
    // place the fault in, as the parse leaves its own buffer changed. Throws std::bad_alloc when
    // memory runs out.
    XmlReader(ReadResult part, const Reread& reread);

    void AddTagMap(std::string_view namespace_name, std::uint32_t first_id,
                   std::uint32_t namespace_id, std::span<const UTXMLTagMapEntry> map);
    std::uint16_t ReadNextTag(TagRecord& tag);
    std::uint16_t FindAttribute(std::uint32_t namespace_id, std::string_view local_name,
                                const char16_t** value, std::uint32_t* value_units);
    std::uint16_t NextAttribute(std::uint32_t* namespace_id, const char16_t** name,
                                const char16_t** value, std::uint32_t* name_units,
                                std::uint32_t* value_units);

  private:
    struct MapEntry {
        std::string name;
        std::uint32_t tag_id;
        std::uint32_t name_key;
    };
    struct NamespaceMap {
        std::string uri;
        std::uint32_t namespace_id;
        std::vector<MapEntry> entries;  // sorted by name
    };
    struct Binding {
        std::string_view prefix;  // empty for the default namespace
        std::string_view uri;
    };
    struct ResolvedName {
        const NamespaceMap* map;
        std::string_view uri;
        std::string_view local_name;
    };
    enum class Step { kStart, kEnd, kDone };

    void FindFault(std::string_view text);
    void DeliverStart(pugi::xml_node element, TagRecord& tag);
    void DeliverEnd(pugi::xml_node element, TagRecord& tag);
    void Advance();
    ResolvedName ResolveElement(pugi::xml_node element) const;
    std::optional<std::string_view> FindNamespaceUri(std::string_view prefix,
                                                     std::size_t scope_size) const;
    const NamespaceMap* FindMap(std::string_view uri) const;
    std::uint32_t AttributeNamespace(std::string_view prefix) const;
    static void FillTag(const ResolvedName& name, TagRecord& tag);
    const char16_t* Convert(std::string_view text, std::uint32_t* units);

    Bytes text_;  // the part as UTF-8, parsed in place: outlives document_
    pugi::xml_document document_;
    std::uint16_t end_status_ = UT_STATUS_END_OF_PART;
    // The stop question is asked once this many tags (see UTSetStopQuestion).
    static constexpr std::uint64_t kTagsBetweenStopQuestions = 4096;
    std::uint64_t tags_delivered_ = 0;
    pugi::xml_node fault_start_;  // a start tag that the fault cuts: never delivered
    pugi::xml_node fault_end_;    // an element whose end tag the fault precedes

    std::vector<NamespaceMap> maps_;

    // Namespace declarations in scope. Leaving an element only shortens the logical size, so
    // the declarations of the last start tag stay readable after its end tag.
    std::vector<Binding> bindings_;
    std::size_t bindings_size_ = 0;
    std::vector<std::size_t> scope_starts_;
    // For each prefix, the declarations of it in scope, innermost last: a look-up costs the
    // same however many declarations are in scope.
    std::unordered_map<std::string_view, std::vector<std::size_t>> in_scope_;

    pugi::xml_node node_;
    Step step_ = Step::kDone;

    pugi::xml_node current_element_;  // the element whose start tag came last
    // A bit for the last two characters of each of its attributes' names (NameEndBit): a name
    // whose bit is not set is none of them, and its look-up ends at once.
    std::uint64_t current_name_ends_ = 0;
    std::uint32_t current_namespace_id_ = 0;
    std::size_t current_scope_size_ = 0;
    pugi::xml_attribute next_attribute_;
    UnitArena arena_;
};

}  // namespace marlbase

#endif  // XPSFILTER_SERVICES_MARLBASE_XML_READER_H_
