// Colours given in a colour space of their own: "ContextColor", an ICC profile part of the
// package, then the alpha and the profile's channels, each from 0 to 1. Each profile is read once
// a stream, into a Little CMS transform to sRGB (relative colorimetric, black points
// compensated) that its colours share. A profile that can't be had or used gives its colours by
// their channels alone: one a grey, three RGB, four (or the first four of more) CMYK. Either way
// the colour is what the host receives as the brush's colour, in every mode.
//
// Little CMS allocates on the process heap, not the filter's: it does not come through its own
// allocations failing (2.14 leaks, or crashes, when they do), and the filter's tests make the
// filter's fail one by one.
#include <lcms2.h>

#include <algorithm>
#include <cmath>

#include "frame/heap.h"
#include "frame/part_bytes.h"
#include "markup/markup.h"
#include "xpsfilter/marlbase.h"

namespace xpsfilter {
namespace {

constexpr std::uint32_t kMostUriUnits = 1024;
constexpr std::size_t kMostProfileBytes = std::size_t{16} << 20;
constexpr std::int32_t kMostProfiles = 64;
constexpr std::uint32_t kMostChannels = 8;

void IgnoreProfileError(cmsContext /*context*/, cmsUInt32Number /*code*/, const char* /*text*/) {}

bool IsBlank(char16_t unit) {
    return unit == u' ' || unit == u'\t' || unit == u'\r' || unit == u'\n';
}

// A context colour's parts: its profile's URI and its numbers.
struct ContextColorText {
    const char16_t* uri;
    std::uint32_t uri_units;
    double numbers[kMostChannels + 1];  // the alpha, then the channels
    std::uint32_t count;
};

// After "ContextColor": blanks, the URI, blanks, then two to nine comma-separated numbers.
bool SplitContextColor(const char16_t* text, std::uint32_t length, ContextColorText& parts) {
    const std::uint32_t end = length - 1;  // the zero
    std::uint32_t at = 12;                 // "ContextColor"
    while (at < end && IsBlank(text[at])) {
        ++at;
    }
    parts.uri = text + at;
    while (at < end && !IsBlank(text[at])) {
        ++at;
    }
    parts.uri_units = static_cast<std::uint32_t>(text + at - parts.uri);
    parts.count = 0;
    while (true) {
        while (at < end && IsBlank(text[at])) {
            ++at;
        }
        std::uint16_t consumed = 0;
        if (parts.count == kMostChannels + 1 || at >= end ||
            UTXMLGetDouble(text + at, &parts.numbers[parts.count], &consumed) != 0 ||
            consumed == 0 || !std::isfinite(parts.numbers[parts.count])) {
            return false;
        }
        ++parts.count;
        at += consumed;
        while (at < end && IsBlank(text[at])) {
            ++at;
        }
        if (at >= end) {
            break;
        }
        if (text[at] != u',') {
            return false;
        }
        ++at;
    }
    return parts.uri_units > 0 && parts.uri_units <= kMostUriUnits && parts.count >= 2;
}

std::uint32_t Byte(double fraction) {
    return static_cast<std::uint32_t>(std::lround(std::clamp(fraction, 0.0, 1.0) * 255));
}

// The channels without their profile.
ColorValue PlainColor(const double* channels, std::uint32_t count) {
    if (count < 3) {
        const std::uint32_t grey = Byte(channels[0]);
        return grey | grey << 8 | grey << 16;
    }
    if (count == 3) {
        return Byte(channels[0]) | Byte(channels[1]) << 8 | Byte(channels[2]) << 16;
    }
    const double black = std::clamp(channels[3], 0.0, 1.0);
    ColorValue color = 0;
    for (int c = 0; c < 3; ++c) {
        color |= Byte((1 - std::clamp(channels[c], 0.0, 1.0)) * (1 - black)) << (8 * c);
    }
    return color;
}

cmsContext ProfileContext(ColorProfileTable& table) {
    if (table.context == nullptr) {
        cmsContext context = cmsCreateContext(nullptr, nullptr);
        if (context != nullptr) {
            cmsSetLogErrorHandlerTHR(context, &IgnoreProfileError);
        }
        table.context = context;
    }
    return static_cast<cmsContext>(table.context);
}

// The profile's transform to sRGB from 16-bit channels, or null when it can't be made.
void* MakeTransform(cmsContext context, const std::uint8_t* bytes, std::size_t size,
                    std::uint32_t& channels) {
    cmsHPROFILE profile =
        cmsOpenProfileFromMemTHR(context, bytes, static_cast<cmsUInt32Number>(size));
    if (profile == nullptr) {
        return nullptr;
    }
    cmsHPROFILE srgb = cmsCreate_sRGBProfileTHR(context);
    const cmsUInt32Number count = cmsChannelsOf(cmsGetColorSpace(profile));
    cmsHTRANSFORM transform = nullptr;
    if (srgb != nullptr && count >= 1 && count <= kMostChannels) {
        channels = count;
        // Not tabulated on a grid first: that costs tens of milliseconds for a CMYK profile, and
        // a page's colours are few.
        transform = cmsCreateTransformTHR(context, profile, CHANNELS_SH(count) | BYTES_SH(2), srgb,
                                          TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC,
                                          cmsFLAGS_BLACKPOINTCOMPENSATION | cmsFLAGS_NOOPTIMIZE);
    }
    if (srgb != nullptr) {
        cmsCloseProfile(srgb);
    }
    cmsCloseProfile(profile);
    return transform;
}

// The table's record of the profile part `name`, read when first named (`name` then moves into
// it); null when the table is full, or when memory ran out (the profile is tried again then).
const ColorProfileRecord* FindProfile(ColorProfileTable& table, OwnedText& name,
                                      FilterInstance* instance) {
    for (std::int32_t i = 0; i < table.count; ++i) {
        if (SameText(table.records[i].name, name)) {
            return &table.records[i];
        }
    }
    PKGFile* page = instance->stream.page_part;
    auto* grown = table.count < kMostProfiles ? GrowByOne(table.records, table.count) : nullptr;
    if (grown == nullptr || page == nullptr) {
        return nullptr;
    }
    table.records = grown;
    ColorProfileRecord record{};
    PKGFile* part = nullptr;
    std::uint8_t* bytes = nullptr;
    std::size_t size = 0;
    Status read = kStatusFailed;
    if (PKGOpenFileByTarget(&part, name.text, page) == PKG_STATUS_OK) {
        read = ReadWholePart(part, kMostProfileBytes, &bytes, &size);
        PKGCloseFile(part);
    }
    cmsContext context = read == kStatusOk ? ProfileContext(table) : nullptr;
    if (context != nullptr) {
        record.transform = MakeTransform(context, bytes, size, record.channels);
    }
    HeapFree(bytes);
    if (read == kStatusOutOfMemory || (read == kStatusOk && context == nullptr)) {
        return nullptr;
    }
    record.name = name;
    name = {};
    table.records[table.count] = record;
    return &table.records[table.count++];
}

ColorProfileTable* ProfileTable(FilterInstance* instance) {
    StreamState& stream = instance->stream;
    if (stream.color_profiles == nullptr) {
        stream.color_profiles = HeapAllocateArray<ColorProfileTable>(1);
    }
    return stream.color_profiles;
}

}  // namespace

bool IsContextColor(const char16_t* text, std::uint32_t length) {
    constexpr char16_t kWord[] = u"ContextColor";
    constexpr std::uint32_t kWordUnits = sizeof kWord / sizeof kWord[0] - 1;
    return text != nullptr && length > kWordUnits + 1 &&
           std::equal(kWord, kWord + kWordUnits, text) && IsBlank(text[kWordUnits]);
}

Status ReadContextColor(const char16_t* text, std::uint32_t length, FilterInstance* instance,
                        ColorValue& color, std::uint32_t& alpha) {
    color = 0;
    alpha = 255;
    ContextColorText parts{};
    if (!IsContextColor(text, length) || !SplitContextColor(text, length, parts)) {
        return kStatusFailed;
    }
    alpha = Byte(parts.numbers[0]);
    const double* channels = parts.numbers + 1;
    const std::uint32_t count = parts.count - 1;
    char16_t uri[kMostUriUnits + 1];
    std::copy_n(parts.uri, parts.uri_units, uri);
    uri[parts.uri_units] = 0;
    OwnedText name{};
    ColorProfileTable* table = ProfileTable(instance);
    const ColorProfileRecord* profile = table != nullptr && CopyName(uri, parts.uri_units + 1, name)
                                            ? FindProfile(*table, name, instance)
                                            : nullptr;
    ReleaseText(name);
    if (profile == nullptr || profile->transform == nullptr || profile->channels != count) {
        CountInReport(instance, &PageReportValue::colors_without_profile);
        color = PlainColor(channels, count);
        return kStatusOk;
    }
    cmsUInt16Number input[kMostChannels] = {};
    for (std::uint32_t c = 0; c < count; ++c) {
        input[c] =
            static_cast<cmsUInt16Number>(std::lround(std::clamp(channels[c], 0.0, 1.0) * 65535));
    }
    std::uint8_t rgb[3] = {};
    cmsDoTransform(static_cast<cmsHTRANSFORM>(profile->transform), input, rgb, 1);
    color = rgb[0] | static_cast<ColorValue>(rgb[1]) << 8 | static_cast<ColorValue>(rgb[2]) << 16;
    return kStatusOk;
}

void ReleaseColorProfiles(FilterInstance* instance) {
    ColorProfileTable*& table = instance->stream.color_profiles;
    if (table == nullptr) {
        return;
    }
    for (std::int32_t i = 0; i < table->count; ++i) {
        ReleaseText(table->records[i].name);
        if (table->records[i].transform != nullptr) {
            cmsDeleteTransform(static_cast<cmsHTRANSFORM>(table->records[i].transform));
        }
    }
    HeapFree(table->records);
    if (table->context != nullptr) {
        cmsDeleteContext(static_cast<cmsContext>(table->context));
    }
    HeapFree(table);
    table = nullptr;
}

}  // namespace xpsfilter
