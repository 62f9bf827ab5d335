/*
 * Gathers the names of the image and font parts that pages use while the stream is read, then
 * reads those parts and hands out their bytes under file paths. The device's callbacks fill two
 * lists in order of first use, and Load walks the images first and the fonts after, so it gives
 * nothing until the reading has filled them. On the way to the caller a part name becomes a
 * relative path, gets an extension that suits its content where needed, and is made unique last.
 * The taken paths live as long as the object, so a second Load would give the same parts numbered
 * names.
 */
#include "outputs/package_parts.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

#include "media/font_outlines.h"

namespace xpshost {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMostSegmentBytes = 200;
constexpr std::size_t kMostSegments = 16;

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Whether Windows takes `segment` for a device, whatever its extension: CON, PRN, AUX, NUL,
// COM1..COM9, LPT1..LPT9.
bool IsDeviceName(const std::string& segment) {
    // The stem ends at the first dot, not the last: "nul.tar.gz" is judged by "nul". Without a
    // dot, find gives npos and the whole segment is the stem.
    const std::string stem = Lower(segment.substr(0, segment.find('.')));
    static constexpr std::array<std::string_view, 4> kDevices = {"con", "prn", "aux", "nul"};
    if (std::find(kDevices.begin(), kDevices.end(), stem) != kDevices.end()) {
        return true;
    }
    return stem.size() == 4 && (stem.starts_with("com") || stem.starts_with("lpt")) &&
           stem[3] >= '1' && stem[3] <= '9';
}

// The segment with the characters no file name should hold as "_", cut where it is too long
// (at a character's start).
std::string SafeSegment(std::string_view segment) {
    std::string safe;
    // Each byte gives one byte, so the limit holds for the result too; bytes from 0x80 up pass
    // unchanged, which keeps UTF-8 characters whole.
    for (const char c : segment.substr(0, kMostSegmentBytes)) {
        const auto byte = static_cast<unsigned char>(c);
        safe += byte < 0x20 || byte == 0x7f ||
                        std::string_view("\\:*?\"<>|").find(c) != std::string_view::npos
                    ? '_'
                    : c;
    }
    if (segment.size() > kMostSegmentBytes) {
        // A cut may fall inside a UTF-8 character: with E2 82 left of a three-byte one, the loop
        // drops 82 and the step after it drops E2. An ASCII byte at the end stops both.
        while (!safe.empty() && (static_cast<unsigned char>(safe.back()) & 0xc0) == 0x80) {
            safe.pop_back();  // a continuation byte
        }
        if (!safe.empty() && static_cast<unsigned char>(safe.back()) >= 0xc0) {
            safe.pop_back();  // the lead byte of the character cut
        }
    }
    // Names that end in a dot or a space are changed by Windows.
    if (!safe.empty() && (safe.back() == '.' || safe.back() == ' ')) {
        safe.back() = '_';
    }
    // Tested last, on the name as it will be used: "NUL.txt" becomes "_NUL.txt", while "con:" is
    // already "con_" and needs no prefix.
    return IsDeviceName(safe) ? "_" + safe : safe;
}

std::string FontExtension(const std::string& bytes) {
    // With fewer than four bytes, compare takes what there is and finds a difference, so short or
    // empty data falls through to ".ttf".
    const auto starts = [&](const char* tag) { return bytes.compare(0, 4, tag, 4) == 0; };
    return starts("OTTO") ? ".otf" : starts("ttcf") ? ".ttc" : ".ttf";
}

std::string ImageExtension(const std::string& media_type) {
    if (media_type == "image/png") {
        return ".png";
    }
    if (media_type == "image/jpeg") {
        return ".jpg";
    }
    if (media_type == "image/tiff") {
        return ".tif";
    }
    if (media_type == "image/vnd.ms-photo") {
        return ".wdp";
    }
    return ".bin";
}

// `path` with the extension `extension`, unless it has that extension already (case aside).
fs::path WithExtension(fs::path path, const std::string& extension) {
    // Only the path's side is lower-cased, so `extension` must come in lower case. With ".ttf",
    // "a.TTF" stays as it is and "a.odttf" becomes "a.ttf".
    if (Lower(path.extension().string()) != extension) {
        path.replace_extension(extension);
    }
    return path;
}

}  // namespace

fs::path SafePartPath(const std::string& name) {
    fs::path path;
    std::size_t segments = 0;
    std::string_view rest(name);
    while (!rest.empty() && segments < kMostSegments) {
        const std::size_t slash = rest.find('/');
        const std::string_view segment = rest.substr(0, slash);
        // The npos case needs its own branch: npos + 1 wraps to 0, nothing would be removed and
        // the loop would not end.
        rest.remove_prefix(slash == std::string_view::npos ? rest.size() : slash + 1);
        // ".." is skipped, not resolved: "/a/../b.png" gives "a/b.png". Skipped segments don't
        // count towards the limit.
        if (segment.empty() || segment == "." || segment == "..") {
            continue;
        }
        path /= SafeSegment(segment);
        ++segments;
    }
    return path.empty() ? fs::path("part") : path;
}

void PackageParts::Device::OnPageBegin(const PageStart& /*page*/) {}

void PackageParts::Device::OnPath(const Outline& /*outline*/, const PathPaint& paint) {
    // The set tells whether a name is new; the vector keeps the order of first use, which a set
    // would lose.
    if (paint.image != nullptr && images_seen_.insert(paint.image->name).second) {
        images.push_back(paint.image->name);
    }
}

void PackageParts::Device::OnRun(const GlyphRun& run) {
    if (run.detail && fonts_seen_.insert(run.detail->font).second) {
        fonts.push_back(run.detail->font);
    }
}

PackageParts::PackageParts(const std::string& path, const std::string* bytes)
    : package_(path, bytes), sink_(device_) {}

StreamSettings PackageParts::Settings() const {
    // The images are found in the page graphics, the fonts in the text geometry.
    return {.text_only = false, .extensions = kKnownExtensions};
}

void PackageParts::Finish(int /*reached*/) { sink_.Finish(); }

fs::path PackageParts::UniquePath(const fs::path& path) {
    const auto free_as_file = [&](const fs::path& candidate) {
        const std::string key = Lower(candidate.string());
        return !taken_files_.contains(key) && !taken_folders_.contains(key);
    };
    bool folders_free = true;
    // `path` must be relative: its parents then end in an empty path, whereas the parent of a root
    // is the root itself and the loop would go on forever.
    for (fs::path folder = path.parent_path(); !folder.empty(); folder = folder.parent_path()) {
        folders_free = folders_free && !taken_files_.contains(Lower(folder.string()));
    }
    fs::path chosen = path;
    if (!folders_free) {  // a file stands where a folder of this path would: flat, at the top
        std::string flat;
        // With a file "a" already given, "a/b.png" can't have its folder and becomes "a_b.png".
        for (const fs::path& segment : path) {
            flat += (flat.empty() ? "" : "_") + segment.string();
        }
        chosen = flat;
    }
    const fs::path base = chosen;
    // Numbers are put on `base`, not on the last try, so a third "1.png" is "1-3.png" and not
    // "1-2-3.png".
    for (int number = 2; !free_as_file(chosen); ++number) {
        chosen = base.parent_path() /
                 (base.stem().string() + "-" + std::to_string(number) + base.extension().string());
    }
    taken_files_.insert(Lower(chosen.string()));
    // The folders are recorded as well, so that a later file "A" doesn't land on the folder of
    // "a/b.png"; it becomes "A-2".
    for (fs::path folder = chosen.parent_path(); !folder.empty(); folder = folder.parent_path()) {
        taken_folders_.insert(Lower(folder.string()));
    }
    return chosen;
}

void PackageParts::Load(const std::function<bool(const fs::path&, const std::string&)>& take,
                        std::vector<std::string>& notes) {
    for (const std::string& name : device_.images) {
        std::optional<ImageData> image = package_.Load(name);
        if (!image) {
            notes.push_back(name + ": the image can't be read");
            continue;
        }
        fs::path path = SafePartPath(name);
        if (!path.has_extension()) {
            // += lengthens the file name, where /= would add a segment. An image that has an
            // extension keeps it, whatever its media type.
            path += ImageExtension(image->media_type);
        }
        if (!take(UniquePath(path), image->bytes)) {
            return;
        }
    }
    for (const std::string& name : device_.fonts) {
        std::optional<ImageData> font = package_.Load(name);
        if (!font) {
            notes.push_back(name + ": the font can't be read");
            continue;
        }
        // Must come before FontExtension, which reads the font's first four bytes.
        DeobfuscateFontPart(font->bytes, name);
        if (!take(UniquePath(WithExtension(SafePartPath(name), FontExtension(font->bytes))),
                  font->bytes)) {
            return;
        }
    }
}

}  // namespace xpshost
