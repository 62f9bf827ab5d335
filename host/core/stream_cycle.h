// The host's side of reading a stream: the entry points taken from the filter's table, and the
// documented cycle of calls (open; for each section, section and read until a page or end
// break, reading again after each early stop; close).
#ifndef XPSFILTER_HOST_CORE_STREAM_CYCLE_H_
#define XPSFILTER_HOST_CORE_STREAM_CYCLE_H_

#include <cstdint>
#include <string_view>

#include "xpsfilter/filter.h"

namespace xpshost {

struct FilterEntries {
    VwStreamOpenEntry open = nullptr;
    VwStreamSectionEntry section = nullptr;
    VwStreamReadEntry read = nullptr;
    VwStreamCloseEntry close = nullptr;
    VwAllocProcEntry alloc = nullptr;
    VwFreeProcEntry free = nullptr;
    VwLocalUpEntry local_up = nullptr;
    VwSetSoRtnEntry set_routine = nullptr;
    VwSetUserEntry set_user = nullptr;
    VwGetDataEntry get_data = nullptr;
    VwSetDataEntry set_data = nullptr;
};

// The entry points of a table that VwGetRtns filled; false when one is missing.
bool EntriesFromTable(const VwEntryPoint* table, FilterEntries* entries);

// What the cycle tells the host about, and asks it.
class CycleObserver {
  public:
    virtual ~CycleObserver() = default;
    // A call of the host's own: its name and status, or no status (VwStreamClose).
    virtual void StreamCall(std::string_view name, int status) = 0;
    // The type of the last break the filter sent since the previous question; 0 when none.
    virtual std::uint32_t TakeLastBreak() = 0;
    // The position before each section is asked for: the document and page it will describe,
    // and `index`, the page's number from 1 across the sequence.
    virtual void SectionStarts(const PositionRecord& /*position*/, int /*index*/) {}
    // Asked before each section and after each read that ended no page: false closes the
    // stream there.
    virtual bool ReadOn() { return true; }
};

struct CycleResult {
    std::uint16_t open_status = 0;
    int sections = 0;
    int failed_sections = 0;    // sections whose VwStreamSection gave a nonzero status
    bool stalled = false;       // a read sent no break: the stream was given up
    bool closed_early = false;  // the observer asked for no more
};

// Reads the stream of `io` (a host IO handle) on `instance`, whose routines are registered.
// `host_block` is the 32-byte block of the open record, or null.
CycleResult RunStreamCycle(const FilterEntries& entries, FilterInstance* instance, void* io,
                           const void* host_block, CycleObserver& observer);

}  // namespace xpshost

#endif  // XPSFILTER_HOST_CORE_STREAM_CYCLE_H_
