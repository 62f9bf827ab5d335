#include "glyphs/font_table.h"

#include "filter/heap.h"
#include "filter/instance.h"

namespace xpsfilter {

void ReleaseFontTable(FilterInstance* instance) {
    StreamState& stream = instance->stream;
    if (stream.fonts != nullptr) {
        for (std::int32_t i = 0; i < stream.font_count; ++i) {
            HeapFree(stream.fonts[i].name.text);
            stream.fonts[i] = {};
        }
        HeapFree(stream.fonts);
    }
    stream.fonts = nullptr;
    stream.font_count = 0;
}

}  // namespace xpsfilter
