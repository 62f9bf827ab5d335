// Font registration and font metrics over any font part: a one-page package whose Glyphs name
// the part, read through the whole stream with the text geometry extension, so that the font
// reader, the name table walk and the font library (through the run layout) meet the bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "filter_run.h"
#include "package_builder.h"
#include "xpsfilter/graphics.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Every other input is named as an obfuscated font part, so that both checks are met.
    const std::string part = size % 2 == 0 ? "Resources/font.ttf"
                                           : "Resources/B0C1D2E3-F4A5-B6C7-D8E9-0123456789AB.odttf";
    xpswriter::PackageBuilder builder;
    builder.SetEntryOptions({.compression = xpswriter::Compression::kStored});
    builder.AddPage(
        "<FixedPage xmlns=\"http://schemas.microsoft.com/xps/2005/06\"><Glyphs "
        "UnicodeString=\"ab&#xF041;\" Indices=\",90;(2:1)3,40\" FontRenderingEmSize=\"12\" "
        "FontUri=\"/" +
        part +
        "\"/><Glyphs UnicodeString=\"b\" BidiLevel=\"1\" OriginX=\"30\" "
        "FontUri=\"/" +
        part + "\"/></FixedPage>");
    builder.AddPart(part, std::string(reinterpret_cast<const char*>(data), size));
    const std::string package = builder.Build();
    // Text-only mode, in which fonts are read for registration and metrics alike, and graphics
    // mode for inputs that end in an odd byte.
    const bool text_only = size == 0 || data[size - 1] % 2 == 0;
    xpsfixtures::FilterRun run(package, text_only ? 1u : 0u, XPS_EXTENSION_TEXT_GEOMETRY);
    run.Cycle();
    return 0;
}
