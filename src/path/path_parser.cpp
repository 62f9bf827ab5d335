// The Path element parser.
#include "frame/element_loops.h"
#include "frame/heap.h"
#include "markup/geometry.h"
#include "markup/markup.h"
#include "markup/resources.h"
#include "path/path.h"

namespace xpsfilter {
namespace {

struct NamedValue {
    const char* name;
    std::uint32_t value;
};
constexpr NamedValue kLineCaps[] = {{"Flat", 1}, {"Round", 2}, {"Square", 3}, {"Triangle", 4}};
constexpr NamedValue kLineJoins[] = {{"Miter", 2}, {"Round", 3}, {"Bevel", 1}};

// Sets `field` to the value named by `text`; other texts leave it.
template <std::size_t N>
void ReadNamed(const char16_t* text, const NamedValue (&names)[N], std::uint32_t& field) {
    for (const NamedValue& named : names) {
        if (text != nullptr && UTwsstrcmp(text, named.name) == 0) {
            field = named.value;
            return;
        }
    }
}

// Data: the abbreviated text, or the geometry resource it names (with its fill rule and
// transform); a missing key gives no geometry.
Status ReadData(PathRecord& record, FilterInstance* instance, const char16_t* value,
                std::uint32_t units) {
    const char16_t* key = nullptr;
    std::uint32_t key_units = 0;
    if (!IsStaticResource(value, units, &key, &key_units)) {
        return KeepDecoded(value, units, record.data);
    }
    record.flags |= kPathDataFromResource;
    const ResourceEntry* entry = FindResource(instance, value, units, kResourceGeometry);
    if (entry == nullptr || entry->data.length == 0) {
        return kStatusOk;
    }
    if (!CopyText(entry->data, record.data)) {
        return kStatusOutOfMemory;
    }
    record.fill_rule = entry->fill_rule;
    record.geometry_transform = entry->transform;
    return kStatusOk;
}

// Copies `image` into the record's image fill, its source with it. kStatusOutOfMemory when
// either can't be allocated; the record then has no image fill.
Status KeepImageFill(PathRecord& record, const ImageFillValue& image) {
    record.image_fill = HeapAllocateArray<ImageFillValue>(1);
    if (record.image_fill == nullptr) {
        return kStatusOutOfMemory;
    }
    *record.image_fill = image;
    record.image_fill->source = {};
    if (!CopyText(image.source, record.image_fill->source)) {
        HeapFree(record.image_fill);
        record.image_fill = nullptr;
        return kStatusOutOfMemory;
    }
    return kStatusOk;
}

// Copies `gradient` into the record's gradient fill; kStatusOutOfMemory when it can't be
// allocated.
Status KeepGradientFill(PathRecord& record, const GradientFillValue& gradient) {
    record.gradient_fill = HeapAllocateArray<GradientFillValue>(1);
    if (record.gradient_fill == nullptr) {
        return kStatusOutOfMemory;
    }
    *record.gradient_fill = gradient;
    return kStatusOk;
}

// The image or gradient of a fill resource, copied into the record (page-graphics extension).
Status KeepResourceDetail(PathRecord& record, FilterInstance* instance, const char16_t* value,
                          std::uint32_t units) {
    const char16_t* key = nullptr;
    std::uint32_t key_units = 0;
    if (!ReadsPageGraphics(instance) || !IsStaticResource(value, units, &key, &key_units)) {
        return kStatusOk;
    }
    const ResourceEntry* entry = FindResource(instance, value, units, kResourceBrush);
    if (entry == nullptr || entry->detail == nullptr) {
        return kStatusOk;
    }
    if (entry->detail->kind == 1 && record.image_fill == nullptr) {
        return KeepImageFill(record, entry->detail->image);
    }
    if (entry->detail->kind == 2 && record.gradient_fill == nullptr) {
        return KeepGradientFill(record, entry->detail->gradient);
    }
    return kStatusOk;
}

Status ReadAttribute(PathRecord& record, FilterInstance* instance, const char16_t* name,
                     const char16_t* value, std::uint32_t units) {
    if (UTwsstrcmp(name, "Data") == 0) {
        return ReadData(record, instance, value, units);
    }
    if (UTwsstrcmp(name, "Fill") == 0) {
        if (ReadsDocumentStructure(instance)) {
            CountFillInReport(instance, KeyHash(value, units));
        }
        if (ReadBrushAttribute(instance, value, units, record.fill)) {
            record.flags |= kPathHasFill;
            return KeepResourceDetail(record, instance, value, units);
        }
    } else if (UTwsstrcmp(name, "Stroke") == 0) {
        if (ReadBrushAttribute(instance, value, units, record.stroke)) {
            record.flags |= kPathHasStroke;
        }
    } else if (UTwsstrcmp(name, "StrokeThickness") == 0) {
        record.thickness_given = 1;
        return ReadNumber(value, &record.stroke_thickness);
    } else if (UTwsstrcmp(name, "StrokeMiterLimit") == 0) {
        static_cast<void>(ReadNumber(value, &record.miter_limit));
    } else if (UTwsstrcmp(name, "StrokeDashOffset") == 0) {
        static_cast<void>(ReadNumber(value, &record.dash_offset));
    } else if (UTwsstrcmp(name, "StrokeDashArray") == 0) {
        return KeepDecoded(value, units, record.dash_array);
    } else if (UTwsstrcmp(name, "StrokeDashCap") == 0) {
        ReadNamed(value, kLineCaps, record.dash_cap);
    } else if (UTwsstrcmp(name, "StrokeEndLineCap") == 0) {
        ReadNamed(value, kLineCaps, record.end_line_cap);
    } else if (UTwsstrcmp(name, "StrokeStartLineCap") == 0) {
        ReadNamed(value, kLineCaps, record.start_line_cap);
    } else if (UTwsstrcmp(name, "StrokeLineJoin") == 0) {
        ReadNamed(value, kLineJoins, record.line_join);
    } else if (UTwsstrcmp(name, "OpacityMask") == 0) {
        ApplyOpacityMaskAttribute(instance, value, units, record.opacity);
    } else if (UTwsstrcmp(name, "Opacity") == 0) {
        if (IsZeroOpacity(value)) {
            record.flags |= kElementTransparent;
        }
        record.opacity = ScaledOpacity(record.opacity, value);
    } else if (UTwsstrcmp(name, "Name") == 0) {
        return KeepDecoded(value, units, record.name);
    } else if (UTwsstrcmp(name, "FixedPage.NavigateUri") == 0) {
        return KeepDecoded(value, units, record.navigate_uri);
    } else if (UTwsstrcmp(name, "RenderTransform") == 0) {
        ReadTransformAttribute(instance, value, units, record.render_transform);
    } else if (UTwsstrcmp(name, "Clip") == 0) {
        Status status = kStatusOk;
        if (ReadClipAttribute(record.clip, instance, value, units, status)) {
            record.flags |= kPathHasClip;  // a clip from a missing key is no clip
        }
        return status;
    }
    return kStatusOk;
}

// A brush property element, unless a brush of its kind was given already: then the loop reads
// on inside it and skips its brush.
Status ReadBrushElement(PathRecord& record, BrushValue& brush, std::uint32_t flag,
                        FilterInstance* instance) {
    if ((record.flags & flag) != 0) {
        return kStatusOk;
    }
    // A fill's ImageBrush or gradient is kept for the page-graphics extension.
    FillDetail* detail = nullptr;
    if (flag == kPathHasFill && ReadsPageGraphics(instance)) {
        detail = HeapAllocateArray<FillDetail>(1);
        if (detail == nullptr) {
            return kStatusOutOfMemory;
        }
    }
    Status status = ParseBrush(brush, instance, detail);
    if (status == kStatusOk && detail != nullptr && detail->kind == 1 &&
        record.image_fill == nullptr) {
        status = KeepImageFill(record, detail->image);
    } else if (status == kStatusOk && detail != nullptr && detail->kind == 2 &&
               record.gradient_fill == nullptr) {
        status = KeepGradientFill(record, detail->gradient);
    }
    ReleaseFillDetail(detail);
    if (status == kStatusOk) {
        record.flags |= flag;
    }
    return status;
}

// Reads up to and including the end tag of the XPS element `own`; see ReadElementContent.
template <typename Start>
Status ReadElement(FilterInstance* instance, std::uint32_t own, Start start) {
    return ReadElementContent(
        instance, [own](std::uint32_t tag_id) { return tag_id == own; }, start);
}

// Reads a Path.Data element whose start tag was pushed last: its first PathGeometry becomes the
// record's geometry, unless a Data attribute gave one; other geometries are read and dropped.
Status ParsePathData(PathRecord& record, FilterInstance* instance) {
    return ReadElement(instance, kPathData, [&](std::uint32_t tag_id) -> std::optional<Status> {
        if (tag_id != kPathGeometry) {
            return std::nullopt;
        }
        GeometryValue geometry{};
        const Status status = ParsePathGeometry(geometry, instance);
        if (record.data.length == 0 && geometry.data.length != 0) {
            record.data = geometry.data;
            geometry.data = {};
            record.fill_rule = geometry.fill_rule;
            record.geometry_transform = geometry.transform;
        }
        ReleaseGeometry(geometry);
        return status;
    });
}

Status ReadChildren(PathRecord& record, FilterInstance* instance) {
    return ReadElement(instance, kPath, [&](std::uint32_t tag_id) -> std::optional<Status> {
        switch (tag_id) {
            case kPathData:
                return ParsePathData(record, instance);
            case kPathClip: {
                const Status status = ParseClipElement(record.clip, kPathClip, instance);
                if (record.clip.data.length != 0) {
                    record.flags |= kPathHasClip;
                }
                return status;
            }
            case kPathFill:
                return ReadBrushElement(record, record.fill, kPathHasFill, instance);
            case kPathStroke:
                return ReadBrushElement(record, record.stroke, kPathHasStroke, instance);
            case kPathOpacityMask:
                return ApplyOpacityMaskElement(kPathOpacityMask, instance, record.opacity);
            case kPathRenderTransform:
                return ParseTransformElement(record.render_transform, instance);
            default:
                return std::nullopt;
        }
    });
}

}  // namespace

Status ParsePath(PageRecord* page, FilterInstance* instance) {
    PathRecord record{};
    record.opacity = 255;
    Status status = ReadXpsAttributes(
        instance, [&](const char16_t* name, const char16_t* value, std::uint32_t units) {
            return ReadAttribute(record, instance, name, value, units);
        });
    if (status == kStatusOk) {
        status = ReadChildren(record, instance);
    }
    // Dictionary geometry placed by a translation alone: glyphs of a print driver's dictionary.
    const TransformValue& t = record.render_transform;
    if ((record.flags & kPathDataFromResource) != 0 && ReadsDocumentStructure(instance) &&
        (t.present == 0 || (t.m11 == 1 && t.m12 == 0 && t.m21 == 0 && t.m22 == 1))) {
        CountInReport(instance, &PageReportValue::placed_geometries);
    }
    // An image that names no part of the package, for the page report.
    if (record.image_fill != nullptr && ReadsDocumentStructure(instance)) {
        OwnedText name{};
        const Status named = ImagePartName(*record.image_fill, *page, instance, name);
        if (named == kStatusOk && name.length == 0) {
            CountInReport(instance, &PageReportValue::unnamed_images);
        }
        ReleaseText(name);
        if (status == kStatusOk) {
            status = named;
        }
    }
    if (status == kStatusOk && record.data.length != 0) {
        status = AppendRecord(page, kElementPath, record);
    }
    ReleasePathRecord(&record);
    return status;
}

}  // namespace xpsfilter
