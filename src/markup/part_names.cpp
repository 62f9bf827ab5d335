// Part names resolved from the page that refers to them, and written as UTF-8 for the host.
#include "frame/host_calls.h"
#include "frame/instance.h"
#include "markup/markup.h"
#include "xpscommon/unicode.h"

namespace xpsfilter {

bool HasScheme(const char16_t* reference, std::uint32_t units) {
    std::uint32_t letters = 0;
    while (letters < units && ((reference[letters] >= u'a' && reference[letters] <= u'z') ||
                               (reference[letters] >= u'A' && reference[letters] <= u'Z'))) {
        ++letters;
    }
    return letters > 0 && letters < units && reference[letters] == u':';
}

bool ResolveFromPage(const char16_t* reference, std::uint32_t units, const PageRecord& page,
                     FilterInstance* instance, OwnedText& name) {
    const StreamState& stream = instance->stream;
    const std::int32_t index = stream.position.document_index;
    const OwnedText none{};
    const OwnedText& document_source =
        index >= 0 && index < stream.document_count ? stream.documents[index].source : none;
    OwnedText document{};
    OwnedText page_name{};
    const bool resolved =
        ResolvePartName(none, document_source.text != nullptr ? document_source.text : u"",
                        document_source.length, document) &&
        ResolvePartName(document, page.source.text != nullptr ? page.source.text : u"",
                        page.source.length, page_name) &&
        ResolvePartName(page_name, reference, units, name);
    ReleaseText(document);
    ReleaseText(page_name);
    return resolved;
}

std::size_t NameAsUtf8(const OwnedText& name, char* out, std::size_t capacity) {
    std::size_t bytes = 0;
    for (std::uint32_t i = 0; name.text != nullptr && i + 1 < name.length; ++i) {
        char32_t code = name.text[i];
        if (xpscommon::IsHighSurrogate(code) && i + 2 < name.length &&
            xpscommon::IsLowSurrogate(name.text[i + 1])) {
            code = xpscommon::JoinSurrogates(code, name.text[++i]);
        } else if (xpscommon::IsSurrogate(code)) {
            code = xpscommon::kReplacementCharacter;
        }
        char encoded[4];
        std::size_t count = 0;
        if (code < 0x80) {
            encoded[count++] = static_cast<char>(code);
        } else if (code < 0x800) {
            encoded[count++] = static_cast<char>(0xC0 | (code >> 6));
            encoded[count++] = static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            encoded[count++] = static_cast<char>(0xE0 | (code >> 12));
            encoded[count++] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            encoded[count++] = static_cast<char>(0x80 | (code & 0x3F));
        } else {
            encoded[count++] = static_cast<char>(0xF0 | (code >> 18));
            encoded[count++] = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            encoded[count++] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            encoded[count++] = static_cast<char>(0x80 | (code & 0x3F));
        }
        if (bytes + count > capacity) {
            return kNameTooLong;
        }
        for (std::size_t k = 0; k < count; ++k) {
            out[bytes++] = encoded[k];
        }
    }
    return bytes;
}

void OutputElementName(const OwnedText& name, FilterInstance* instance) {
    constexpr std::size_t kMostNameBytes = std::size_t{4} << 10;
    if (name.length <= 1 || !ReadsDocumentStructure(instance)) {
        return;
    }
    char bytes[kMostNameBytes];
    const std::size_t count = NameAsUtf8(name, bytes, kMostNameBytes);
    if (count != kNameTooLong) {
        OutGraphicAttr(instance, XPS_GRAPHIC_ELEMENT_NAME, static_cast<std::uint32_t>(count),
                       bytes);
    }
}

}  // namespace xpsfilter
