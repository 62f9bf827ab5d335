// The lines of `xpsfilter dump`: one JSON object per call, in call order.
#ifndef XPSFILTER_HOST_OUTPUTS_DUMP_LINES_H_
#define XPSFILTER_HOST_OUTPUTS_DUMP_LINES_H_

#include <string>
#include <string_view>

#include "core/routine_call.h"

namespace xpshost {

// "OutChar", "OutBreak", ... or "Routine<N>" for an ID the filter does not call.
std::string RoutineName(int id);

// {"call":"OutBreak","id":5,"args":[10,0]}, with "words" (the data as 32-bit words, signed where
// the record's field is signed) for OutGraphic, OutGraphicAttr and OutPageHeader and "units" for
// OutFontName and OutDocProperty.
std::string DescribeCall(const RoutineCall& call);
// The same line, appended to `line`.
void AppendCall(const RoutineCall& call, std::string& line);

// {"call":"VwStreamRead","status":0}; a negative status is left out.
std::string DescribeStreamCall(std::string_view name, int status);

}  // namespace xpshost

#endif  // XPSFILTER_HOST_OUTPUTS_DUMP_LINES_H_
