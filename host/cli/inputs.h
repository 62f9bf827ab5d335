// The inputs of a batch: the arguments expanded into the files they name (folders searched for
// *.xps without recursion on their depth), each with where its output goes under an output
// folder.
#ifndef XPSFILTER_HOST_CLI_INPUTS_H_
#define XPSFILTER_HOST_CLI_INPUTS_H_

#include <string>
#include <vector>

#include "reading/input.h"

namespace xpshost {

// The inputs of `arguments`, in their order; the files of a folder in the order of their names.
// A folder or an entry that can't be read is a job with an error.
std::vector<Job> ExpandInputs(const std::vector<std::string>& arguments);

}  // namespace xpshost

#endif  // XPSFILTER_HOST_CLI_INPUTS_H_
