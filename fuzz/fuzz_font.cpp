// Font registration over any font part: a one-page package whose Glyphs names the part, read
// through the whole stream so that the font reader and the name table walk meet the bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "filter_run.h"
#include "package_builder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Every other input is named as an obfuscated font part, so that both checks are met.
    const std::string part = size % 2 == 0 ? "Resources/font.ttf"
                                           : "Resources/B0C1D2E3-F4A5-B6C7-D8E9-0123456789AB.odttf";
    xpswriter::PackageBuilder builder;
    builder.SetEntryOptions({.compression = xpswriter::Compression::kStored});
    builder.AddPage(
        "<FixedPage xmlns=\"http://schemas.microsoft.com/xps/2005/06\"><Glyphs "
        "UnicodeString=\"a\" FontUri=\"/" +
        part +
        "\"/><Glyphs UnicodeString=\"b\" "
        "FontUri=\"/" +
        part + "\"/></FixedPage>");
    builder.AddPart(part, std::string(reinterpret_cast<const char*>(data), size));
    xpsfixtures::FilterRun run(builder.Build());
    run.Cycle();
    return 0;
}
