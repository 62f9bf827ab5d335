#include "info_sink.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "json.h"
#include "text_sink.h"
#include "xpsfilter/filter.h"
#include "xpsfilter/host.h"
#include "xpsfilter/routines.h"

namespace xpshost {
namespace {

constexpr std::uint32_t kGlyphRunCode = 786;
constexpr std::uint32_t kPathBegin = 778;

const char* PropertyName(std::int64_t code) {
    static constexpr const char* kNames[] = {
        "title",          "subject",  "creator",    "keywords", "description",
        "lastModifiedBy", "revision", "created",    "modified", "category",
        "contentStatus",  "language", "identifier", "version"};
    return code >= 1 && code <= 14 ? kNames[code - 1] : "unknown";
}

std::string Utf8(const std::vector<std::uint16_t>& units) {
    std::string text;
    std::uint16_t pending = 0;
    for (const std::uint16_t unit : units) {
        AppendUtf16Unit(unit, pending, text);
    }
    FinishUtf16(pending, text);
    return text;
}

}  // namespace

std::string JsonString(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof(escaped), "\\u%04x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

void InfoSink::SectionStarts(const PositionRecord& position) {
    pages_.push_back({.document = position.document_index + 1, .page = position.page_index + 1});
}

void InfoSink::Receive(RoutineCall call) {
    Page* page = pages_.empty() ? nullptr : &pages_.back();
    switch (call.id) {
        case XPS_ROUTINE_OUT_PAGE_HEADER:
            if (page != nullptr && call.data.size() >= 20) {
                std::int32_t size[2];
                std::memcpy(size, call.data.data() + 12, sizeof(size));
                page->width = size[0];
                page->height = size[1];
            }
            break;
        case XPS_ROUTINE_OUT_GRAPHIC:
            if (page != nullptr && call.args[0] == kGlyphRunCode) {
                ++page->glyph_runs;
            } else if (page != nullptr && call.args[0] == kPathBegin) {
                ++page->paths;
            }
            break;
        case XPS_ROUTINE_OUT_FONT_NAME:
            fonts_.emplace_back(call.args[0], Utf8(call.units));
            break;
        case XPS_ROUTINE_OUT_DOC_PROPERTY:
            properties_.emplace_back(call.args[0], Utf8(call.units));
            break;
        case XPS_ROUTINE_OUT_BREAK:
            last_break_ = static_cast<std::uint32_t>(call.args[0]);
            break;
        default:
            break;
    }
}

void InfoSink::StreamCall(std::string_view name, int status) {
    if (name == "VwStreamSection" && status != 0 && !pages_.empty()) {
        pages_.back().failed = true;
    }
}

std::uint32_t InfoSink::TakeLastBreak() { return std::exchange(last_break_, 0); }

std::string InfoSink::Json(const std::string& path) const {
    std::set<int> documents;
    int glyph_runs = 0;
    int paths = 0;
    std::string pages = "[";
    std::string failed = "[";
    for (const Page& page : pages_) {
        documents.insert(page.document);
        glyph_runs += page.glyph_runs;
        paths += page.paths;
        const std::string where = "{\"document\":" + std::to_string(page.document) +
                                  ",\"page\":" + std::to_string(page.page);
        pages += (pages.size() > 1 ? "," : "") + where +
                 ",\"width\":" + std::to_string(page.width) +
                 ",\"height\":" + std::to_string(page.height) +
                 ",\"glyph_runs\":" + std::to_string(page.glyph_runs) +
                 ",\"paths\":" + std::to_string(page.paths) + "}";
        if (page.failed) {
            failed += (failed.size() > 1 ? "," : "") + where + "}";
        }
    }
    std::string fonts = "[";
    for (const auto& [id, family] : fonts_) {
        fonts += (fonts.size() > 1 ? "," : "") + std::string("{\"id\":") + std::to_string(id) +
                 ",\"family\":" + JsonString(family) + "}";
    }
    std::string properties = "{";
    for (const auto& [code, text] : properties_) {
        properties += (properties.size() > 1 ? "," : "") + JsonString(PropertyName(code)) + ":" +
                      JsonString(text);
    }
    return "{\"file\":" + JsonString(path) + ",\"documents\":" + std::to_string(documents.size()) +
           ",\"pages\":" + pages + "],\"fonts\":" + fonts + "],\"properties\":" + properties +
           "},\"glyph_runs\":" + std::to_string(glyph_runs) +
           ",\"paths\":" + std::to_string(paths) + ",\"failed_pages\":" + failed + "]}";
}

}  // namespace xpshost
