/* Host output routines: their IDs, their C types, and the slot of each ID in the routine table
 * that a FilterInstance holds and hands to the package service.
 *
 * Every routine receives the host's two user words as its last two arguments. Codes and sizes
 * are 32-bit; data pointers live only for the call. Only OutBreak's result is read. */
#ifndef XPSFILTER_ROUTINES_H_
#define XPSFILTER_ROUTINES_H_

#include <stdint.h>

#ifndef __cplusplus
#include <uchar.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define XPS_ROUTINE_OUT_CHAR 1
#define XPS_ROUTINE_OUT_SPECIAL_CHAR 2
#define XPS_ROUTINE_OUT_BREAK 5
#define XPS_ROUTINE_OUT_SECTION_KIND 18
#define XPS_ROUTINE_OUT_SIGNAL 20
#define XPS_ROUTINE_OUT_FONT_SELECT 31
#define XPS_ROUTINE_OUT_PAGE_HEADER 37
#define XPS_ROUTINE_OUT_GRAPHIC 38
#define XPS_ROUTINE_OUT_GRAPHIC_ATTR 39
#define XPS_ROUTINE_OUT_DOC_PROPERTY 56
#define XPS_ROUTINE_OUT_CHAR_COLOR 88
#define XPS_ROUTINE_OUT_CHAR_SET 90
#define XPS_ROUTINE_OUT_FONT_NAME 104
#define XPS_ROUTINE_OUT_CHAR_ATTR 141

/* The type a routine-table slot holds; each is called through the type of its ID below. */
typedef void (*XpsRoutine)(void);

typedef void (*OutCharRoutine)(uint16_t character, uint64_t user1, uint64_t user2);
typedef void (*OutSpecialCharRoutine)(uint32_t kind, uint64_t user1, uint64_t user2);
/* After an element break (10 or 11) a nonzero result stops the reading. */
typedef uint16_t (*OutBreakRoutine)(uint32_t type, uint32_t zero, uint64_t user1, uint64_t user2);
typedef void (*OutSectionKindRoutine)(uint32_t kind, uint32_t zero1, uint32_t zero2, uint64_t user1,
                                      uint64_t user2);
typedef void (*OutSignalRoutine)(uint32_t code, uint64_t user1, uint64_t user2);
typedef void (*OutFontSelectRoutine)(uint32_t font_id, uint64_t user1, uint64_t user2);
typedef void (*OutPageHeaderRoutine)(const void* header, uint64_t user1, uint64_t user2);
typedef void (*OutGraphicRoutine)(uint32_t code, uint32_t size, const void* data, uint64_t user1,
                                  uint64_t user2);
typedef void (*OutGraphicAttrRoutine)(uint32_t code, uint32_t size, const void* data,
                                      uint64_t user1, uint64_t user2);
typedef void (*OutDocPropertyRoutine)(uint32_t property, const char16_t* text, uint32_t units,
                                      uint64_t user1, uint64_t user2);
typedef void (*OutCharColorRoutine)(uint32_t zero, uint32_t color, uint64_t user1, uint64_t user2);
typedef void (*OutCharSetRoutine)(uint32_t charset, uint64_t user1, uint64_t user2);
typedef void (*OutFontNameRoutine)(uint32_t font_id, uint32_t one, const char16_t* name,
                                   uint32_t units, uint32_t charset, uint64_t user1,
                                   uint64_t user2);
typedef void (*OutCharAttrRoutine)(uint32_t attribute, uint32_t value, uint32_t second_value,
                                   uint32_t zero, uint64_t user1, uint64_t user2);

/* The routine table: 150 slots. Routine IDs run from 1 to 150; IDs 119 and 120 have no slot. */
#define XPS_ROUTINE_SLOT_COUNT 150
#define XPS_ROUTINE_ID_MAX 150
/* Marks the two slots that no ID fills. */
#define XPS_ROUTINE_SPARE_SLOT 0

/* The routine ID of each slot, in slot order. */
#define XPS_ROUTINE_SLOT_ORDER                                                                     \
    1, 138, 139, 129, 146, 131, 132, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18,   \
        19, 20, 21, 22, 23, 24, 25, 26, 135, 136, 27, 28, 29, 30, 113, 109, 110, 111, 112, 31, 32, \
        33, 34, 35, 104, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53,   \
        54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 69, 122, 70, 71, 72, 73, 74,   \
        75, 114, 76, 77, 78, 79, 80, 81, 82, 83, 84, 85, 86, 87, 88, 89, 90, 91, 92, 93, 94, 95,   \
        96, 97, 98, 99, 100, 101, 102, 103, 105, 106, 107, 108, 115, 116, 117, 118,                \
        XPS_ROUTINE_SPARE_SLOT, XPS_ROUTINE_SPARE_SLOT, 121, 123, 124, 125, 126, 127, 128, 130,    \
        133, 134, 137, 140, 143, 141, 142, 144, 145, 147, 148, 149, 150

#ifdef __cplusplus
}
/* Usable at compile time, for callers that name their routine by a constant ID. */
#define XPS_ROUTINE_INLINE constexpr
#else
#define XPS_ROUTINE_INLINE static inline
#endif

/* The slot of routine `id`, or -1 for an ID that has none. */
XPS_ROUTINE_INLINE int XpsRoutineSlot(int id) {
    const int16_t order[XPS_ROUTINE_SLOT_COUNT] = {XPS_ROUTINE_SLOT_ORDER};
    if (id < 1 || id > XPS_ROUTINE_ID_MAX) {
        return -1;
    }
    for (int slot = 0; slot < XPS_ROUTINE_SLOT_COUNT; ++slot) {
        if (order[slot] == id) {
            return slot;
        }
    }
    return -1;
}

#endif /* XPSFILTER_ROUTINES_H_ */
