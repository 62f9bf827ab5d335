// Packages and their parts: what the handles of the C interface stand for.
#ifndef XPSFILTER_SERVICES_MARLPACK_PACKAGE_H_
#define XPSFILTER_SERVICES_MARLPACK_PACKAGE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "archive.h"
#include "part_io.h"
#include "xpsfilter/marlpack.h"
#include "xpsfilter/routines.h"

// A package: its archive, which its parts share, so that a part may outlive the package.
struct PKGPackage {
    std::shared_ptr<const marlpack::Archive> archive;
};

// An open part: its name (for the names it makes), its inflated bytes and an IO handle over them.
struct PKGFile {
    PKGFile() = default;
    PKGFile(const PKGFile&) = delete;
    PKGFile& operator=(const PKGFile&) = delete;
    ~PKGFile();

    std::string name;  // as the archive spells it, "/" first
    marlpack::PartBytes content;
    void* io = nullptr;
};

namespace marlpack {

// The part size bound that packages opened now apply: the global option, or 1 GiB.
std::uint64_t PartSizeBound();

std::uint16_t OpenPackage(void* io, std::unique_ptr<PKGPackage>* package);
std::uint16_t OpenPartByType(const PKGPackage& package, std::string_view type,
                             std::unique_ptr<PKGFile>* part);
std::uint16_t OpenPartByName(const PKGFile& source, std::u16string_view name,
                             std::unique_ptr<PKGFile>* part);
std::uint16_t SendDocumentProperties(const PKGPackage& package, const XpsRoutine* routines,
                                     std::uint64_t user1, std::uint64_t user2);

}  // namespace marlpack

#endif  // XPSFILTER_SERVICES_MARLPACK_PACKAGE_H_
