// Release of the document model: each owner frees what it holds and becomes zero. Every
// operation accepts a null owner or an empty list.
#ifndef XPSFILTER_SRC_DOCUMENT_RELEASE_H_
#define XPSFILTER_SRC_DOCUMENT_RELEASE_H_

#include <cstdint>

#include "document/document.h"
#include "filter/heap.h"
#include "glyphs/glyphs_record.h"
#include "path/path_record.h"

namespace xpsfilter {

// Releases each of the `count` entries of `array` with `release_one`, then frees the array;
// both become zero. A null array is only cleared.
template <typename Entry, typename ReleaseOne>
void ReleaseList(std::int32_t& count, Entry*& array, ReleaseOne release_one) {
    if (array != nullptr) {
        for (std::int32_t i = 0; i < count; ++i) {
            release_one(array[i]);
        }
        HeapFree(array);
    }
    array = nullptr;
    count = 0;
}

// The instance's documents, with their pages and everything below them.
void ReleaseDocuments(FilterInstance* instance);
void ReleaseCanvasList(std::int32_t& count, CanvasRecord*& canvases, FilterInstance* instance);
void ReleaseElementList(std::int32_t& count, ElementRef*& elements, FilterInstance* instance);
// Frees the record's texts, not the record's own block.
void ReleaseGlyphsRecord(GlyphsRecord* record, FilterInstance* instance);
void ReleasePathRecord(PathRecord* record, FilterInstance* instance);

}  // namespace xpsfilter

#endif  // XPSFILTER_SRC_DOCUMENT_RELEASE_H_
