/*
 * Opens the two drawing modules at run time with dlopen and hands back each one's table of
 * functions. Load finds, opens and checks a module; each public loader keeps the result in a
 * static, and Loaded turns it into a pointer or a reason.
 */
#include "outputs/drawing_module.h"

#include <dlfcn.h>

#include "core/installed_paths.h"

namespace xpshost {
namespace {

struct LoadedModule {
    const DrawingModule* module = nullptr;
    std::string error;
};

LoadedModule Load(const char* name, const char* entry_name, const std::string& what) {
    const std::string path = HelperProgramPath(name);
    // Kept loaded for the life of the process: the outputs it makes run its code.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = dlerror();
        return {.error = "the " + what +
                         " could not be loaded: " + std::string(reason != nullptr ? reason : path)};
    }
    using Entry = const DrawingModule* (*)();
    auto* entry = reinterpret_cast<Entry>(dlsym(handle, entry_name));
    const DrawingModule* module = entry != nullptr ? entry() : nullptr;
    // The interface number is compared before any function pointer in the table is used, since a
    // table laid out differently would be called wrongly.
    if (module == nullptr || module->interface != kDrawingInterface) {
        return {.error = path + " is not the " + what + " of this build"};
    }
    return {.module = module};
}

const DrawingModule* Loaded(const LoadedModule& loaded, std::string* error) {
    if (loaded.module == nullptr && error != nullptr) {
        *error = loaded.error;
    }
    return loaded.module;
}

}  // namespace

bool IsPngPageName(const std::string& name) { return IsPageFileName(name, ".png"); }

const DrawingModule* LoadDrawingModule(std::string* error) {
    // Initialised on the first call only, even with several threads, so a failed load is not tried
    // again and later calls get the same reason.
    static const LoadedModule loaded =
        Load(kDrawingModuleName, "XpsfilterDrawingModule", "page drawing");
    return Loaded(loaded, error);
}

const DrawingModule* LoadRecognitionModule(std::string* error) {
    static const LoadedModule loaded =
        Load(kRecognitionModuleName, "XpsfilterRecognitionModule", "text recognition");
    return Loaded(loaded, error);
}

}  // namespace xpshost
