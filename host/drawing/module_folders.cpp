// Where the drawing modules find the host's helpers once installed: beside themselves, in the
// libexec folder. Each module links its own copy.
#include "core/installed_paths.h"

namespace xpshost {

const InstalledFolders installed_folders{.libdir = XPSFILTER_LIBDIR_FROM_MODULE, .libexecdir = "."};

}  // namespace xpshost
