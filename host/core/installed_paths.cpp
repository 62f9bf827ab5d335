#include "core/installed_paths.h"

#include <link.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace xpshost {
namespace {

namespace fs = std::filesystem;

constexpr const char* kLibraryName = "libxpsfilter.so";

// The loaded object that holds `address`: its path as it was loaded, empty for the executable.
struct ObjectSearch {
    std::uintptr_t address = 0;
    bool found = false;
    std::string name;
};

int FindObject(dl_phdr_info* object, std::size_t /*size*/, void* data) {
    auto* search = static_cast<ObjectSearch*>(data);
    for (int i = 0; i < object->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = object->dlpi_phdr[i];
        const std::uintptr_t start = object->dlpi_addr + segment.p_vaddr;
        if (segment.p_type == PT_LOAD && search->address >= start &&
            search->address - start < segment.p_memsz) {
            search->found = true;
            search->name = object->dlpi_name != nullptr ? object->dlpi_name : "";
            return 1;
        }
    }
    return 0;
}

// The folder of the file that holds this code: the command, or a shared object that links the
// host core (a language module), wherever it was installed or built. (dladdr would name the
// executable by its argv[0], which need not be a path.)
fs::path OwnFolder() {
    ObjectSearch search{.address = reinterpret_cast<std::uintptr_t>(&FilterLibraryPath)};
    dl_iterate_phdr(&FindObject, &search);
    std::error_code error;
    const fs::path own = !search.found || search.name.empty()
                             ? fs::read_symlink("/proc/self/exe", error)
                             : fs::canonical(search.name, error);
    return error ? fs::path() : own.parent_path();
}

// The first of `candidates` that is a file, or the first when none is.
std::string FirstFile(const std::vector<fs::path>& candidates) {
    for (const fs::path& candidate : candidates) {
        std::error_code error;
        if (fs::is_regular_file(candidate, error)) {
            return candidate.lexically_normal().string();
        }
    }
    return candidates.front().string();
}

}  // namespace

std::string FilterLibraryPath() {
    if (const char* path = std::getenv("XPSFILTER_LIBRARY"); path != nullptr && *path != '\0') {
        return path;
    }
    // Beside this code (the build tree), in the library folder of the prefix it was installed
    // into (whatever prefix `cmake --install --prefix` gave), or where the build said it would
    // be installed.
    const fs::path folder = OwnFolder();
    std::vector<fs::path> candidates;
    if (!folder.empty()) {
        candidates.push_back(folder / kLibraryName);
        candidates.push_back(folder / installed_folders.libdir / kLibraryName);
    }
    candidates.emplace_back(XPSFILTER_INSTALLED_LIBRARY);
    return FirstFile(candidates);
}

std::string HelperProgramPath(const std::string& name) {
    const fs::path folder = OwnFolder();
    std::vector<fs::path> candidates;
    if (!folder.empty()) {
        candidates.push_back(folder / name);
        candidates.push_back(folder / installed_folders.libexecdir / name);
    }
    candidates.push_back(fs::path(XPSFILTER_INSTALLED_LIBEXECDIR) / name);
    return FirstFile(candidates);
}

}  // namespace xpshost
