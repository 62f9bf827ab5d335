// The pages drawn on cairo from a document in memory, as png and pdf draw them: the whole stream
// read with every extension into the cairo device at a low resolution and into a PDF, the
// images and fonts from the package itself. The first byte sets the resolution; the rest is the
// package.
#include <cstddef>
#include <cstdint>
#include <string>

#include "drawing/pdf_document.h"
#include "drawing/png_pages.h"
#include "reading/reading.h"
#include "xpsfilter/filter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    VwEntryPoint table[XPS_ENTRY_SLOT_COUNT] = {};
    VwGetRtns(table, 30);
    xpshost::FilterEntries entries;
    if (!xpshost::EntriesFromTable(table, &entries)) {
        return 0;
    }
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    const xpshost::Input input{.kind = xpshost::Input::kBytes, .path = "-", .bytes = &bytes};
    // From 4 to 35 pixels an inch: pages small enough to draw many of.
    xpshost::PngPageSet pages("-", &bytes, {.dpi = 4.0 + data[0] % 32}, std::nullopt);
    static_cast<void>(xpshost::ReadInput(entries, input, pages, {}));
    xpshost::PdfDocument pdf("-", &bytes);
    static_cast<void>(xpshost::ReadInput(entries, input, pdf, {}));
    return 0;
}
