#include "glyphs/font_table.h"

#include "document/release.h"
#include "filter/instance.h"

namespace xpsfilter {

void ReleaseFontTable(FilterInstance* instance) {
    StreamState& stream = instance->stream;
    ReleaseList(stream.font_count, stream.fonts, [](FontRecord& font) {
        ReleaseText(font.name);
        font = {};
    });
}

}  // namespace xpsfilter
