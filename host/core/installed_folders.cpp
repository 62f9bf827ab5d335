// The command's installed folders: the library and libexec folders seen from bin/. Alone in its
// file, so that a host with a definition of its own leaves it out of the link.
#include "core/installed_paths.h"

namespace xpshost {

const InstalledFolders installed_folders{.libdir = XPSFILTER_LIBDIR_FROM_BINDIR,
                                         .libexecdir = XPSFILTER_LIBEXECDIR_FROM_BINDIR};

}  // namespace xpshost
