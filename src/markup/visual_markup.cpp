// A Visual's content kept as markup, so that the page parser can read it again wherever a
// VisualBrush paints it.
#include "frame/element_loops.h"
#include "frame/heap.h"
#include "markup/markup.h"
#include "markup/resources.h"

namespace xpsfilter {
namespace {

// The markup being written: UTF-16 units in a block that doubles as it fills, up to
// kMostVisualUnits; beyond that `too_large`, and nothing more is kept.
class MarkupWriter {
  public:
    MarkupWriter() = default;
    MarkupWriter(const MarkupWriter&) = delete;
    MarkupWriter& operator=(const MarkupWriter&) = delete;
    ~MarkupWriter() { HeapFree(units_); }

    void Put(char16_t unit) {
        if (!Room(1)) {
            return;
        }
        units_[length_++] = unit;
    }
    void Put(const char* ascii) {
        while (*ascii != '\0') {
            Put(static_cast<char16_t>(*ascii++));
        }
    }
    // `count` units of `text`, which holds no zero among them.
    void Put(const char16_t* text, std::uint32_t count) {
        if (!Room(count)) {
            return;
        }
        for (std::uint32_t i = 0; i < count; ++i) {
            units_[length_++] = text[i];
        }
    }

    bool Failed() const { return out_of_memory_ || too_large_; }
    bool OutOfMemory() const { return out_of_memory_; }

    // The markup with its zero, handed over; false when it was not all kept.
    [[nodiscard]] bool Take(OwnedText& markup) {
        Put(u'\0');
        if (Failed()) {
            return false;
        }
        markup = {length_, units_};
        units_ = nullptr;
        return true;
    }

  private:
    bool Room(std::uint32_t count) {
        if (Failed()) {
            return false;
        }
        if (count > kMostVisualUnits - length_) {
            too_large_ = true;
            return false;
        }
        if (length_ + count <= capacity_) {
            return true;
        }
        std::uint32_t capacity = capacity_ == 0 ? 256 : capacity_;
        while (capacity < length_ + count) {
            capacity *= 2;
        }
        auto* grown = HeapReallocateArray(units_, capacity);
        if (grown == nullptr) {
            out_of_memory_ = true;
            return false;
        }
        units_ = grown;
        capacity_ = capacity;
        return true;
    }

    char16_t* units_ = nullptr;
    std::uint32_t length_ = 0;
    std::uint32_t capacity_ = 0;
    bool out_of_memory_ = false;
    bool too_large_ = false;
};

// True when `count` units of `text` hold `unit`.
bool Holds(const char16_t* text, std::uint32_t count, char16_t unit) {
    for (std::uint32_t i = 0; i < count; ++i) {
        if (text[i] == unit) {
            return true;
        }
    }
    return false;
}

// The start tag of the XPS element `tag_id` whose start tag came last, its XPS and x:Key
// attributes as written; the first tag declares the namespaces.
void WriteStartTag(std::uint32_t tag_id, bool first, MarkupWriter& out, FilterInstance* instance) {
    out.Put(u'<');
    out.Put(PageTagName(tag_id));
    if (first) {
        out.Put(" xmlns=\"");
        out.Put(kXpsNamespace);
        out.Put("\" xmlns:x=\"");
        out.Put(kResourceKeyNamespace);
        out.Put(u'"');
    }
    ForEachAttribute(
        instance, [&out](std::uint32_t namespace_id, const char16_t* name, std::uint32_t name_units,
                         const char16_t* value, std::uint32_t value_units) {
            if ((namespace_id != kXpsNamespaceId && namespace_id != kResourceKeyNamespaceId) ||
                name == nullptr || name_units <= 1) {
                return true;
            }
            const std::uint32_t count = value != nullptr && value_units > 0 ? value_units - 1 : 0;
            // Values are kept as written, references unresolved: a value holds at most one kind of
            // quote as it stands, and is quoted with the other.
            const char16_t quote = Holds(value, count, u'"') ? u'\'' : u'"';
            out.Put(u' ');
            if (namespace_id == kResourceKeyNamespaceId) {
                out.Put("x:");
            }
            out.Put(name, name_units - 1);
            out.Put(u'=');
            out.Put(quote);
            out.Put(value, count);
            out.Put(quote);
            return true;
        });
    out.Put(u'>');
}

void WriteEndTag(std::uint32_t tag_id, MarkupWriter& out) {
    out.Put("</");
    out.Put(PageTagName(tag_id));
    out.Put(u'>');
}

// True for the XPS tags a Visual's content is kept with: every tag of the page tag map but the
// FixedPage's own.
bool KeptInVisual(const TagRecord& tag) {
    return tag.namespace_id == kXpsNamespaceId && PageTagName(tag.tag_id) != nullptr &&
           tag.tag_id != kFixedPage && tag.tag_id != kFixedPageResources;
}

}  // namespace

Status RecordElementMarkup(FilterInstance* instance, std::uint32_t tag_id, OwnedText& markup) {
    StreamState& stream = instance->stream;
    markup = {};
    MarkupWriter out;
    out.Put(u'\xFEFF');
    WriteStartTag(tag_id, true, out, instance);
    const std::int32_t depth = stream.tags.depth;
    while (stream.tags.depth >= depth) {
        TagRecord tag{};
        const std::uint16_t result = ReadNextTag(&stream.reader, &tag);
        if (!DeliversTag(result)) {
            return StatusOf(result);
        }
        if (IsEndTag(tag)) {
            if (const Status popped = PopTag(stream.tags, tag); popped != kStatusOk) {
                return popped;
            }
            if (KeptInVisual(tag)) {
                WriteEndTag(tag.tag_id, out);
            }
            continue;
        }
        if (!PushTag(stream.tags, tag)) {
            return kStatusOutOfMemory;
        }
        if (KeptInVisual(tag)) {
            WriteStartTag(tag.tag_id, false, out, instance);
        } else if (tag.namespace_id != kCompatibilityNamespaceId ||
                   (tag.tag_id != kAlternateContent && tag.tag_id != kFallback)) {
            // The page parser reads inside AlternateContent and its Fallback, as the tags
            // around them were not there, and passes over all else.
            if (const Status skipped = SkipElement(&stream.reader, stream.tags);
                skipped != kStatusOk) {
                return skipped;
            }
        }
    }
    if (out.OutOfMemory()) {
        return kStatusOutOfMemory;
    }
    return out.Take(markup) ? kStatusOk : kStatusFailed;
}

}  // namespace xpsfilter
