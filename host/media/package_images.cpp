/*
 * Reads images out of an XPS package on demand and labels each by its leading bytes, not by its
 * name. The first Load opens the package through Open, which remembers the outcome, so later calls
 * reuse the open package or fail at once. Each Load then resolves its name from the root part and
 * copies the part into memory up to a limit. Base64 needs no package and works on whatever bytes
 * it is given.
 */
#include "media/package_images.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "xpscommon/utf.h"
#include "xpsfilter/host.h"
#include "xpsfilter/marlpack.h"

namespace xpshost {
namespace {

constexpr std::size_t kMostImageBytes = std::size_t{64} << 20;

std::string MediaTypeOf(const std::string& bytes) {
    // The size is compared first, so empty or short bytes match nothing and memcmp stays within
    // them.
    const auto starts = [&](const char* magic, std::size_t size) {
        return bytes.size() >= size && std::memcmp(bytes.data(), magic, size) == 0;
    };
    if (starts("\x89PNG\r\n\x1a\n", 8)) {
        return "image/png";
    }
    if (starts("\xFF\xD8\xFF", 3)) {
        return "image/jpeg";
    }
    static constexpr char kTiffLittleEndian[] = {'I', 'I', '*', '\0'};
    static constexpr char kTiffBigEndian[] = {'M', 'M', '\0', '*'};
    if (starts(kTiffLittleEndian, 4) || starts(kTiffBigEndian, 4)) {
        return "image/tiff";
    }
    // Shares its first two bytes with little-endian TIFF; the third, 0xBC instead of '*', tells
    // them apart.
    if (starts("II\xBC", 3)) {
        return "image/vnd.ms-photo";
    }
    return "";
}

}  // namespace

struct PackageImages::Package {
    void* io = nullptr;
    PKGPackage* package = nullptr;
    PKGFile* root_part = nullptr;  // the fixed-representation part: names resolve from it

    // Releases in the reverse order of opening: the part, its package, then the io beneath both.
    ~Package() {
        PKGCloseFile(root_part);
        if (package != nullptr) {
            PKGDeinit(package);
        }
        UTIOClose(io);
    }
};

PackageImages::PackageImages(std::string path, const std::string* bytes)
    : path_(std::move(path)), bytes_(bytes) {}

// Defined here because the unique_ptr can delete a Package only where that type is complete.
PackageImages::~PackageImages() = default;

bool PackageImages::Open() {
    if (tried_) {
        return package_ != nullptr;
    }
    // Set before the attempt, so that a failed opening isn't tried again for every image.
    tried_ = true;
    auto opened = std::make_unique<Package>();
    opened->io = bytes_ != nullptr ? UTIOOpenMemory(bytes_->data(), bytes_->size())
                                   : UTIOOpenPath(path_.c_str());
    if (opened->io == nullptr || PKGInit(opened->io, &opened->package) != PKG_STATUS_OK) {
        return false;
    }
    for (const char* type : {"http://schemas.microsoft.com/xps/2005/06/fixedrepresentation",
                             "http://schemas.openxps.org/oxps/v1.0/fixedrepresentation"}) {
        if (PKGOpenFileByType(&opened->root_part, 0, type, opened->package) == PKG_STATUS_OK) {
            // Stored only once the root part is open, so a non-null package_ guarantees Load a
            // root to resolve from.
            package_ = std::move(opened);
            return true;
        }
    }
    return false;
}

std::optional<ImageData> PackageImages::Load(const std::string& name) {
    if (!Open()) {
        return std::nullopt;
    }
    // Valid UTF-8 never yields more UTF-16 units than it has bytes: a four-byte character yields
    // two.
    std::u16string units(name.size() + 1, u'\0');
    units.resize(xpscommon::Utf8ToUtf16(name, units.data()));
    PKGFile* part = nullptr;
    if (PKGOpenFileByTarget(&part, units.c_str(), package_->root_part) != PKG_STATUS_OK) {
        return std::nullopt;
    }
    auto* io = static_cast<UTIOHandle*>(PKGGetHIOFILE(part));
    ImageData image;
    std::array<char, 1 << 16> block{};
    bool failed = io == nullptr;
    while (!failed) {
        std::uint32_t got = 0;
        if (io->operations.read(io, block.data(), block.size(), &got) != UTIO_STATUS_OK) {
            failed = true;
        } else if (got == 0) {
            break;
        } else {
            image.bytes.append(block.data(), got);
            // Exactly 64 MiB passes; anything larger is dropped whole, not cut short.
            failed = image.bytes.size() > kMostImageBytes;
        }
    }
    PKGCloseFile(part);
    if (failed) {
        return std::nullopt;
    }
    image.media_type = MediaTypeOf(image.bytes);
    return image;
}

std::string Base64(const std::string& bytes) {
    static constexpr char kDigits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // Written as i + 2 because size() - 2 would wrap round for inputs under two bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        // Going through unsigned char keeps bytes above 0x7F from sign-extending over their
        // neighbours. "Man" gives the digits 19, 22, 5 and 46, so "TWFu".
        const std::uint32_t word =
            static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16 |
            static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8 |
            static_cast<unsigned char>(bytes[i + 2]);
        out += kDigits[word >> 18];
        out += kDigits[(word >> 12) & 63];
        out += kDigits[(word >> 6) & 63];
        out += kDigits[word & 63];
    }
    // One or two bytes are left, padded with zero bits: "M" gives "TQ==" and "Ma" gives "TWE=".
    if (i < bytes.size()) {
        const bool two = i + 1 < bytes.size();
        const std::uint32_t word =
            static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16 |
            (two ? static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8 : 0);
        out += kDigits[word >> 18];
        out += kDigits[(word >> 12) & 63];
        out += two ? kDigits[(word >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

}  // namespace xpshost
