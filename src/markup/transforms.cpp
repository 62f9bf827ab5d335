// Matrix texts and the render transform property elements.
#include "frame/element_loops.h"
#include "markup/markup.h"

namespace xpsfilter {
namespace {

std::uint32_t SkipSpaces(const char16_t* text, std::uint32_t p, std::uint32_t n) {
    while (p < n && text[p] == u' ') {
        ++p;
    }
    return p;
}

bool IsRenderTransformElement(std::uint32_t tag_id) {
    return tag_id == kCanvasRenderTransform || tag_id == kGlyphsRenderTransform ||
           tag_id == kPathRenderTransform;
}

}  // namespace

void ParseMatrixText(const char16_t* text, std::uint32_t length, TransformValue& transform) {
    transform.present = 0;
    double* const fields[6] = {&transform.m11, &transform.m12,      &transform.m21,
                               &transform.m22, &transform.offset_x, &transform.offset_y};
    std::uint32_t p = SkipSpaces(text, 0, length);
    for (double* field : fields) {
        if (p >= length) {
            return;
        }
        std::uint16_t consumed = 0;
        UTXMLGetDouble(text + p, field, &consumed);
        p += consumed;
        while (p < length && text[p] != u',') {
            ++p;
        }
        if (p < length) {
            ++p;
        }
        p = SkipSpaces(text, p, length);
    }
    transform.present = 1;
}

Status ParseMatrixTransform(TransformValue& transform, FilterInstance* instance) {
    const char16_t* value = nullptr;
    std::uint32_t length = 0;
    if (UTXMLGetAttribute(&instance->stream.reader, kXpsNamespaceId, "Matrix", &value, &length) ==
            UT_STATUS_OK &&
        value != nullptr && length != 0) {
        ParseMatrixText(value, length, transform);
    }
    return kStatusOk;
}

Status ParseTransformElement(TransformValue& transform, FilterInstance* instance) {
    return ReadElementContent(instance, IsRenderTransformElement,
                              [&](std::uint32_t tag_id) -> std::optional<Status> {
                                  if (tag_id != kMatrixTransform) {
                                      return std::nullopt;
                                  }
                                  return ParseMatrixTransform(transform, instance);
                              });
}

}  // namespace xpsfilter
