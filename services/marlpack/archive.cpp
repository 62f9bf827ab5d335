#include "archive.h"

#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "host_source.h"
#include "part_names.h"
#include "xpsfilter/host.h"
#include "xpsfilter/marlpack.h"

namespace marlpack {
namespace {

// The status of a libzip error: reading and memory failures as such, anything else as
// `otherwise` (what the data's damage means where it was met).
std::uint16_t StatusOfZipError(int code, std::uint16_t otherwise) {
    switch (code) {
        case ZIP_ER_READ:
        case ZIP_ER_SEEK:
            return PKG_STATUS_READ_FAILED;
        case ZIP_ER_MEMORY:
            return PKG_STATUS_OUT_OF_MEMORY;
        default:
            return otherwise;
    }
}

struct ZipFileCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

// Adds what a part read inflated to the archive's count, however the read ends.
class Counted {
  public:
    Counted(std::atomic<std::uint64_t>& inflated, const std::vector<std::uint8_t>& bytes)
        : inflated_(inflated), bytes_(bytes) {}
    ~Counted() { inflated_ += bytes_.capacity(); }
    Counted(const Counted&) = delete;
    Counted& operator=(const Counted&) = delete;

  private:
    std::atomic<std::uint64_t>& inflated_;
    const std::vector<std::uint8_t>& bytes_;
};

struct DecompressorFreer {
    void operator()(libdeflate_decompressor* decompressor) const {
        libdeflate_free_decompressor(decompressor);
    }
};

// What a part's buffer may reserve before data arrives: declared sizes are not trusted.
constexpr std::uint64_t kMaxInitialReserve = std::uint64_t{16} << 20;
constexpr std::size_t kReadChunk = std::size_t{64} << 10;

}  // namespace

std::uint16_t Archive::Charge(std::uint64_t bytes) const {
    std::uint64_t held = inflated_.load();
    while (bytes <= inflation_budget_ && held <= inflation_budget_ - bytes) {
        if (inflated_.compare_exchange_weak(held, held + bytes)) {
            return PKG_STATUS_OK;
        }
    }
    inflated_ = inflation_budget_ + 1;  // spent: every later read and charge fails too
    return PKG_STATUS_BUDGET_SPENT;
}

std::uint16_t Archive::Open(void* io, std::uint64_t part_size_bound, std::uint64_t inflation_budget,
                            std::unique_ptr<Archive>* archive) {
    auto* handle = static_cast<UTIOHandle*>(io);
    if (handle == nullptr || archive == nullptr || handle->operations.read == nullptr) {
        return PKG_STATUS_BAD_ARGUMENT;
    }
    auto source = std::make_unique<HostSource>();
    source->io = handle;
    zip_error_init(&source->error);
    if (!source->MeasureSize()) {
        return PKG_STATUS_READ_FAILED;
    }
    if (source->size == 0) {
        return PKG_STATUS_NOT_A_PACKAGE;  // libzip would take it for a new, empty archive
    }
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* zip_source = zip_source_function_create(HostSourceCallback, source.get(), &error);
    if (zip_source == nullptr) {
        zip_error_fini(&error);
        return PKG_STATUS_OUT_OF_MEMORY;
    }
    zip_t* zip = zip_open_from_source(zip_source, ZIP_RDONLY, &error);
    if (zip == nullptr) {
        const int code = zip_error_code_zip(&error);
        zip_error_fini(&error);
        zip_source_free(zip_source);
        return StatusOfZipError(code, PKG_STATUS_NOT_A_PACKAGE);
    }
    zip_error_fini(&error);
    archive->reset(new Archive(std::move(source), zip, part_size_bound));
    (*archive)->inflation_budget_ = inflation_budget;
    (*archive)->IndexEntries();
    return PKG_STATUS_OK;
}

Archive::Archive(std::unique_ptr<HostSource> source, zip_t* zip, std::uint64_t part_size_bound)
    : source_(std::move(source)), zip_(zip), part_size_bound_(part_size_bound) {}

Archive::~Archive() {
    zip_discard(zip_);
    zip_error_fini(&source_->error);
}

namespace {

// An archive entry on its way into the index.
struct Candidate {
    std::string key;   // of the part it belongs to
    std::string name;  // of that part, "/" first
    std::uint32_t piece;
    bool is_piece;
    bool last;
    zip_uint64_t index;
    std::uint64_t declared_size;
};

std::string AbsoluteName(std::string_view name) {
    return "/" + std::string(name.substr(name.starts_with('/') ? 1 : 0));
}

// The pieces of a part are complete when their numbers run from 0 without a gap or a repeat
// and only the highest is the last piece.
bool PiecesComplete(const Candidate* first, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        if (first[i].piece != i || first[i].last != (i + 1 == count)) {
            return false;
        }
    }
    return true;
}

}  // namespace

void Archive::IndexEntries() {
    std::vector<Candidate> candidates;
    const zip_int64_t count = zip_get_num_entries(zip_, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        zip_stat_t stat;
        const char* raw_name = zip_get_name(zip_, index, 0);
        if (raw_name == nullptr || zip_stat_index(zip_, index, 0, &stat) != 0 ||
            (stat.valid & ZIP_STAT_SIZE) == 0) {
            continue;
        }
        const std::string_view name(raw_name);
        if (name.empty() || name.ends_with('/')) {
            continue;  // a directory entry
        }
        std::string key = NameKey(name);
        Candidate candidate{.index = index, .declared_size = stat.size};
        if (const auto piece = ParsePieceName(key)) {
            candidate.piece = piece->number;
            candidate.is_piece = true;
            candidate.last = piece->last;
            candidate.name = AbsoluteName(name.substr(0, name.rfind('/')));
            candidate.key = std::string(piece->part);
        } else {
            candidate.name = AbsoluteName(name);
            candidate.key = std::move(key);
        }
        candidates.push_back(std::move(candidate));
    }
    // By key; a whole entry before pieces of the same name; pieces by number; else in archive
    // order, so that of names differing only in case or escapes the first entry holds the part.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) {
                         if (a.key != b.key) {
                             return a.key < b.key;
                         }
                         if (a.is_piece != b.is_piece) {
                             return !a.is_piece;
                         }
                         return a.is_piece && a.piece < b.piece;
                     });
    for (std::size_t i = 0; i < candidates.size();) {
        std::size_t end = i + 1;
        while (end < candidates.size() && candidates[end].key == candidates[i].key) {
            ++end;
        }
        const Candidate& first = candidates[i];
        const std::size_t used = first.is_piece ? end - i : 1;
        Part part{.key_offset = static_cast<std::uint32_t>(text_.size()),
                  .key_length = static_cast<std::uint32_t>(first.key.size()),
                  .name_offset = 0,
                  .name_length = static_cast<std::uint32_t>(first.name.size()),
                  .first_entry = static_cast<std::uint32_t>(entries_.size()),
                  .entry_count = static_cast<std::uint32_t>(used),
                  .complete = !first.is_piece || PiecesComplete(&first, used)};
        text_ += first.key;
        part.name_offset = static_cast<std::uint32_t>(text_.size());
        text_ += first.name;
        for (std::size_t k = i; k < i + used; ++k) {
            entries_.push_back({candidates[k].index, candidates[k].declared_size});
        }
        parts_.push_back(part);
        i = end;
    }
    text_.shrink_to_fit();
    entries_.shrink_to_fit();
    parts_.shrink_to_fit();
    if (inflation_budget_ == 0) {
        // A multiple of the archive's own bytes, which no size an entry declares can raise: real
        // documents inflate to at most some six times their archive, so that reading parts again
        // (a page part for each restored position, fonts and images for the host) stays far
        // within; small archives get a floor.
        inflation_budget_ = std::max<std::uint64_t>(PKG_LEAST_INFLATION_BUDGET,
                                                    PKG_INFLATION_RATIO * source_->size);
    }
}

std::string_view Archive::KeyOf(const Part& part) const {
    return std::string_view(text_).substr(part.key_offset, part.key_length);
}

const Archive::Part* Archive::Find(std::string_view key) const {
    const auto found = std::lower_bound(
        parts_.begin(), parts_.end(), key,
        [this](const Part& part, std::string_view wanted) { return KeyOf(part) < wanted; });
    return found != parts_.end() && KeyOf(*found) == key ? &*found : nullptr;
}

std::optional<std::string_view> Archive::FindPart(std::string_view key) const {
    const Part* part = Find(key);
    if (part == nullptr) {
        return std::nullopt;
    }
    return std::string_view(text_).substr(part->name_offset, part->name_length);
}

std::uint16_t Archive::ReadPart(std::string_view key, std::vector<std::uint8_t>* bytes) const {
    const Part* part = Find(key);
    if (part == nullptr) {
        return PKG_STATUS_NOT_FOUND;
    }
    if (!part->complete) {
        return PKG_STATUS_DAMAGED_PART;
    }
    const std::span<const Entry> entries(entries_.data() + part->first_entry, part->entry_count);
    std::uint64_t declared = 0;
    for (const Entry& entry : entries) {
        declared += std::min(entry.declared_size, part_size_bound_ + 1);
    }
    if (declared > part_size_bound_) {
        return PKG_STATUS_PART_TOO_LARGE;
    }
    if (inflated_.load() + declared > inflation_budget_) {
        return PKG_STATUS_BUDGET_SPENT;
    }
    const Counted counted{inflated_, *bytes};
    bytes->clear();
    bytes->reserve(static_cast<std::size_t>(std::min(declared, kMaxInitialReserve)));
    // A whole deflated entry is inflated at once; pieces, stored entries and other methods are
    // read through libzip.
    if (entries.size() == 1) {
        if (const std::optional<std::uint16_t> status = InflateWhole(entries[0], bytes)) {
            if (*status != PKG_STATUS_OK) {
                bytes->clear();
            }
            return *status;
        }
    }
    for (const Entry& entry : entries) {
        const std::uint16_t status = ReadEntry(entry, part_size_bound_ - bytes->size(), bytes);
        if (status != PKG_STATUS_OK) {
            bytes->clear();
            return status;
        }
    }
    return PKG_STATUS_OK;
}

std::optional<std::uint16_t> Archive::InflateWhole(const Entry& entry,
                                                   std::vector<std::uint8_t>* bytes) const {
    zip_stat_t stat;
    constexpr zip_uint64_t kNeeded = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD |
                                     ZIP_STAT_CRC | ZIP_STAT_ENCRYPTION_METHOD;
    if (zip_stat_index(zip_, entry.index, 0, &stat) != 0 || (stat.valid & kNeeded) != kNeeded ||
        stat.comp_method != ZIP_CM_DEFLATE || stat.encryption_method != ZIP_EM_NONE ||
        stat.size == 0 || stat.size != entry.declared_size) {
        return std::nullopt;
    }
    if (stat.size > part_size_bound_) {
        return PKG_STATUS_PART_TOO_LARGE;  // refused before anything is inflated
    }
    // Deflate shrinks data to no less than about a thousandth and grows it by no more than a
    // few bytes a block: sizes beyond either are no honest entry, whose declared size is not
    // trusted with an allocation; libzip's reading then stops where the data does.
    if (stat.size > stat.comp_size * 1032 + 64 ||
        stat.comp_size > stat.size + stat.size / 1000 + 1024) {
        return std::nullopt;
    }
    const std::unique_ptr<zip_file_t, ZipFileCloser> file(
        zip_fopen_index(zip_, entry.index, ZIP_FL_COMPRESSED));
    if (file == nullptr) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> compressed(static_cast<std::size_t>(stat.comp_size));
    std::size_t read = 0;
    while (read < compressed.size()) {
        const zip_int64_t got =
            zip_fread(file.get(), compressed.data() + read, compressed.size() - read);
        if (got < 0) {
            return StatusOfZipError(zip_error_code_zip(zip_file_get_error(file.get())),
                                    PKG_STATUS_DAMAGED_PART);
        }
        if (got == 0) {
            return PKG_STATUS_DAMAGED_PART;  // the archive ends inside the entry
        }
        read += static_cast<std::size_t>(got);
    }
    const std::unique_ptr<libdeflate_decompressor, DecompressorFreer> decompressor(
        libdeflate_alloc_decompressor());
    if (decompressor == nullptr) {
        return PKG_STATUS_OUT_OF_MEMORY;
    }
    bytes->resize(static_cast<std::size_t>(stat.size));
    std::size_t inflated = 0;
    const libdeflate_result result =
        libdeflate_deflate_decompress(decompressor.get(), compressed.data(), compressed.size(),
                                      bytes->data(), bytes->size(), &inflated);
    if (result == LIBDEFLATE_INSUFFICIENT_SPACE) {
        return PKG_STATUS_PART_TOO_LARGE;  // more than its declared size
    }
    if (result != LIBDEFLATE_SUCCESS || inflated != bytes->size() ||
        libdeflate_crc32(0, bytes->data(), bytes->size()) != stat.crc) {
        return PKG_STATUS_DAMAGED_PART;
    }
    return PKG_STATUS_OK;
}

// Appends the entry's inflated data to `bytes`, stopping at the first byte beyond the entry's
// declared size or beyond `bound`, so that a bomb costs no more than its bound.
std::uint16_t Archive::ReadEntry(const Entry& entry, std::uint64_t bound,
                                 std::vector<std::uint8_t>* bytes) const {
    const std::unique_ptr<zip_file_t, ZipFileCloser> file(zip_fopen_index(zip_, entry.index, 0));
    if (file == nullptr) {
        return StatusOfZipError(zip_error_code_zip(zip_get_error(zip_)), PKG_STATUS_DAMAGED_PART);
    }
    const std::uint64_t limit = std::min(entry.declared_size, bound);
    std::uint64_t total = 0;
    std::array<std::uint8_t, kReadChunk> chunk;
    while (true) {
        // One byte more than the limit allows shows that the limit is passed.
        const auto wanted =
            static_cast<zip_uint64_t>(std::min<std::uint64_t>(chunk.size(), limit - total + 1));
        const zip_int64_t got = zip_fread(file.get(), chunk.data(), wanted);
        if (got < 0) {
            return StatusOfZipError(zip_error_code_zip(zip_file_get_error(file.get())),
                                    PKG_STATUS_DAMAGED_PART);
        }
        if (got == 0) {
            return PKG_STATUS_OK;
        }
        total += static_cast<std::uint64_t>(got);
        if (total > limit) {
            return PKG_STATUS_PART_TOO_LARGE;
        }
        bytes->insert(bytes->end(), chunk.begin(), chunk.begin() + got);
    }
}

}  // namespace marlpack
