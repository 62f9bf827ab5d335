// Why a file that the filter could not open is not a usable XPS package, in a few words.
#ifndef XPSFILTER_HOST_DIAGNOSIS_H_
#define XPSFILTER_HOST_DIAGNOSIS_H_

#include <string>

namespace xpshost {

// Looks at the file through the package service: "not a ZIP archive", "no XPS
// fixed-representation relationship", ... A generic reason when the package itself looks sound.
std::string DiagnoseUnreadablePackage(const std::string& path);

}  // namespace xpshost

#endif  // XPSFILTER_HOST_DIAGNOSIS_H_
