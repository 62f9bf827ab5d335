// The walk over Data texts: any 16-bit units, and the path records sent from them.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "path/path_walk.h"

namespace {

void Move(void* /*context*/, xpsfilter::PathPoint /*to*/) {}
void Line(void* /*context*/, xpsfilter::PathPoint /*to*/) {}
void Cubic(void* context, xpsfilter::PathPoint /*from*/, xpsfilter::PathPoint /*c1*/,
           xpsfilter::PathPoint /*c2*/, xpsfilter::PathPoint /*to*/) {
    ++*static_cast<std::size_t*>(context);
}
void Close(void* /*context*/) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<char16_t> units(size / 2 + 1, u'\0');
    std::memcpy(units.data(), data, size / 2 * 2);
    // Half the inputs read their bytes as ASCII units, so that the syntax is met more often.
    if (size % 2 == 1) {
        units.assign(data, data + size);
        units.push_back(u'\0');
    }
    std::size_t cubics = 0;
    xpsfilter::WalkPathData(
        units.data(), static_cast<std::uint32_t>(units.size()),
        {.move = Move, .line = Line, .cubic = Cubic, .close = Close, .context = &cubics});
    return 0;
}
