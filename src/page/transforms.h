// Render transforms: the matrix text of RenderTransform and Matrix attributes, and the
// RenderTransform property elements that hold a MatrixTransform.
#ifndef XPSFILTER_SRC_PAGE_TRANSFORMS_H_
#define XPSFILTER_SRC_PAGE_TRANSFORMS_H_

#include <cstdint>

#include "page/values.h"

struct FilterInstance;

namespace xpsfilter {

// Reads six comma-separated numbers of `text` (`length` units with the zero) into `transform`;
// present only when all six were read.
void ParseMatrixText(const char16_t* text, std::uint32_t length, TransformValue& transform);
// Reads the Matrix attribute of the MatrixTransform whose start tag came last. Always 0.
std::uint16_t ParseMatrixTransform(TransformValue& transform, FilterInstance* instance);
// Reads a Canvas.RenderTransform, Glyphs.RenderTransform or Path.RenderTransform element whose
// start tag was pushed last, up to and including its end tag.
std::uint16_t ParseTransformElement(TransformValue& transform, FilterInstance* instance);

}  // namespace xpsfilter

#endif  // XPSFILTER_SRC_PAGE_TRANSFORMS_H_
