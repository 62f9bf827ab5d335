#include "text_sink.h"

#include <utility>

#include "text.h"
#include "xpsfilter/filter.h"
#include "xpsfilter/routines.h"

namespace xpshost {
namespace {

constexpr std::uint32_t kRunEndCharacter = 14;

bool IsHigh(std::uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLow(std::uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

void AppendCodePoint(char32_t code, std::string& out) { marlbase::AppendUtf8(code, out); }

}  // namespace

void AppendUtf16Unit(std::uint16_t unit, std::uint16_t& pending, std::string& out) {
    if (pending != 0) {
        if (IsLow(unit)) {
            AppendCodePoint(0x10000 + ((pending - 0xD800u) << 10) + (unit - 0xDC00u), out);
            pending = 0;
            return;
        }
        AppendCodePoint(0xFFFD, out);
        pending = 0;
    }
    if (IsHigh(unit)) {
        pending = unit;
    } else {
        AppendCodePoint(IsLow(unit) ? 0xFFFD : unit, out);
    }
}

void FinishUtf16(std::uint16_t& pending, std::string& out) {
    if (pending != 0) {
        AppendCodePoint(0xFFFD, out);
        pending = 0;
    }
}

void TextSink::Receive(RoutineCall call) {
    Unstage();
    if (call.id == XPS_ROUTINE_OUT_CHAR) {
        AppendUtf16Unit(static_cast<std::uint16_t>(call.args[0]), pending_, text_);
    } else if (call.id == XPS_ROUTINE_OUT_SPECIAL_CHAR && call.args[0] == kRunEndCharacter) {
        FinishUtf16(pending_, text_);
        text_.push_back('\n');
    } else if (call.id == XPS_ROUTINE_OUT_BREAK) {
        last_break_ = static_cast<std::uint32_t>(call.args[0]);
        if (last_break_ == XPS_BREAK_PAGE) {
            FinishUtf16(pending_, text_);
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
