/* Host-side service API: what a filter host uses to hand input and settings to the filter.
 *
 * IO handles carry the input (a file or a memory block) to the filter and its services, option
 * handles carry the host's options, and global options carry settings shared by every stream of
 * the process. Exported by libmarlbase.so. */
#ifndef XPSFILTER_HOST_H_
#define XPSFILTER_HOST_H_

#include <stddef.h>
#include <stdint.h>

#if defined(__GNUC__)
#define XPSFILTER_SERVICE_API __attribute__((visibility("default")))
#else
#define XPSFILTER_SERVICE_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* IO handle operations. Each takes the handle first and gives a status, 0 for success. */
typedef uint16_t (*UTIOReadOperation)(void* io, void* buffer, uint32_t bytes, uint32_t* bytes_read);
typedef uint16_t (*UTIOSeekOperation)(void* io, uint32_t origin, uint32_t position);
typedef uint16_t (*UTIOTellOperation)(void* io, uint32_t* position);
typedef uint16_t (*UTIOQueryOperation)(void* io, uint32_t query, void* data);
typedef uint16_t (*UTIOSeek64Operation)(void* io, uint32_t origin, uint64_t position);
typedef uint16_t (*UTIOTell64Operation)(void* io, uint64_t* position);
typedef void (*UTIOUnusedSlot)(void);

/* The nine slots an IO handle starts with. Slots 0, 2 and 6 are always null.
 * - read: up to `bytes` bytes into `buffer`; `*bytes_read` 0 means end of data.
 * - seek, seek64: origin 0 only (an absolute position); a position past the end is allowed and
 *   reads nothing there.
 * - tell, tell64: the position; tell fails when the position does not fit in 32 bits.
 * - query: UTIO_QUERY_64BIT gives 0 when seek64 and tell64 may be used; UTIO_QUERY_TAKE_BYTES
 *   (below) is answered by handles that may hand over the bytes they hold; other queries fail. */
typedef struct UTIOOperations {
    UTIOUnusedSlot slot0;
    UTIOReadOperation read;
    UTIOUnusedSlot slot2;
    UTIOSeekOperation seek;
    UTIOTellOperation tell;
    UTIOQueryOperation query;
    UTIOUnusedSlot slot6;
    UTIOSeek64Operation seek64;
    UTIOTell64Operation tell64;
} UTIOOperations;

/* Every IO handle points to a struct that begins with its operations. */
typedef struct UTIOHandle {
    UTIOOperations operations;
} UTIOHandle;

#define UTIO_SEEK_SET 0u
#define UTIO_QUERY_64BIT 24u
/* Hands over the bytes from the handle's position to its end instead of having them copied: the
 * handle fills the UTIOTakenBytes that `data` points to, and the caller owns the bytes until it
 * calls `release(owner)`. The handle is then at its end; moved back and read again, it gives the
 * same bytes, made anew. The services' XML reader asks this of the parts it parses, so that a
 * part is held once. */
#define UTIO_QUERY_TAKE_BYTES 25u

typedef struct UTIOTakenBytes {
    uint8_t* data;
    uint64_t size;
    void* owner;
    void (*release)(void* owner);
} UTIOTakenBytes;

/* Statuses of the IO operations. */
#define UTIO_STATUS_OK 0u
#define UTIO_STATUS_FAILED 1u
#define UTIO_STATUS_BAD_ARGUMENT 2u

/* Seeking and telling through whichever operations a handle offers, for every user of a handle:
 * the 64-bit pair when the query says it may be used, else the 32-bit pair for positions that
 * fit. */
#ifdef __cplusplus
#define UTIO_LOW_32_BITS(value) static_cast<uint32_t>(value)
#else
#define UTIO_LOW_32_BITS(value) ((uint32_t)(value))
#endif

/* Nonzero when seek64 and tell64 may be used. */
static inline int UTIOOffers64Bit(UTIOHandle* io) {
    const UTIOOperations* operations = &io->operations;
    return operations->query != NULL && operations->seek64 != NULL && operations->tell64 != NULL &&
           operations->query(io, UTIO_QUERY_64BIT, NULL) == UTIO_STATUS_OK;
}

/* Moves the handle to the absolute `position`. */
static inline uint16_t UTIOSeekTo(UTIOHandle* io, uint64_t position) {
    if (UTIOOffers64Bit(io)) {
        return io->operations.seek64(io, UTIO_SEEK_SET, position);
    }
    if (io->operations.seek == NULL || position > UINT32_MAX) {
        return UTIO_STATUS_FAILED;
    }
    return io->operations.seek(io, UTIO_SEEK_SET, UTIO_LOW_32_BITS(position));
}

/* The handle's position into `*position`, valid when the status is UTIO_STATUS_OK. */
static inline uint16_t UTIOTellPosition(UTIOHandle* io, uint64_t* position) {
    uint32_t position32 = 0;
    uint16_t status = UTIO_STATUS_FAILED;
    if (UTIOOffers64Bit(io)) {
        return io->operations.tell64(io, position);
    }
    if (io->operations.tell != NULL) {
        status = io->operations.tell(io, &position32);
    }
    if (status == UTIO_STATUS_OK) {
        *position = position32;
    }
    return status;
}

/* An IO handle over the file at `path`, or null when it can't be opened or is a directory. */
XPSFILTER_SERVICE_API void* UTIOOpenPath(const char* path);
/* An IO handle over `size` bytes at `data`; the block stays the caller's and must outlive the
 * handle. Null when `data` is null and `size` is not 0. */
XPSFILTER_SERVICE_API void* UTIOOpenMemory(const void* data, size_t size);
/* Closes a handle from UTIOOpenPath or UTIOOpenMemory; null is accepted. */
XPSFILTER_SERVICE_API void UTIOClose(void* io);

/* Option handles: the fourth word of the host block given to the filter. */
XPSFILTER_SERVICE_API void* UTOptionsCreate(void);
XPSFILTER_SERVICE_API void UTOptionsSet(void* options, uint32_t id, uint32_t value);
/* Null is accepted. */
XPSFILTER_SERVICE_API void UTOptionsFree(void* options);

/* Host option: bit 0 selects text-only mode. */
#define UT_OPTION_TEXT_ONLY 338781u
/* Host option: the extension mask, the new information a host asks for beyond the base stream
 * (XPS_EXTENSION_* of graphics.h); 0, the default, gives the base stream. */
#define UT_OPTION_EXTENSIONS 338782u

/* Stores `size` bytes at `data` as global option `id`, for every stream of the process; a null
 * `data` removes the option. */
XPSFILTER_SERVICE_API void UTSetGlobalOption(uint32_t id, const void* data, uint32_t size);

/* The question that the readings on the calling thread ask from time to time, so that a host
 * can stop one within a page: the XML reader asks it every 4096 tags, and once it answers
 * nonzero ends the part it reads as one that can't be read further (UT_STATUS_READ_FAILED).
 * A host's own long work asks it through UTStopAsked. A null `question` takes it away. */
XPSFILTER_SERVICE_API void UTSetStopQuestion(int (*question)(void* context), void* context);
/* Nonzero when the calling thread's stop question answers so; 0 without one. */
XPSFILTER_SERVICE_API int UTStopAsked(void);

/* Global option: the font reader's buffer size in KiB, as the first u32 of a 16-byte block. */
#define UT_GLOBAL_OPTION_FONT_BUFFER_KIB 112u

/* Document property codes given to OutDocProperty (routine 56). */
#define UT_PROPERTY_TITLE 1u
#define UT_PROPERTY_SUBJECT 2u
#define UT_PROPERTY_CREATOR 3u
#define UT_PROPERTY_KEYWORDS 4u
#define UT_PROPERTY_DESCRIPTION 5u
#define UT_PROPERTY_LAST_MODIFIED_BY 6u
#define UT_PROPERTY_REVISION 7u
#define UT_PROPERTY_CREATED 8u
#define UT_PROPERTY_MODIFIED 9u
#define UT_PROPERTY_CATEGORY 10u
#define UT_PROPERTY_CONTENT_STATUS 11u
#define UT_PROPERTY_LANGUAGE 12u
#define UT_PROPERTY_IDENTIFIER 13u
#define UT_PROPERTY_VERSION 14u

#ifdef __cplusplus
}
#endif

#endif /* XPSFILTER_HOST_H_ */
