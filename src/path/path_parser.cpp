// The Path element parser, and the geometry elements it reads and drops.
#include "frame/element_loops.h"
#include "markup/markup.h"
#include "path/path.h"

namespace xpsfilter {
namespace {

struct NamedValue {
    const char* name;
    std::uint32_t value;
};
constexpr NamedValue kLineCaps[] = {{"Flat", 1}, {"Round", 2}, {"Square", 3}, {"Triangle", 4}};
constexpr NamedValue kLineJoins[] = {{"Miter", 2}, {"Round", 3}, {"Bevel", 1}};
constexpr NamedValue kFillRules[] = {{"EvenOdd", 1}, {"NonZero", 2}};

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

void ReadColorAttribute(BrushValue& brush, const char16_t* value, std::uint32_t units) {
    brush.present = 1;
    // An unreadable colour is kept as 0, black: the path still asked for the brush.
    static_cast<void>(ParseColor(brush.color, value, units));
}

Status ReadAttribute(PathRecord& record, const char16_t* name, const char16_t* value,
                     std::uint32_t units) {
    if (UTwsstrcmp(name, "Data") == 0) {
        return KeepDecoded(value, units, record.data);
    }
    if (UTwsstrcmp(name, "Fill") == 0) {
        ReadColorAttribute(record.fill, value, units);
        record.flags |= kPathHasFill;
    } else if (UTwsstrcmp(name, "Stroke") == 0) {
        ReadColorAttribute(record.stroke, value, units);
        record.flags |= kPathHasStroke;
    } else if (UTwsstrcmp(name, "StrokeThickness") == 0) {
        return ReadNumber(value, &record.stroke_thickness);
    } else if (UTwsstrcmp(name, "StrokeEndLineCap") == 0) {
        ReadNamed(value, kLineCaps, record.end_line_cap);
    } else if (UTwsstrcmp(name, "StrokeStartLineCap") == 0) {
        ReadNamed(value, kLineCaps, record.start_line_cap);
    } else if (UTwsstrcmp(name, "StrokeLineJoin") == 0) {
        ReadNamed(value, kLineJoins, record.line_join);
    } else if (UTwsstrcmp(name, "Name") == 0) {
        return KeepDecoded(value, units, record.name);
    } else if (UTwsstrcmp(name, "FixedPage.NavigateUri") == 0) {
        return KeepDecoded(value, units, record.navigate_uri);
    } else if (UTwsstrcmp(name, "RenderTransform") == 0 && value != nullptr) {
        ParseMatrixText(value, units, record.render_transform);
    } else if (UTwsstrcmp(name, "Clip") == 0) {
        record.flags |= kPathHasClip;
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
    const Status status = ParseBrush(brush, instance);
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

Status ReadChildren(PathRecord& record, FilterInstance* instance) {
    return ReadElement(instance, kPath, [&](std::uint32_t tag_id) -> std::optional<Status> {
        switch (tag_id) {
            case kPathData:
                // With a Data attribute the element is read on inside and its geometry skipped.
                return record.data.length != 0 ? kStatusOk
                                               : ParsePathData(record.fill_rule, instance);
            case kPathFill:
                return ReadBrushElement(record, record.fill, kPathHasFill, instance);
            case kPathStroke:
                return ReadBrushElement(record, record.stroke, kPathHasStroke, instance);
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
    Status status = ReadXpsAttributes(
        instance, [&](const char16_t* name, const char16_t* value, std::uint32_t units) {
            return ReadAttribute(record, name, value, units);
        });
    if (status == kStatusOk) {
        status = ReadChildren(record, instance);
    }
    if (status == kStatusOk && record.data.length != 0) {
        status = AppendRecord(page, kElementPath, record);
    }
    ReleasePathRecord(&record);
    return status;
}

Status ParsePathData(std::uint32_t& fill_rule, FilterInstance* instance) {
    return ReadElement(instance, kPathData, [&](std::uint32_t tag_id) -> std::optional<Status> {
        if (tag_id != kPathGeometry) {
            return std::nullopt;
        }
        return ParsePathGeometry(fill_rule, instance);
    });
}

Status ParsePathGeometry(std::uint32_t& fill_rule, FilterInstance* instance) {
    // The reader of the FillRule gives no status but kStatusOk: the loop always ends when the
    // attributes run out.
    static_cast<void>(ReadXpsAttributes(
        instance,
        [&](const char16_t* name, const char16_t* value, std::uint32_t /*units*/) -> Status {
            if (UTwsstrcmp(name, "FillRule") == 0 && value != nullptr) {
                ReadNamed(value, kFillRules, fill_rule);
            }
            return kStatusOk;
        }));
    return ReadElement(instance, kPathGeometry, [](std::uint32_t tag_id) -> std::optional<Status> {
        // Figures and the geometry's transform are entered: a geometry
        // anywhere below them is a nesting error.
        if (tag_id == kPathFigure || tag_id == kPathGeometryTransform) {
            return kStatusOk;
        }
        return std::nullopt;
    });
}

}  // namespace xpsfilter
