// What a host of the reading outside the command takes from the host's layers (the Python
// module): the filter library and the folders it is installed in, the outputs of the commands,
// and the reading of one input into one of them.
#ifndef XPSFILTER_HOST_READING_HOSTING_H_
#define XPSFILTER_HOST_READING_HOSTING_H_

#include "core/filter_library.h"
#include "core/installed_paths.h"
#include "core/reading_limits.h"
#include "outputs/command_outputs.h"
#include "outputs/svg_pages.h"
#include "reading/input.h"
#include "reading/reading.h"

#endif  // XPSFILTER_HOST_READING_HOSTING_H_
