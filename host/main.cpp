// xpsfilter: the command-line host of the XPS filter.
//
//   xpsfilter dump FILE [--text-only]   every call of the filter as one JSON object per line
#include <bit>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "call_sink.h"
#include "diagnosis.h"
#include "dump_lines.h"
#include "filter_library.h"
#include "stream_cycle.h"
#include "xpsfilter/host.h"

namespace {

constexpr const char* kUsage =
    "usage: xpsfilter COMMAND ...\n"
    "\n"
    "commands:\n"
    "  dump FILE [--text-only]   print every call the filter makes while reading FILE, one JSON\n"
    "                            object per line; --text-only reads it in text-only mode\n"
    "                            example: xpsfilter dump report.xps > report.jsonl\n"
    "\n"
    "  --help      this text\n"
    "  --version   the version of xpsfilter\n";

// Prints each call as it arrives.
class DumpHost : public xpshost::CallSink, public xpshost::CycleObserver {
  public:
    explicit DumpHost(std::ostream& out) : out_(out) {}
    void Receive(xpshost::RoutineCall call) override {
        if (call.id == XPS_ROUTINE_OUT_BREAK && !call.args.empty()) {
            last_break_ = static_cast<std::uint32_t>(call.args[0]);
        }
        out_ << xpshost::DescribeCall(call) << '\n';
    }
    void StreamCall(std::string_view name, int status) override {
        out_ << xpshost::DescribeStreamCall(name, status) << '\n';
    }
    std::uint32_t TakeLastBreak() override { return std::exchange(last_break_, 0); }

  private:
    std::ostream& out_;
    std::uint32_t last_break_ = 0;
};

struct InstanceFreer {
    VwFreeProcEntry free;
    void operator()(FilterInstance* instance) const { free(instance); }
};

int Dump(const std::string& path, bool text_only) {
    const xpshost::FilterLibrary library;
    if (!library.IsLoaded()) {
        std::cerr << "xpsfilter: " << library.Error() << "\n";
        return 1;
    }
    const std::unique_ptr<void, decltype(&UTIOClose)> io(UTIOOpenPath(path.c_str()), &UTIOClose);
    if (!io) {
        std::cerr << path << ": the file could not be opened\n";
        return 1;
    }
    const std::unique_ptr<void, decltype(&UTOptionsFree)> options(UTOptionsCreate(),
                                                                  &UTOptionsFree);
    UTOptionsSet(options.get(), UT_OPTION_TEXT_ONLY, text_only ? 1 : 0);
    const std::uint64_t host_block[4] = {0, 0, 0, std::bit_cast<std::uint64_t>(options.get())};

    const xpshost::FilterEntries& entries = library.Entries();
    const std::unique_ptr<FilterInstance, InstanceFreer> instance(entries.alloc(),
                                                                  InstanceFreer{entries.free});
    if (!instance) {
        std::cerr << path << ": out of memory\n";
        return 1;
    }
    DumpHost host(std::cout);
    host.RegisterWith(entries, instance.get());
    const xpshost::CycleResult result =
        xpshost::RunStreamCycle(entries, instance.get(), io.get(), host_block, host);
    std::cout.flush();
    if (result.open_status != 0) {
        std::cerr << path << ": " << xpshost::DiagnoseUnreadablePackage(path) << "\n";
        return 1;
    }
    if (result.stalled) {
        std::cerr << path << ": the filter stopped delivering sections\n";
        return 1;
    }
    return 0;
}

int Usage(const char* problem) {
    std::cerr << "xpsfilter: " << problem << "\n" << kUsage;
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        return Usage("no command given");
    }
    if (args[0] == "--help" || args[0] == "-h") {
        std::cout << kUsage;
        return 0;
    }
    if (args[0] == "--version") {
        std::cout << "xpsfilter " XPSFILTER_VERSION "\n";
        return 0;
    }
    if (args[0] == "dump") {
        std::string file;
        bool text_only = false;
        for (std::size_t i = 1; i < args.size(); ++i) {
            if (args[i] == "--text-only") {
                text_only = true;
            } else if (args[i].starts_with("-") && args[i] != "-") {
                return Usage(("unknown option " + args[i]).c_str());
            } else if (file.empty()) {
                file = args[i];
            } else {
                return Usage("dump reads one file");
            }
        }
        if (file.empty()) {
            return Usage("dump needs a file");
        }
        return Dump(file, text_only);
    }
    return Usage(("unknown command " + args[0]).c_str());
}
