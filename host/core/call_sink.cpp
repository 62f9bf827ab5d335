#include "core/call_sink.h"

#include <array>
#include <bit>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <utility>

#include "xpsfilter/graphics.h"
#include "xpsfilter/host.h"

namespace xpshost {
namespace {

constexpr std::size_t kPageHeaderBytes = 48;

// The sink of this thread's SinkScope.
thread_local CallSink* current_sink = nullptr;

// Takes the calls that name no sink outside any scope, and drops them.
class DroppingSink : public CallSink {
  public:
    void Receive(RoutineCall /*call*/) override {}
};

// Runs `take`, the sink's taking of a call, unless the sink failed already; what it throws is
// the sink's failure, never the filter's.
template <typename Take>
void Guarded(CallSink* sink, const Take& take) noexcept {
    if (sink->Failed()) {
        return;
    }
    try {
        take();
    } catch (const std::bad_alloc&) {
        sink->Fail("out of memory");
    } catch (const std::exception& error) {
        sink->Fail(error.what());
    } catch (...) {
        sink->Fail("the host failed");
    }
}

void Record(std::uint64_t user1, std::uint64_t user2, RoutineCall call) {
    CallSink* sink = CallSink::FromUserWords(user1, user2);
    Guarded(sink, [&] { sink->Receive(std::move(call)); });
}

std::vector<std::uint8_t> CopyBlock(const void* data, std::size_t size) {
    if (data == nullptr) {
        return {};
    }
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    return {bytes, bytes + size};
}

std::span<const std::uint8_t> Block(const void* data, std::uint32_t size) {
    if (data == nullptr) {
        return {};
    }
    return {static_cast<const std::uint8_t*>(data), size};
}

std::vector<std::uint16_t> CopyText(const char16_t* text, std::uint32_t units) {
    std::vector<std::uint16_t> copy;
    if (text != nullptr) {
        copy.assign(text, text + units);
    }
    if (!copy.empty() && copy.back() == 0) {
        copy.pop_back();
    }
    return copy;
}

void OutChar(std::uint16_t character, std::uint64_t user1, std::uint64_t user2) {
    CallSink* sink = CallSink::FromUserWords(user1, user2);
    Guarded(sink, [&] { sink->ReceiveChar(character); });
}

void OutSpecialChar(std::uint32_t kind, std::uint64_t user1, std::uint64_t user2) {
    Record(user1, user2, {.id = XPS_ROUTINE_OUT_SPECIAL_CHAR, .args = {kind}});
}

std::uint16_t OutBreak(std::uint32_t type, std::uint32_t zero, std::uint64_t user1,
                       std::uint64_t user2) {
    CallSink* sink = CallSink::FromUserWords(user1, user2);
    sink->NoteBreak(type);
    std::uint16_t answer = 0;
    Guarded(sink, [&] {
        sink->Receive({.id = XPS_ROUTINE_OUT_BREAK, .args = {type, zero}});
        answer = sink->AnswerBreak(type);
    });
    // A sink that failed stops the reading at the first break it may.
    return sink->Failed() ? 1 : answer;
}

void OutSectionKind(std::uint32_t kind, std::uint32_t zero1, std::uint32_t zero2,
                    std::uint64_t user1, std::uint64_t user2) {
    Record(user1, user2, {.id = XPS_ROUTINE_OUT_SECTION_KIND, .args = {kind, zero1, zero2}});
}

void OutSignal(std::uint32_t code, std::uint64_t user1, std::uint64_t user2) {
    Record(user1, user2, {.id = XPS_ROUTINE_OUT_SIGNAL, .args = {code}});
}

void OutFontSelect(std::uint32_t font_id, std::uint64_t user1, std::uint64_t user2) {
    Record(user1, user2, {.id = XPS_ROUTINE_OUT_FONT_SELECT, .args = {font_id}});
}

void OutPageHeader(const void* header, std::uint64_t user1, std::uint64_t user2) {
    Record(user1, user2,
           {.id = XPS_ROUTINE_OUT_PAGE_HEADER, .data = CopyBlock(header, kPageHeaderBytes)});
}

void OutGraphic(std::uint32_t code, std::uint32_t size, const void* data, std::uint64_t user1,
                std::uint64_t user2) {
    CallSink* sink = CallSink::FromUserWords(user1, user2);
    if (sink->TakesGraphic(code)) {
        Guarded(sink, [&] { sink->ReceiveGraphic(code, Block(data, size)); });
    }
}

void OutGraphicAttr(std::uint32_t code, std::uint32_t size, const void* data, std::uint64_t user1,
                    std::uint64_t user2) {
    CallSink* sink = CallSink::FromUserWords(user1, user2);
    Guarded(sink, [&] { sink->ReceiveGraphicAttr(code, Block(data, size)); });
}

void OutDocProperty(std::uint32_t property, const char16_t* text, std::uint32_t units,
                    std::uint64_t user1, std::uint64_t user2) {
    Record(user1, user2,
           {.id = XPS_ROUTINE_OUT_DOC_PROPERTY,
            .args = {property, units},
            .units = CopyText(text, units)});
}

void OutCharColor(std::uint32_t zero, std::uint32_t color, std::uint64_t user1,
                  std::uint64_t user2) {
    Record(user1, user2, {.id = XPS_ROUTINE_OUT_CHAR_COLOR, .args = {zero, color}});
}

void OutCharSet(std::uint32_t charset, std::uint64_t user1, std::uint64_t user2) {
    Record(user1, user2, {.id = XPS_ROUTINE_OUT_CHAR_SET, .args = {charset}});
}

void OutFontName(std::uint32_t font_id, std::uint32_t one, const char16_t* name,
                 std::uint32_t units, std::uint32_t charset, std::uint64_t user1,
                 std::uint64_t user2) {
    Record(user1, user2,
           {.id = XPS_ROUTINE_OUT_FONT_NAME,
            .args = {font_id, one, units, charset},
            .units = CopyText(name, units)});
}

void OutCharAttr(std::uint32_t attribute, std::uint32_t value, std::uint32_t second_value,
                 std::uint32_t zero, std::uint64_t user1, std::uint64_t user2) {
    Record(user1, user2,
           {.id = XPS_ROUTINE_OUT_CHAR_ATTR, .args = {attribute, value, second_value, zero}});
}

// IDs the filter never calls: their arguments are unknown, so only the call is recorded.
template <int Id>
void OtherRoutine() {
    CallSink* sink = &CallSink::Current();
    Guarded(sink, [&] { sink->Receive({.id = Id}); });
}

template <std::size_t... Ids>
constexpr std::array<XpsRoutine, sizeof...(Ids)> OtherRoutines(std::index_sequence<Ids...>) {
    return {&OtherRoutine<static_cast<int>(Ids)>...};
}
constexpr auto kOtherRoutines = OtherRoutines(std::make_index_sequence<XPS_ROUTINE_ID_MAX + 1>());

template <typename Routine>
XpsRoutine AsSlot(Routine routine) {
    return reinterpret_cast<XpsRoutine>(routine);
}

}  // namespace

XpsRoutine CallSink::RoutineFor(int id) {
    switch (id) {
        case XPS_ROUTINE_OUT_CHAR:
            return AsSlot(&OutChar);
        case XPS_ROUTINE_OUT_SPECIAL_CHAR:
            return AsSlot(&OutSpecialChar);
        case XPS_ROUTINE_OUT_BREAK:
            return AsSlot(&OutBreak);
        case XPS_ROUTINE_OUT_SECTION_KIND:
            return AsSlot(&OutSectionKind);
        case XPS_ROUTINE_OUT_SIGNAL:
            return AsSlot(&OutSignal);
        case XPS_ROUTINE_OUT_FONT_SELECT:
            return AsSlot(&OutFontSelect);
        case XPS_ROUTINE_OUT_PAGE_HEADER:
            return AsSlot(&OutPageHeader);
        case XPS_ROUTINE_OUT_GRAPHIC:
            return AsSlot(&OutGraphic);
        case XPS_ROUTINE_OUT_GRAPHIC_ATTR:
            return AsSlot(&OutGraphicAttr);
        case XPS_ROUTINE_OUT_DOC_PROPERTY:
            return AsSlot(&OutDocProperty);
        case XPS_ROUTINE_OUT_CHAR_COLOR:
            return AsSlot(&OutCharColor);
        case XPS_ROUTINE_OUT_CHAR_SET:
            return AsSlot(&OutCharSet);
        case XPS_ROUTINE_OUT_FONT_NAME:
            return AsSlot(&OutFontName);
        case XPS_ROUTINE_OUT_CHAR_ATTR:
            return AsSlot(&OutCharAttr);
        default:
            if (id < 1 || id > XPS_ROUTINE_ID_MAX) {
                return nullptr;
            }
            return kOtherRoutines[static_cast<std::size_t>(id)];
    }
}

OutCharRoutine CallSink::CharRoutine() const { return &OutChar; }

void CallSink::ReceiveGraphic(std::uint32_t code, std::span<const std::uint8_t> data) {
    Receive({.id = XPS_ROUTINE_OUT_GRAPHIC,
             .args = {code, static_cast<std::int64_t>(data.size())},
             .data = {data.begin(), data.end()}});
}

void CallSink::ReceiveGraphicAttr(std::uint32_t code, std::span<const std::uint8_t> data) {
    Receive({.id = XPS_ROUTINE_OUT_GRAPHIC_ATTR,
             .args = {code, static_cast<std::int64_t>(data.size())},
             .data = {data.begin(), data.end()}});
}

void CallSink::ReceiveChar(std::uint16_t character) {
    Receive({.id = XPS_ROUTINE_OUT_CHAR, .args = {character}});
}

void CallSink::Fail(const char* reason) noexcept {
    if (Failed()) {
        return;
    }
    std::strncpy(failure_, reason != nullptr && *reason != '\0' ? reason : "the host failed",
                 sizeof failure_ - 1);
}

std::uint64_t CallSink::UserWord1() const { return reinterpret_cast<std::uintptr_t>(this); }

std::uint64_t CallSink::UserWord2() const { return UserWord1() ^ kUserWordMark; }

bool IsOutlineOrPaintRecord(std::uint32_t code) {
    switch (code) {
        case XPS_GRAPHIC_MOVE_TO:
        case XPS_GRAPHIC_LINE_TO:
        case XPS_GRAPHIC_CURVE_POINTS:
        case XPS_GRAPHIC_FINE_POINTS:
        case XPS_GRAPHIC_FIGURE_CLOSE:
        case XPS_GRAPHIC_OUTLINE:
        case XPS_GRAPHIC_CLIP_BEGIN:
        case XPS_GRAPHIC_CLIP_END:
        case XPS_GRAPHIC_CLIP_LEAVE:
        case XPS_GRAPHIC_GRADIENT_FILL:
        case XPS_GRAPHIC_IMAGE_FILL:
        case XPS_GRAPHIC_VISUAL_TILE:
        case XPS_GRAPHIC_GRADIENT_STROKE:
        case XPS_GRAPHIC_MASK_BEGIN:
        case XPS_GRAPHIC_MASK_LEAVE:
        case XPS_GRAPHIC_IMAGE_STROKE:
        case XPS_GRAPHIC_STROKE:
        case XPS_GRAPHIC_FILL_OPACITY:
        case XPS_GRAPHIC_PATH_END:
        case XPS_GRAPHIC_FILL:
            return true;
        default:
            return false;
    }
}

CallSink* CallSink::Marked(std::uint64_t user1, std::uint64_t user2) {
    // The routine got other words than the host set: the call still shows, marked.
    CallSink* sink = &Current();
    Guarded(sink, [&] {
        sink->Receive(
            {.id = -1,
             .args = {static_cast<std::int64_t>(user1), static_cast<std::int64_t>(user2)}});
    });
    return sink;
}

CallSink& CallSink::Current() {
    if (current_sink != nullptr) {
        return *current_sink;
    }
    thread_local DroppingSink dropping;
    return dropping;
}

SinkScope::SinkScope(CallSink& sink) : previous_(current_sink) { current_sink = &sink; }

SinkScope::~SinkScope() { current_sink = previous_; }

void CallSink::RegisterWith(const FilterEntries& entries, FilterInstance* instance) const {
    std::uint64_t word = 0;
    entries.local_up(0, &word, instance);
    for (int id = 1; id <= XPS_ROUTINE_ID_MAX; ++id) {
        const XpsRoutine routine =
            id == XPS_ROUTINE_OUT_CHAR ? AsSlot(CharRoutine()) : RoutineFor(id);
        entries.set_routine(static_cast<std::int16_t>(id), routine, instance);
    }
    entries.set_user(UserWord1(), UserWord2(), instance);
}

std::optional<CycleResult> ReadStream(const FilterEntries& entries, void* io,
                                      StreamSettings settings, CallSink& sink) {
    const std::unique_ptr<void, decltype(&UTOptionsFree)> options(UTOptionsCreate(),
                                                                  &UTOptionsFree);
    UTOptionsSet(options.get(), UT_OPTION_TEXT_ONLY, settings.text_only ? 1 : 0);
    if (settings.extensions != 0) {
        UTOptionsSet(options.get(), UT_OPTION_EXTENSIONS, settings.extensions);
    }
    const std::uint64_t host_block[4] = {0, 0, 0, std::bit_cast<std::uint64_t>(options.get())};
    FilterInstance* instance = entries.alloc();
    if (instance == nullptr) {
        return std::nullopt;
    }
    sink.RegisterWith(entries, instance);
    const CycleResult result = RunStreamCycle(entries, instance, io, host_block, sink);
    entries.free(instance);
    return result;
}

}  // namespace xpshost
