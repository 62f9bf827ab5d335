#include "outputs/dump_sink.h"

#include <utility>

#include "xpsfilter/routines.h"

namespace xpshost {

void DumpSink::Receive(RoutineCall call) {
    if (call.id == XPS_ROUTINE_OUT_BREAK && !call.args.empty()) {
        last_break_ = static_cast<std::uint32_t>(call.args[0]);
    }
    AppendCall(call, lines_);
    EndLine();
}

void DumpSink::ReceiveChar(std::uint16_t character) {
    AppendCall({.id = XPS_ROUTINE_OUT_CHAR, .args = {character}}, lines_);
    EndLine();
}

void DumpSink::StreamCall(std::string_view name, int status) {
    lines_ += DescribeStreamCall(name, status);
    EndLine();
}

std::uint32_t DumpSink::TakeLastBreak() { return std::exchange(last_break_, 0); }

void DumpSink::Flush() {
    out_.write(lines_.data(), static_cast<std::streamsize>(lines_.size()));
    lines_.clear();
}

void DumpSink::EndLine() {
    lines_ += '\n';
    if (lines_.size() >= kFlushBytes) {
        Flush();
    }
}

}  // namespace xpshost
