// Why a file that the filter could not open, or some of whose pages it could not read, is not a
// sound XPS package, in a few words.
#ifndef XPSFILTER_HOST_CORE_DIAGNOSIS_H_
#define XPSFILTER_HOST_CORE_DIAGNOSIS_H_

#include <string>

namespace xpshost {

// Looks at the file at `path` (or at `bytes` when given) through the package service: "not a
// ZIP archive", "no XPS fixed-representation relationship", ... A generic reason when the
// package itself looks sound.
std::string DiagnoseUnreadablePackage(const std::string& path, const std::string* bytes = nullptr);

// The parts of the archive (the file at `path`, or `bytes` when given) whose bytes can't be
// read back (a CRC or a deflate error), as "damaged part /NAME: reason", for the message of a
// file whose pages failed; empty when every part reads.
std::string DescribeDamagedParts(const std::string& path, const std::string* bytes);

}  // namespace xpshost

#endif  // XPSFILTER_HOST_CORE_DIAGNOSIS_H_
