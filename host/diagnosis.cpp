#include "diagnosis.h"

#include <cstring>
#include <fstream>
#include <memory>

#include "xpsfilter/host.h"
#include "xpsfilter/marlpack.h"

namespace xpshost {

namespace {

// What the file's first bytes say it is.
enum class Kind { kEmpty, kOleCompound, kZip, kOther };

Kind KindOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char head[8] = {};
    in.read(head, sizeof head);
    const std::streamsize got = in.gcount();
    if (got == 0) {
        return Kind::kEmpty;
    }
    constexpr char kOle[8] = {'\xD0', '\xCF', '\x11', '\xE0', '\xA1', '\xB1', '\x1A', '\xE1'};
    if (got == 8 && std::memcmp(head, kOle, sizeof kOle) == 0) {
        return Kind::kOleCompound;
    }
    return got >= 2 && head[0] == 'P' && head[1] == 'K' ? Kind::kZip : Kind::kOther;
}

}  // namespace

std::string DiagnoseUnreadablePackage(const std::string& path) {
    const std::unique_ptr<void, decltype(&UTIOClose)> io(UTIOOpenPath(path.c_str()), &UTIOClose);
    if (!io) {
        return "the file could not be opened";
    }
    const Kind kind = KindOf(path);
    if (kind == Kind::kEmpty) {
        return "empty file";
    }
    if (kind == Kind::kOleCompound) {
        // Rights-protected and encrypted XPS documents are stored in an OLE compound file.
        return "an encrypted or rights-protected XPS (OLE compound file): it cannot be read "
               "without its key";
    }
    PKGPackage* opened = nullptr;
    const std::uint16_t status = PKGInit(io.get(), &opened);
    const std::unique_ptr<PKGPackage, decltype(&PKGDeinit)> package(opened, &PKGDeinit);
    if (status == PKG_STATUS_NOT_A_PACKAGE && kind == Kind::kZip) {
        return "truncated ZIP archive: no central directory";
    }
    if (status != PKG_STATUS_OK) {
        return PKGDescribeStatus(status);
    }
    PKGFile* part = nullptr;
    const std::uint16_t found = PKGOpenFileByType(
        &part, 0, "http://schemas.microsoft.com/xps/2005/06/fixedrepresentation", package.get());
    PKGCloseFile(part);
    if (found == PKG_STATUS_NOT_FOUND) {
        PKGFile* open_xps = nullptr;
        const std::uint16_t open_xps_found = PKGOpenFileByType(
            &open_xps, 0, "http://schemas.openxps.org/oxps/v1.0/fixedrepresentation",
            package.get());
        PKGCloseFile(open_xps);
        if (open_xps_found == PKG_STATUS_OK) {
            return "an OpenXPS document, which this version does not read yet";
        }
        return "a ZIP archive but not an XPS document: no XPS fixed-representation relationship, "
               "or its part is missing";
    }
    if (found != PKG_STATUS_OK) {
        return std::string("the document sequence part can't be read: ") + PKGDescribeStatus(found);
    }
    return "the document sequence names no document";
}

}  // namespace xpshost
