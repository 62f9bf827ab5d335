// The page parser of both modes: a FixedPage's canvases and the Glyphs and Path elements it
// records, in page order. One dispatcher reads the page's tags; the mode says what it records.
// Canvas nesting is tracked through each canvas's parent, element nesting through the tag stack;
// nothing recurses.
#include <utility>

#include "glyphs/glyphs.h"
#include "markup/markup.h"
#include "markup/resources.h"
#include "page/page.h"
#include "page/page_loop.h"
#include "path/path.h"

namespace xpsfilter {
namespace {

// What a parse records.
struct PageMode {
    // Paths, and the canvases with all their properties (clip, opacity mask); otherwise only the
    // Glyphs are recorded, and the page's Name.
    bool graphics;
    // The canvases and their transforms, and the resource dictionaries in scope, which place
    // the runs; always in graphics mode. In text-only mode also the page's size, which bounds
    // the canvases.
    bool keeps_canvases;
    // Text-only mode: the Paths that carry a link or stand in a canvas that does, read for the
    // links' areas.
    bool linked_paths;
};

struct PageParse {
    PageRecord* page;
    FilterInstance* instance;
    PageMode mode;
    std::int32_t current_canvas = -1;
    // The open canvases that carry a link.
    std::int32_t linked_canvases = 0;
    bool page_met = false;
    bool go_on = true;
    // The VisualBrush contents being read where Paths are filled with them.
    VisualReadings visuals{};
};

// True when the current canvas carries a link.
bool InLinkedCanvas(const PageParse& parse) {
    const std::int32_t c = parse.current_canvas;
    return c >= 0 && c < parse.page->canvas_count &&
           parse.page->canvases[c].navigate_uri.length > 1;
}

// Graphics mode: the FixedPage's Name, Width and Height; a size that is no number ends the
// parse.
Status ReadPageAttributes(PageRecord* page, FilterInstance* instance) {
    return ReadXpsAttributes(
        instance, [&](const char16_t* name, const char16_t* value, std::uint32_t units) -> Status {
            if (UTwsstrcmp(name, "Name") == 0) {
                return KeepName(value, units, page->name);
            }
            if (UTwsstrcmp(name, "Width") == 0) {
                return ReadNumber(value, &page->width);
            }
            if (UTwsstrcmp(name, "Height") == 0) {
                return ReadNumber(value, &page->height);
            }
            return kStatusOk;
        });
}

// Text-only mode: the FixedPage's Name and, with `size`, its Width and Height; a size that is no
// number leaves the PageContent's.
Status ReadPageName(PageRecord* page, FilterInstance* instance, bool size) {
    UTXMLReader* reader = &instance->stream.reader;
    const char16_t* value = nullptr;
    std::uint32_t units = 0;
    if (size) {
        for (const auto& [name, field] :
             {std::pair{"Width", &page->width}, std::pair{"Height", &page->height}}) {
            double number = 0;
            if (UTXMLGetAttribute(reader, kXpsNamespaceId, name, &value, &units) == UT_STATUS_OK &&
                value != nullptr && ReadNumber(value, &number) == kStatusOk) {
                *field = number;
            }
        }
    }
    if (UTXMLGetAttribute(reader, kXpsNamespaceId, "Name", &value, &units) != UT_STATUS_OK) {
        return kStatusOk;  // the loop reads on
    }
    return KeepName(value, units, page->name);
}

// True when the Path whose start tag came last carries a link.
bool PathCarriesLink(FilterInstance* instance) {
    const char16_t* value = nullptr;
    std::uint32_t units = 0;
    return UTXMLGetAttribute(&instance->stream.reader, kXpsNamespaceId, "FixedPage.NavigateUri",
                             &value, &units) == UT_STATUS_OK &&
           value != nullptr && units > 1;
}

// Text-only mode: a Path read for its link that can't be read is passed over up to its end tag,
// as every other Path is, so that the text after it is kept. Out of memory, and markup that
// can't be read on, end the page.
Status PassOverFailedPath(Status status, std::int32_t path_depth, FilterInstance* instance) {
    StreamState& stream = instance->stream;
    if (status == kStatusOutOfMemory) {
        return status;
    }
    while (stream.tags.depth >= path_depth) {
        status = SkipElement(&stream.reader, stream.tags);
        if (status != kStatusOk) {
            return status;
        }
    }
    return kStatusOk;
}

Status EndTag(PageParse& parse, const TagRecord& tag) {
    if (tag.namespace_id == kXpsNamespaceId && tag.tag_id == kCanvas && parse.mode.keeps_canvases) {
        parse.linked_canvases -= InLinkedCanvas(parse) ? 1 : 0;
        LeaveCanvasResources(parse.current_canvas, parse.instance);
        CloseCanvas(parse.page, parse.current_canvas);
    } else if (tag.namespace_id == kXpsNamespaceId && tag.tag_id == kFixedPage) {
        parse.go_on = false;
    }
    return PopTag(parse.instance->stream.tags, tag);
}

// Text-only mode with the text geometry extension: true when the Path whose Fill attribute is
// `fill` (null for none) may be filled with a VisualBrush whose content the page reads: its Fill
// names a visual brush resource, or it has no Fill attribute and a Path.Fill may follow. Other
// Paths are passed over unread.
bool MayFillWithVisual(const char16_t* fill, std::uint32_t units, FilterInstance* instance) {
    if (!ReadsTextGeometry(instance)) {
        return false;
    }
    if (fill == nullptr || units <= 1) {
        return true;
    }
    const ResourceEntry* entry = PeekResource(instance, fill, units, kResourceBrush);
    return entry != nullptr && entry->detail != nullptr && entry->detail->kind == 3;
}

// Text-only mode: a Path read only for the visual content it is filled with, which is then read.
// The page report and the missing keys count it as the Path passed over that it is otherwise.
// A Path without a Fill attribute is read for its Path.Fill alone, and taken to have the
// geometry the markup requires of it.
[[gnu::cold]] Status ReadPathForVisual(PageParse& parse, bool fill_attribute) {
    StreamState& stream = parse.instance->stream;
    PathRecord record{};
    const std::int32_t depth = stream.tags.depth;
    PageReportValue* report = stream.report;
    ResourceScopes* scopes = stream.resources;
    const std::uint32_t missing_keys = scopes != nullptr ? scopes->missing_keys : 0;
    stream.report = nullptr;
    Status status = fill_attribute ? ReadPathRecord(record, *parse.page, parse.instance)
                                   : ReadPathFillElement(record, parse.instance);
    stream.report = report;
    if (scopes != nullptr) {
        scopes->missing_keys = missing_keys;
    }
    if (status != kStatusOk) {
        status = PassOverFailedPath(status, depth, parse.instance);
    } else if (!fill_attribute || record.data.length != 0) {
        status =
            EnterVisual(parse.visuals, record, parse.page, parse.current_canvas, parse.instance);
    }
    ReleasePathRecord(&record);
    return status;
}

// A Glyphs or Path start tag, pushed last.
Status ElementStartTag(PageParse& parse, const TagRecord& tag) {
    StreamState& stream = parse.instance->stream;
    const bool glyphs = tag.tag_id == kGlyphs;
    CountElementForReport(glyphs, parse.instance);
    const bool linked_path = !glyphs && !parse.mode.graphics && parse.mode.linked_paths &&
                             (parse.linked_canvases > 0 || PathCarriesLink(parse.instance));
    if (!glyphs && !parse.mode.graphics && !linked_path) {
        // The Fill, by name (its value is short), for the report and the visual brushes.
        const char16_t* fill = nullptr;
        std::uint32_t units = 0;
        if ((!ReadsDocumentStructure(parse.instance) && !ReadsTextGeometry(parse.instance)) ||
            UTXMLGetAttribute(&stream.reader, kXpsNamespaceId, "Fill", &fill, &units) !=
                UT_STATUS_OK) {
            fill = nullptr;
        }
        CountPathForReport(fill, units, parse.instance);
        return MayFillWithVisual(fill, units, parse.instance)
                   ? ReadPathForVisual(parse, fill != nullptr && units > 1)
                   : SkipElement(&stream.reader, stream.tags);
    }
    const std::int32_t before = parse.page->element_count;
    const std::int32_t depth = stream.tags.depth;
    const std::int32_t canvas = parse.current_canvas;
    Status status = glyphs ? ParseGlyphs(parse.page, parse.current_canvas, parse.instance)
                           : ParsePath(parse.page, parse.instance);
    if (linked_path && status != kStatusOk) {
        status = PassOverFailedPath(status, depth, parse.instance);
    }
    if (!glyphs && parse.page->element_count > before) {
        auto* path = static_cast<PathRecord*>(parse.page->elements[before].record);
        path->canvas_index = canvas;
        if (status == kStatusOk &&
            (DetailOf(*path).visual_fill != nullptr || DetailOf(*path).visual_stroke != nullptr)) {
            status =
                EnterVisual(parse.visuals, *path, parse.page, parse.current_canvas, parse.instance);
        }
    }
    ApplyCanvasOpacity(parse.page, canvas, before);
    return status;
}

Status XpsStartTag(PageParse& parse, const TagRecord& tag) {
    StreamState& stream = parse.instance->stream;
    const PageMode mode = parse.mode;
    switch (tag.tag_id) {
        case kCanvas:
            if (mode.keeps_canvases) {
                const Status status = OpenCanvas(parse.page, parse.current_canvas, parse.instance);
                parse.linked_canvases += InLinkedCanvas(parse) ? 1 : 0;
                return status;
            }
            return kStatusOk;  // read on inside
        case kCanvasRenderTransform:
            if (mode.keeps_canvases) {
                return ParseCanvasTransform(parse.page, parse.current_canvas, parse.instance);
            }
            break;
        case kCanvasOpacityMask:
            if (mode.graphics) {
                return ParseCanvasOpacityMask(parse.page, parse.current_canvas, parse.instance);
            }
            break;
        case kCanvasClip:
            if (mode.graphics) {
                return ParseCanvasClip(parse.page, parse.current_canvas, parse.instance);
            }
            break;
        case kFixedPageResources:
            return ParseResources(parse.page, -1, parse.instance);
        case kCanvasResources:
            return ParseResources(parse.page, parse.current_canvas, parse.instance);
        case kFixedPage:
            // A FixedPage inside the page is malformed markup: what follows it is lost.
            if (parse.page_met) {
                return kStopParse;
            }
            parse.page_met = true;
            return mode.graphics ? ReadPageAttributes(parse.page, parse.instance)
                                 : ReadPageName(parse.page, parse.instance, mode.keeps_canvases);
        case kGlyphs:
        case kPath:
            return ElementStartTag(parse, tag);
        default:
            CountUnknownElement(tag, parse.instance);
            break;
    }
    return SkipElement(&stream.reader, stream.tags);
}

Status StartTag(PageParse& parse, const TagRecord& tag) {
    StreamState& stream = parse.instance->stream;
    if (!PushTag(stream.tags, tag)) {
        return kStatusOutOfMemory;
    }
    if (tag.namespace_id == kCompatibilityNamespaceId) {
        if (tag.tag_id == kAlternateContent || tag.tag_id == kFallback) {
            return kStatusOk;  // read on inside
        }
        return SkipElement(&stream.reader, stream.tags);
    }
    if (tag.namespace_id == kXpsNamespaceId) {
        return XpsStartTag(parse, tag);
    }
    CountUnknownElement(tag, parse.instance);
    return SkipElement(&stream.reader, stream.tags);
}

// The page's markup, then (document-structure extension) its story.
Status ParsePageIn(PageRecord* page, FilterInstance* instance, PageMode mode) {
    PageParse parse{.page = page, .instance = instance, .mode = mode};
    const Status status = ReadPageTags(
        page, instance, parse.go_on, [&](const TagRecord& tag) { return EndTag(parse, tag); },
        [&](const TagRecord& tag) { return StartTag(parse, tag); },
        [&] { return LeaveVisual(parse.visuals, page, parse.current_canvas, instance); },
        // Resource values place runs only through canvases and transforms.
        mode.keeps_canvases);
    if (ReadsDocumentStructure(instance)) {
        ReadPageStory(page, instance);
    }
    return status;
}

}  // namespace

Status ParsePage(PageRecord* page, FilterInstance* instance) {
    return ParsePageIn(page, instance,
                       {.graphics = true, .keeps_canvases = true, .linked_paths = false});
}

Status ParsePageText(PageRecord* page, FilterInstance* instance) {
    // With the text geometry extension the canvases are kept, for the runs' placement and their
    // records; with the document-structure extension too, the links and their areas.
    const bool geometry = ReadsTextGeometry(instance);
    return ParsePageIn(page, instance,
                       {.graphics = false,
                        .keeps_canvases = geometry,
                        .linked_paths = geometry && ReadsDocumentStructure(instance)});
}

}  // namespace xpsfilter
