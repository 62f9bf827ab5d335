// Path elements: their parse into PathRecords and their output as graphics records.
#ifndef XPSFILTER_SRC_PATH_PATH_H_
#define XPSFILTER_SRC_PATH_PATH_H_

#include <cstdint>

#include "frame/status.h"
#include "markup/links.h"
#include "model/model.h"

namespace xpsfilter {

// Reads the Path element whose start tag was pushed last, up to and including its end tag, and
// appends it to the page's element list when it has a geometry: its Data attribute, or else
// the first PathGeometry of its Path.Data.
Status ParsePath(PageRecord* page, FilterInstance* instance);
// The same into `record`, which the caller then owns, whether or not it has a geometry.
Status ReadPathRecord(PathRecord& record, const PageRecord& page, FilterInstance* instance);
// Of a Path without a Fill attribute, read up to its end tag, only what places the brush of its
// Path.Fill: its Opacity and render transform (attribute or element) and the brush, with its
// detail as ParsePath keeps it. The geometry, whose text is most of a Path's reading, is not
// read: `record` gets none. Text-only mode reads Paths of strokes so for what passing them over
// costs.
Status ReadPathFillElement(PathRecord& record, FilterInstance* instance);

// A path's geometry as the UTF-16 text a clip keeps; false when it can't be allocated (`text`
// is then empty).
[[nodiscard]] bool CopyPathDataAsText(const PathDataText& data, OwnedText& text);

// With the page-graphics extension an outline is gathered into XPS_GRAPHIC_OUTLINE records in
// one block the stream keeps, so that an outline of any length costs the same memory: takes the
// block when the stream has none yet. kStatusOutOfMemory when it can't be had; outlines are
// then not sent (their paths' and clips' other records are).
[[nodiscard]] Status ReserveOutlineBlock(FilterInstance* instance);
void ReleaseOutlineBlock(FilterInstance* instance);

// The clip records of `clip` (page-graphics extension): begin, its outline through its own
// transform and then `element_transform`, end. The caller sends the leave after the element.
void OutputClip(const ClipValue& clip, const TransformValue& element_transform,
                FilterInstance* instance);

// The begin of an OpacityMask (page-graphics extension): XPS_GRAPHIC_MASK_BEGIN and the mask's
// gradient or image as a fill's record, its brush's transform and then `element_transform`.
// The caller sends XPS_GRAPHIC_MASK_LEAVE after what the mask applies to.
void OutputMaskBegin(const FillDetail& mask, const TransformValue& element_transform,
                     const PageRecord& page, FilterInstance* instance);

// The image part's name of an image fill: ImageSource, or the image's name in
// "{ColorConvertedBitmap IMAGE PROFILE}", resolved from the page's part into `name`, which stays
// empty when the image names no part. kStatusOutOfMemory when the name can't be allocated.
Status ImagePartName(const ImageFillValue& image, const PageRecord& page, FilterInstance* instance,
                     OwnedText& name);

// The path's area in page units for its link: the bounds of its points (curves' control points
// included) through its transforms and its canvases.
LinkArea PathArea(const PathRecord& record, const PageRecord& page);

// Sends the path's fill colour, outline and fill request, its points mapped through its
// geometry's transform and then the path's own render transform.
void OutputPath(const PathRecord& record, const PageRecord& page, FilterInstance* instance);

}  // namespace xpsfilter

#endif  // XPSFILTER_SRC_PATH_PATH_H_
