// The lines of `xpsfilter dump`: one JSON object per call, in call order.
#ifndef XPSFILTER_HOST_DUMP_LINES_H_
#define XPSFILTER_HOST_DUMP_LINES_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace xpshost {

// A routine call as the host received it.
struct RoutineCall {
    int id = 0;
    std::vector<std::int64_t> args;  // integer arguments in order, without the user words
    std::vector<std::uint8_t> data;  // the data block of OutGraphic, OutGraphicAttr, OutPageHeader
    std::vector<std::uint16_t> units;  // the text of OutFontName and OutDocProperty, no final zero
};

// "OutChar", "OutBreak", ... or "Routine<N>" for an ID the filter does not call.
std::string RoutineName(int id);

// {"call":"OutBreak","id":5,"args":[10,0]}, with "words" (the data as 32-bit words, signed where
// the record's field is signed) for OutGraphic, OutGraphicAttr and OutPageHeader and "units" for
// OutFontName and OutDocProperty.
std::string DescribeCall(const RoutineCall& call);

// {"call":"VwStreamRead","status":0}; a negative status is left out.
std::string DescribeStreamCall(std::string_view name, int status);

}  // namespace xpshost

#endif  // XPSFILTER_HOST_DUMP_LINES_H_
