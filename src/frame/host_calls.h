// Calls to the host's routines, one helper per routine the filter calls. Each passes the
// instance's two user words last. A slot that holds SODummy is not called: the routine would do
// nothing, and OutBreak then reads as 0.
#ifndef XPSFILTER_SRC_FRAME_HOST_CALLS_H_
#define XPSFILTER_SRC_FRAME_HOST_CALLS_H_

#include <cstdint>

#include "frame/instance.h"
#include "xpsfilter/routines.h"

namespace xpsfilter {

// OutChar, the call made once per character: the routine is looked up once for a whole text.
class CharWriter {
  public:
    explicit CharWriter(const FilterInstance* instance);
    void Put(std::uint16_t character) const {
        if (routine_ != nullptr) {
            routine_(character, user1_, user2_);
        }
    }

  private:
    OutCharRoutine routine_;
    std::uint64_t user1_;
    std::uint64_t user2_;
};

// True when the host registered a routine of its own for OutDocProperty, which the package
// service calls directly.
bool TakesDocProperties(const FilterInstance* instance);

void OutSpecialChar(FilterInstance* instance, std::uint32_t kind);
// The host's answer: after an element break, nonzero stops the reading.
[[nodiscard]] std::uint16_t OutBreak(FilterInstance* instance, std::uint32_t type);
void OutSectionKind(FilterInstance* instance, std::uint32_t kind);
void OutSignal(FilterInstance* instance, std::uint32_t code);
void OutFontSelect(FilterInstance* instance, std::uint32_t font_id);
void OutPageHeader(FilterInstance* instance, const PageHeaderRecord& header);
void OutGraphic(FilterInstance* instance, std::uint32_t code, std::uint32_t size, const void* data);
void OutGraphicAttr(FilterInstance* instance, std::uint32_t code, std::uint32_t size,
                    const void* data);
void OutCharColor(FilterInstance* instance, std::uint32_t color);
void OutCharSet(FilterInstance* instance, std::uint32_t charset);
// `units` counts the name's units as the caller gives them.
void OutFontName(FilterInstance* instance, std::uint32_t font_id, const char16_t* name,
                 std::uint32_t units);
void OutCharAttr(FilterInstance* instance, std::uint32_t attribute, std::uint32_t value,
                 std::uint32_t second_value);

}  // namespace xpsfilter

#endif  // XPSFILTER_SRC_FRAME_HOST_CALLS_H_
