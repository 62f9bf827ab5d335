// The filter, loaded like any filter host loads it, from FilterLibraryPath() (installed_paths.h);
// its entry points from VwGetRtns.
#ifndef XPSFILTER_HOST_CORE_FILTER_LIBRARY_H_
#define XPSFILTER_HOST_CORE_FILTER_LIBRARY_H_

#include <string>

#include "core/stream_cycle.h"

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

}  // namespace xpshost

#endif  // XPSFILTER_HOST_CORE_FILTER_LIBRARY_H_
