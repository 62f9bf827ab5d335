// What the page parser of both modes shares with its canvas and resource readers: the reading
// loop (tags until the page's end or a failing status, then the reader closed and the page marked
// parsed, whatever happened) and the canvases.
#ifndef XPSFILTER_SRC_PAGE_PAGE_LOOP_H_
#define XPSFILTER_SRC_PAGE_PAGE_LOOP_H_

#include <cstdint>

#include "frame/instance.h"
#include "frame/status.h"
#include "frame/tag_stack.h"
#include "frame/xml_part.h"
#include "markup/resources.h"
#include "model/model.h"

namespace xpsfilter {

// Ends a page parse at malformed markup that is no failure of a reader (a second FixedPage): what
// was recorded is delivered, and the parse gives the status of closing the reader, as after any
// other end. It never leaves the parser.
inline constexpr Status kStopParse{0xFFFE};

// A Canvas start tag, pushed last: a CanvasRecord appended with its attributes, inside
// `current_canvas`, which it then becomes. kStatusOutOfMemory when the list can't grow.
Status OpenCanvas(PageRecord* page, std::int32_t& current_canvas, FilterInstance* instance);
// Gives the elements from index `from` on the opacity of `current_canvas` and the canvases
// around it (multiplied into their own), and marks them as painting nothing when one of those
// has Opacity="0".
void ApplyCanvasOpacity(PageRecord* page, std::int32_t current_canvas, std::int32_t from);
// A Canvas end tag: the current canvas gets its last element, and its parent becomes current.
void CloseCanvas(PageRecord* page, std::int32_t& current_canvas);
// A Canvas.Clip element, pushed last, read into the current canvas's clip.
Status ParseCanvasClip(PageRecord* page, std::int32_t current_canvas, FilterInstance* instance);
// A Canvas.OpacityMask element, pushed last: its brush's alpha scales the current canvas's
// opacity.
Status ParseCanvasOpacityMask(PageRecord* page, std::int32_t current_canvas,
                              FilterInstance* instance);
// A Canvas.RenderTransform element, pushed last, read into the current canvas's transform.
Status ParseCanvasTransform(PageRecord* page, std::int32_t current_canvas,
                            FilterInstance* instance);

// A FixedPage.Resources or Canvas.Resources element, pushed last, read up to its end tag: its
// ResourceDictionary comes into scope for `current_canvas` (-1: the page). Without scopes (a
// text-only parse that keeps no canvases) it is passed over.
Status ParseResources(PageRecord* page, std::int32_t current_canvas, FilterInstance* instance);
// A canvas's end: the dictionaries of `canvas` leave scope.
void LeaveCanvasResources(std::int32_t canvas, FilterInstance* instance);
void ReleaseResourceScopes(ResourceScopes& scopes);

// A VisualBrush's content being read where a Path is filled with it: its markup on a memory
// part of its own, the reader and tag stack of what was read before it kept aside, and the
// canvas that was current.
struct VisualReading {
    OwnedText markup;
    void* part;
    UTXMLReader outer_reader;
    TagStack outer_tags;
    std::int32_t outer_canvas;
};

// The visuals being read, innermost last. Nesting is bounded, so that a brush whose content
// paints with the brush again ends, and so is the markup a page reads in visuals.
inline constexpr std::int32_t kMostVisualDepth = 8;
inline constexpr std::uint64_t kMostVisualUnitsPerPage = 1u << 24;
struct VisualReadings {
    std::int32_t depth;
    VisualReading entries[kMostVisualDepth];
    std::uint64_t units_read;
};

// The Path just read, before its canvases' opacity is applied to it: when its fill is a
// VisualBrush with content, the instance's reader is set up on that content, inside two canvases
// of the parser's own: one with the path's render transform, opacity and (page-graphics
// extension) its geometry as the clip, and inside it one that places the content by the brush's
// viewbox, viewport and transform, with the brush's opacity. With the page-graphics extension a
// Path whose stroke, not its fill, is a VisualBrush has its stroke's content read the same way,
// the outer canvas without a clip (the host strokes the path with the content's tiles). The page's
// tags then come from the content until its end. A brush too deeply nested, or beyond the page's
// share, is counted in the report as unusable and not read.
Status EnterVisual(VisualReadings& readings, const PathRecord& path, PageRecord* page,
                   std::int32_t& current_canvas, FilterInstance* instance);
// At the end of the content being read: its reader ended, its canvases closed, and the reader
// before it back. False when no visual is being read.
bool LeaveVisual(VisualReadings& readings, PageRecord* page, std::int32_t& current_canvas,
                 FilterInstance* instance);

// The document at the position, or null.
inline DocRecord* PositionDocument(FilterInstance* instance) {
    StreamState& stream = instance->stream;
    const std::int32_t index = stream.position.document_index;
    return index >= 0 && index < stream.document_count ? &stream.documents[index] : nullptr;
}

// Reads the page on the instance's reader: each end tag goes to `end_tag`, each start tag to
// `start_tag`, both giving a status; `go_on` false or a status other than kStatusOk ends the
// loop, and a status only ends it. When the reader ends, `leave_nested()` gives true when it was
// one of a nested content (EnterVisual) and the reading goes on with the reader before it; when
// the loop ends, every nested reader is left. The page's resource scopes live while it is read,
// when `with_resources`. Gives the status with which the page's reader was de-initialised.
template <typename EndTag, typename StartTag, typename LeaveNested>
Status ReadPageTags(PageRecord* page, FilterInstance* instance, const bool& go_on, EndTag end_tag,
                    StartTag start_tag, LeaveNested leave_nested, bool with_resources = true) {
    StreamState& stream = instance->stream;
    ResetTagStack(stream.tags);
    ResourceScopes scopes{.document = PositionDocument(instance)};
    stream.resources = with_resources ? &scopes : nullptr;
    page->report = {.part_missing = page->report.part_missing,
                    .missing_for_memory = page->report.missing_for_memory};
    stream.report = &page->report;
    stream.page_part = page->part;
    Status status = kStatusOk;
    while (go_on && status == kStatusOk) {
        TagRecord tag{};
        if (!DeliversTag(ReadNextTag(&stream.reader, &tag))) {
            if (leave_nested()) {
                continue;
            }
            break;
        }
        status = IsEndTag(tag) ? end_tag(tag) : start_tag(tag);
    }
    while (leave_nested()) {
    }
    // Whatever ended the loop before the FixedPage's end tag, the rest of the page is lost.
    page->report.ended_early = go_on ? 1 : 0;
    page->report.out_of_memory = status == kStatusOutOfMemory ? 1 : 0;
    stream.report = nullptr;
    stream.page_part = nullptr;
    stream.resources = nullptr;
    page->missing_resource_keys = scopes.missing_keys;
    ReleaseResourceScopes(scopes);
    const Status closed = CloseReader(instance);
    page->parsed = 1;
    return closed;
}

}  // namespace xpsfilter

#endif  // XPSFILTER_SRC_PAGE_PAGE_LOOP_H_
