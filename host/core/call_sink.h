// The host's routines: one for every routine ID, each turning its call into a RoutineCall
// (the ID, the integer arguments, a copy of the data block or text) handed to a sink. The user
// words carry the sink; a routine whose words were changed on the way reports a call of ID -1.
#ifndef XPSFILTER_HOST_CORE_CALL_SINK_H_
#define XPSFILTER_HOST_CORE_CALL_SINK_H_

#include <bit>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "core/routine_call.h"
#include "core/stream_cycle.h"
#include "xpsfilter/graphics.h"
#include "xpsfilter/routines.h"

namespace xpshost {

// Whether an OutGraphic record of `code` draws a path's outline, a clip or paint (rather than
// beginning a Path, placing a glyph run or a canvas, or telling of the document): what a sink that
// only counts or places text may decline.
bool IsOutlineOrPaintRecord(std::uint32_t code);

// What a reading's calls go to: the filter's routine calls, and the cycle's own calls and
// questions (RunStreamCycle).
class CallSink {
  public:
    CallSink() = default;
    virtual ~CallSink() = default;
    CallSink(const CallSink&) = delete;
    CallSink& operator=(const CallSink&) = delete;

    virtual void Receive(RoutineCall call) = 0;
    // OutGraphic and OutGraphicAttr: by default a RoutineCall with a copy of the data; a sink
    // that decodes the records takes them in place, valid during the call only.
    virtual void ReceiveGraphic(std::uint32_t code, std::span<const std::uint8_t> data);
    virtual void ReceiveGraphicAttr(std::uint32_t code, std::span<const std::uint8_t> data);
    // OutChar, the call made once per character: by default a RoutineCall like the others;
    // sinks that only want the character take it without building one.
    virtual void ReceiveChar(std::uint16_t character);
    // The OutChar routine registered for this sink: one that calls ReceiveChar, unless the sink
    // has a quicker one of its own.
    virtual OutCharRoutine CharRoutine() const;
    // Whether the sink takes OutGraphic records of `code`; those it does not are dropped before
    // their data is copied.
    virtual bool TakesGraphic(std::uint32_t /*code*/) const { return true; }
    // What OutBreak gives, after its call was received.
    virtual std::uint16_t AnswerBreak(std::uint32_t /*type*/) { return 0; }

    // A call of the host's own: its name and status, or no status (VwStreamClose).
    virtual void StreamCall(std::string_view /*name*/, int /*status*/) {}
    // The position before each section is asked for: the document and page it will describe,
    // and `index`, the page's number from 1 across the sequence.
    virtual void SectionStarts(const PositionRecord& /*position*/, int /*index*/) {}
    // Asked before each section and after each read that ended no page: false closes the
    // stream there.
    virtual bool ReadOn() { return true; }
    // The type of the last break the filter sent since the previous question; 0 when none.
    std::uint32_t TakeLastBreak() { return std::exchange(last_break_, 0); }

    // A failure of the host's own while it took a call (memory ran out, say), caught at the
    // routine so that nothing is thrown through the filter: the sink takes no more calls, the
    // next break stops the reading and the stream is closed; the reason is kept.
    void Fail(const char* reason) noexcept;
    bool Failed() const { return failure_[0] != '\0'; }
    const char* Failure() const { return failure_; }
    // Kept by the OutBreak routine before the sink receives the break.
    void NoteBreak(std::uint32_t type) { last_break_ = type; }

    std::uint64_t UserWord1() const;
    std::uint64_t UserWord2() const;

    // The routine for `id`; null outside 1 to 150.
    static XpsRoutine RoutineFor(int id);
    // Resets the instance's routines and registers one for every ID, with this sink's words.
    void RegisterWith(const FilterEntries& entries, FilterInstance* instance) const;

    static CallSink* FromUserWords(std::uint64_t user1, std::uint64_t user2) {
        if (!WordsCameThrough(user1, user2)) {
            return Marked(user1, user2);
        }
        return std::bit_cast<CallSink*>(static_cast<std::uintptr_t>(user1));
    }
    // True when a routine got the words that the host set, so that user1 is the sink.
    static bool WordsCameThrough(std::uint64_t user1, std::uint64_t user2) {
        return (user1 ^ kUserWordMark) == user2;
    }
    // The sink that receives the calls that name no sink (IDs whose arguments are unknown,
    // calls whose user words were changed on the way): the one of this thread's SinkScope, or one
    // that drops them outside any.
    static CallSink& Current();

  private:
    // user2 is user1 mixed with this, so a routine can tell that both words came through
    // unchanged.
    static constexpr std::uint64_t kUserWordMark = 0x5245434f52444552u;  // "RECORDER"
    // The sink for a call that came with other words than the host set, which records it.
    static CallSink* Marked(std::uint64_t user1, std::uint64_t user2);

    std::uint32_t last_break_ = 0;
    char failure_[128] = {};
};

// Makes `sink` the one that receives the calls that name no sink on this thread while it lives
// (RunStreamCycle holds one for its sink); the one before is restored after.
class SinkScope {
  public:
    explicit SinkScope(CallSink& sink);
    ~SinkScope();
    SinkScope(const SinkScope&) = delete;
    SinkScope& operator=(const SinkScope&) = delete;

  private:
    CallSink* previous_;
};

// What a host asks of the stream: text-only mode or graphics mode, and the extension mask
// (XPS_EXTENSION_* of graphics.h; 0 for the base stream).
struct StreamSettings {
    bool text_only = false;
    std::uint32_t extensions = 0;
};

// The extensions this host knows, which it asks for when it draws pages.
inline constexpr std::uint32_t kKnownExtensions =
    XPS_EXTENSION_TEXT_GEOMETRY | XPS_EXTENSION_PAGE_GRAPHICS | XPS_EXTENSION_DOCUMENT_STRUCTURE;

// Reads the stream of `io` on a new FilterInstance with `sink`'s routines registered; nothing
// when no instance can be allocated.
std::optional<CycleResult> ReadStream(const FilterEntries& entries, void* io,
                                      StreamSettings settings, CallSink& sink);

}  // namespace xpshost

#endif  // XPSFILTER_HOST_CORE_CALL_SINK_H_
