/* The package service: an XPS package (a ZIP archive with relationships) opened from an IO
 * handle, its parts opened by relationship type or by name, and its document properties.
 *
 * Part names are resolved relative to the part that names them and matched the way packages
 * match them: ASCII letters in either case, percent escapes as the bytes they stand for. Parts
 * split into interleaved pieces read as one. A part is read whole when it is opened, and refused
 * when it inflates beyond the size its archive entry declares or beyond the part size bound.
 *
 * Exported by libmarlpack.so. */
#ifndef XPSFILTER_MARLPACK_H_
#define XPSFILTER_MARLPACK_H_

#include <stdint.h>

#include "xpsfilter/host.h"
#include "xpsfilter/routines.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct PKGPackage PKGPackage;
typedef struct PKGFile PKGFile;

/* Statuses; 0 is success. */
#define PKG_STATUS_OK 0u
#define PKG_STATUS_BAD_ARGUMENT 1u
/* The input could not be read through its IO handle. */
#define PKG_STATUS_READ_FAILED 2u
/* The input is not a ZIP archive, or its central directory is damaged. */
#define PKG_STATUS_NOT_A_PACKAGE 3u
/* No relationship of the type, or no part of the name. */
#define PKG_STATUS_NOT_FOUND 4u
/* The part's data is damaged: it does not inflate, its CRC is wrong, or a piece is missing. */
#define PKG_STATUS_DAMAGED_PART 5u
/* The part inflates beyond its declared size or beyond the part size bound. */
#define PKG_STATUS_PART_TOO_LARGE 6u
#define PKG_STATUS_OUT_OF_MEMORY 7u
/* The package's inflation budget is spent: its parts inflate to more than it allows, read once
 * or again and again (see UT_GLOBAL_OPTION_INFLATION_BUDGET). */
#define PKG_STATUS_BUDGET_SPENT 8u

/* Global option (UTSetGlobalOption): the part size bound in bytes, as a u64; 1 GiB when unset. */
#define UT_GLOBAL_OPTION_PART_SIZE_BOUND 200u
#define PKG_DEFAULT_PART_SIZE_BOUND (UINT64_C(1) << 30)
/* Global option: the bytes all the parts read from one package may inflate to in all, as a u64;
 * when unset, PKG_INFLATION_RATIO times the archive's own bytes, at least
 * PKG_LEAST_INFLATION_BUDGET. No size an entry declares raises it: real documents inflate to
 * some six times their archive, so that a reader that reads each part a few times never meets
 * it, while a decompression bomb or markup that names one part again and again (a page listed
 * by a hundred PageContent) cannot multiply the cost. */
#define UT_GLOBAL_OPTION_INFLATION_BUDGET 201u
#define PKG_INFLATION_RATIO UINT64_C(64)
#define PKG_LEAST_INFLATION_BUDGET (UINT64_C(64) << 20)

/* Opens the package that `io` reads; the handle must outlive the package. */
XPSFILTER_SERVICE_API uint16_t PKGInit(void* io, PKGPackage** package);
/* Opens the part that the first package relationship of `type` targets (internal targets only;
 * when several relationships have the type, the first whose part exists). `zero` is unused. */
XPSFILTER_SERVICE_API uint16_t PKGOpenFileByType(PKGFile** part, uint32_t zero, const char* type,
                                                 PKGPackage* package);
/* Opens the part that `name` (UTF-16, zero-terminated) names relative to `source`: a URI
 * reference, "/" for names from the package root. A unit from 0 to 255 stands for one byte of
 * the name; larger units are characters. */
XPSFILTER_SERVICE_API uint16_t PKGOpenFileByTarget(PKGFile** part, const char16_t* name,
                                                   PKGFile* source);
/* The part's IO handle, seekable, owned by the part; null for null. */
XPSFILTER_SERVICE_API void* PKGGetHIOFILE(PKGFile* part);
/* Null is accepted. A part may be closed before or after its package. */
XPSFILTER_SERVICE_API uint16_t PKGCloseFile(PKGFile* part);
/* Null is accepted. */
XPSFILTER_SERVICE_API uint16_t PKGDeinit(PKGPackage* package);
/* Counts `bytes` that a reader holds for what it made of the package's parts (records of
 * pages, say) against the package's inflation budget, as if parts had inflated to them, so that
 * markup that names one part again and again cannot make the reader hold more than reading
 * them would: PKG_STATUS_OK while they fit, else PKG_STATUS_BUDGET_SPENT, and every later part
 * read or charge fails so too. `part` is any part of the package. */
XPSFILTER_SERVICE_API uint16_t PKGChargeBudget(PKGFile* part, uint64_t bytes);

/* Sends each property of the package's core-properties part to OutDocProperty (routine 56) of
 * `routines`, a routine table of XPS_ROUTINE_SLOT_COUNT slots, in the order of the property
 * codes; a property whose element is missing or empty is not sent. The text is zero-terminated
 * and `units` does not count the zero. `instance` and `zero` are unused. */
XPSFILTER_SERVICE_API uint16_t MSOXPutDocPropsImp(PKGPackage* package, uint32_t zero,
                                                  void* instance, const XpsRoutine* routines,
                                                  uint64_t user1, uint64_t user2);

/* A sentence that says what a status means, for messages. */
XPSFILTER_SERVICE_API const char* PKGDescribeStatus(uint16_t status);

#ifdef __cplusplus
}
#endif

#endif /* XPSFILTER_MARLPACK_H_ */
