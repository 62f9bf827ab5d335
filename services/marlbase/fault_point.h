// Where a part that is not well formed stops being usable: which tags before the fault can still
// be delivered.
#ifndef XPSFILTER_SERVICES_MARLBASE_FAULT_POINT_H_
#define XPSFILTER_SERVICES_MARLBASE_FAULT_POINT_H_

#include <cstddef>
#include <span>
#include <string_view>

namespace marlbase {

struct FaultPoint {
    // The last start tag of the part is whole (its closing ">" stands before the fault).
    bool last_start_tag_whole = false;
    // How many of the elements open at the last start tag, innermost first, are closed before
    // the fault.
    std::size_t closed = 0;
};

// Scans `text` from `tag_offset`, the "<" of the last start tag of the part (the one after which
// the parser met no further start tag). `open_names` are the qualified names of the elements
// open once that tag is read, outermost first, the tag's own element last. What may follow
// before the fault is the rest of that tag, text, comments, CDATA, processing instructions and
// end tags; each end tag that names the innermost open element closes it.
FaultPoint FindFaultPoint(std::string_view text, std::size_t tag_offset,
                          std::span<const std::string_view> open_names);

}  // namespace marlbase

#endif  // XPSFILTER_SERVICES_MARLBASE_FAULT_POINT_H_
