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

class CallSink;

struct CycleResult {
    std::uint16_t open_status = 0;
    int sections = 0;
    int failed_sections = 0;    // sections whose VwStreamSection gave a nonzero status
    bool stalled = false;       // a read sent no break: the stream was given up
    bool closed_early = false;  // the observer asked for no more
    // An entry point said memory ran out (XPS_STATUS_OUT_OF_MEMORY): at the open, or reading
    // a document's page list.
    bool out_of_memory = false;
};

// Reads the stream of `io` (a host IO handle) on `instance`, whose routines are registered with
// `sink`'s words; the sink is told of the host's own calls and asked whether to read on.
// `host_block` is the 32-byte block of the open record, or null.
CycleResult RunStreamCycle(const FilterEntries& entries, FilterInstance* instance, void* io,
                           const void* host_block, CallSink& sink);

}  // namespace xpshost

#endif  // XPSFILTER_HOST_CORE_STREAM_CYCLE_H_
