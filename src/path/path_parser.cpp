// The Path element parser.
#include "frame/element_loops.h"
#include "frame/heap.h"
#include "markup/geometry.h"
#include "markup/markup.h"
#include "markup/resources.h"
#include "path/path.h"
#include "path/path_walk.h"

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

// The record's detail, allocated when it is first needed; null when it can't be.
PathDetail* Detail(PathRecord& record) {
    if (record.detail == nullptr) {
        record.detail = HeapAllocateArray<PathDetail>(1);
    }
    return record.detail;
}

// A geometry's own transform, kept in the detail when the geometry has one.
Status KeepGeometryTransform(PathRecord& record, const TransformValue& transform) {
    if (transform.present == 0 && record.detail == nullptr) {
        return kStatusOk;  // nothing reads the numbers of a transform that is not present
    }
    PathDetail* detail = Detail(record);
    if (detail == nullptr) {
        return kStatusOutOfMemory;
    }
    detail->geometry_transform = transform;
    return kStatusOk;
}

// Data: the abbreviated text, or the geometry resource it names (with its fill rule and
// transform); a missing key gives no geometry.
Status ReadData(PathRecord& record, FilterInstance* instance, const char16_t* value,
                std::uint32_t units) {
    const char16_t* key = nullptr;
    std::uint32_t key_units = 0;
    if (!IsStaticResource(value, units, &key, &key_units)) {
        return KeepPathData(value, units, true, record.data);
    }
    record.flags |= kPathDataFromResource;
    const ResourceEntry* entry = FindResource(instance, value, units, kResourceGeometry);
    if (entry == nullptr || entry->data.length == 0) {
        return kStatusOk;
    }
    if (KeepPathData(entry->data.text, entry->data.length, false, record.data) != kStatusOk) {
        return kStatusOutOfMemory;
    }
    record.fill_rule = entry->fill_rule;
    return KeepGeometryTransform(record, entry->transform);
}

// Copies `image` into the record's image fill or stroke (`kept`), its source with it.
// kStatusOutOfMemory when either can't be allocated; the record then has none.
Status KeepImage(ImageFillValue*& kept, const ImageFillValue& image) {
    kept = HeapAllocateArray<ImageFillValue>(1);
    if (kept == nullptr) {
        return kStatusOutOfMemory;
    }
    *kept = image;
    kept->source = {};
    if (!CopyText(image.source, kept->source)) {
        HeapFree(kept);
        kept = nullptr;
        return kStatusOutOfMemory;
    }
    return kStatusOk;
}

// Copies `gradient` into the record's gradient fill or stroke (`kept`); kStatusOutOfMemory
// when it can't be allocated.
Status KeepGradient(GradientFillValue*& kept, const GradientFillValue& gradient) {
    kept = HeapAllocateArray<GradientFillValue>(1);
    if (kept == nullptr) {
        return kStatusOutOfMemory;
    }
    *kept = gradient;
    return kStatusOk;
}

// Copies `visual` into the record's visual fill or stroke (`kept`), its markup with it.
// kStatusOutOfMemory when either can't be allocated; the record then has none.
Status KeepVisual(VisualFillValue*& kept, const VisualFillValue& visual) {
    kept = HeapAllocateArray<VisualFillValue>(1);
    if (kept == nullptr) {
        return kStatusOutOfMemory;
    }
    kept->placement = visual.placement;
    if (!CopyText(visual.markup, kept->markup)) {
        ReleaseVisualFill(kept);
        return kStatusOutOfMemory;
    }
    return kStatusOk;
}

// What a fill's brush gives beyond its colour, copied into the record once.
Status KeepFillDetail(PathRecord& record, const FillDetail& fill) {
    if (fill.kind == 0 || (fill.kind == 3 && fill.visual.markup.length == 0)) {
        return kStatusOk;
    }
    PathDetail* detail = Detail(record);
    if (detail == nullptr) {
        return kStatusOutOfMemory;
    }
    if (detail->image_fill != nullptr || detail->gradient_fill != nullptr ||
        detail->visual_fill != nullptr) {
        return kStatusOk;
    }
    switch (fill.kind) {
        case 1:
            return KeepImage(detail->image_fill, fill.image);
        case 2:
            return KeepGradient(detail->gradient_fill, fill.gradient);
        default:
            return KeepVisual(detail->visual_fill, fill.visual);
    }
}

// What a stroke's brush gives beyond its colour (page-graphics extension): an image, a gradient
// or a visual's content, copied into the record once.
Status KeepStrokeDetail(PathRecord& record, const FillDetail& stroke) {
    if (stroke.kind == 0 || (stroke.kind == 3 && stroke.visual.markup.length == 0)) {
        return kStatusOk;
    }
    PathDetail* detail = Detail(record);
    if (detail == nullptr) {
        return kStatusOutOfMemory;
    }
    if (detail->image_stroke != nullptr || detail->gradient_stroke != nullptr ||
        detail->visual_stroke != nullptr) {
        return kStatusOk;
    }
    switch (stroke.kind) {
        case 1:
            return KeepImage(detail->image_stroke, stroke.image);
        case 2:
            return KeepGradient(detail->gradient_stroke, stroke.gradient);
        default:
            return KeepVisual(detail->visual_stroke, stroke.visual);
    }
}

// The image, gradient or visual of a fill resource (or the image or gradient of a stroke's),
// copied into the record.
Status KeepResourceDetail(PathRecord& record, FilterInstance* instance, const char16_t* value,
                          std::uint32_t units, bool stroke = false) {
    const char16_t* key = nullptr;
    std::uint32_t key_units = 0;
    if (!(stroke ? ReadsPageGraphics(instance) : ReadsFillDetail(instance)) ||
        !IsStaticResource(value, units, &key, &key_units)) {
        return kStatusOk;
    }
    const ResourceEntry* entry = FindResource(instance, value, units, kResourceBrush);
    if (entry == nullptr || entry->detail == nullptr) {
        return kStatusOk;
    }
    return stroke ? KeepStrokeDetail(record, *entry->detail)
                  : KeepFillDetail(record, *entry->detail);
}

// Where the Path's OpacityMask is kept: its detail, with the page-graphics extension; null
// without it, and when the detail can't be had (`status` then kStatusOutOfMemory).
FillDetail** MaskSlot(PathRecord& record, FilterInstance* instance, Status& status) {
    if (!ReadsPageGraphics(instance)) {
        return nullptr;
    }
    PathDetail* detail = Detail(record);
    if (detail == nullptr) {
        status = kStatusOutOfMemory;
        return nullptr;
    }
    return &detail->opacity_mask;
}

// The attributes that only the detail holds.
enum class DetailAttribute {
    kStroke,
    kStrokeThickness,
    kStrokeMiterLimit,
    kStrokeDashOffset,
    kStrokeDashArray,
    kStrokeDashCap,
    kStrokeEndLineCap,
    kStrokeStartLineCap,
    kStrokeLineJoin,
    kName,
    kNavigateUri,
    kRenderTransform,
    kClip,
};
struct DetailAttributeName {
    const char* name;
    DetailAttribute attribute;
};
constexpr DetailAttributeName kDetailAttributes[] = {
    {"Stroke", DetailAttribute::kStroke},
    {"StrokeThickness", DetailAttribute::kStrokeThickness},
    {"StrokeMiterLimit", DetailAttribute::kStrokeMiterLimit},
    {"StrokeDashOffset", DetailAttribute::kStrokeDashOffset},
    {"StrokeDashArray", DetailAttribute::kStrokeDashArray},
    {"StrokeDashCap", DetailAttribute::kStrokeDashCap},
    {"StrokeEndLineCap", DetailAttribute::kStrokeEndLineCap},
    {"StrokeStartLineCap", DetailAttribute::kStrokeStartLineCap},
    {"StrokeLineJoin", DetailAttribute::kStrokeLineJoin},
    {"Name", DetailAttribute::kName},
    {"FixedPage.NavigateUri", DetailAttribute::kNavigateUri},
    {"RenderTransform", DetailAttribute::kRenderTransform},
    {"Clip", DetailAttribute::kClip},
};

Status ReadDetailAttribute(DetailAttribute attribute, PathDetail& detail, PathRecord& record,
                           FilterInstance* instance, const char16_t* value, std::uint32_t units) {
    switch (attribute) {
        case DetailAttribute::kStroke:
            if (ReadBrushAttribute(instance, value, units, detail.stroke)) {
                record.flags |= kPathHasStroke;
                return KeepResourceDetail(record, instance, value, units, true);
            }
            return kStatusOk;
        case DetailAttribute::kStrokeThickness:
            detail.thickness_given = 1;
            return ReadNumber(value, &detail.stroke_thickness);
        case DetailAttribute::kStrokeMiterLimit:
            static_cast<void>(ReadNumber(value, &detail.miter_limit));
            return kStatusOk;
        case DetailAttribute::kStrokeDashOffset:
            static_cast<void>(ReadNumber(value, &detail.dash_offset));
            return kStatusOk;
        case DetailAttribute::kStrokeDashArray:
            return KeepDecoded(value, units, detail.dash_array);
        case DetailAttribute::kStrokeDashCap:
            ReadNamed(value, kLineCaps, detail.dash_cap);
            return kStatusOk;
        case DetailAttribute::kStrokeEndLineCap:
            ReadNamed(value, kLineCaps, detail.end_line_cap);
            return kStatusOk;
        case DetailAttribute::kStrokeStartLineCap:
            ReadNamed(value, kLineCaps, detail.start_line_cap);
            return kStatusOk;
        case DetailAttribute::kStrokeLineJoin:
            ReadNamed(value, kLineJoins, detail.line_join);
            return kStatusOk;
        case DetailAttribute::kName:
            return KeepName(value, units, detail.name);
        case DetailAttribute::kNavigateUri:
            return KeepName(value, units, detail.navigate_uri);
        case DetailAttribute::kRenderTransform:
            ReadTransformAttribute(instance, value, units, detail.render_transform);
            return kStatusOk;
        case DetailAttribute::kClip: {
            Status status = kStatusOk;
            if (ReadClipAttribute(detail.clip, instance, value, units, status)) {
                record.flags |= kPathHasClip;  // a clip from a missing key is no clip
            }
            return status;
        }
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
    } else if (UTwsstrcmp(name, "OpacityMask") == 0) {
        Status status = kStatusOk;
        FillDetail** kept = MaskSlot(record, instance, status);
        return status != kStatusOk
                   ? status
                   : ApplyOpacityMaskAttribute(instance, value, units, record.opacity, kept);
    } else if (UTwsstrcmp(name, "Opacity") == 0) {
        if (IsZeroOpacity(value)) {
            record.flags |= kElementTransparent;
        }
        record.opacity = ScaledOpacity(record.opacity, value);
    } else {
        for (const DetailAttributeName& known : kDetailAttributes) {
            if (UTwsstrcmp(name, known.name) != 0) {
                continue;
            }
            PathDetail* detail = Detail(record);
            if (detail == nullptr) {
                return kStatusOutOfMemory;
            }
            return ReadDetailAttribute(known.attribute, *detail, record, instance, value, units);
        }
    }
    return kStatusOk;
}

// A brush property element, unless a brush of its kind was given already: then the loop reads
// on inside it and skips its brush.
Status ReadBrushElement(PathRecord& record, std::uint32_t flag, FilterInstance* instance) {
    if ((record.flags & flag) != 0) {
        return kStatusOk;
    }
    BrushValue* brush = &record.fill;
    if (flag != kPathHasFill) {
        PathDetail* path_detail = Detail(record);
        if (path_detail == nullptr) {
            return kStatusOutOfMemory;
        }
        brush = &path_detail->stroke;
    }
    // A fill's ImageBrush or gradient is kept for the page-graphics extension, its VisualBrush
    // for the text geometry extension.
    // A stroke's ImageBrush or gradient is kept for the page-graphics extension too.
    FillDetail* detail = nullptr;
    if (flag == kPathHasFill ? ReadsFillDetail(instance) : ReadsPageGraphics(instance)) {
        detail = HeapAllocateArray<FillDetail>(1);
        if (detail == nullptr) {
            return kStatusOutOfMemory;
        }
    }
    Status status = ParseBrush(*brush, instance, detail);
    if (status == kStatusOk && detail != nullptr) {
        status = flag == kPathHasFill ? KeepFillDetail(record, *detail)
                                      : KeepStrokeDetail(record, *detail);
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
        Status status = ParsePathGeometry(geometry, instance);
        if (record.data.length == 0 && geometry.data.length != 0) {
            if (KeepPathData(geometry.data.text, geometry.data.length, false, record.data) !=
                    kStatusOk ||
                KeepGeometryTransform(record, geometry.transform) != kStatusOk) {
                status = kStatusOutOfMemory;
            }
            record.fill_rule = geometry.fill_rule;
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
                PathDetail* detail = Detail(record);
                if (detail == nullptr) {
                    return kStatusOutOfMemory;
                }
                const Status status = ParseClipElement(detail->clip, kPathClip, instance);
                if (detail->clip.data.length != 0) {
                    record.flags |= kPathHasClip;
                }
                return status;
            }
            case kPathFill:
                return ReadBrushElement(record, kPathHasFill, instance);
            case kPathStroke:
                return ReadBrushElement(record, kPathHasStroke, instance);
            case kPathOpacityMask: {
                Status status = kStatusOk;
                FillDetail** kept = MaskSlot(record, instance, status);
                return status != kStatusOk ? status
                                           : ApplyOpacityMaskElement(kPathOpacityMask, instance,
                                                                     record.opacity, kept);
            }
            case kPathRenderTransform: {
                PathDetail* detail = Detail(record);
                if (detail == nullptr) {
                    return kStatusOutOfMemory;
                }
                return ParseTransformElement(detail->render_transform, instance);
            }
            default:
                return std::nullopt;
        }
    });
}

// The children of a Path read for its fill alone: its render transform and its Path.Fill.
Status ReadFillChildren(PathRecord& record, FilterInstance* instance) {
    return ReadElement(instance, kPath, [&](std::uint32_t tag_id) -> std::optional<Status> {
        if (tag_id == kPathFill) {
            return ReadBrushElement(record, kPathHasFill, instance);
        }
        if (tag_id != kPathRenderTransform) {
            return std::nullopt;
        }
        PathDetail* detail = Detail(record);
        if (detail == nullptr) {
            return kStatusOutOfMemory;
        }
        return ParseTransformElement(detail->render_transform, instance);
    });
}

}  // namespace

Status ReadPathRecord(PathRecord& record, const PageRecord& page, FilterInstance* instance) {
    record = {};
    record.opacity = 255;
    Status status = ReadXpsAttributes(
        instance, [&](const char16_t* name, const char16_t* value, std::uint32_t units) {
            return ReadAttribute(record, instance, name, value, units);
        });
    if (status == kStatusOk) {
        status = ReadChildren(record, instance);
    }
    // Dictionary geometry placed by a translation alone: glyphs of a print driver's dictionary.
    const TransformValue& t = DetailOf(record).render_transform;
    if ((record.flags & kPathDataFromResource) != 0 && ReadsDocumentStructure(instance) &&
        (t.present == 0 || (t.m11 == 1 && t.m12 == 0 && t.m21 == 0 && t.m22 == 1))) {
        CountInReport(instance, &PageReportValue::placed_geometries);
    }
    // An image that names no part of the package, for the page report.
    if (const ImageFillValue* image = DetailOf(record).image_fill;
        image != nullptr && ReadsDocumentStructure(instance)) {
        OwnedText name{};
        const Status named = ImagePartName(*image, page, instance, name);
        if (named == kStatusOk && name.length == 0) {
            CountInReport(instance, &PageReportValue::unnamed_images);
        }
        ReleaseText(name);
        if (status == kStatusOk) {
            status = named;
        }
    }
    return status;
}

Status ParsePath(PageRecord* page, FilterInstance* instance) {
    PathRecord record{};
    Status status = ReadPathRecord(record, *page, instance);
    if (status == kStatusOk && record.data.length != 0) {
        status = AppendRecord(page, kElementPath, record);
    }
    ReleasePathRecord(&record);
    return status;
}

Status ReadPathFillElement(PathRecord& record, FilterInstance* instance) {
    record = {};
    record.opacity = 255;
    const char16_t* value = nullptr;
    std::uint32_t units = 0;
    UTXMLReader* reader = &instance->stream.reader;
    if (UTXMLGetAttribute(reader, kXpsNamespaceId, "Opacity", &value, &units) == UT_STATUS_OK &&
        value != nullptr && units > 1) {
        static_cast<void>(ReadAttribute(record, instance, u"Opacity", value, units));
    }
    if (UTXMLGetAttribute(reader, kXpsNamespaceId, "RenderTransform", &value, &units) ==
            UT_STATUS_OK &&
        value != nullptr && units > 1) {
        if (const Status status = ReadAttribute(record, instance, u"RenderTransform", value, units);
            status != kStatusOk) {
            return status;
        }
    }
    return ReadFillChildren(record, instance);
}

}  // namespace xpsfilter
