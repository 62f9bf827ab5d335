// The sink of `xpsfilter dump`: every call as one JSON line (dump_lines.h), in call order.
#ifndef XPSFILTER_HOST_OUTPUTS_DUMP_SINK_H_
#define XPSFILTER_HOST_OUTPUTS_DUMP_SINK_H_

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "core/call_sink.h"
#include "core/stream_cycle.h"
#include "outputs/dump_lines.h"

namespace xpshost {

// Writes each call's line as it arrives, in blocks of about 64 KiB.
class DumpSink : public CallSink {
  public:
    explicit DumpSink(std::ostream& out) : out_(out) {}
    ~DumpSink() override { Flush(); }
    DumpSink(const DumpSink&) = delete;
    DumpSink& operator=(const DumpSink&) = delete;

    void Receive(RoutineCall call) override;
    // The most frequent line: its record needs no allocation.
    void ReceiveChar(std::uint16_t character) override;
    void StreamCall(std::string_view name, int status) override;
    // Writes the lines still held.
    void Flush();

  private:
    void EndLine();

    static constexpr std::size_t kFlushBytes = std::size_t{64} << 10;
    std::ostream& out_;
    std::string lines_;
};

}  // namespace xpshost

#endif  // XPSFILTER_HOST_OUTPUTS_DUMP_SINK_H_
