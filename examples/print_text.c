/* print_text: the text of an XPS document, a line per glyph run and a form feed between pages,
 * read through the filter as any library host reads it.
 *
 *   cc print_text.c $(pkg-config --cflags --libs xpsfilter) -ldl -o print_text
 *   ./print_text report.xps "$(pkg-config --variable=filter xpsfilter)"
 */
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "xpsfilter/filter.h"
#include "xpsfilter/graphics.h"
#include "xpsfilter/host.h"
#include "xpsfilter/routines.h"

/* What the routines share: the break the filter sent last, and half of a surrogate pair. */
static uint32_t last_break;
static uint16_t high_surrogate;

static void PutUtf8(uint32_t code) {
    if (code < 0x80) {
        putchar((int)code);
    } else if (code < 0x800) {
        putchar((int)(0xC0 | (code >> 6)));
        putchar((int)(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        putchar((int)(0xE0 | (code >> 12)));
        putchar((int)(0x80 | ((code >> 6) & 0x3F)));
        putchar((int)(0x80 | (code & 0x3F)));
    } else {
        putchar((int)(0xF0 | (code >> 18)));
        putchar((int)(0x80 | ((code >> 12) & 0x3F)));
        putchar((int)(0x80 | ((code >> 6) & 0x3F)));
        putchar((int)(0x80 | (code & 0x3F)));
    }
}

/* OutChar: one UTF-16 unit of the text. */
static void OnChar(uint16_t unit, uint64_t user1, uint64_t user2) {
    (void)user1;
    (void)user2;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
        high_surrogate = unit;
        return;
    }
    if (unit >= 0xDC00 && unit <= 0xDFFF && high_surrogate != 0) {
        PutUtf8(0x10000u + (((uint32_t)high_surrogate - 0xD800u) << 10) + (unit - 0xDC00u));
    } else {
        PutUtf8(unit);
    }
    high_surrogate = 0;
}

/* OutSpecialChar: the end of a glyph run ends a line. */
static void OnSpecialChar(uint32_t kind, uint64_t user1, uint64_t user2) {
    (void)user1;
    (void)user2;
    if (kind == XPS_SPECIAL_CHAR_RUN_END) {
        putchar('\n');
    }
}

/* OutBreak: a page break is a form feed; 0 lets the filter go on. */
static uint16_t OnBreak(uint32_t type, uint32_t zero, uint64_t user1, uint64_t user2) {
    (void)zero;
    (void)user1;
    (void)user2;
    last_break = type;
    if (type == XPS_BREAK_PAGE) {
        putchar('\f');
    }
    return 0;
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: print_text FILE.xps PATH/libxpsfilter.so\n");
        return 2;
    }
    void* library = dlopen(argv[2], RTLD_NOW | RTLD_LOCAL);
    VwGetRtnsEntry get_routines = library ? (VwGetRtnsEntry)dlsym(library, "VwGetRtns") : NULL;
    if (get_routines == NULL) {
        fprintf(stderr, "print_text: %s\n", dlerror());
        return 1;
    }
    VwEntryPoint table[XPS_ENTRY_SLOT_COUNT] = {0};
    get_routines(table, 30);
    VwAllocProcEntry alloc = (VwAllocProcEntry)table[XPS_ENTRY_ALLOC_PROC];
    VwFreeProcEntry free_instance = (VwFreeProcEntry)table[XPS_ENTRY_FREE_PROC];
    VwLocalUpEntry local_up = (VwLocalUpEntry)table[XPS_ENTRY_LOCAL_UP];
    VwSetSoRtnEntry set_routine = (VwSetSoRtnEntry)table[XPS_ENTRY_SET_SO_RTN];
    VwSetUserEntry set_user = (VwSetUserEntry)table[XPS_ENTRY_SET_USER];
    VwStreamOpenEntry open = (VwStreamOpenEntry)table[XPS_ENTRY_STREAM_OPEN];
    VwStreamSectionEntry section = (VwStreamSectionEntry)table[XPS_ENTRY_STREAM_SECTION];
    VwStreamReadEntry read = (VwStreamReadEntry)table[XPS_ENTRY_STREAM_READ];
    VwStreamCloseEntry close = (VwStreamCloseEntry)table[XPS_ENTRY_STREAM_CLOSE];

    /* An instance with the routines registered; the routines of other IDs are never called. */
    FilterInstance* instance = alloc();
    uint64_t word = 0;
    local_up(0, &word, instance);
    set_routine(XPS_ROUTINE_OUT_CHAR, (XpsRoutine)OnChar, instance);
    set_routine(XPS_ROUTINE_OUT_SPECIAL_CHAR, (XpsRoutine)OnSpecialChar, instance);
    set_routine(XPS_ROUTINE_OUT_BREAK, (XpsRoutine)OnBreak, instance);
    set_user(0, 0, instance);

    /* The input, and what is asked of the filter through the option handle of the host block:
     * text-only mode, and word spaces found from the fonts' advances (beyond the base stream). */
    void* io = UTIOOpenPath(argv[1]);
    void* options = UTOptionsCreate();
    UTOptionsSet(options, UT_OPTION_TEXT_ONLY, 1);
    UTOptionsSet(options, UT_OPTION_EXTENSIONS, XPS_EXTENSION_TEXT_GEOMETRY);
    uint64_t host_block[4] = {0, 0, 0, (uint64_t)(uintptr_t)options};
    StreamOpenRecord record;
    memset(&record, 0, sizeof record);
    record.host_block = host_block;
    const uint64_t file = (uint64_t)(uintptr_t)io;

    int status = 1;
    if (io != NULL && open(file, 0, 0, &record, instance) == 0) {
        /* A section a page; each is read until its page break, or the end break after the last. */
        do {
            section(file, instance);
            do {
                last_break = 0;
                read(file, instance);
            } while (last_break != XPS_BREAK_PAGE && last_break != XPS_BREAK_END &&
                     last_break != 0);
        } while (last_break == XPS_BREAK_PAGE);
        close(file, instance);
        status = 0;
    } else {
        fprintf(stderr, "print_text: %s is no XPS document that can be read\n", argv[1]);
    }
    free_instance(instance);
    UTOptionsFree(options);
    UTIOClose(io);
    dlclose(library);
    return status;
}
