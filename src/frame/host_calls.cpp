#include "frame/host_calls.h"

namespace xpsfilter {
namespace {

// The routine registered for `Id`, as its own type; null when the slot holds SODummy or nothing.
template <typename Routine, int Id>
Routine RoutineOf(const FilterInstance* instance) {
    constexpr int kSlot = XpsRoutineSlot(Id);
    static_assert(kSlot >= 0);
    const XpsRoutine routine = instance->routines[kSlot];
    if (routine == nullptr || routine == &SODummy) {
        return nullptr;
    }
    return reinterpret_cast<Routine>(routine);
}

// Calls the routine for `Id` with `arguments` and the user words, unless it holds SODummy.
template <typename Routine, int Id, typename... Arguments>
void Call(FilterInstance* instance, Arguments... arguments) {
    if (const Routine routine = RoutineOf<Routine, Id>(instance)) {
        routine(arguments..., instance->user1, instance->user2);
    }
}

}  // namespace

bool TakesDocProperties(const FilterInstance* instance) {
    return RoutineOf<OutDocPropertyRoutine, XPS_ROUTINE_OUT_DOC_PROPERTY>(instance) != nullptr;
}

CharWriter::CharWriter(const FilterInstance* instance)
    : routine_(RoutineOf<OutCharRoutine, XPS_ROUTINE_OUT_CHAR>(instance)),
      user1_(instance->user1),
      user2_(instance->user2) {}

void OutSpecialChar(FilterInstance* instance, std::uint32_t kind) {
    Call<OutSpecialCharRoutine, XPS_ROUTINE_OUT_SPECIAL_CHAR>(instance, kind);
}

std::uint16_t OutBreak(FilterInstance* instance, std::uint32_t type) {
    const auto routine = RoutineOf<OutBreakRoutine, XPS_ROUTINE_OUT_BREAK>(instance);
    return routine == nullptr ? 0 : routine(type, 0, instance->user1, instance->user2);
}

void OutSectionKind(FilterInstance* instance, std::uint32_t kind) {
    Call<OutSectionKindRoutine, XPS_ROUTINE_OUT_SECTION_KIND>(instance, kind, 0u, 0u);
}

void OutSignal(FilterInstance* instance, std::uint32_t code) {
    Call<OutSignalRoutine, XPS_ROUTINE_OUT_SIGNAL>(instance, code);
}

void OutFontSelect(FilterInstance* instance, std::uint32_t font_id) {
    Call<OutFontSelectRoutine, XPS_ROUTINE_OUT_FONT_SELECT>(instance, font_id);
}

void OutPageHeader(FilterInstance* instance, const PageHeaderRecord& header) {
    Call<OutPageHeaderRoutine, XPS_ROUTINE_OUT_PAGE_HEADER>(instance,
                                                            static_cast<const void*>(&header));
}

void OutGraphic(FilterInstance* instance, std::uint32_t code, std::uint32_t size,
                const void* data) {
    Call<OutGraphicRoutine, XPS_ROUTINE_OUT_GRAPHIC>(instance, code, size, data);
}

void OutGraphicAttr(FilterInstance* instance, std::uint32_t code, std::uint32_t size,
                    const void* data) {
    Call<OutGraphicAttrRoutine, XPS_ROUTINE_OUT_GRAPHIC_ATTR>(instance, code, size, data);
}

void OutCharColor(FilterInstance* instance, std::uint32_t color) {
    Call<OutCharColorRoutine, XPS_ROUTINE_OUT_CHAR_COLOR>(instance, 0u, color);
}

void OutCharSet(FilterInstance* instance, std::uint32_t charset) {
    Call<OutCharSetRoutine, XPS_ROUTINE_OUT_CHAR_SET>(instance, charset);
}

void OutFontName(FilterInstance* instance, std::uint32_t font_id, const char16_t* name,
                 std::uint32_t units) {
    Call<OutFontNameRoutine, XPS_ROUTINE_OUT_FONT_NAME>(instance, font_id, 1u, name, units,
                                                        XPS_CHARSET);
}

void OutCharAttr(FilterInstance* instance, std::uint32_t attribute, std::uint32_t value,
                 std::uint32_t second_value) {
    Call<OutCharAttrRoutine, XPS_ROUTINE_OUT_CHAR_ATTR>(instance, attribute, value, second_value,
                                                        0u);
}

}  // namespace xpsfilter
