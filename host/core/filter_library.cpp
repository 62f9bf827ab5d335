/*
 * Loads the filter library, looks up VwGetRtns and turns the table it fills into entry points; the
 * first step that fails leaves its reason in `error_` and `loaded_` false.
 */
#include "core/filter_library.h"

#include <dlfcn.h>

#include "core/installed_paths.h"

namespace xpshost {

FilterLibrary::FilterLibrary() {
    const std::string path = FilterLibraryPath();
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* reason = dlerror();
        error_ = "the filter library could not be loaded: " + std::string(reason ? reason : path);
        return;
    }
    void* get_routines = dlsym(handle_, "VwGetRtns");
    if (get_routines == nullptr) {
        error_ = path + " has no VwGetRtns";
        return;
    }
    // Zeroed, so slots the library doesn't fill hold no stray values.
    VwEntryPoint table[XPS_ENTRY_SLOT_COUNT] = {};
    reinterpret_cast<VwGetRtnsEntry>(get_routines)(table, 30);
    if (!EntriesFromTable(table, &entries_)) {
        error_ = path + " gave an incomplete entry-point table";
        return;
    }
    loaded_ = true;
}

FilterLibrary::~FilterLibrary() {
    // Tests the handle and not `loaded_`, since a later step may fail with the library already
    // open.
    if (handle_ != nullptr) {
        dlclose(handle_);
    }
}

}  // namespace xpshost
