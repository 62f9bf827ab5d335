// The opening of a page part.
#include "frame/instance.h"
#include "frame/xml_part.h"
#include "markup/markup.h"
#include "page/page.h"

namespace xpsfilter {

bool OpenPageReader(PageRecord* page, DocRecord* document, FilterInstance* instance,
                    std::size_t required) {
    ClearReader(instance);
    const char16_t* source = page->source.text != nullptr ? page->source.text : u"";
    const std::uint16_t opened = PKGOpenFileByTarget(&page->part, source, document->part);
    const Status set_up = opened == PKG_STATUS_OK
                              ? SetUpReader(instance, page->part, PageTagMaps(), required)
                              : kStatusFailed;
    page->report.part_missing = set_up == kStatusOk ? 0 : 1;
    page->report.missing_for_memory =
        opened == PKG_STATUS_OUT_OF_MEMORY || set_up == kStatusOutOfMemory ? 1 : 0;
    return set_up == kStatusOk;
}

void ClosePagePart(PageRecord* page) {
    if (page->part != nullptr) {
        PKGCloseFile(page->part);
        page->part = nullptr;
    }
}

}  // namespace xpsfilter
