#include "xml_reader.h"

#include <algorithm>
#include <new>
#include <optional>

#include "fault_point.h"
#include "options.h"
#include "xpscommon/utf.h"

namespace marlbase {
namespace {

// No escapes resolved, no line ends or attribute blanks normalised, no document type read:
// attribute values stay exactly as written, and nothing in the part can expand.
constexpr unsigned int kParseOptions = pugi::parse_minimal | pugi::parse_embed_pcdata;

constexpr std::string_view kXmlNamespaceUri = "http://www.w3.org/XML/1998/namespace";
constexpr std::string_view kDeclarationPrefix = "xmlns:";
constexpr std::string_view kDefaultDeclaration = "xmlns";

// Name keys of tags that no map lists carry the top bit, so they never equal a map's key.
constexpr std::uint32_t kUnmappedKeyBit = 0x80000000u;
constexpr std::size_t kKeptArenaChunks = 2;

pugi::xml_node FirstElementChild(pugi::xml_node node) {
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element) {
            return child;
        }
    }
    return {};
}

pugi::xml_node LastElementChild(pugi::xml_node node) {
    for (pugi::xml_node child = node.last_child(); child; child = child.previous_sibling()) {
        if (child.type() == pugi::node_element) {
            return child;
        }
    }
    return {};
}

pugi::xml_node NextElementSibling(pugi::xml_node node) {
    for (pugi::xml_node sibling = node.next_sibling(); sibling; sibling = sibling.next_sibling()) {
        if (sibling.type() == pugi::node_element) {
            return sibling;
        }
    }
    return {};
}

// The bit of a name's last two characters, which a local name shares with every qualified
// name it ends: a filter of an element's attribute names that a look-up can ask first.
std::uint64_t NameEndBit(std::string_view name) {
    if (name.empty()) {
        return 1;
    }
    const auto last = static_cast<unsigned char>(name.back());
    // A one-character local name stands after the prefix's colon in a qualified one.
    const char second = name.size() > 1 ? name[name.size() - 2] : ':';
    const auto before = static_cast<unsigned char>(second == ':' ? 0 : second);
    return std::uint64_t{1} << ((last * 31u + before) & 63u);
}

bool IsDeclaration(std::string_view attribute_name) {
    return attribute_name == kDefaultDeclaration || attribute_name.starts_with(kDeclarationPrefix);
}

struct QualifiedName {
    std::string_view prefix;
    std::string_view local_name;
};

QualifiedName SplitName(std::string_view name) {
    const std::size_t colon = name.find(':');
    if (colon == std::string_view::npos) {
        return {{}, name};
    }
    return {name.substr(0, colon), name.substr(colon + 1)};
}

std::uint32_t UnmappedKey(std::string_view uri, std::string_view local_name) {
    std::uint32_t hash = 2166136261u;
    auto mix = [&hash](std::string_view text) {
        for (const char c : text) {
            hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
        }
    };
    mix(uri);
    mix(std::string_view("\0", 1));
    mix(local_name);
    return hash | kUnmappedKeyBit;
}

}  // namespace

char16_t* UnitArena::Allocate(std::size_t units) {
    if (units > kChunkUnits) {
        large_.push_back(std::make_unique_for_overwrite<char16_t[]>(units));
        return large_.back().get();
    }
    if (chunks_used_ == 0 || kChunkUnits - units_used_ < units) {
        if (chunks_used_ == chunks_.size()) {
            chunks_.push_back(std::make_unique_for_overwrite<char16_t[]>(kChunkUnits));
        }
        ++chunks_used_;
        units_used_ = 0;
    }
    char16_t* units_start = chunks_[chunks_used_ - 1].get() + units_used_;
    units_used_ += units;
    return units_start;
}

void UnitArena::Reset() {
    chunks_used_ = 0;
    units_used_ = 0;
    large_.clear();
    if (chunks_.size() > kKeptArenaChunks) {
        chunks_.resize(kKeptArenaChunks);
    }
}

namespace {

// A part's bytes as UTF-8 text.
Bytes AsUtf8(Bytes bytes) {
    const xpscommon::Encoding encoding = xpscommon::DetectEncoding(bytes.Span());
    if (encoding == xpscommon::Encoding::kUtf8) {
        return bytes;
    }
    return Bytes(xpscommon::Utf16ToUtf8(bytes.Span(), encoding));
}

}  // namespace

XmlReader::XmlReader(ReadResult part, const Reread& reread) : text_(AsUtf8(std::move(part.bytes))) {
    // In place when the part can be read again: the tree points into text_, and no second
    // copy of the part is made. Otherwise the parse works on a copy and text_ stays whole.
    const std::string_view text(reinterpret_cast<const char*>(text_.Data()), text_.Size());
    const pugi::xml_parse_result parsed =
        reread
            ? document_.load_buffer_inplace(text_.Data(), text_.Size(), kParseOptions,
                                            pugi::encoding_utf8)
            : document_.load_buffer(text_.Data(), text_.Size(), kParseOptions, pugi::encoding_utf8);
    if (parsed.status == pugi::status_out_of_memory) {
        throw std::bad_alloc();
    }
    if (parsed.status != pugi::status_ok) {
        end_status_ = UT_STATUS_MALFORMED;
        if (!reread) {
            FindFault(text);
        } else if (std::optional<Bytes> original = reread()) {
            Bytes again = AsUtf8(std::move(*original));
            FindFault(std::string_view(reinterpret_cast<const char*>(again.Data()), again.Size()));
        } else {
            FindFault({});  // with no text to look at, the last start tag counts as cut
        }
    }
    if (!reread) {
        text_ = {};  // the tree lives in the parser's copy
    }
    if (!part.complete) {
        end_status_ = UT_STATUS_READ_FAILED;
    }
    node_ = FirstElementChild(document_);
    step_ = node_ ? Step::kStart : Step::kDone;
}

// The parser keeps the tree up to the fault but not where inside it the fault stands: the tail
// of the text after the last start tag tells which of the open elements were closed before it.
void XmlReader::FindFault(std::string_view text) {
    pugi::xml_node last = LastElementChild(document_);
    if (!last) {
        return;
    }
    while (pugi::xml_node child = LastElementChild(last)) {
        last = child;
    }
    std::vector<pugi::xml_node> open;
    for (pugi::xml_node node = last; node.type() == pugi::node_element; node = node.parent()) {
        open.push_back(node);
    }
    std::reverse(open.begin(), open.end());
    std::vector<std::string_view> open_names;
    open_names.reserve(open.size());
    for (const pugi::xml_node node : open) {
        open_names.emplace_back(node.name());
    }
    const std::ptrdiff_t name_offset = last.offset_debug();
    const FaultPoint fault =
        name_offset >= 1
            ? FindFaultPoint(text, static_cast<std::size_t>(name_offset - 1), open_names)
            : FaultPoint{};
    if (!fault.last_start_tag_whole) {
        fault_start_ = last;
    } else if (fault.closed < open.size()) {
        fault_end_ = open[open.size() - 1 - fault.closed];
    }
}

void XmlReader::AddTagMap(std::string_view namespace_name, std::uint32_t first_id,
                          std::uint32_t namespace_id, std::span<const UTXMLTagMapEntry> map) {
    NamespaceMap added{std::string(namespace_name), namespace_id, {}};
    added.entries.reserve(map.size());
    for (std::size_t index = 0; index < map.size(); ++index) {
        if (map[index].name == nullptr) {
            continue;
        }
        added.entries.push_back({map[index].name, static_cast<std::uint32_t>(map[index].tag_id),
                                 first_id + static_cast<std::uint32_t>(index)});
    }
    std::stable_sort(added.entries.begin(), added.entries.end(),
                     [](const MapEntry& a, const MapEntry& b) { return a.name < b.name; });
    const auto same_namespace = [&](const NamespaceMap& m) { return m.uri == namespace_name; };
    if (auto existing = std::find_if(maps_.begin(), maps_.end(), same_namespace);
        existing != maps_.end()) {
        *existing = std::move(added);
    } else {
        maps_.push_back(std::move(added));
    }
}

std::uint16_t XmlReader::ReadNextTag(TagRecord& tag) {
    arena_.Reset();
    if (step_ == Step::kDone) {
        return end_status_;
    }
    if (++tags_delivered_ % kTagsBetweenStopQuestions == 0 && StopAsked()) {
        step_ = Step::kDone;
        end_status_ = UT_STATUS_READ_FAILED;  // the host stopped the reading
        return end_status_;
    }
    if (step_ == Step::kStart) {
        if (node_ == fault_start_) {
            step_ = Step::kDone;
            return end_status_;
        }
        DeliverStart(node_, tag);
    } else {
        if (node_ == fault_end_) {
            step_ = Step::kDone;
            return end_status_;
        }
        DeliverEnd(node_, tag);
    }
    Advance();
    return UT_STATUS_OK;
}

void XmlReader::Advance() {
    if (step_ == Step::kStart) {
        if (pugi::xml_node child = FirstElementChild(node_)) {
            node_ = child;
        } else {
            step_ = Step::kEnd;
        }
        return;
    }
    if (pugi::xml_node sibling = NextElementSibling(node_)) {
        node_ = sibling;
        step_ = Step::kStart;
    } else if (node_.parent().type() == pugi::node_element) {
        node_ = node_.parent();
    } else {
        step_ = Step::kDone;
    }
}

void XmlReader::DeliverStart(pugi::xml_node element, TagRecord& tag) {
    scope_starts_.push_back(bindings_size_);
    bindings_.resize(bindings_size_);
    current_name_ends_ = 0;
    for (const pugi::xml_attribute attribute : element.attributes()) {
        const std::string_view name = attribute.name();
        current_name_ends_ |= NameEndBit(name);
        std::optional<std::string_view> prefix;
        if (name == kDefaultDeclaration) {
            prefix = std::string_view();
        } else if (name.starts_with(kDeclarationPrefix)) {
            prefix = name.substr(kDeclarationPrefix.size());
        }
        if (prefix) {
            in_scope_[*prefix].push_back(bindings_.size());
            bindings_.push_back({*prefix, attribute.value()});
        }
    }
    bindings_size_ = bindings_.size();

    const ResolvedName resolved = ResolveElement(element);
    FillTag(resolved, tag);
    tag.flags = 0;
    current_element_ = element;
    current_namespace_id_ = resolved.map != nullptr ? resolved.map->namespace_id : 0;
    current_scope_size_ = bindings_size_;
    next_attribute_ = element.first_attribute();
}

void XmlReader::DeliverEnd(pugi::xml_node element, TagRecord& tag) {
    FillTag(ResolveElement(element), tag);
    tag.flags = UT_TAG_END;
    const std::size_t start = scope_starts_.back();
    for (std::size_t i = bindings_size_; i > start; --i) {
        in_scope_[bindings_[i - 1].prefix].pop_back();
    }
    bindings_size_ = start;
    scope_starts_.pop_back();
}

XmlReader::ResolvedName XmlReader::ResolveElement(pugi::xml_node element) const {
    const QualifiedName name = SplitName(element.name());
    const std::optional<std::string_view> uri = FindNamespaceUri(name.prefix, bindings_size_);
    if (!uri) {
        return {nullptr, {}, name.local_name};
    }
    return {FindMap(*uri), *uri, name.local_name};
}

std::optional<std::string_view> XmlReader::FindNamespaceUri(std::string_view prefix,
                                                            std::size_t scope_size) const {
    if (prefix == "xml") {
        return kXmlNamespaceUri;
    }
    // The declarations of an element whose end tag came last are out of scope but still read.
    for (std::size_t i = scope_size; i > bindings_size_; --i) {
        if (bindings_[i - 1].prefix == prefix) {
            return bindings_[i - 1].uri;
        }
    }
    if (const auto found = in_scope_.find(prefix);
        found != in_scope_.end() && !found->second.empty()) {
        return bindings_[found->second.back()].uri;
    }
    if (prefix.empty()) {
        return std::string_view();
    }
    return std::nullopt;  // a prefix that nothing declares
}

const XmlReader::NamespaceMap* XmlReader::FindMap(std::string_view uri) const {
    for (const NamespaceMap& map : maps_) {
        if (map.uri == uri) {
            return &map;
        }
    }
    return nullptr;
}

void XmlReader::FillTag(const ResolvedName& name, TagRecord& tag) {
    tag = {};
    if (name.map == nullptr) {
        tag.name_key = UnmappedKey(name.uri, name.local_name);
        return;
    }
    tag.namespace_id = name.map->namespace_id;
    const auto& entries = name.map->entries;
    const auto found = std::lower_bound(
        entries.begin(), entries.end(), name.local_name,
        [](const MapEntry& entry, std::string_view wanted) { return entry.name < wanted; });
    if (found != entries.end() && found->name == name.local_name) {
        tag.tag_id = found->tag_id;
        tag.name_key = found->name_key;
    } else {
        tag.name_key = UnmappedKey(name.uri, name.local_name);
    }
}

std::uint32_t XmlReader::AttributeNamespace(std::string_view prefix) const {
    if (prefix.empty()) {
        return current_namespace_id_;
    }
    const std::optional<std::string_view> uri = FindNamespaceUri(prefix, current_scope_size_);
    if (!uri) {
        return 0;
    }
    const NamespaceMap* map = FindMap(*uri);
    return map != nullptr ? map->namespace_id : 0;
}

const char16_t* XmlReader::Convert(std::string_view text, std::uint32_t* units) {
    // One pass: room for as many units as there are bytes, which is never too little.
    char16_t* converted = arena_.Allocate(text.size() + 1);
    const std::size_t length = xpscommon::Utf8ToUtf16(text, converted);
    converted[length] = 0;
    *units = static_cast<std::uint32_t>(length + 1);
    return converted;
}

std::uint16_t XmlReader::FindAttribute(std::uint32_t namespace_id, std::string_view local_name,
                                       const char16_t** value, std::uint32_t* value_units) {
    if ((current_name_ends_ & NameEndBit(local_name)) == 0) {
        return UT_STATUS_NOT_FOUND;
    }
    for (const pugi::xml_attribute attribute : current_element_.attributes()) {
        const std::string_view qualified = attribute.name();
        if (IsDeclaration(qualified)) {
            continue;
        }
        const QualifiedName name = SplitName(qualified);
        if (name.local_name != local_name || AttributeNamespace(name.prefix) != namespace_id) {
            continue;
        }
        const std::string_view text = attribute.value();
        *value = Convert(text, value_units);
        if (text.empty()) {
            *value_units = 0;
        }
        return UT_STATUS_OK;
    }
    return UT_STATUS_NOT_FOUND;
}

std::uint16_t XmlReader::NextAttribute(std::uint32_t* namespace_id, const char16_t** name,
                                       const char16_t** value, std::uint32_t* name_units,
                                       std::uint32_t* value_units) {
    while (next_attribute_ && IsDeclaration(next_attribute_.name())) {
        next_attribute_ = next_attribute_.next_attribute();
    }
    if (!next_attribute_) {
        return UT_STATUS_NOT_FOUND;
    }
    const pugi::xml_attribute attribute = next_attribute_;
    next_attribute_ = next_attribute_.next_attribute();
    const QualifiedName qualified = SplitName(attribute.name());
    *namespace_id = AttributeNamespace(qualified.prefix);
    *name = Convert(qualified.local_name, name_units);
    const std::string_view text = attribute.value();
    *value = Convert(text, value_units);
    if (text.empty()) {
        *value_units = 0;
    }
    return UT_STATUS_OK;
}

}  // namespace marlbase
