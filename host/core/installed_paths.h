// Where the host finds what it loads and runs: the filter library, from beside the host code
// (the command, or a module that links the host core), from the library folder of the prefix it
// is installed in, from the path fixed at install time, or from the path in XPSFILTER_LIBRARY;
// and the host's helper programs, from beside the host code or the prefix's libexec folder.
#ifndef XPSFILTER_HOST_CORE_INSTALLED_PATHS_H_
#define XPSFILTER_HOST_CORE_INSTALLED_PATHS_H_

#include <string>

namespace xpshost {

// Where the prefix's library folder and the host's libexec folder stand once installed, seen
// from the folder of the host's own code. The host core's definition is the command's (in bin/);
// a host installed elsewhere (the Python module) links a definition of its own, which keeps the
// core's out of the link.
struct InstalledFolders {
    const char* libdir;
    const char* libexecdir;
};
extern const InstalledFolders installed_folders;

// The path the filter library is loaded from.
std::string FilterLibraryPath();

// The path of the host's helper program `name`: beside the host code (the build tree), in the
// libexec folder of the prefix it was installed into, or where the build said it would be.
std::string HelperProgramPath(const std::string& name);

}  // namespace xpshost

#endif  // XPSFILTER_HOST_CORE_INSTALLED_PATHS_H_
