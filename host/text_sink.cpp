#include "text_sink.h"

#include <utility>

#include "xpsfilter/filter.h"
#include "xpsfilter/graphics.h"
#include "xpsfilter/routines.h"

namespace xpshost {

void TextSink::Receive(RoutineCall call) {
    Unstage();
    if (call.id == XPS_ROUTINE_OUT_CHAR) {
        xpscommon::AppendUtf16Unit(static_cast<std::uint16_t>(call.args[0]), pending_, text_);
    } else if (call.id == XPS_ROUTINE_OUT_SPECIAL_CHAR &&
               call.args[0] == XPS_SPECIAL_CHAR_RUN_END) {
        xpscommon::FinishUtf16(pending_, text_);
        text_.push_back('\n');
    } else if (call.id == XPS_ROUTINE_OUT_BREAK) {
        last_break_ = static_cast<std::uint32_t>(call.args[0]);
        if (last_break_ == XPS_BREAK_PAGE) {
            xpscommon::FinishUtf16(pending_, text_);
            text_.push_back('\f');
            if (stream_ != nullptr && text_.size() >= flush_bytes_) {
                stream_->write(text_.data(), static_cast<std::streamsize>(text_.size()));
                text_.clear();
            }
        }
    }
}

void TextSink::StreamCall(std::string_view /*name*/, int /*status*/) {}

std::uint32_t TextSink::TakeLastBreak() { return std::exchange(last_break_, 0); }

}  // namespace xpshost
