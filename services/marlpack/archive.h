// The ZIP archive of a package, read through a host IO handle: an index of its parts (pieces of
// interleaved parts joined under the part's name) and the reading of a part with its bounds.
#ifndef XPSFILTER_SERVICES_MARLPACK_ARCHIVE_H_
#define XPSFILTER_SERVICES_MARLPACK_ARCHIVE_H_

#include <zip.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace marlpack {

// Reads the host's IO handle for libzip, with the position libzip asks for.
struct HostSource;

class Archive {
  public:
    // Opens the archive that `io` reads; `part_size_bound` caps every part read from it. Gives a
    // PKG_STATUS_ value and, on success, the archive.
    static std::uint16_t Open(void* io, std::uint64_t part_size_bound,
                              std::unique_ptr<Archive>* archive);
    ~Archive();
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    // The name of the part with this key, as the archive spells it, "/" first; null when there
    // is no such part.
    const std::string* FindPart(std::string_view key) const;

    // Reads the whole part with this key into `bytes`. Gives a PKG_STATUS_ value.
    std::uint16_t ReadPart(std::string_view key, std::vector<std::uint8_t>* bytes) const;

  private:
    struct Entry {
        zip_uint64_t index = 0;
        std::uint64_t declared_size = 0;
    };
    struct Part {
        std::string name;
        std::vector<Entry> entries;  // one, or the pieces in order
        bool complete = true;        // false when a piece is missing or doubled
    };
    struct Piece {
        std::uint32_t number;
        bool last;
        Entry entry;
        std::string name;
    };

    Archive(std::unique_ptr<HostSource> source, zip_t* zip, std::uint64_t part_size_bound);
    void IndexEntries();
    void AddPieces(std::unordered_map<std::string, std::vector<Piece>>& pieces);
    std::uint16_t ReadEntry(const Entry& entry, std::uint64_t bound,
                            std::vector<std::uint8_t>* bytes) const;

    std::unique_ptr<HostSource> source_;  // outlives zip_, which reads through it
    zip_t* zip_;
    std::uint64_t part_size_bound_;
    std::unordered_map<std::string, Part> parts_;  // by key
};

}  // namespace marlpack

#endif  // XPSFILTER_SERVICES_MARLPACK_ARCHIVE_H_
