#include "outputs/drawing_module.h"

#include <dlfcn.h>

#include "core/installed_paths.h"

namespace xpshost {
namespace {

struct LoadedModule {
    const DrawingModule* module = nullptr;
    std::string error;
};

LoadedModule Load() {
    const std::string path = HelperProgramPath(kDrawingModuleName);
    // Kept loaded for the life of the process: the outputs it makes run its code.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = dlerror();
        return {.error = "the page drawing could not be loaded: " +
                         std::string(reason != nullptr ? reason : path)};
    }
    using Entry = const DrawingModule* (*)();
    auto* entry = reinterpret_cast<Entry>(dlsym(handle, "XpsfilterDrawingModule"));
    const DrawingModule* module = entry != nullptr ? entry() : nullptr;
    if (module == nullptr || module->interface != kDrawingInterface) {
        return {.error = path + " is not the page drawing of this build"};
    }
    return {.module = module};
}

}  // namespace

bool IsPngPageName(const std::string& name) { return IsPageFileName(name, ".png"); }

const DrawingModule* LoadDrawingModule(std::string* error) {
    static const LoadedModule loaded = Load();
    if (loaded.module == nullptr && error != nullptr) {
        *error = loaded.error;
    }
    return loaded.module;
}

}  // namespace xpshost
