// The filter's entry points other than the stream operations: the entry-point table, the facts
// the filter reports about itself, and the life of a FilterInstance.
#include <cstring>
#include <iterator>

#include "frame/heap.h"
#include "frame/instance.h"
#include "xpsfilter/filter.h"

namespace xpsfilter {
namespace {

constexpr std::uint16_t kInfoAnswers[] = {
    0,  // 0: not an ID
    sizeof(PositionRecord),
    kReportedStreamStateSize,
    560,
    400,
    440,
    1,
    1636,
};
constexpr std::uint16_t kInfoPositionSizeAgain = 10;
constexpr std::uint16_t kInfoZero = 11;
constexpr std::uint32_t kInfoMagicValue = 0x12345678;
constexpr std::uint16_t kInfoZeroWord = 13;

// The build's date ("Jul 18 2025") and time ("18:14:36"), each with its NUL.
constexpr char kBuildDate[] = __DATE__;
constexpr char kBuildTime[] = __TIME__;
static_assert(sizeof(kBuildDate) == 12 && sizeof(kBuildTime) == 9);

template <typename Value>
void Write(void* buffer, Value value) {
    std::memcpy(buffer, &value, sizeof(value));
}

template <typename Entry>
VwEntryPoint AsEntryPoint(Entry entry) {
    return reinterpret_cast<VwEntryPoint>(entry);
}

void PointEverySlotAtDummy(FilterInstance* instance) {
    for (XpsRoutine& slot : instance->routines) {
        slot = &SODummy;
    }
}

}  // namespace
}  // namespace xpsfilter

using xpsfilter::AsEntryPoint;

extern "C" void VwGetRtns(VwEntryPoint* table, uint16_t version) {
    if (table == nullptr) {
        return;
    }
    table[34] = nullptr;
    table[35] = nullptr;
    if (version == 0) {
        return;
    }
    const VwEntryPoint returns_zero = AsEntryPoint(&VwStreamSeek);
    const VwEntryPoint first_slots[18] = {
        AsEntryPoint(&VwStreamOpen),
        AsEntryPoint(&VwStreamSection),
        AsEntryPoint(&VwStreamRead),
        returns_zero,
        returns_zero,
        AsEntryPoint(&VwGetInfo),
        AsEntryPoint(&VwGetData),
        AsEntryPoint(&VwSetData),
        AsEntryPoint(&VwLocalUp),
        AsEntryPoint(&VwLocalDown),
        AsEntryPoint(&VwAllocProc),
        AsEntryPoint(&VwFreeProc),
        AsEntryPoint(&VwSetUser),
        AsEntryPoint(&VwSetSoRtn),
        AsEntryPoint(&VwStreamClose),
        nullptr,
        nullptr,
        &SODummy,
    };
    std::memcpy(table, first_slots, sizeof(first_slots));
    if (version >= 19) {
        table[XPS_ENTRY_DO_SPECIAL] = returns_zero;
    }
    if (version >= 23) {
        for (int slot = 19; slot <= 22; ++slot) {
            table[slot] = nullptr;
        }
    }
    if (version >= 30) {
        for (int slot = 23; slot <= 33; ++slot) {
            table[slot] = nullptr;
        }
    }
}

extern "C" uint32_t VwGetInfo(void* buffer, uint16_t id) {
    using namespace xpsfilter;
    if (buffer == nullptr || id == 0 || id > XPS_INFO_ID_MAX) {
        return 0;
    }
    if (id < std::size(kInfoAnswers)) {
        Write(buffer, kInfoAnswers[id]);
    } else if (id == XPS_INFO_BUILD_DATE) {
        std::memcpy(buffer, kBuildDate, sizeof(kBuildDate));
    } else if (id == XPS_INFO_BUILD_TIME) {
        std::memcpy(buffer, kBuildTime, sizeof(kBuildTime));
    } else if (id == kInfoPositionSizeAgain) {
        Write(buffer, static_cast<std::uint16_t>(sizeof(PositionRecord)));
    } else if (id == kInfoZero) {
        Write(buffer, std::uint16_t{0});
    } else if (id == XPS_INFO_MAGIC) {
        Write(buffer, kInfoMagicValue);
    } else if (id == kInfoZeroWord) {
        Write(buffer, std::uint32_t{0});
    }
    return 1;
}

extern "C" FilterInstance* VwAllocProc(void) {
    auto* instance = xpsfilter::HeapAllocateArray<FilterInstance>(1);
    if (instance == nullptr) {
        return nullptr;
    }
    instance->self = instance;
    // A host that registers nothing still never makes the filter call a null slot.
    xpsfilter::PointEverySlotAtDummy(instance);
    return instance;
}

extern "C" void VwFreeProc(FilterInstance* instance) {
    if (instance != nullptr) {
        xpsfilter::HeapFree(instance->self);
    }
}

extern "C" void VwLocalUp(uint64_t word, uint64_t* where, FilterInstance* instance) {
    if (where != nullptr) {
        *where = word;
    }
    if (instance != nullptr) {
        xpsfilter::PointEverySlotAtDummy(instance);
    }
}

extern "C" void VwLocalDown(uint64_t word, uint64_t* where) {
    if (where != nullptr) {
        *where = word;
    }
}

extern "C" void VwSetSoRtn(int16_t id, XpsRoutine routine, FilterInstance* instance) {
    const int slot = XpsRoutineSlot(id);
    if (instance == nullptr || slot < 0) {
        return;
    }
    instance->routines[slot] = routine == nullptr ? &SODummy : routine;
}

extern "C" void VwSetUser(uint64_t user1, uint64_t user2, FilterInstance* instance) {
    if (instance != nullptr) {
        instance->user1 = user1;
        instance->user2 = user2;
    }
}

extern "C" void VwGetData(PositionRecord* position, FilterInstance* instance) {
    if (position != nullptr && instance != nullptr) {
        std::memcpy(position, &instance->stream.position, sizeof(PositionRecord));
    }
}

extern "C" void VwSetData(const PositionRecord* position, FilterInstance* instance) {
    if (position != nullptr && instance != nullptr) {
        std::memcpy(&instance->stream.position, position, sizeof(PositionRecord));
    }
}

extern "C" uint32_t VwStreamSeek(void) { return 0; }
extern "C" uint32_t VwStreamTell(void) __attribute__((alias("VwStreamSeek")));
extern "C" uint32_t VwDoSpecial(void) __attribute__((alias("VwStreamSeek")));

extern "C" void SODummy(void) {}
extern "C" void VwStreamReadRecord(void) __attribute__((alias("SODummy")));
extern "C" void VwGetSectionData(void) __attribute__((alias("SODummy")));
extern "C" void VwSetSectionData(void) __attribute__((alias("SODummy")));
