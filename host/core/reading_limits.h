// What a host may ask of a reading beyond the whole stream: some pages only (--pages 3-5,8),
// a time after which the stream is stopped (--timeout), and a question that stops it when its
// caller has been interrupted.
#ifndef XPSFILTER_HOST_CORE_READING_LIMITS_H_
#define XPSFILTER_HOST_CORE_READING_LIMITS_H_

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/call_sink.h"
#include "core/stream_cycle.h"

namespace xpshost {

// Pages numbered from 1 across the whole sequence, as ranges: "3-5,8", "10-" (to the end).
class PageRanges {
  public:
    // Nothing when `text` is not such a list; `problem` then says why.
    static std::optional<PageRanges> Parse(std::string_view text, std::string* problem);

    bool Contains(int index) const;
    // The highest page that any range takes; INT_MAX when a range runs to the end.
    int Last() const;

  private:
    struct Range {
        int first = 1;
        int last = 1;
    };
    std::vector<Range> ranges_;
};

struct ReadingLimits {
    std::optional<PageRanges> pages;        // all pages when not given
    std::optional<double> timeout_seconds;  // more than 0
    // Asked where the time is, at most every 50 ms: true stops the reading as interrupted.
    std::function<bool()> interrupted;

    // The timeout as a message gives it: "2", "0.5".
    std::string TimeoutText() const;
};

// Stands between the filter and a sink: calls that draw or write content on a page outside
// the ranges do not reach the sink, while the state that later pages build on (fonts, run
// settings, document properties) does; the stream is closed once the last page asked for is
// read, or at the first element break after the time is up or the caller interrupted. Within
// a page, the reading is stopped by the calling thread's stop question (UTSetStopQuestion),
// which this sink answers while it lives: the part being read then ends, and so does the
// stream at the next break.
class LimitedSink : public CallSink {
  public:
    // `sink` is the sink of the reading; the clock starts now. Lives on the reading's thread.
    LimitedSink(CallSink& sink, const ReadingLimits& limits);
    ~LimitedSink() override;
    LimitedSink(const LimitedSink&) = delete;
    LimitedSink& operator=(const LimitedSink&) = delete;

    void Receive(RoutineCall call) override;
    void ReceiveGraphic(std::uint32_t code, std::span<const std::uint8_t> data) override;
    void ReceiveGraphicAttr(std::uint32_t code, std::span<const std::uint8_t> data) override;
    void ReceiveChar(std::uint16_t character) override;
    bool TakesGraphic(std::uint32_t code) const override { return sink_.TakesGraphic(code); }
    std::uint16_t AnswerBreak(std::uint32_t type) override;
    void StreamCall(std::string_view name, int status) override;
    void SectionStarts(const PositionRecord& position, int index) override;
    bool ReadOn() override;

    // True when the time ran out before the stream ended.
    bool TimedOut() const { return timed_out_; }
    // True when `interrupted` stopped the stream.
    bool Interrupted() const { return interrupted_; }
    // The pages read that were in the ranges.
    int SelectedPages() const { return selected_; }

  private:
    bool Selected() const { return !limits_.pages || limits_.pages->Contains(index_); }
    // Whether the time is up or the caller interrupted; sets the flag that says which.
    bool ShouldStop();
    static int AskedToStop(void* sink);

    CallSink& sink_;
    ReadingLimits limits_;
    std::chrono::steady_clock::time_point deadline_;
    int index_ = 0;            // the page being read, from 1; 0 before the first
    bool page_ended_ = false;  // the page at `index_` has had its break
    bool timed_out_ = false;
    bool interrupted_ = false;
    std::chrono::steady_clock::time_point next_question_;  // when `interrupted` is asked next
    int selected_ = 0;
};

}  // namespace xpshost

#endif  // XPSFILTER_HOST_CORE_READING_LIMITS_H_
