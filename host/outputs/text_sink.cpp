/*
 * Turns the filter's character and attribute calls into UTF-8 text. The end of a run writes no
 * separator when runs are joined: it sets run_ended_, and the next placement, character or page
 * break decides what stands between. Printable ASCII waits in stage_ and half a surrogate pair in
 * pending_, so both have to be settled before anything else is put into text_. A run marked for
 * skipping loses its characters up to its own end mark.
 */
#include "outputs/text_sink.h"

#include <utility>

#include "core/text_characters.h"
#include "xpsfilter/filter.h"
#include "xpsfilter/graphics.h"
#include "xpsfilter/routines.h"

namespace xpshost {
namespace {

// What the text holds between a run and the next, by the next run's placement; 0 for nothing.
char SeparatorBefore(std::int64_t placement) {
    switch (placement) {
        case XPS_PLACEMENT_SAME_WORD:
            return 0;
        case XPS_PLACEMENT_WORD_GAP:
            return ' ';
        case XPS_PLACEMENT_WIDE_GAP:
            return '\t';
        default:
            return '\n';
    }
}

}  // namespace

void TextSink::Receive(RoutineCall call) {
    // The branches below append to text_ directly, so the staged characters must be there first or
    // they would land after a later separator.
    Unstage();
    if (call.id == XPS_ROUTINE_OUT_CHAR) {
        ReceiveChar(static_cast<std::uint16_t>(call.args[0]));
    } else if (call.id == XPS_ROUTINE_OUT_SPECIAL_CHAR &&
               call.args[0] == XPS_SPECIAL_CHAR_RUN_END) {
        // run_ended_ stays as it was: after "Total", a skipped shadow and then a run with a word
        // gap, the space is still written once, before the third run.
        if (skipping_run_) {  // the run before it still waits for what follows
            skipping_run_ = false;
            return;
        }
        xpscommon::FinishUtf16(pending_, text_);
        if (joining_ == kLinePerRun) {
            text_.push_back('\n');
        } else {
            run_ended_ = true;
        }
    } else if (call.id == XPS_ROUTINE_OUT_CHAR_ATTR && call.args[0] == XPS_CHAR_ATTR_PLACEMENT) {
        if (call.args[1] == XPS_PLACEMENT_OVER_PREVIOUS && joining_ == kJoinRuns) {
            skipping_run_ = true;
        } else if (run_ended_) {
            // This clears run_ended_, so the first character of the run does not add a new line of
            // its own. With no run waiting, a placement writes nothing.
            EndRunWith(SeparatorBefore(call.args[1]));
        }
    } else if (call.id == XPS_ROUTINE_OUT_CHAR_ATTR &&
               call.args[0] == XPS_CHAR_ATTR_TEXT_UNREADABLE && !keep_unreadable_) {
        skipping_run_ = true;
    } else if (std::optional<PageReport> report = report_reader_.Read(call)) {
        reports_.push_back(*report);
    } else if (call.id == XPS_ROUTINE_OUT_GRAPHIC && call.args[0] == XPS_GRAPHIC_PAGE_COUNT) {
        if (const auto count = DataAs<XpsPageCountRecord>(call)) {
            page_count_ = *count;
        }
    } else if (call.id == XPS_ROUTINE_OUT_BREAK) {
        stream_ended_ = stream_ended_ || call.args[0] == XPS_BREAK_END;
        if (call.args[0] == XPS_BREAK_PAGE) {
            // The order gives a page that ends in "end" the bytes "end", new line, form feed; a
            // lone surrogate is closed before them.
            xpscommon::FinishUtf16(pending_, text_);
            if (run_ended_) {
                EndRunWith('\n');
            }
            text_.push_back('\f');
            // Writing happens at page breaks alone, so text_ can grow past flush_bytes_ by the
            // rest of a page.
            if (stream_ != nullptr && text_.size() >= flush_bytes_) {
                stream_->write(text_.data(), static_cast<std::streamsize>(text_.size()));
                text_.clear();
            }
        }
    }
}

void TextSink::AppendOther(std::uint16_t character) {
    Unstage();
    // A zero from TextCharacter drops the character.
    if (const std::uint16_t taken = TextCharacter(character); taken != 0) {
        xpscommon::AppendUtf16Unit(taken, pending_, text_);
    }
}

void TextSink::EndRunWith(char separator) {
    run_ended_ = false;
    Unstage();
    // A run that ends in a blank needs no space after it.
    const bool blank_before = !text_.empty() && (text_.back() == ' ' || text_.back() == '\t');
    // After "a " a word gap adds nothing, while a new line is still written, giving "a " and the
    // line end.
    if (separator != 0 && !(blank_before && (separator == ' ' || separator == '\t'))) {
        text_.push_back(separator);
    }
}

}  // namespace xpshost
