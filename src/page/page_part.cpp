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
    if (PKGOpenFileByTarget(&page->part, source, document->part) != PKG_STATUS_OK) {
        return false;
    }
    return SetUpReader(instance, page->part, PageTagMaps(), required) == kStatusOk;
}

void ClosePagePart(PageRecord* page) {
    if (page->part != nullptr) {
        PKGCloseFile(page->part);
        page->part = nullptr;
    }
}

}  // namespace xpsfilter
