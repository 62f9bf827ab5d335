#include "core/diagnosis.h"

#include <zip.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <vector>

#include "xpsfilter/host.h"
#include "xpsfilter/marlbase.h"
#include "xpsfilter/marlpack.h"

namespace xpshost {

namespace {

// What the file's first bytes say it is.
enum class Kind { kEmpty, kOleCompound, kZip, kOther };

Kind KindOf(const std::string& path, const std::string* bytes) {
    char head[8] = {};
    std::size_t got = 0;
    if (bytes != nullptr) {
        got = std::min(bytes->size(), sizeof head);
        std::memcpy(head, bytes->data(), got);
    } else {
        std::ifstream in(path, std::ios::binary);
        in.read(head, sizeof head);
        got = static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0));
    }
    if (got == 0) {
        return Kind::kEmpty;
    }
    constexpr char kOle[8] = {'\xD0', '\xCF', '\x11', '\xE0', '\xA1', '\xB1', '\x1A', '\xE1'};
    if (got == 8 && std::memcmp(head, kOle, sizeof kOle) == 0) {
        return Kind::kOleCompound;
    }
    return got >= 2 && head[0] == 'P' && head[1] == 'K' ? Kind::kZip : Kind::kOther;
}

// Reads entry `index` of `archive` to its end; gives the reason it can't be, or nothing.
std::optional<std::string> EntryFailure(zip_t* archive, zip_uint64_t index) {
    zip_file_t* entry = zip_fopen_index(archive, index, 0);
    if (entry == nullptr) {
        return zip_error_strerror(zip_get_error(archive));
    }
    std::optional<std::string> failure;
    std::vector<char> block(std::size_t{1} << 16);
    while (true) {
        const zip_int64_t got = zip_fread(entry, block.data(), block.size());
        if (got < 0) {
            failure = zip_error_strerror(zip_file_get_error(entry));
            break;
        }
        if (got == 0) {
            break;
        }
    }
    zip_fclose(entry);
    return failure;
}

// The bytes of the archive at `path`, or of `bytes`.
std::uint64_t ArchiveBytes(const std::string& path, const std::string* bytes) {
    if (bytes != nullptr) {
        return bytes->size();
    }
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    return error ? 0 : size;
}

// Why parts that are sound were refused: they inflate beyond the package's budget (the global
// option's, or a multiple of the archive's bytes); empty when they do not.
std::string BudgetNote(std::uint64_t inflated, std::uint64_t archive_bytes) {
    std::uint64_t budget = 0;
    std::uint32_t size = sizeof budget;
    if (UTGetGlobalOption(UT_GLOBAL_OPTION_INFLATION_BUDGET, &budget, &size) != UT_STATUS_OK ||
        size != sizeof budget || budget == 0) {
        budget = std::max<std::uint64_t>(PKG_LEAST_INFLATION_BUDGET,
                                         PKG_INFLATION_RATIO * archive_bytes);
    }
    if (inflated <= budget) {
        return {};
    }
    const auto mib = [](std::uint64_t value) { return std::to_string(value >> 20) + " MiB"; };
    return "its parts inflate to " + mib(inflated) + ", beyond the " + mib(budget) +
           " a package of " + std::to_string(archive_bytes >> 10) + " KiB may (" +
           std::to_string(PKG_INFLATION_RATIO) + " times its size): a decompression bomb?";
}

// At most this many damaged parts are named; the rest are counted.
constexpr std::size_t kNamedParts = 3;

}  // namespace

std::string DescribeDamagedParts(const std::string& path, const std::string* bytes) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = bytes != nullptr
                               ? zip_source_buffer_create(bytes->data(), bytes->size(), 0, &error)
                               : zip_source_file_create(path.c_str(), 0, -1, &error);
    zip_t* archive = source != nullptr ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    zip_error_fini(&error);
    if (archive == nullptr) {
        if (source != nullptr) {
            zip_source_free(source);
        }
        return {};
    }
    std::vector<std::string> damaged;
    std::uint64_t inflated = 0;
    const zip_int64_t entries = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < entries; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        if (const std::optional<std::string> failure = EntryFailure(archive, index)) {
            const char* name = zip_get_name(archive, index, 0);
            damaged.push_back("/" + std::string(name != nullptr ? name : "?") + ": " + *failure);
        }
        zip_stat_t stat;
        if (zip_stat_index(archive, index, 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE) != 0) {
            inflated += stat.size;
        }
    }
    zip_discard(archive);
    if (damaged.empty()) {
        return BudgetNote(inflated, ArchiveBytes(path, bytes));
    }
    std::string text;
    for (std::size_t i = 0; i < damaged.size() && i < kNamedParts; ++i) {
        text += (i > 0 ? "; " : "") + std::string("damaged part ") + damaged[i];
    }
    if (damaged.size() > kNamedParts) {
        text += "; and " + std::to_string(damaged.size() - kNamedParts) + " more damaged parts";
    }
    return text;
}

std::string DiagnoseUnreadablePackage(const std::string& path, const std::string* bytes) {
    const std::unique_ptr<void, decltype(&UTIOClose)> io(
        bytes != nullptr ? UTIOOpenMemory(bytes->data(), bytes->size())
                         : UTIOOpenPath(path.c_str()),
        &UTIOClose);
    if (!io) {
        return "the file could not be opened";
    }
    const Kind kind = KindOf(path, bytes);
    if (kind == Kind::kEmpty) {
        return "empty file";
    }
    if (kind == Kind::kOleCompound) {
        // Rights-protected and encrypted XPS documents are stored in an OLE compound file.
        return "an encrypted or rights-protected XPS (OLE compound file): it cannot be read "
               "without its key";
    }
    PKGPackage* opened = nullptr;
    const std::uint16_t status = PKGInit(io.get(), &opened);
    const std::unique_ptr<PKGPackage, decltype(&PKGDeinit)> package(opened, &PKGDeinit);
    if (status == PKG_STATUS_NOT_A_PACKAGE && kind == Kind::kZip) {
        return "truncated ZIP archive: no central directory";
    }
    if (status != PKG_STATUS_OK) {
        return PKGDescribeStatus(status);
    }
    std::uint16_t found = PKG_STATUS_NOT_FOUND;
    for (const char* type : {"http://schemas.microsoft.com/xps/2005/06/fixedrepresentation",
                             "http://schemas.openxps.org/oxps/v1.0/fixedrepresentation"}) {
        PKGFile* part = nullptr;
        found = PKGOpenFileByType(&part, 0, type, package.get());
        PKGCloseFile(part);
        if (found != PKG_STATUS_NOT_FOUND) {
            break;
        }
    }
    if (found == PKG_STATUS_NOT_FOUND) {
        return "a ZIP archive but not an XPS document: no XPS or OpenXPS fixed-representation "
               "relationship, or its part is missing";
    }
    if (found != PKG_STATUS_OK) {
        return std::string("the document sequence part can't be read: ") + PKGDescribeStatus(found);
    }
    return "the document sequence names no document";
}

}  // namespace xpshost
