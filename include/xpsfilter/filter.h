/* The XPS filter's entry points and the records that cross between it and its host.
 *
 * A host loads libxpsfilter.so, takes the entry points from VwGetRtns, allocates an instance
 * with VwAllocProc, registers its routines (routines.h) with VwLocalUp, VwSetSoRtn and
 * VwSetUser, and then reads a stream: VwStreamOpen; for each section VwStreamSection followed
 * by VwStreamRead until a break of type 3 or 2, reading again after each early stop;
 * VwStreamClose. All records are little-endian. */
#ifndef XPSFILTER_FILTER_H_
#define XPSFILTER_FILTER_H_

#include <stdint.h>

#include "xpsfilter/routines.h"

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define XPSFILTER_FILTER_API __attribute__((visibility("default")))
#else
#define XPSFILTER_FILTER_API
#endif

typedef struct FilterInstance FilterInstance;

/* The position of a stream between calls, saved by VwGetData and restored by VwSetData. */
typedef struct PositionRecord {
    uint32_t properties_sent; /* 1 once the document properties and character set went out */
    int32_t document_index;
    int32_t page_index;
    int32_t canvas_index;  /* the canvas whose state was last sent; -1 when none */
    int32_t element_index; /* the next element of the page to deliver */
    uint32_t next_font_id; /* the host id of the next font declared */
    uint32_t options_read; /* 1 once VwStreamSection has read the host option */
} PositionRecord;

/* Given by the host to VwStreamOpen; the filter fills the fields it writes. */
typedef struct StreamOpenRecord {
    uint32_t section_kind;  /* written: 6 */
    uint32_t charset;       /* written: 0x14B00000 */
    uint8_t reserved[8];    /* untouched */
    const void* host_block; /* read: 32 bytes, the fourth word the option handle; or null */
    char display_name[25];  /* written: "Microsoft XML Paper Spec" */
} StreamOpenRecord;

/* The record given to OutPageHeader, 48 bytes. Sizes are in 1/96 inch. */
typedef struct PageHeaderRecord {
    uint32_t size; /* 48 */
    uint32_t zero1;
    uint32_t zero2;
    int32_t width;
    int32_t height;
    uint32_t units_per_inch_x; /* 96 */
    uint32_t units_per_inch_y; /* 96 */
    uint32_t zero3;
    uint32_t background; /* 0x00FFFFFF */
    uint32_t one;        /* 1 */
    uint32_t zero4;
    uint32_t zero5;
} PageHeaderRecord;

#define XPS_DISPLAY_NAME "Microsoft XML Paper Spec"
#define XPS_CHARSET 0x14B00000u

/* Section kinds given to OutSectionKind and written to StreamOpenRecord.section_kind. */
#define XPS_SECTION_TEXT 0u
#define XPS_SECTION_GRAPHICS 6u

/* Break types given to OutBreak. */
#define XPS_BREAK_END 2u           /* after the last page of the last document */
#define XPS_BREAK_PAGE 3u          /* after any other page */
#define XPS_BREAK_ELEMENT 10u      /* after each element in graphics mode */
#define XPS_BREAK_TEXT_ELEMENT 11u /* after each element in text-only mode */

/* The code of OutSignal: a section or page could not be read. */
#define XPS_SIGNAL_FAILED 9u

/* Statuses of the stream entry points. */
#define XPS_STATUS_OK 0u
#define XPS_STATUS_FAILED 9u
/* Memory ran out (-102 as 16 bits): what was read before stands, the rest of the document is
 * unknown. */
#define XPS_STATUS_OUT_OF_MEMORY 0xFF9Au

/* The entry-point table that VwGetRtns fills: XPS_ENTRY_SLOT_COUNT pointer-sized slots. */
typedef void (*VwEntryPoint)(void);
#define XPS_ENTRY_SLOT_COUNT 36
#define XPS_ENTRY_STREAM_OPEN 0
#define XPS_ENTRY_STREAM_SECTION 1
#define XPS_ENTRY_STREAM_READ 2
#define XPS_ENTRY_STREAM_SEEK 3
#define XPS_ENTRY_STREAM_TELL 4
#define XPS_ENTRY_GET_INFO 5
#define XPS_ENTRY_GET_DATA 6
#define XPS_ENTRY_SET_DATA 7
#define XPS_ENTRY_LOCAL_UP 8
#define XPS_ENTRY_LOCAL_DOWN 9
#define XPS_ENTRY_ALLOC_PROC 10
#define XPS_ENTRY_FREE_PROC 11
#define XPS_ENTRY_SET_USER 12
#define XPS_ENTRY_SET_SO_RTN 13
#define XPS_ENTRY_STREAM_CLOSE 14
#define XPS_ENTRY_NO_OP 17
#define XPS_ENTRY_DO_SPECIAL 18

/* VwGetInfo IDs with a 16-bit answer unless noted. */
#define XPS_INFO_POSITION_SIZE 1
#define XPS_INFO_STREAM_STATE_SIZE 2
#define XPS_INFO_BUILD_DATE 8 /* 12 bytes: "Jul 18 2025" and a NUL */
#define XPS_INFO_BUILD_TIME 9 /* 9 bytes: "18:14:36" and a NUL */
#define XPS_INFO_MAGIC 12     /* 32-bit: 0x12345678 */
#define XPS_INFO_ID_MAX 13

typedef void (*VwGetRtnsEntry)(VwEntryPoint* table, uint16_t version);
typedef uint32_t (*VwGetInfoEntry)(void* buffer, uint16_t id);
typedef FilterInstance* (*VwAllocProcEntry)(void);
typedef void (*VwFreeProcEntry)(FilterInstance* instance);
typedef void (*VwLocalUpEntry)(uint64_t word, uint64_t* where, FilterInstance* instance);
typedef void (*VwLocalDownEntry)(uint64_t word, uint64_t* where);
typedef void (*VwSetSoRtnEntry)(int16_t id, XpsRoutine routine, FilterInstance* instance);
typedef void (*VwSetUserEntry)(uint64_t user1, uint64_t user2, FilterInstance* instance);
typedef void (*VwGetDataEntry)(PositionRecord* position, FilterInstance* instance);
typedef void (*VwSetDataEntry)(const PositionRecord* position, FilterInstance* instance);
/* `file` is the IO handle of the input (host.h). */
typedef uint16_t (*VwStreamOpenEntry)(uint64_t file, uint16_t open_word, uint64_t unused,
                                      StreamOpenRecord* record, FilterInstance* instance);
typedef uint16_t (*VwStreamSectionEntry)(uint64_t file, FilterInstance* instance);
typedef uint16_t (*VwStreamReadEntry)(uint64_t file, FilterInstance* instance);
typedef void (*VwStreamCloseEntry)(uint64_t file, FilterInstance* instance);

/* The library's exports. VwStreamSeek, VwStreamTell and VwDoSpecial are one entry that ignores
 * its arguments and gives 0; SODummy, VwStreamReadRecord, VwGetSectionData and VwSetSectionData
 * are one entry that ignores its arguments and does nothing. */
XPSFILTER_FILTER_API void VwGetRtns(VwEntryPoint* table, uint16_t version);
XPSFILTER_FILTER_API uint32_t VwGetInfo(void* buffer, uint16_t id);
XPSFILTER_FILTER_API FilterInstance* VwAllocProc(void);
XPSFILTER_FILTER_API void VwFreeProc(FilterInstance* instance);
XPSFILTER_FILTER_API void VwLocalUp(uint64_t word, uint64_t* where, FilterInstance* instance);
XPSFILTER_FILTER_API void VwLocalDown(uint64_t word, uint64_t* where);
XPSFILTER_FILTER_API void VwSetSoRtn(int16_t id, XpsRoutine routine, FilterInstance* instance);
XPSFILTER_FILTER_API void VwSetUser(uint64_t user1, uint64_t user2, FilterInstance* instance);
XPSFILTER_FILTER_API void VwGetData(PositionRecord* position, FilterInstance* instance);
XPSFILTER_FILTER_API void VwSetData(const PositionRecord* position, FilterInstance* instance);
XPSFILTER_FILTER_API uint16_t VwStreamOpen(uint64_t file, uint16_t open_word, uint64_t unused,
                                           StreamOpenRecord* record, FilterInstance* instance);
XPSFILTER_FILTER_API uint16_t VwStreamSection(uint64_t file, FilterInstance* instance);
XPSFILTER_FILTER_API uint16_t VwStreamRead(uint64_t file, FilterInstance* instance);
XPSFILTER_FILTER_API void VwStreamClose(uint64_t file, FilterInstance* instance);
XPSFILTER_FILTER_API uint32_t VwStreamSeek(void);
XPSFILTER_FILTER_API uint32_t VwStreamTell(void);
XPSFILTER_FILTER_API uint32_t VwDoSpecial(void);
XPSFILTER_FILTER_API void SODummy(void);
XPSFILTER_FILTER_API void VwStreamReadRecord(void);
XPSFILTER_FILTER_API void VwGetSectionData(void);
XPSFILTER_FILTER_API void VwSetSectionData(void);

#ifdef __cplusplus
}
#endif

#endif /* XPSFILTER_FILTER_H_ */
