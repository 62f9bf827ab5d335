// Text out of the filter's calls: each glyph run's characters as UTF-8, a form feed between
// pages. Runs are joined by their placement (XPS_CHAR_ATTR_PLACEMENT): a new line, nothing
// within a word, a space after a word gap, a tab after a wide gap; a run that comes without a
// placement starts a line, as every run does in the line-per-run form; a run drawn again over
// the previous one (a shadow) is left out, but for the line-per-run form, and so is a run whose
// text can't be read, unless it is kept.
#ifndef XPSFILTER_HOST_OUTPUTS_TEXT_SINK_H_
#define XPSFILTER_HOST_OUTPUTS_TEXT_SINK_H_

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <new>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "core/call_sink.h"
#include "core/document_structure.h"
#include "core/stream_cycle.h"
#include "xpscommon/utf.h"
#include "xpsfilter/graphics.h"

namespace xpshost {

class TextSink : public CallSink {
  public:
    enum Joining { kJoinRuns, kLinePerRun };

    explicit TextSink(Joining joining = kJoinRuns) : joining_(joining) {}
    // The text gathered so far goes to `stream` at a page break once it passes `flush_bytes`,
    // so that a long document is never held whole; what is left stays for Text().
    TextSink(std::ostream* stream, std::size_t flush_bytes, Joining joining = kJoinRuns)
        : stream_(stream), flush_bytes_(flush_bytes), joining_(joining) {}

    void Receive(RoutineCall call) override;
    void ReceiveChar(std::uint16_t character) override {
        if (skipping_run_) {
            return;
        }
        if (run_ended_) {
            EndRunWith('\n');
        }
        // Most text: one byte each, no surrogate pair waiting, gathered before it is appended.
        if (character >= 0x20 && character < 0x7F && pending_ == 0 && staged_ < stage_.size()) {
            stage_[staged_++] = static_cast<char>(character);
            return;
        }
        AppendOther(character);
    }
    OutCharRoutine CharRoutine() const override { return &TakeChar; }
    // Of the graphics records the text takes the page reports and the page count only: the
    // runs' records that the text geometry sends in text-only mode are declined before their
    // data is copied.
    bool TakesGraphic(std::uint32_t code) const override {
        return code == XPS_GRAPHIC_PAGE_REPORT || code == XPS_GRAPHIC_PAGE_TEXT_REPORT ||
               code == XPS_GRAPHIC_PAGE_COUNT;
    }
    // Runs whose text can't be read (a symbol font's private codes) are left out unless kept.
    void KeepUnreadable(bool keep) { keep_unreadable_ = keep; }
    void ReceiveGraphicAttr(std::uint32_t /*code*/,
                            std::span<const std::uint8_t> /*data*/) override {}

    // The text so far; Finish() first ends a pending surrogate.
    std::string& Text() {
        Unstage();
        return text_;
    }
    // Ends the text: a pending surrogate, the last run's line, and the form feed after the last
    // page read when the stream was closed before its end (only some pages read), as form
    // feeds stand between pages; at the end, one before an empty last page stays.
    void Finish() {
        Unstage();
        xpscommon::FinishUtf16(pending_, text_);
        if (run_ended_) {
            EndRunWith('\n');
        }
        if (!stream_ended_ && !text_.empty() && text_.back() == '\f') {
            text_.pop_back();
        }
    }

    // The page reports received (document-structure extension).
    const std::vector<PageReport>& PageReports() const { return reports_; }
    // The documents and pages the stream counted (document-structure extension); zeros before.
    const XpsPageCountRecord& PageCount() const { return page_count_; }

  private:
    // OutChar straight to the text sink, without a virtual call for each character: this
    // routine is registered with a text sink's words only.
    // What it throws (memory running out) is the sink's failure, as at every routine.
    static void TakeChar(std::uint16_t character, std::uint64_t user1, std::uint64_t user2) {
        CallSink* sink = FromUserWords(user1, user2);
        if (sink->Failed()) {
            return;
        }
        try {
            if (WordsCameThrough(user1, user2)) {
                static_cast<TextSink*>(sink)->TextSink::ReceiveChar(character);
            } else {
                sink->ReceiveChar(character);
            }
        } catch (const std::bad_alloc&) {
            sink->Fail("out of memory");
        }
    }
    void Unstage() {
        text_.append(stage_.data(), staged_);
        staged_ = 0;
    }
    // Appends a character that is not printable ASCII, as the text takes it.
    void AppendOther(std::uint16_t character);
    // Writes what stands between the run that ended and the next: `separator`, or nothing for 0.
    void EndRunWith(char separator);

    std::ostream* stream_ = nullptr;
    std::size_t flush_bytes_ = 0;
    Joining joining_ = kJoinRuns;
    bool run_ended_ = false;     // a run ended and what follows it is not known yet
    bool skipping_run_ = false;  // the run under way repeats the previous one, or is unreadable
    bool keep_unreadable_ = false;
    PageReportReader report_reader_;
    bool stream_ended_ = false;  // the end break came
    std::array<char, 256> stage_{};
    std::size_t staged_ = 0;
    std::string text_;
    std::uint16_t pending_ = 0;
    std::vector<PageReport> reports_;
    XpsPageCountRecord page_count_{};
};

}  // namespace xpshost

#endif  // XPSFILTER_HOST_OUTPUTS_TEXT_SINK_H_
