// The whole stream from memory: open, every section and read in both modes, close. The first
// byte says how the host answers element breaks, and its top bit whether the host asks for
// every extension; the rest is the package.
#include <bit>
#include <cstddef>
#include <cstdint>

#include "core/call_sink.h"
#include "core/stream_cycle.h"
#include "xpsfilter/filter.h"
#include "xpsfilter/host.h"

namespace {

// Discards the calls; answers element breaks from a bit pattern.
class AnsweringHost : public xpshost::CallSink {
  public:
    explicit AnsweringHost(std::uint8_t pattern) : pattern_(pattern) {}
    void Receive(xpshost::RoutineCall /*call*/) override {}
    std::uint16_t AnswerBreak(std::uint32_t type) override {
        if (type != XPS_BREAK_ELEMENT && type != XPS_BREAK_TEXT_ELEMENT) {
            return 0;
        }
        return (pattern_ >> (count_++ % 8)) & 1;
    }

  private:
    std::uint8_t pattern_;
    unsigned count_ = 0;
};

void Read(const xpshost::FilterEntries& entries, void* io, std::uint8_t pattern, bool text_only) {
    void* options = UTOptionsCreate();
    UTOptionsSet(options, UT_OPTION_TEXT_ONLY, text_only ? 1 : 0);
    if ((pattern & 0x80) != 0) {
        UTOptionsSet(options, UT_OPTION_EXTENSIONS, xpshost::kKnownExtensions);
    }
    const std::uint64_t block[4] = {0, 0, 0, std::bit_cast<std::uint64_t>(options)};
    FilterInstance* instance = entries.alloc();
    if (instance != nullptr) {
        AnsweringHost host(pattern);
        host.RegisterWith(entries, instance);
        xpshost::RunStreamCycle(entries, instance, io, block, host);
        entries.free(instance);
    }
    UTOptionsFree(options);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    VwEntryPoint table[XPS_ENTRY_SLOT_COUNT] = {};
    VwGetRtns(table, 30);
    xpshost::FilterEntries entries;
    if (!xpshost::EntriesFromTable(table, &entries)) {
        return 0;
    }
    void* io = UTIOOpenMemory(data + 1, size - 1);
    Read(entries, io, data[0], false);
    Read(entries, io, data[0], true);
    UTIOClose(io);
    return 0;
}
