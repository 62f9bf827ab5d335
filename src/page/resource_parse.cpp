// Resource dictionaries as the page parsers read them: FixedPage.Resources and Canvas.Resources,
// each holding one ResourceDictionary, inline or in a part of its own (Source), which is read
// once per document. Entries are read as their element form is; those of other kinds are
// passed over.
#include "frame/element_loops.h"
#include "frame/heap.h"
#include "markup/geometry.h"
#include "markup/markup.h"
#include "markup/resources.h"
#include "page/page_loop.h"

namespace xpsfilter {
namespace {

// The x:Key of the element whose start tag came last, copied into `key`, which stays empty when
// the element has none. kStatusOutOfMemory when the copy can't be allocated.
Status ReadKey(FilterInstance* instance, OwnedText& key) {
    const char16_t* value = nullptr;
    std::uint32_t units = 0;
    if (UTXMLGetAttribute(&instance->stream.reader, kResourceKeyNamespaceId, "Key", &value,
                          &units) != UT_STATUS_OK ||
        value == nullptr || units <= 1) {
        return kStatusOk;
    }
    return KeepVerbatim(value, units, key);
}

// The entry whose start tag was pushed last, read into `entry` up to and including its end tag.
// Nothing when its kind is not kept: the caller passes it over.
std::optional<Status> ReadEntryValue(std::uint32_t tag_id, ResourceEntry& entry,
                                     FilterInstance* instance) {
    StreamState& stream = instance->stream;
    switch (tag_id) {
        case kPathGeometry: {
            GeometryValue geometry{};
            const Status status = ParsePathGeometry(geometry, instance);
            entry.kind = kResourceGeometry;
            entry.data = geometry.data;
            entry.fill_rule = geometry.fill_rule;
            entry.transform = geometry.transform;
            return status;
        }
        case kSolidColorBrush:
        case kLinearGradientBrush:
        case kRadialGradientBrush:
        case kImageBrush:
        case kVisualBrush: {
            entry.kind = kResourceBrush;
            // An image or a gradient is kept for the page-graphics extension, a visual's
            // content for the text geometry extension.
            if (ReadsFillDetail(instance)) {
                entry.detail = HeapAllocateArray<FillDetail>(1);
                if (entry.detail == nullptr) {
                    return kStatusOutOfMemory;
                }
            }
            const Status status = ParseBrushElement(tag_id, entry.brush, instance, entry.detail);
            if (entry.detail != nullptr && entry.detail->kind == 0) {
                ReleaseFillDetail(entry.detail);
            }
            return status;
        }
        case kCanvas:
        case kPath:
        case kGlyphs: {
            if (!ReadsTextGeometry(instance)) {
                return std::nullopt;  // only a visual brush's content, which the page reads then
            }
            entry.kind = kResourceVisual;
            const Status status = RecordElementMarkup(instance, tag_id, entry.data);
            return status == kStatusFailed ? kStatusOk : status;  // too large: an empty visual
        }
        case kMatrixTransform:
            entry.kind = kResourceTransform;
            static_cast<void>(ParseMatrixTransform(entry.transform, instance));
            return SkipElement(&stream.reader, stream.tags);
        default:
            return std::nullopt;
    }
}

// Reads the entries of the ResourceDictionary whose start tag was pushed last into
// `dictionary`, up to and including its end tag. Later entries may refer to earlier ones.
Status ReadEntries(ResourceDictionary& dictionary, FilterInstance* instance) {
    ResourceScopes* scopes = instance->stream.resources;
    const ResourceDictionary* outer_reading = scopes->reading;
    scopes->reading = &dictionary;
    const Status status = ReadElementContent(
        instance, [](std::uint32_t tag_id) { return tag_id == kResourceDictionary; },
        [&](std::uint32_t tag_id) -> std::optional<Status> {
            ResourceEntry entry{};
            if (const Status key = ReadKey(instance, entry.key); key != kStatusOk) {
                return key;
            }
            if (entry.key.length == 0) {
                return std::nullopt;  // an entry without a key is passed over
            }
            const std::optional<Status> read = ReadEntryValue(tag_id, entry, instance);
            if (!read) {
                ReleaseResourceEntry(entry);
                return std::nullopt;
            }
            if (*read != kStatusOk) {
                ReleaseResourceEntry(entry);
                return read;
            }
            return AddResource(dictionary, entry);
        });
    scopes->reading = outer_reading;
    return status;
}

// The name a remote dictionary is cached under: its Source when it starts from the package
// root, else the Source after the folder of the page's own name. Two spellings of one part are
// read twice, never mixed up.
bool CacheName(const PageRecord& page, const OwnedText& source, OwnedText& name) {
    std::uint32_t folder = 0;
    if (source.text[0] != u'/' && page.source.text != nullptr) {
        for (std::uint32_t i = 0; i + 1 < page.source.length; ++i) {
            if (page.source.text[i] == u'/') {
                folder = i + 1;
            }
        }
    }
    auto* text = HeapAllocateArray<char16_t>(std::size_t{folder} + source.length);
    if (text == nullptr) {
        return false;
    }
    for (std::uint32_t i = 0; i < folder; ++i) {
        text[i] = page.source.text[i];
    }
    for (std::uint32_t i = 0; i < source.length; ++i) {
        text[folder + i] = source.text[i];
    }
    name = {folder + source.length, text};
    return true;
}

// Reads the part `part` as a dictionary on a reader and tag stack of its own, the page's kept
// aside meanwhile. Its root must be a ResourceDictionary without a Source of its own, so that no
// chain of parts can form. Gives kStatusFailed when it is not, or when its markup can't be read;
// kStatusOutOfMemory when the dictionary can't be held.
Status ReadRemotePart(PKGFile* part, ResourceDictionary& dictionary, FilterInstance* instance) {
    StreamState& stream = instance->stream;
    const UTXMLReader page_reader = stream.reader;
    const TagStack page_tags = stream.tags;
    stream.reader = {};
    stream.tags = {};
    ResourceScopes* scopes = stream.resources;
    const std::uint32_t outer_alone = scopes->reading_alone;
    scopes->reading_alone = 1;
    Status status = kStatusFailed;
    if (SetUpReader(instance, part, PageTagMaps(), 1) == kStatusOk) {
        TagRecord tag{};
        const char16_t* source = nullptr;
        std::uint32_t units = 0;
        if (DeliversTag(ReadNextTag(&stream.reader, &tag)) && !IsEndTag(tag) &&
            tag.namespace_id == kXpsNamespaceId && tag.tag_id == kResourceDictionary &&
            UTXMLGetAttribute(&stream.reader, kXpsNamespaceId, "Source", &source, &units) !=
                UT_STATUS_OK) {
            status =
                PushTag(stream.tags, tag) ? ReadEntries(dictionary, instance) : kStatusOutOfMemory;
        }
        static_cast<void>(CloseReader(instance));  // what was read is judged by its status
    }
    ClearReader(instance);
    ReleaseTagStack(stream.tags);
    stream.reader = page_reader;
    stream.tags = page_tags;
    scopes->reading_alone = outer_alone;
    return status == kStatusOk || status == kStatusOutOfMemory ? status : kStatusFailed;
}

// The index of the document's remote dictionary that `source` names, read now when it was not
// before. A part that can't be read as a dictionary is remembered as one without entries, so
// that no page reads it again; one that can't be held for lack of memory is not remembered, and
// the next page that names it reads it again. -1 when the dictionary, its name or the list
// can't be held.
std::int32_t RemoteDictionaryFor(PageRecord* page, const OwnedText& source,
                                 FilterInstance* instance) {
    DocRecord* document = instance->stream.resources->document;
    OwnedText name{};
    if (document == nullptr || !CacheName(*page, source, name)) {
        return -1;
    }
    for (std::int32_t i = 0; i < document->remote_count; ++i) {
        if (SameText(document->remotes[i].name, name)) {
            ReleaseText(name);
            return i;
        }
    }
    auto* grown = GrowByOne(document->remotes, document->remote_count);
    if (grown == nullptr) {
        ReleaseText(name);
        return -1;
    }
    document->remotes = grown;
    RemoteDictionary remote{.name = name};
    PKGFile* part = nullptr;
    const bool opened = PKGOpenFileByTarget(&part, source.text, page->part) == PKG_STATUS_OK;
    const Status read = opened ? ReadRemotePart(part, remote.dictionary, instance) : kStatusFailed;
    PKGCloseFile(part);
    if (read != kStatusOk) {
        ReleaseDictionary(remote.dictionary);
        if (read == kStatusOutOfMemory) {
            ReleaseText(remote.name);
            return -1;
        }
        remote.failed = 1;
    }
    document->remotes[document->remote_count] = remote;
    return document->remote_count++;
}

// Puts a dictionary in scope for `canvas`; kStatusOutOfMemory when the list can't grow, and an
// owned dictionary is then released.
Status AddScope(std::int32_t canvas, std::int32_t remote, ResourceDictionary& owned,
                FilterInstance* instance) {
    ResourceScopes& scopes = *instance->stream.resources;
    auto* grown = GrowByOne(scopes.scopes, scopes.count);
    if (grown == nullptr) {
        ReleaseDictionary(owned);
        return kStatusOutOfMemory;
    }
    scopes.scopes = grown;
    scopes.scopes[scopes.count++] = {.canvas = canvas, .remote = remote, .owned = owned};
    owned = {};
    return kStatusOk;
}

// The ResourceDictionary whose start tag was pushed last: remote or inline, into scope.
Status ReadDictionary(PageRecord* page, std::int32_t canvas, FilterInstance* instance) {
    StreamState& stream = instance->stream;
    const char16_t* value = nullptr;
    std::uint32_t units = 0;
    ResourceDictionary owned{};
    if (UTXMLGetAttribute(&stream.reader, kXpsNamespaceId, "Source", &value, &units) ==
            UT_STATUS_OK &&
        value != nullptr && units > 1) {
        OwnedText source{};
        if (!CopyName(value, units, source)) {
            return kStatusOutOfMemory;
        }
        const std::int32_t remote = RemoteDictionaryFor(page, source, instance);
        ReleaseText(source);
        if (remote < 0) {
            return kStatusOutOfMemory;
        }
        const Status skipped = SkipElement(&stream.reader, stream.tags);
        const Status added = AddScope(canvas, remote, owned, instance);
        return skipped != kStatusOk ? skipped : added;
    }
    const Status read = ReadEntries(owned, instance);
    const Status added = AddScope(canvas, -1, owned, instance);
    return read != kStatusOk ? read : added;
}

bool IsResourcesElement(std::uint32_t tag_id) {
    return tag_id == kFixedPageResources || tag_id == kCanvasResources;
}

}  // namespace

Status ParseResources(PageRecord* page, std::int32_t current_canvas, FilterInstance* instance) {
    if (instance->stream.resources == nullptr) {
        StreamState& stream = instance->stream;
        return SkipElement(&stream.reader, stream.tags);
    }
    bool read = false;
    return ReadElementContent(instance, IsResourcesElement,
                              [&](std::uint32_t tag_id) -> std::optional<Status> {
                                  if (tag_id != kResourceDictionary || read) {
                                      return std::nullopt;  // one dictionary each
                                  }
                                  read = true;
                                  return ReadDictionary(page, current_canvas, instance);
                              });
}

void LeaveCanvasResources(std::int32_t canvas, FilterInstance* instance) {
    ResourceScopes* scopes = instance->stream.resources;
    while (scopes != nullptr && scopes->count > 0 &&
           scopes->scopes[scopes->count - 1].canvas == canvas && canvas >= 0) {
        ReleaseDictionary(scopes->scopes[--scopes->count].owned);
    }
}

void ReleaseResourceScopes(ResourceScopes& scopes) {
    ReleaseList(scopes.count, scopes.scopes,
                [](ResourceScope& scope) { ReleaseDictionary(scope.owned); });
    scopes = {};
}

}  // namespace xpsfilter
