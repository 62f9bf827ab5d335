/*
 * Takes the filter's entry points out of its table and drives one stream through them, from open
 * to close. Each section is read until the sink has taken a page or end break; any other break
 * means the read stopped early and is repeated. The sink hears the status of the host's calls and
 * is asked between reads whether to go on, so it can end the stream at a break but not inside a
 * read.
 */
#include "core/stream_cycle.h"

#include <bit>
#include <type_traits>

#include "core/call_sink.h"

namespace xpshost {

bool EntriesFromTable(const VwEntryPoint* table, FilterEntries* entries) {
    bool complete = true;
    // Goes on after a null slot, so every field of `entries` is written even when the result is
    // false.
    const auto take = [&](int slot, auto& entry) {
        entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(table[slot]);
        complete = complete && entry != nullptr;
    };
    take(XPS_ENTRY_STREAM_OPEN, entries->open);
    take(XPS_ENTRY_STREAM_SECTION, entries->section);
    take(XPS_ENTRY_STREAM_READ, entries->read);
    take(XPS_ENTRY_STREAM_CLOSE, entries->close);
    take(XPS_ENTRY_ALLOC_PROC, entries->alloc);
    take(XPS_ENTRY_FREE_PROC, entries->free);
    take(XPS_ENTRY_LOCAL_UP, entries->local_up);
    take(XPS_ENTRY_SET_SO_RTN, entries->set_routine);
    take(XPS_ENTRY_SET_USER, entries->set_user);
    take(XPS_ENTRY_GET_DATA, entries->get_data);
    take(XPS_ENTRY_SET_DATA, entries->set_data);
    return complete;
}

CycleResult RunStreamCycle(const FilterEntries& entries, FilterInstance* instance, void* io,
                           const void* host_block, CallSink& sink) {
    const SinkScope scope(sink);
    CycleResult result;
    const auto file = std::bit_cast<std::uint64_t>(io);
    StreamOpenRecord record{};
    record.host_block = host_block;
    result.open_status = entries.open(file, 0, 0, &record, instance);
    sink.StreamCall("VwStreamOpen", result.open_status);
    if (result.open_status != 0) {
        // A stream that did not open is not closed: this return skips the close at the end.
        result.out_of_memory = result.open_status == XPS_STATUS_OUT_OF_MEMORY;
        return result;
    }
    // Takes any break left from the open, so that the first read is not judged by it.
    sink.TakeLastBreak();
    bool ended = false;
    while (!ended) {
        // Asked before each section too, so a refusal after a page break starts no further page.
        if (sink.Failed() || !sink.ReadOn()) {
            result.closed_early = true;
            break;
        }
        PositionRecord position{};
        entries.get_data(&position, instance);
        sink.SectionStarts(position, result.sections + 1);
        // A failing status is only counted; the section is still read, and its breaks decide what
        // follows.
        const std::uint16_t status = entries.section(file, instance);
        sink.StreamCall("VwStreamSection", status);
        ++result.sections;
        result.failed_sections += status != 0;
        result.out_of_memory = result.out_of_memory || status == XPS_STATUS_OUT_OF_MEMORY;
        while (true) {
            sink.StreamCall("VwStreamRead", entries.read(file, instance));
            const std::uint32_t last_break = sink.TakeLastBreak();
            if (last_break == XPS_BREAK_END) {
                ended = true;
                break;
            }
            // Leaves `ended` false, so the outer loop goes on to the next section.
            if (last_break == XPS_BREAK_PAGE) {
                break;
            }
            if (last_break == 0) {  // no progress: the stream can't be read on
                result.stalled = true;
                ended = true;
                break;
            }
            if (sink.Failed() || !sink.ReadOn()) {
                result.closed_early = true;
                ended = true;
                break;
            }
        }
    }
    // Both loops leave by break, so an opened stream comes here whether it ended, stalled or was
    // stopped.
    entries.close(file, instance);
    sink.StreamCall("VwStreamClose", -1);
    return result;
}

}  // namespace xpshost
