#include "dump_lines.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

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

// Which words of a record are signed fields; all the others are printed unsigned.
bool IsSignedWord(const RoutineCall& call, std::size_t index) {
    const auto in = [index](std::initializer_list<std::size_t> signed_words) {
        return std::find(signed_words.begin(), signed_words.end(), index) != signed_words.end();
    };
    if (call.id == XPS_ROUTINE_OUT_PAGE_HEADER) {
        return in({3, 4});  // width and height
    }
    if (call.id == XPS_ROUTINE_OUT_GRAPHIC_ATTR || call.args.empty()) {
        return false;  // the fill colour and the run markers
    }
    switch (call.args[0]) {
        case 778:  // path begin: the page's extent
            return in({1, 2, 3, 4});
        case 782:  // canvas enter: bounds and offsets; the fraction words are unsigned
            return in({1, 2, 3, 4, 10, 11});
        case 786:  // glyph run: its origin
            return in({0, 1});
        case 775:
        case 781:
            return false;
        default:  // points
            return true;
    }
}

std::vector<std::int64_t> Words(const RoutineCall& call) {
    std::vector<std::int64_t> words(call.data.size() / 4);
    for (std::size_t i = 0; i < words.size(); ++i) {
        std::uint32_t word = 0;
        std::memcpy(&word, call.data.data() + 4 * i, sizeof(word));
        words[i] = IsSignedWord(call, i)
                       ? static_cast<std::int64_t>(static_cast<std::int32_t>(word))
                       : static_cast<std::int64_t>(word);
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
        AppendList(line, "words", Words(call));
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
