// The ZIP archive of a package, read through a host IO handle: an index of its parts (pieces of
// interleaved parts joined under the part's name) and the reading of a part with its bounds.
#ifndef XPSFILTER_SERVICES_MARLPACK_ARCHIVE_H_
#define XPSFILTER_SERVICES_MARLPACK_ARCHIVE_H_

#include <zip.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace marlpack {

// Reads the host's IO handle for libzip, with the position libzip asks for.
struct HostSource;

class Archive {
  public:
    // Opens the archive that `io` reads; `part_size_bound` caps every part read from it, and
    // `inflation_budget` all of them together (0: 64 times the archive's own bytes, at least
    // 64 MiB). Gives a PKG_STATUS_ value and, on success, the archive.
    static std::uint16_t Open(void* io, std::uint64_t part_size_bound,
                              std::uint64_t inflation_budget, std::unique_ptr<Archive>* archive);
    ~Archive();
    Archive(const Archive&) = delete;
    Archive& operator=(const Archive&) = delete;

    // The name of the part with this key, as the archive spells it, "/" first; nothing when
    // there is no such part. The text lives as long as the archive.
    std::optional<std::string_view> FindPart(std::string_view key) const;

    // Reads the whole part with this key into `bytes`. Gives a PKG_STATUS_ value:
    // PKG_STATUS_BUDGET_SPENT once the parts read have inflated beyond the inflation budget.
    std::uint16_t ReadPart(std::string_view key, std::vector<std::uint8_t>* bytes) const;
    // Counts `bytes` against the inflation budget: PKG_STATUS_OK while they fit, else
    // PKG_STATUS_BUDGET_SPENT, and the budget is spent.
    std::uint16_t Charge(std::uint64_t bytes) const;

  private:
    struct Entry {
        zip_uint64_t index = 0;
        std::uint64_t declared_size = 0;
    };
    // A part of the index: its key and name in `text_`, its entries in `entries_`. The index
    // is kept compact, as packages hold tens of thousands of parts.
    struct Part {
        std::uint32_t key_offset;
        std::uint32_t key_length;
        std::uint32_t name_offset;
        std::uint32_t name_length;
        std::uint32_t first_entry;
        std::uint32_t entry_count;  // one, or the pieces in order
        bool complete;              // false when a piece is missing or doubled
    };

    Archive(std::unique_ptr<HostSource> source, zip_t* zip, std::uint64_t part_size_bound);
    void IndexEntries();
    std::string_view KeyOf(const Part& part) const;
    const Part* Find(std::string_view key) const;
    // A whole deflated entry inflated at once into `bytes` (sized to its declared size, within
    // the bound, its CRC checked): a PKG_STATUS_ value, or nothing for an entry that libzip is
    // to read (stored, another method, encrypted, sizes that can't be honest).
    std::optional<std::uint16_t> InflateWhole(const Entry& entry,
                                              std::vector<std::uint8_t>* bytes) const;
    std::uint16_t ReadEntry(const Entry& entry, std::uint64_t bound,
                            std::vector<std::uint8_t>* bytes) const;

    std::unique_ptr<HostSource> source_;  // outlives zip_, which reads through it
    zip_t* zip_;
    std::uint64_t part_size_bound_;
    std::uint64_t inflation_budget_ = 0;              // set once the entries are indexed
    mutable std::atomic<std::uint64_t> inflated_{0};  // by all the parts read so far
    std::string text_;
    std::vector<Entry> entries_;
    std::vector<Part> parts_;  // in key order, one per key
};

}  // namespace marlpack

#endif  // XPSFILTER_SERVICES_MARLPACK_ARCHIVE_H_
