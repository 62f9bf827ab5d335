#include "diagnosis.h"

#include <memory>

#include "xpsfilter/host.h"
#include "xpsfilter/marlpack.h"

namespace xpshost {

std::string DiagnoseUnreadablePackage(const std::string& path) {
    const std::unique_ptr<void, decltype(&UTIOClose)> io(UTIOOpenPath(path.c_str()), &UTIOClose);
    if (!io) {
        return "the file could not be opened";
    }
    PKGPackage* opened = nullptr;
    const std::uint16_t status = PKGInit(io.get(), &opened);
    const std::unique_ptr<PKGPackage, decltype(&PKGDeinit)> package(opened, &PKGDeinit);
    if (status != PKG_STATUS_OK) {
        return PKGDescribeStatus(status);
    }
    PKGFile* part = nullptr;
    const std::uint16_t found = PKGOpenFileByType(
        &part, 0, "http://schemas.microsoft.com/xps/2005/06/fixedrepresentation", package.get());
    PKGCloseFile(part);
    if (found == PKG_STATUS_NOT_FOUND) {
        return "no XPS fixed-representation relationship, or its part is missing";
    }
    if (found != PKG_STATUS_OK) {
        return std::string("the document sequence part can't be read: ") + PKGDescribeStatus(found);
    }
    return "the document sequence names no document";
}

}  // namespace xpshost
