// Part names: how a reference to a part is resolved against the part that makes it, and the key
// under which names are compared (ASCII case folded, percent escapes as their bytes).
#ifndef XPSFILTER_SERVICES_MARLPACK_PART_NAMES_H_
#define XPSFILTER_SERVICES_MARLPACK_PART_NAMES_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace marlpack {

// The comparison key of a part name given as bytes, with or without its leading "/": escapes
// "%XY" replaced by their byte, ASCII letters in lower case, the leading "/" removed.
std::string NameKey(std::string_view name);

// Resolves `reference` (a URI reference, as bytes) against `base`, the absolute name of the
// part that makes it ("/" for the package root). Gives the absolute name ("/" first, dot
// segments removed, query and fragment dropped), or nothing when the reference can't name a
// part of this package: empty, with a scheme, or with an authority.
std::optional<std::string> ResolvePartName(std::string_view base, std::string_view reference);

// The bytes that a name of 16-bit units stands for: a unit from 0 to 255 is one byte, a larger
// unit is a character written in UTF-8 (surrogate pairs joined, unpaired ones as U+FFFD).
std::string UnitsAsBytes(std::u16string_view units);
// The same name read as characters only: every unit, 0 to 255 too, written in UTF-8. For names
// whose units from 128 to 255 are characters (raw Latin-1 letters) rather than bytes.
std::string UnitsAsCharacters(std::u16string_view units);
// `bytes` with each "%" written as "%25", so that it is compared as itself.
std::string EscapePercentSigns(std::string_view bytes);

// The last segment of an interleaved piece: "[n].piece" or "[n].last.piece" (keys are in lower
// case already).
struct PieceName {
    std::string_view part;  // the key of the part the piece belongs to
    std::uint32_t number = 0;
    bool last = false;
};
std::optional<PieceName> ParsePieceName(std::string_view key);

}  // namespace marlpack

#endif  // XPSFILTER_SERVICES_MARLPACK_PART_NAMES_H_
