// Helper programs of the host, run as processes of their own for work that must not be able to
// bring the host down (decoders of old image formats): input on their standard input, output
// from their standard output, within a time and an output bound.
#ifndef XPSFILTER_HOST_MEDIA_HELPER_PROCESS_H_
#define XPSFILTER_HOST_MEDIA_HELPER_PROCESS_H_

#include <cstddef>
#include <optional>
#include <string>

namespace xpshost {

struct HelperBounds {
    int seconds = 30;
    std::size_t most_output = std::size_t{512} << 20;
};

// What `program` wrote on its standard output, given `input` on its standard input, when it
// exits with status 0 within the bounds; nothing when it can't be started, fails, is killed by
// a signal, or runs over a bound (it is then killed). Its standard error is discarded. Safe to
// call from several threads at once.
std::optional<std::string> RunHelper(const std::string& program, const std::string& input,
                                     const HelperBounds& bounds = {});

}  // namespace xpshost

#endif  // XPSFILTER_HOST_MEDIA_HELPER_PROCESS_H_
