// Resource dictionaries and geometry in element form: the input is a page's markup and, after
// the first zero byte, a dictionary part that the page may name as /Resources/d.dict; both are
// packed into a stored package and read through the whole stream in both modes.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/call_sink.h"
#include "core/stream_cycle.h"
#include "package_builder.h"
#include "xpsfilter/filter.h"
#include "xpsfilter/host.h"

namespace {

// Discards the calls.
class DiscardingHost : public xpshost::CallSink {
  public:
    void Receive(xpshost::RoutineCall /*call*/) override {}
};

void Read(const xpshost::FilterEntries& entries, const std::string& package, bool text_only) {
    void* io = UTIOOpenMemory(package.data(), package.size());
    void* options = UTOptionsCreate();
    UTOptionsSet(options, UT_OPTION_TEXT_ONLY, text_only ? 1 : 0);
    UTOptionsSet(options, UT_OPTION_EXTENSIONS,
                 XPS_EXTENSION_TEXT_GEOMETRY | XPS_EXTENSION_PAGE_GRAPHICS);
    const std::uint64_t block[4] = {0, 0, 0, std::bit_cast<std::uint64_t>(options)};
    FilterInstance* instance = entries.alloc();
    if (instance != nullptr) {
        DiscardingHost host;
        host.RegisterWith(entries, instance);
        xpshost::RunStreamCycle(entries, instance, io, block, host);
        entries.free(instance);
    }
    UTOptionsFree(options);
    UTIOClose(io);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t zero = input.find('\0');
    xpswriter::PackageBuilder builder;
    builder.SetEntryOptions({.compression = xpswriter::Compression::kStored});
    builder.AddPage(std::string(input.substr(0, zero)));
    if (zero != std::string_view::npos) {
        builder.AddPart("Resources/d.dict", std::string(input.substr(zero + 1)));
    }
    const std::string package = builder.Build();
    VwEntryPoint table[XPS_ENTRY_SLOT_COUNT] = {};
    VwGetRtns(table, 30);
    xpshost::FilterEntries entries;
    if (!xpshost::EntriesFromTable(table, &entries)) {
        return 0;
    }
    Read(entries, package, false);
    Read(entries, package, true);
    return 0;
}
