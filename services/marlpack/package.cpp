/*
 * Opens packages and reads their parts whole into memory. A part is reached either by relationship
 * type from the package root or by a name relative to a part already open; both ways end in
 * OpenPart, which finds it, inflates it and puts an IO handle over the bytes. The relationships
 * file is itself read as a part. Each open part shares the archive and knows its own name, so
 * further parts can be opened from it without the package. Failures come back as a status, with
 * the output pointer left as it was.
 */
#include "package.h"

#include <cstring>

#include "package_xml.h"
#include "part_names.h"
#include "xpscommon/utf.h"
#include "xpsfilter/host.h"
#include "xpsfilter/marlbase.h"

// The body runs before the members are destroyed, so the handle is closed while `content`, which
// it reads, still exists. A part given up halfway through OpenPart arrives here with a null `io`.
PKGFile::~PKGFile() { marlpack::ClosePartHandle(io); }

namespace marlpack {
namespace {

constexpr std::string_view kPackageRelationshipsKey = "_rels/.rels";
constexpr std::string_view kCorePropertiesType =
    "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties";

std::uint16_t OpenPart(const std::shared_ptr<const Archive>& archive, std::string_view key,
                       std::unique_ptr<PKGFile>* part) {
    const std::optional<std::string_view> name = archive->FindPart(key);
    if (!name) {
        return PKG_STATUS_NOT_FOUND;
    }
    auto opened = std::make_unique<PKGFile>();
    opened->name = *name;
    PartBytes& content = opened->content;
    content.archive = archive;
    content.key = key;
    const std::uint16_t status = archive->ReadPart(key, &content.bytes);
    if (status != PKG_STATUS_OK) {
        return status;
    }
    // The size has to be in place before the handle is made over `content`. That address stays
    // good because the PKGFile lives on the heap and can't be copied; only its owning pointer
    // moves.
    content.size = content.bytes.size();
    opened->io = OpenPartHandle(&content);
    if (opened->io == nullptr) {
        return PKG_STATUS_OUT_OF_MEMORY;
    }
    *part = std::move(opened);
    return PKG_STATUS_OK;
}

// Opens the first of `targets` (relative to the package root) whose part exists.
std::uint16_t OpenFirstTarget(const std::shared_ptr<const Archive>& archive,
                              const std::vector<std::string>& targets,
                              std::unique_ptr<PKGFile>* part) {
    for (const std::string& target : targets) {
        const auto resolved = ResolvePartName("/", target);
        // Targets that don't resolve or name no part are passed over. The first that exists
        // decides the result: if it is damaged, that status is returned and later targets aren't
        // tried.
        if (resolved && archive->FindPart(NameKey(*resolved))) {
            return OpenPart(archive, NameKey(*resolved), part);
        }
    }
    return PKG_STATUS_NOT_FOUND;
}

bool HasLatinUnits(std::u16string_view units) {
    for (const char16_t unit : units) {
        // Only these units differ between the two readings: 0xE9 may be a raw byte or the
        // character U+00E9, which takes two bytes in UTF-8. ASCII is the same either way.
        if (unit >= 0x80 && unit <= 0xFF) {
            return true;
        }
    }
    return false;
}

// The keys a name of units may stand for, most likely first: its bytes with their escapes; its
// bytes with "%" as itself (a name already unescaped once); its units as characters.
std::vector<std::string> CandidateKeys(std::string_view base, std::u16string_view units) {
    std::vector<std::string> references{UnitsAsBytes(units)};
    // Without a "%" the second reading would equal the first. With one, "a%20b" may mean "a b" or
    // a name that really contains "%20".
    if (references.front().find('%') != std::string::npos) {
        references.push_back(EscapePercentSigns(references.front()));
    }
    if (HasLatinUnits(units)) {
        references.push_back(UnitsAsCharacters(units));
    }
    std::vector<std::string> keys;
    for (const std::string& reference : references) {
        // References that don't resolve are dropped, so the list may be empty; OpenPartByName then
        // gives PKG_STATUS_NOT_FOUND.
        if (const auto resolved = ResolvePartName(base, reference)) {
            keys.push_back(NameKey(*resolved));
        }
    }
    return keys;
}

std::u16string ToUtf16(std::string_view text) {
    // One unit per byte is enough room, as UTF-16 needs no more units than UTF-8 has bytes: two
    // bytes become one unit, four become two. The resize then cuts to the count written.
    std::u16string units(text.size(), u'\0');
    units.resize(xpscommon::Utf8ToUtf16(text, units.data()));
    return units;
}

}  // namespace

std::uint64_t PartSizeBound() {
    std::uint64_t bound = 0;
    // Passed in as the room available and checked afterwards: an option of any other width is
    // ignored in favour of the default.
    std::uint32_t size = sizeof(bound);
    if (UTGetGlobalOption(UT_GLOBAL_OPTION_PART_SIZE_BOUND, &bound, &size) != UT_STATUS_OK ||
        size != sizeof(bound)) {
        return PKG_DEFAULT_PART_SIZE_BOUND;
    }
    return bound;
}

std::uint64_t InflationBudget() {
    std::uint64_t budget = 0;
    std::uint32_t size = sizeof(budget);
    if (UTGetGlobalOption(UT_GLOBAL_OPTION_INFLATION_BUDGET, &budget, &size) != UT_STATUS_OK ||
        size != sizeof(budget)) {
        // Zero leaves the choice to Archive::Open: parts that add up to 10 MiB then get 4 * 10 +
        // 256 = 296 MiB.
        return 0;
    }
    return budget;
}

std::uint16_t OpenPackage(void* io, std::unique_ptr<PKGPackage>* package) {
    std::unique_ptr<Archive> archive;
    // Both limits are taken at this moment, so changing the global options later doesn't affect a
    // package already open.
    const std::uint16_t status = Archive::Open(io, PartSizeBound(), InflationBudget(), &archive);
    if (status != PKG_STATUS_OK) {
        return status;
    }
    *package = std::make_unique<PKGPackage>(PKGPackage{.archive = std::move(archive)});
    return PKG_STATUS_OK;
}

std::uint16_t OpenPartByType(const PKGPackage& package, std::string_view type,
                             std::unique_ptr<PKGFile>* part) {
    std::unique_ptr<PKGFile> relationships;
    // The relationships are read again on each call and freed on return, and each reading counts
    // toward the inflation budget.
    const std::uint16_t status =
        OpenPart(package.archive, kPackageRelationshipsKey, &relationships);
    if (status != PKG_STATUS_OK) {
        return status;
    }
    return OpenFirstTarget(package.archive, RelationshipTargets(relationships->content.bytes, type),
                           part);
}

std::uint16_t OpenPartByName(const PKGFile& source, std::u16string_view name,
                             std::unique_ptr<PKGFile>* part) {
    for (const std::string& key : CandidateKeys(source.name, name)) {
        // This only looks in the index, so trying several keys inflates nothing; just the first
        // match is read.
        if (source.content.archive->FindPart(key)) {
            return OpenPart(source.content.archive, key, part);
        }
    }
    return PKG_STATUS_NOT_FOUND;
}

std::uint16_t SendDocumentProperties(const PKGPackage& package, const XpsRoutine* routines,
                                     std::uint64_t user1, std::uint64_t user2) {
    std::unique_ptr<PKGFile> core;
    const std::uint16_t status = OpenPartByType(package, kCorePropertiesType, &core);
    if (status != PKG_STATUS_OK) {
        return status;
    }
    constexpr int kSlot = XpsRoutineSlot(XPS_ROUTINE_OUT_DOC_PROPERTY);
    // The cast is unchecked, so the table's entry in this slot must really have this signature. A
    // null entry means that the host takes no properties, which counts as success.
    const auto send = reinterpret_cast<OutDocPropertyRoutine>(routines[kSlot]);
    if (send == nullptr) {
        return PKG_STATUS_OK;
    }
    for (const CoreProperty& property : ReadCoreProperties(core->content.bytes)) {
        // The text lasts for one turn of the loop, so the routine must copy what it wants to keep.
        // The length passed counts UTF-16 units without the terminating zero.
        const std::u16string text = ToUtf16(property.text);
        send(property.code, text.c_str(), static_cast<std::uint32_t>(text.size()), user1, user2);
    }
    return PKG_STATUS_OK;
}

}  // namespace marlpack
