#include "dump_lines.h"

#include <cstring>

#include "xpsfilter/routines.h"

namespace xpshost {
namespace {

struct RoutineNameEntry {
    int id;
    const char* name;
};
constexpr RoutineNameEntry kRoutineNames[] = {
    {XPS_ROUTINE_OUT_CHAR, "OutChar"},
    {XPS_ROUTINE_OUT_SPECIAL_CHAR, "OutSpecialChar"},
    {XPS_ROUTINE_OUT_BREAK, "OutBreak"},
    {XPS_ROUTINE_OUT_SECTION_KIND, "OutSectionKind"},
    {XPS_ROUTINE_OUT_SIGNAL, "OutSignal"},
    {XPS_ROUTINE_OUT_FONT_SELECT, "OutFontSelect"},
    {XPS_ROUTINE_OUT_PAGE_HEADER, "OutPageHeader"},
    {XPS_ROUTINE_OUT_GRAPHIC, "OutGraphic"},
    {XPS_ROUTINE_OUT_GRAPHIC_ATTR, "OutGraphicAttr"},
    {XPS_ROUTINE_OUT_DOC_PROPERTY, "OutDocProperty"},
    {XPS_ROUTINE_OUT_CHAR_COLOR, "OutCharColor"},
    {XPS_ROUTINE_OUT_CHAR_SET, "OutCharSet"},
    {XPS_ROUTINE_OUT_FONT_NAME, "OutFontName"},
    {XPS_ROUTINE_OUT_CHAR_ATTR, "OutCharAttr"},
};

void AppendList(std::string& out, const char* key, const auto& values) {
    out += ",\"";
    out += key;
    out += "\":[";
    for (std::size_t i = 0; i < values.size(); ++i) {
        out += (i == 0 ? "" : ",") + std::to_string(values[i]);
    }
    out += "]";
}

std::vector<std::int32_t> Words(const std::vector<std::uint8_t>& data) {
    std::vector<std::int32_t> words(data.size() / 4);
    if (!words.empty()) {
        std::memcpy(words.data(), data.data(), words.size() * 4);
    }
    return words;
}

}  // namespace

std::string RoutineName(int id) {
    for (const RoutineNameEntry& entry : kRoutineNames) {
        if (entry.id == id) {
            return entry.name;
        }
    }
    return "Routine" + std::to_string(id);
}

std::string DescribeCall(const RoutineCall& call) {
    std::string line =
        "{\"call\":\"" + RoutineName(call.id) + "\",\"id\":" + std::to_string(call.id);
    AppendList(line, "args", call.args);
    if (call.id == XPS_ROUTINE_OUT_GRAPHIC || call.id == XPS_ROUTINE_OUT_GRAPHIC_ATTR ||
        call.id == XPS_ROUTINE_OUT_PAGE_HEADER) {
        AppendList(line, "words", Words(call.data));
    }
    if (call.id == XPS_ROUTINE_OUT_FONT_NAME || call.id == XPS_ROUTINE_OUT_DOC_PROPERTY) {
        AppendList(line, "units", call.units);
    }
    return line + "}";
}

std::string DescribeStreamCall(std::string_view name, int status) {
    std::string line = "{\"call\":\"" + std::string(name) + "\"";
    if (status >= 0) {
        line += ",\"status\":" + std::to_string(status);
    }
    return line + "}";
}

}  // namespace xpshost
