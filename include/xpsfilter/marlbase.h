/* Base service: host options, the pull XML reader with tag maps, and the number readers.
 *
 * The filter reads every XML part through one reader: UTXMLInit over the part's IO handle, one
 * UTXMLAddTagMap per namespace it acts on, then UTXMLReadNextTag until a result other than 0
 * ends the part, and UTXMLDeInit. Exported by libmarlbase.so. */
#ifndef XPSFILTER_MARLBASE_H_
#define XPSFILTER_MARLBASE_H_

#include <stdint.h>

#include "xpsfilter/host.h"

#ifndef __cplusplus
#include <uchar.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Results of the reader and the number readers. */
#define UT_STATUS_OK 0u
/* The part holds no further tag. */
#define UT_STATUS_END_OF_PART 1u
/* The part is not well-formed XML from here on: every tag before the fault has been delivered. */
#define UT_STATUS_MALFORMED 2u
/* Reading the part failed: every tag of the bytes read before the failure has been delivered. */
#define UT_STATUS_READ_FAILED 3u
/* A reader call on a block that holds no reader (cleared, or already de-initialised). */
#define UT_STATUS_NOT_SET_UP 4u
/* No such option or attribute, or no attribute left. */
#define UT_STATUS_NOT_FOUND 5u
/* No number stands at the start of the text. */
#define UT_STATUS_NO_NUMBER 6u
#define UT_STATUS_BAD_ARGUMENT 7u
/* The caller asks to read again. This reader never gives it. */
#define UT_STATUS_READ_AGAIN 101u
#define UT_STATUS_OUT_OF_MEMORY 0xFF9Au
/* A tag is still delivered. This reader never gives it. */
#define UT_STATUS_TAG_STILL_DELIVERED 0xFFFFu

/* Set in TagRecord.flags for an end tag. */
#define UT_TAG_END 0x1000u

/* One tag as UTXMLReadNextTag delivers it, 16 bytes. `name_key` is the same for an element's
 * start and end tags. A tag whose local name the namespace's map does not list has tag id 0; a
 * tag of a namespace no map names has namespace id 0 as well. */
typedef struct TagRecord {
    uint32_t name_key;
    uint32_t tag_id;
    uint16_t flags;
    uint16_t unused;
    uint32_t namespace_id;
} TagRecord;

/* One entry of a tag map: the tag id delivered for an element of that local name. */
typedef struct UTXMLTagMapEntry {
    uint64_t tag_id;
    const char* name;
} UTXMLTagMapEntry;

/* The reader's state block, cleared by its owner before UTXMLInit. */
typedef struct UTXMLReader {
    uint64_t opaque[4];
} UTXMLReader;

/* Options. UTGetOption writes the u32 value of option `id` into `value` when it is set and
 * `size` is at least 4; the value is left as it is otherwise. */
XPSFILTER_SERVICE_API uint16_t UTGetOption(void* options, uint32_t id, void* value, uint32_t size);
/* Copies global option `id` into `buffer` when it is set and fits `*size` bytes, and sets
 * `*size` to its size: 0. Otherwise nonzero, and nothing is written. */
XPSFILTER_SERVICE_API uint16_t UTGetGlobalOption(uint32_t id, void* buffer, uint32_t* size);

/* Reads the whole part behind `io` and sets up `reader` on it; UTF-8 and UTF-16 parts (with or
 * without a byte-order mark) are read. A part that is not well formed, or that can't be read to
 * its end, still sets up the reader: its fault arrives as a read result. Nonzero only when no
 * reader could be set up (a null argument, a block already in use, no memory). */
XPSFILTER_SERVICE_API uint16_t UTXMLInit(UTXMLReader* reader, void* io);

/* Registers `entry_count` entries for the namespace named `namespace_name`: its tags are then
 * delivered with `namespace_id` and the entry's tag id; `first_id` numbers the name keys of the
 * map's entries. A later map for the same namespace replaces the earlier one. */
XPSFILTER_SERVICE_API uint16_t UTXMLAddTagMap(UTXMLReader* reader, const char* namespace_name,
                                              uint32_t first_id, uint32_t namespace_id,
                                              const UTXMLTagMapEntry* map, uint16_t entry_count);

/* Delivers the next start or end tag in document order into `*tag`: 0. An empty element gives a
 * start and an end tag. UT_STATUS_END_OF_PART after the last tag of a well-formed part,
 * UT_STATUS_MALFORMED or UT_STATUS_READ_FAILED once a fault is reached; every later call gives
 * the same. `reserved` is not used. */
XPSFILTER_SERVICE_API uint16_t UTXMLReadNextTag(UTXMLReader* reader, TagRecord* tag,
                                                uint32_t reserved);

/* The attribute `name` (a local name) in namespace `namespace_id` of the element whose start tag
 * came last: 0, with `*value` pointing to its UTF-16 text as written in the markup and
 * `*value_units` its length in units counting the terminating zero, or 0 for an empty value.
 * Values stay valid until the next UTXMLReadNextTag. An attribute without a prefix belongs to the
 * namespace of its element. */
XPSFILTER_SERVICE_API uint16_t UTXMLGetAttribute(UTXMLReader* reader, uint32_t namespace_id,
                                                 const char* name, const char16_t** value,
                                                 uint32_t* value_units);

/* The next attribute of the element whose start tag came last, in markup order: 0, with its
 * namespace id (0 for a namespace no map names), its local name and value (as for
 * UTXMLGetAttribute) and the name's length in units counting the terminating zero. Namespace
 * declarations are not attributes here. Nonzero when none is left. */
XPSFILTER_SERVICE_API uint16_t UTXMLGetNextAttribute(UTXMLReader* reader, uint32_t* namespace_id,
                                                     const char16_t** name, const char16_t** value,
                                                     uint32_t* name_units, uint32_t* value_units);

/* Releases what the reader holds and clears the block: 0, whatever the reading met.
 * UT_STATUS_NOT_SET_UP for a block that holds no reader. */
XPSFILTER_SERVICE_API uint16_t UTXMLDeInit(UTXMLReader* reader);

/* Number readers: one number at the start of the zero-terminated `text`, with no leading blanks.
 * `*consumed` (when not null) gets the units read; with no number there it is 0, the value 0,
 * and the result UT_STATUS_NO_NUMBER. A number ends after 65535 units.
 * UTXMLGetDouble: optional sign, digits, optional fraction, optional exponent ("1.5", "-.5",
 * "2e-3"); a value beyond the range of a double becomes an infinity of its sign.
 * UTXMLGetDecDWord: decimal digits; UTXMLHexToDW: hexadecimal digits without a prefix. Both
 * give 0xFFFFFFFF for a number that does not fit 32 bits. */
XPSFILTER_SERVICE_API uint16_t UTXMLGetDouble(const char16_t* text, double* value,
                                              uint16_t* consumed);
XPSFILTER_SERVICE_API uint16_t UTXMLGetDecDWord(const char16_t* text, uint32_t* value,
                                                uint16_t* consumed);
XPSFILTER_SERVICE_API uint16_t UTXMLHexToDW(const char16_t* text, uint32_t* value,
                                            uint16_t* consumed);

/* 0 when the zero-terminated UTF-16 `text` equals the narrow `narrow` unit for byte; otherwise
 * the difference of the first units that differ. Two nulls are equal. */
XPSFILTER_SERVICE_API int32_t UTwsstrcmp(const char16_t* text, const char* narrow);

#ifdef __cplusplus
}
#endif

#endif /* XPSFILTER_MARLBASE_H_ */
