#include "markup/geometry.h"

#include <cstring>

#include "frame/element_loops.h"
#include "frame/heap.h"
#include "markup/markup.h"
#include "markup/resources.h"

namespace xpsfilter {
namespace {

// A text that grows as figures are read; its block doubles when full.
class GeometryText {
  public:
    GeometryText() = default;
    ~GeometryText() { HeapFree(units_); }
    GeometryText(const GeometryText&) = delete;
    GeometryText& operator=(const GeometryText&) = delete;

    // Appends `count` units; false once the text could not grow.
    bool Append(const char16_t* units, std::uint32_t count) {
        if (failed_ || !Reserve(count)) {
            failed_ = true;
            return false;
        }
        std::memcpy(units_ + size_, units, count * sizeof(char16_t));
        size_ += count;
        return true;
    }
    bool Append(const char* ascii) {
        while (*ascii != '\0') {
            const char16_t unit = static_cast<unsigned char>(*ascii++);
            if (!Append(&unit, 1)) {
                return false;
            }
        }
        return true;
    }
    // An attribute's value, without its terminating zero.
    bool AppendValue(const char16_t* value, std::uint32_t units) {
        if (units > 0 && value[units - 1] == u'\0') {
            --units;
        }
        return Append(value, units);
    }
    bool Failed() const { return failed_; }
    bool Empty() const { return size_ == 0; }

    // Hands the text, zero-terminated, to `text` (released first); false when it can't.
    bool MoveTo(OwnedText& text) {
        const char16_t zero = u'\0';
        if (!Append(&zero, 1)) {
            return false;
        }
        ReleaseText(text);
        text = {size_, units_};
        units_ = nullptr;
        size_ = capacity_ = 0;
        return true;
    }

  private:
    bool Reserve(std::uint32_t count) {
        if (count > UINT32_MAX - 1 - size_) {
            return false;
        }
        if (size_ + count <= capacity_) {
            return true;
        }
        std::uint64_t capacity = capacity_ == 0 ? 64 : capacity_;
        while (capacity < std::uint64_t{size_} + count) {
            capacity *= 2;
        }
        capacity = std::min<std::uint64_t>(capacity, UINT32_MAX);
        auto* grown = HeapReallocateArray(units_, static_cast<std::size_t>(capacity));
        if (grown == nullptr) {
            return false;
        }
        units_ = grown;
        capacity_ = static_cast<std::uint32_t>(capacity);
        return true;
    }

    char16_t* units_ = nullptr;
    std::uint32_t size_ = 0;
    std::uint32_t capacity_ = 0;
    bool failed_ = false;
};

struct Attribute {
    const char16_t* value = nullptr;
    std::uint32_t units = 0;
    bool Given() const { return value != nullptr && units > 1; }
    bool Is(const char* text) const { return Given() && UTwsstrcmp(value, text) == 0; }
};

Attribute Get(FilterInstance* instance, const char* name) {
    Attribute attribute;
    if (UTXMLGetAttribute(&instance->stream.reader, kXpsNamespaceId, name, &attribute.value,
                          &attribute.units) != UT_STATUS_OK) {
        return {};
    }
    return attribute;
}

// The figures read so far, and whether the last one waits for its close.
struct Figures {
    GeometryText text;
    bool close_pending = false;
    bool skipping = false;  // the figure being read is left out

    void EndFigure() {
        if (close_pending) {
            text.Append(" Z");
        }
        close_pending = false;
    }
};

void StartFigure(Figures& figures, FilterInstance* instance) {
    figures.EndFigure();
    const Attribute start = Get(instance, "StartPoint");
    figures.skipping = Get(instance, "IsFilled").Is("false") || !start.Given();
    if (figures.skipping) {
        return;
    }
    figures.text.Append(figures.text.Empty() ? "M " : " M ");
    figures.text.AppendValue(start.value, start.units);
    figures.close_pending = Get(instance, "IsClosed").Is("true");
}

// A segment of points: `command` and its Points.
void AddPoints(Figures& figures, const char* command, FilterInstance* instance) {
    const Attribute points = Get(instance, "Points");
    if (figures.skipping || !points.Given()) {
        return;
    }
    figures.text.Append(command);
    figures.text.AppendValue(points.value, points.units);
}

void AddArc(Figures& figures, FilterInstance* instance) {
    const Attribute point = Get(instance, "Point");
    const Attribute size = Get(instance, "Size");
    if (figures.skipping || !point.Given() || !size.Given()) {
        return;
    }
    const Attribute rotation = Get(instance, "RotationAngle");
    GeometryText& text = figures.text;
    text.Append(" A ");
    text.AppendValue(size.value, size.units);
    text.Append(" ");
    if (rotation.Given()) {
        text.AppendValue(rotation.value, rotation.units);
    } else {
        text.Append("0");
    }
    text.Append(Get(instance, "IsLargeArc").Is("true") ? " 1" : " 0");
    text.Append(Get(instance, "SweepDirection").Is("Clockwise") ? " 1 " : " 0 ");
    text.AppendValue(point.value, point.units);
}

bool IsGeometryTransform(std::uint32_t tag_id) { return tag_id == kPathGeometryTransform; }

}  // namespace

Status ParsePathGeometry(GeometryValue& geometry, FilterInstance* instance) {
    Figures figures;
    const Attribute fill_rule = Get(instance, "FillRule");
    if (fill_rule.Is("EvenOdd")) {
        geometry.fill_rule = 1;
    } else if (fill_rule.Is("NonZero")) {
        geometry.fill_rule = 2;
    }
    if (const Attribute transform = Get(instance, "Transform"); transform.Given()) {
        ReadTransformAttribute(instance, transform.value, transform.units, geometry.transform);
    }
    if (const Attribute given = Get(instance, "Figures"); given.Given()) {
        figures.text.AppendValue(given.value, given.units);
    }
    const Status status = ReadElementContent(
        instance, [](std::uint32_t tag_id) { return tag_id == kPathGeometry; },
        [&](std::uint32_t tag_id) -> std::optional<Status> {
            switch (tag_id) {
                case kPathFigure:
                    StartFigure(figures, instance);
                    return kStatusOk;  // its segments follow inside it
                case kPolyLineSegment:
                    AddPoints(figures, " L ", instance);
                    return kStatusOk;
                case kPolyBezierSegment:
                    AddPoints(figures, " C ", instance);
                    return kStatusOk;
                case kPolyQuadraticBezierSegment:
                    AddPoints(figures, " Q ", instance);
                    return kStatusOk;
                case kArcSegment:
                    AddArc(figures, instance);
                    return kStatusOk;
                case kPathGeometryTransform:
                    return ReadElementContent(
                        instance, IsGeometryTransform,
                        [&](std::uint32_t inner) -> std::optional<Status> {
                            if (inner == kPathGeometry) {
                                return kStatusMismatchedEndTag;  // a geometry in its own transform
                            }
                            if (inner != kMatrixTransform) {
                                return std::nullopt;
                            }
                            return ParseMatrixTransform(geometry.transform, instance);
                        });
                default:
                    return std::nullopt;
            }
        });
    figures.EndFigure();
    if (figures.text.Failed()) {
        return kStatusOutOfMemory;
    }
    if (!figures.text.Empty() && !figures.text.MoveTo(geometry.data)) {
        return kStatusOutOfMemory;
    }
    return status;
}

bool ReadClipAttribute(ClipValue& clip, FilterInstance* instance, const char16_t* value,
                       std::uint32_t units, Status& status) {
    const char16_t* key = nullptr;
    std::uint32_t key_units = 0;
    status = kStatusOk;
    if (!IsStaticResource(value, units, &key, &key_units)) {
        status = KeepDecoded(value, units, clip.data);
        return true;
    }
    const ResourceEntry* entry = FindResource(instance, value, units, kResourceGeometry);
    if (entry == nullptr) {
        return false;
    }
    clip.fill_rule = entry->fill_rule;
    clip.transform = entry->transform;
    status = CopyText(entry->data, clip.data) ? kStatusOk : kStatusOutOfMemory;
    return true;
}

Status ParseClipElement(ClipValue& clip, std::uint32_t own, FilterInstance* instance) {
    return ReadElementContent(
        instance, [own](std::uint32_t tag_id) { return tag_id == own; },
        [&](std::uint32_t tag_id) -> std::optional<Status> {
            if (tag_id != kPathGeometry) {
                return std::nullopt;
            }
            GeometryValue geometry{};
            const Status status = ParsePathGeometry(geometry, instance);
            if (clip.data.length == 0) {
                clip = {geometry.data, geometry.fill_rule, geometry.transform};
                geometry.data = {};
            }
            ReleaseGeometry(geometry);
            return status;
        });
}

void ReleaseGeometry(GeometryValue& geometry) {
    ReleaseText(geometry.data);
    geometry = {};
}

}  // namespace xpsfilter
