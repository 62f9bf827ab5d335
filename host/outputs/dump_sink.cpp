/*
 * Collects the JSON lines in one string and passes it to the stream when it has grown large
 * enough, or when the sink is destroyed.
 */
#include "outputs/dump_sink.h"

#include <utility>

#include "xpsfilter/routines.h"

namespace xpshost {

void DumpSink::Receive(RoutineCall call) {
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

void DumpSink::Flush() {
    out_.write(lines_.data(), static_cast<std::streamsize>(lines_.size()));
    lines_.clear();
}

void DumpSink::EndLine() {
    lines_ += '\n';
    // Tested after the newline is added, so a block ends with a whole line.
    if (lines_.size() >= kFlushBytes) {
        Flush();
    }
}

}  // namespace xpshost
