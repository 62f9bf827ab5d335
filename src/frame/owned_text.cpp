#include "frame/owned_text.h"

#include "frame/conversions.h"
#include "frame/heap.h"
#include "frame/xml_references.h"

namespace xpsfilter {

std::uint32_t PercentDecode(const char16_t* units, std::uint32_t count, char16_t* destination) {
    std::uint32_t written = 0;
    ForEachDecodedUnit(units, count, [&](char16_t unit) { destination[written++] = unit; });
    return written;
}

namespace {

// `text` released, and room for `count` units in its place; null when there is none.
char16_t* FreshText(std::uint32_t count, OwnedText& text) {
    ReleaseText(text);
    return HeapAllocateArray<char16_t>(count);
}

}  // namespace

bool CopyDecoded(const char16_t* value, std::uint32_t count, OwnedText& text) {
    char16_t* copy = FreshText(count, text);
    if (copy == nullptr) {
        return false;
    }
    text.text = copy;
    text.length = PercentDecode(value, count, copy);
    return true;
}

bool CopyName(const char16_t* value, std::uint32_t count, OwnedText& text) {
    char16_t* copy = FreshText(count, text);
    if (copy == nullptr) {
        return false;
    }
    const std::uint32_t resolved = ResolveXmlReferences(value, count, copy);
    // Percent-decoding in place: each unit is written at or before the unit being read.
    text = {.length = PercentDecode(copy, resolved, copy), .text = copy};
    return true;
}

Status KeepName(const char16_t* value, std::uint32_t count, OwnedText& text) {
    if (value == nullptr) {
        return kStatusNoValue;
    }
    return CopyName(value, count, text) ? kStatusOk : kStatusOutOfMemory;
}

bool CopyTitle(const char16_t* value, std::uint32_t count, OwnedText& text) {
    char16_t* copy = FreshText(count, text);
    if (copy == nullptr) {
        return false;
    }
    const std::uint32_t resolved = ResolveXmlReferences(value, count, copy);
    if (resolved > 0) {
        copy[resolved - 1] = u'\0';
    }
    text = {.length = resolved, .text = copy};
    return true;
}

bool CopyVerbatim(const char16_t* value, std::uint32_t count, OwnedText& text) {
    char16_t* copy = FreshText(count, text);
    if (copy == nullptr) {
        return false;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        copy[i] = value[i];
    }
    if (count > 0) {
        copy[count - 1] = u'\0';
    }
    text = {.length = count, .text = copy};
    return true;
}

Status KeepVerbatim(const char16_t* value, std::uint32_t count, OwnedText& text) {
    if (value == nullptr) {
        return kStatusNoValue;
    }
    return CopyVerbatim(value, count, text) ? kStatusOk : kStatusOutOfMemory;
}

bool ResolvePartName(const OwnedText& base, const char16_t* reference, std::uint32_t units,
                     OwnedText& name) {
    while (units > 0 && reference[units - 1] == u'\0') {
        --units;
    }
    std::uint32_t folder = 0;  // the base's units up to and including its last "/"
    if (units == 0 || reference[0] != u'/') {
        for (std::uint32_t i = 0; base.text != nullptr && i < base.length && base.text[i] != 0;
             ++i) {
            if (base.text[i] == u'/') {
                folder = i + 1;
            }
        }
    }
    const std::uint64_t total = std::uint64_t{folder} + units + 2;
    auto* joined = HeapAllocateArray<char16_t>(static_cast<std::size_t>(total));
    if (joined == nullptr || total > UINT32_MAX) {
        HeapFree(joined);
        return false;
    }
    // The joined name, then its segments copied over it one by one.
    std::uint32_t length = 0;
    if (folder == 0 && (units == 0 || reference[0] != u'/')) {
        joined[length++] = u'/';
    }
    for (std::uint32_t i = 0; i < folder; ++i) {
        joined[length++] = base.text[i];
    }
    for (std::uint32_t i = 0; i < units; ++i) {
        joined[length++] = reference[i];
    }
    std::uint32_t out = 0;
    for (std::uint32_t at = 0; at < length;) {
        std::uint32_t end = at + 1;
        while (end < length && joined[end] != u'/') {
            ++end;
        }
        // The segment runs from at + 1 to end: "/name".
        const std::uint32_t size = end - at - 1;
        const bool dot = size == 1 && joined[at + 1] == u'.';
        const bool dots = size == 2 && joined[at + 1] == u'.' && joined[at + 2] == u'.';
        if (dots) {
            while (out > 0 && joined[--out] != u'/') {
            }
        } else if (!dot) {
            for (std::uint32_t i = at; i < end; ++i) {
                joined[out++] = joined[i];
            }
        }
        at = end;
    }
    if (out == 0) {
        joined[out++] = u'/';
    }
    joined[out++] = u'\0';
    ReleaseText(name);
    name = {out, joined};
    return true;
}

Status KeepDecoded(const char16_t* value, std::uint32_t count, OwnedText& text) {
    if (value == nullptr) {
        return kStatusNoValue;
    }
    return CopyDecoded(value, count, text) ? kStatusOk : kStatusOutOfMemory;
}

void ReleaseText(OwnedText& text) {
    HeapFree(text.text);
    text = {};
}

}  // namespace xpsfilter
