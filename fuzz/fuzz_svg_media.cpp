// What the SVG host decodes from a document's parts: the input is tried as an image (its size
// from the PNG or JPEG header, TIFF and JPEGs of other colours converted to PNG, and JPEG XR, by
// its signature, given to the decoder's own process, whose failures the host must survive) and as
// an embedded font whose glyphs' outlines are drawn.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "media/font_outlines.h"
#include "media/image_convert.h"
#include "media/package_images.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    static_cast<void>(xpshost::SizeOfPngOrJpeg(bytes));
    static_cast<void>(xpshost::TiffToPng(bytes));
    static_cast<void>(xpshost::JpegToSrgbPng(bytes));
    if (bytes.compare(0, 3, "II\xBC") == 0) {
        static_cast<void>(xpshost::JpegXrToPng(bytes));
    }
    // The font part is named by a GUID, so its first bytes are de-obfuscated too when they do
    // not start as a font.
    xpshost::FontOutlines fonts([&](const std::string& /*name*/) {
        return std::optional<xpshost::ImageData>(xpshost::ImageData{"", bytes});
    });
    for (std::uint32_t glyph = 0; glyph < 4; ++glyph) {
        static_cast<void>(
            fonts.Outline("/Resources/B0C1D2E3-F4A5-B6C7-D8E9-0123456789AB.odttf", glyph));
    }
    return 0;
}
