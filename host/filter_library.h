// The filter, loaded like any filter host loads it: libxpsfilter.so from beside the host code
// (the command, or a module that links the host core), from the library folder of the prefix
// it is installed in, from the path fixed at install time, or from the path in XPSFILTER_LIBRARY;
// its entry points from VwGetRtns.
#ifndef XPSFILTER_HOST_FILTER_LIBRARY_H_
#define XPSFILTER_HOST_FILTER_LIBRARY_H_

#include <string>

#include "stream_cycle.h"

namespace xpshost {

class FilterLibrary {
  public:
    // Loads the library; on failure `error()` says why.
    FilterLibrary();
    ~FilterLibrary();
    FilterLibrary(const FilterLibrary&) = delete;
    FilterLibrary& operator=(const FilterLibrary&) = delete;

    bool IsLoaded() const { return loaded_; }
    const std::string& Error() const { return error_; }
    const FilterEntries& Entries() const { return entries_; }

  private:
    void* handle_ = nullptr;
    bool loaded_ = false;
    std::string error_;
    FilterEntries entries_;
};

// Where the prefix's library folder and the host's libexec folder stand once installed, seen
// from the folder of the host's own code. The host core's definition is the command's (in bin/);
// a host installed elsewhere (the Python module) links a definition of its own, which keeps the
// core's out of the link.
struct InstalledFolders {
    const char* libdir;
    const char* libexecdir;
};
extern const InstalledFolders installed_folders;

// The path the library is loaded from.
std::string FilterLibraryPath();

// The path of the host's helper program `name`: beside the host code (the build tree), in the
// libexec folder of the prefix it was installed into, or where the build said it would be.
std::string HelperProgramPath(const std::string& name);

}  // namespace xpshost

#endif  // XPSFILTER_HOST_FILTER_LIBRARY_H_
