#include "markup/links.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "frame/heap.h"
#include "frame/host_calls.h"
#include "frame/instance.h"
#include "markup/markup.h"

namespace xpsfilter {
namespace {

char16_t Folded(char16_t unit) {
    return unit >= u'A' && unit <= u'Z' ? static_cast<char16_t>(unit - u'A' + u'a') : unit;
}

// Part names compare without regard to ASCII case.
bool SameName(const OwnedText& a, const OwnedText& b) {
    if (a.length != b.length || a.text == nullptr || b.text == nullptr) {
        return false;
    }
    for (std::uint32_t i = 0; i < a.length; ++i) {
        if (Folded(a.text[i]) != Folded(b.text[i])) {
            return false;
        }
    }
    return true;
}

bool SameText(const char16_t* text, std::uint32_t units, const OwnedText& name) {
    // `units` without a zero; `name.length` with it.
    return name.text != nullptr && name.length == units + 1 &&
           std::equal(text, text + units, name.text);
}

// The name of document `index`'s FixedDocument part, or of page `page` of it (-1: the document's
// part), from the package root.
bool PartNameOf(const StreamState& stream, std::int32_t index, std::int32_t page, OwnedText& name) {
    const DocRecord& document = stream.documents[index];
    const OwnedText none{};
    const char16_t* source = document.source.text != nullptr ? document.source.text : u"";
    if (page < 0) {
        return ResolvePartName(none, source, document.source.length, name);
    }
    OwnedText document_name{};
    const PageRecord& record = document.pages[page];
    const bool resolved =
        ResolvePartName(none, source, document.source.length, document_name) &&
        ResolvePartName(document_name, record.source.text != nullptr ? record.source.text : u"",
                        record.source.length, name);
    ReleaseText(document_name);
    return resolved;
}

std::int32_t SequenceIndex(const StreamState& stream, std::int32_t document, std::int32_t page) {
    std::int32_t index = page;
    for (std::int32_t d = 0; d < document; ++d) {
        index += stream.documents[d].page_count;
    }
    return index;
}

LinkTarget Found(const StreamState& stream, std::int32_t document, std::int32_t page) {
    return {document, page, SequenceIndex(stream, document, page)};
}

constexpr LinkTarget kNoTarget{-1, -1, -1};

// The page of `document` with a LinkTarget named `fragment`, or -1.
std::int32_t PageWithTarget(const DocRecord& document, const char16_t* fragment,
                            std::uint32_t units) {
    for (std::int32_t p = 0; p < document.page_count && document.pages != nullptr; ++p) {
        const PageRecord& page = document.pages[p];
        for (std::int32_t t = 0; t < page.link_target_count; ++t) {
            if (SameText(fragment, units, page.link_targets[t])) {
                return p;
            }
        }
    }
    return -1;
}

// The fragment read as a page number from 1, or 0.
std::int32_t PageNumber(const char16_t* fragment, std::uint32_t units) {
    if (units == 0 || units > 9) {
        return 0;
    }
    std::int32_t number = 0;
    for (std::uint32_t i = 0; i < units; ++i) {
        if (fragment[i] < u'0' || fragment[i] > u'9') {
            return 0;
        }
        number = number * 10 + (fragment[i] - u'0');
    }
    return number;
}

// True when document `document`'s part (`page` -1) or its page `page` is named `name`; nothing
// when the part's name can't be allocated.
std::optional<bool> Names(const StreamState& stream, std::int32_t document, std::int32_t page,
                          const OwnedText& name) {
    OwnedText candidate{};
    if (!PartNameOf(stream, document, page, candidate)) {
        return std::nullopt;
    }
    const bool same = SameName(candidate, name);
    ReleaseText(candidate);
    return same;
}

// The document (and page, or -1) that the part name `name` names; document -1 for none; nothing
// when a name it is compared with can't be allocated.
std::optional<LinkTarget> PartNamed(const StreamState& stream, const OwnedText& name) {
    for (std::int32_t d = 0; d < stream.document_count; ++d) {
        const std::optional<bool> same = Names(stream, d, -1, name);
        if (!same || *same) {
            return same ? std::optional<LinkTarget>(LinkTarget{d, -1, -1}) : std::nullopt;
        }
    }
    for (std::int32_t d = 0; d < stream.document_count; ++d) {
        for (std::int32_t p = 0; p < stream.documents[d].page_count; ++p) {
            const std::optional<bool> same = Names(stream, d, p, name);
            if (!same || *same) {
                return same ? std::optional<LinkTarget>(LinkTarget{d, p, -1}) : std::nullopt;
            }
        }
    }
    return kNoTarget;
}

}  // namespace

void AddPoint(LinkArea& area, double x, double y) {
    if (!std::isfinite(x) || !std::isfinite(y)) {
        return;
    }
    if (!area.any) {
        area = {.any = true, .left = x, .top = y, .right = x, .bottom = y, .unknown = area.unknown};
        return;
    }
    area.left = std::min(area.left, x);
    area.top = std::min(area.top, y);
    area.right = std::max(area.right, x);
    area.bottom = std::max(area.bottom, y);
}

void AddArea(LinkArea& area, const LinkArea& other) {
    area.unknown = area.unknown || other.unknown;
    if (other.any) {
        AddPoint(area, other.left, other.top);
        AddPoint(area, other.right, other.bottom);
    }
}

void CanvasToPage(const PageRecord& page, std::int32_t canvas, double& x, double& y) {
    // The parent chain only points to earlier canvases, so the walk ends.
    while (canvas >= 0 && canvas < page.canvas_count && page.canvases != nullptr) {
        const CanvasRecord& record = page.canvases[canvas];
        const TransformValue& t = record.transform;
        if (t.present != 0) {
            const double mapped_x = t.m11 * x + t.m21 * y + t.offset_x;
            y = t.m12 * x + t.m22 * y + t.offset_y;
            x = mapped_x;
        }
        canvas = record.parent < canvas ? record.parent : -1;
    }
}

Status PagePartName(FilterInstance* instance, std::int32_t document, std::int32_t page,
                    OwnedText& name) {
    const StreamState& stream = instance->stream;
    if (document < 0 || document >= stream.document_count || page < 0 ||
        page >= stream.documents[document].page_count) {
        return kStatusFailed;
    }
    return PartNameOf(stream, document, page, name) ? kStatusOk : kStatusOutOfMemory;
}

std::optional<LinkTarget> ResolveLink(const char16_t* uri, std::uint32_t units,
                                      const OwnedText& base, std::int32_t document,
                                      FilterInstance* instance) {
    const StreamState& stream = instance->stream;
    std::uint32_t length = 0;  // without the zero
    while (length < units && uri != nullptr && uri[length] != u'\0') {
        ++length;
    }
    if (length == 0 || HasScheme(uri, length)) {
        return kNoTarget;
    }
    std::uint32_t hash = 0;
    while (hash < length && uri[hash] != u'#') {
        ++hash;
    }
    const char16_t* fragment = hash < length ? uri + hash + 1 : uri + length;
    const std::uint32_t fragment_units = hash < length ? length - hash - 1 : 0;
    LinkTarget named = {document, -1, -1};
    bool any_document = true;
    if (hash > 0) {
        // The part before the fragment: a zero-terminated copy, resolved from the page's part.
        auto* reference = HeapAllocateArray<char16_t>(hash + 1);
        if (reference == nullptr) {
            return std::nullopt;
        }
        std::copy(uri, uri + hash, reference);
        OwnedText name{};
        const bool resolved = ResolvePartName(base, reference, hash + 1, name);
        HeapFree(reference);
        const std::optional<LinkTarget> part =
            resolved ? PartNamed(stream, name) : std::optional<LinkTarget>();
        ReleaseText(name);
        if (!part) {
            return std::nullopt;
        }
        if (part->document >= 0) {
            named = *part;
            any_document = false;
        }
        if (named.page >= 0 && fragment_units == 0) {
            return Found(stream, named.document, named.page);
        }
    }
    if (fragment_units == 0) {
        return kNoTarget;
    }
    // By LinkTarget name: the named (or current) document first, then the others.
    const std::int32_t first = named.document;
    for (std::int32_t step = -1; step < stream.document_count; ++step) {
        const std::int32_t d = step < 0 ? first : step;
        if (d < 0 || d >= stream.document_count || (step >= 0 && (d == first || !any_document))) {
            continue;
        }
        const std::int32_t p = PageWithTarget(stream.documents[d], fragment, fragment_units);
        if (p >= 0) {
            return Found(stream, d, p);
        }
    }
    const std::int32_t number = PageNumber(fragment, fragment_units);
    if (first >= 0 && first < stream.document_count && number >= 1 &&
        number <= stream.documents[first].page_count) {
        return Found(stream, first, number - 1);
    }
    return kNoTarget;
}

void OutputLink(const OwnedText& uri, const LinkArea& area, std::uint32_t element,
                FilterInstance* instance) {
    if (uri.text == nullptr || uri.length <= 1 || !area.any || area.unknown) {
        return;
    }
    constexpr std::size_t kMostUriBytes = std::size_t{4} << 10;
    struct {
        XpsLinkRecord link;
        char uri[kMostUriBytes];
    } block{};
    const std::size_t bytes = NameAsUtf8(uri, block.uri, kMostUriBytes);
    if (bytes == kNameTooLong) {
        return;
    }
    const std::int32_t document = instance->stream.position.document_index;
    OwnedText base{};
    const Status named =
        PagePartName(instance, document, instance->stream.position.page_index, base);
    const std::optional<LinkTarget> target =
        named == kStatusOk
            ? ResolveLink(uri.text, uri.length, base, document, instance)
            : (named == kStatusOutOfMemory ? std::nullopt : std::optional<LinkTarget>(kNoTarget));
    ReleaseText(base);
    if (!target) {
        OutSignal(instance, XPS_SIGNAL_FAILED);
        return;
    }
    block.link = {.area = {area.left, area.top, area.right - area.left, area.bottom - area.top},
                  .target_document = target->document,
                  .target_page = target->page,
                  .target_index = target->index,
                  .element = element,
                  .uri_bytes = static_cast<std::uint32_t>(bytes),
                  .zero = 0};
    OutGraphic(instance, XPS_GRAPHIC_LINK,
               static_cast<std::uint32_t>(sizeof(XpsLinkRecord) + bytes), &block);
}

}  // namespace xpsfilter
