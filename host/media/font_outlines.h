// The outlines of glyphs of the fonts embedded in a document, read through FreeType from the font
// parts (de-obfuscated as the filter reads them), for hosts that draw glyphs exactly.
#ifndef XPSFILTER_HOST_MEDIA_FONT_OUTLINES_H_
#define XPSFILTER_HOST_MEDIA_FONT_OUTLINES_H_

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "media/package_images.h"

namespace xpshost {

// A font part's bytes as a font: de-obfuscated in place with the GUID of its part's name when
// they do not start as a font already, as the filter reads them.
void DeobfuscateFontPart(std::string& bytes, const std::string& name);

struct GlyphOutline {
    std::string path;  // SVG path data in font units, y upward; empty for a blank glyph
    double units_per_em = 1000;
    double advance = 0;  // across, in font units
    // The top of the glyph's vertical origin above its baseline, in font units: where a glyph
    // set sideways is hung from (the font's vertical metrics, else its ascender).
    double top = 0;
};

class FontOutlines {
  public:
    // `parts` gives the bytes of a part by its name from the package root.
    using PartLoader = std::function<std::optional<ImageData>(const std::string& name)>;
    explicit FontOutlines(PartLoader parts);
    ~FontOutlines();
    FontOutlines(const FontOutlines&) = delete;
    FontOutlines& operator=(const FontOutlines&) = delete;

    // The outline of `glyph` in the font part `font`; null when the font can't be read or has no
    // such glyph.
    const GlyphOutline* Outline(const std::string& font, std::uint32_t glyph);
    // The bytes of the font part `font`, de-obfuscated; null when FreeType can't read them.
    const std::string* Bytes(const std::string& font);

  private:
    struct Font;
    Font* FontOf(const std::string& name);

    PartLoader parts_;
    void* library_ = nullptr;  // FT_Library
    std::map<std::string, std::unique_ptr<Font>> fonts_;
    std::map<std::pair<std::string, std::uint32_t>, std::optional<GlyphOutline>> outlines_;
};

}  // namespace xpshost

#endif  // XPSFILTER_HOST_MEDIA_FONT_OUTLINES_H_
