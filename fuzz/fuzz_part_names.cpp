// Part names: any units resolved against a part of a small package, and opened.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "package_builder.h"
#include "xpsfilter/host.h"
#include "xpsfilter/marlpack.h"

namespace {

struct Package {
    std::string bytes;
    void* io = nullptr;
    PKGPackage* package = nullptr;
    PKGFile* document = nullptr;

    Package() {
        xpswriter::PackageBuilder builder;
        builder.AddPage("<FixedPage xmlns=\"http://schemas.microsoft.com/xps/2005/06\"/>")
            .AddPart("Documents/1/Pages/caf%C3%A9.fpage", "x")
            .AddInterleavedPart("Documents/1/Split.xml", {"a", "b", "c"});
        bytes = builder.Build();
        io = UTIOOpenMemory(bytes.data(), bytes.size());
        PKGInit(io, &package);
        PKGFile* sequence = nullptr;
        PKGOpenFileByType(&sequence, 0,
                          "http://schemas.microsoft.com/xps/2005/06/fixedrepresentation", package);
        PKGOpenFileByTarget(&document, u"/Documents/1/FixedDocument.fdoc", sequence);
        PKGCloseFile(sequence);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Package package;
    if (package.document == nullptr) {
        return 0;
    }
    std::vector<char16_t> units(size / 2 + 1, u'\0');
    std::memcpy(units.data(), data, size / 2 * 2);
    PKGFile* part = nullptr;
    if (PKGOpenFileByTarget(&part, units.data(), package.document) == PKG_STATUS_OK) {
        auto* io = static_cast<UTIOHandle*>(PKGGetHIOFILE(part));
        char buffer[16];
        std::uint32_t got = 0;
        io->operations.read(io, buffer, sizeof(buffer), &got);
    }
    PKGCloseFile(part);
    return 0;
}
