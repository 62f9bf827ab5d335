/*
 * Turns a call into one line of JSON, written straight into a string. AppendCall does the work for
 * routine calls and DescribeCall wraps it: name, id and arguments first, then for some routines
 * the data as words or the text as units. The data block carries no types of its own, so
 * IsSignedWord tells from the call's id, its first argument and the word's index how WordAt must
 * widen each word.
 */
#include "outputs/dump_lines.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <initializer_list>

#include "outputs/json.h"
#include "xpsfilter/filter.h"
#include "xpsfilter/graphics.h"
#include "xpsfilter/routines.h"

namespace xpshost {
namespace {

struct RoutineNameEntry {
    int id;
    const char* name;
};
// Searched from the top by RoutineName; an id with no entry here still gets a name, made from its
// number.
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

// "key":[v0,v1,...] for `count` values given by `value_at`.
template <std::size_t N>
void WriteList(JsonWriter& json, const char (&key)[N], std::size_t count, const auto& value_at) {
    json.Key(key).Ints(count, value_at);
}

// The index of the word at byte `offset` of a record.
constexpr std::size_t Word(std::size_t offset) { return offset / 4; }

// Which words of a record are signed fields; all the others are printed unsigned.
bool IsSignedWord(const RoutineCall& call, std::size_t index) {
    const auto in = [index](std::initializer_list<std::size_t> signed_words) {
        return std::find(signed_words.begin(), signed_words.end(), index) != signed_words.end();
    };
    // Bounds fill four consecutive words: with `first` at 2, indexes 2 to 5 are signed.
    const auto in_bounds = [index](std::size_t first) {
        return index >= first && index < first + 4;
    };
    if (call.id == XPS_ROUTINE_OUT_PAGE_HEADER) {
        return in(
            {Word(offsetof(PageHeaderRecord, width)), Word(offsetof(PageHeaderRecord, height))});
    }
    // The page header was decided by its id alone. From here on the kind is read from args[0], so
    // a call without arguments has to leave first.
    if (call.args.empty()) {
        return false;
    }
    if (call.id == XPS_ROUTINE_OUT_GRAPHIC_ATTR) {
        return call.args[0] == XPS_GRAPHIC_RUN_EXTENT;  // a point; the fill colour is unsigned
    }
    switch (call.args[0]) {
        case XPS_GRAPHIC_PATH_BEGIN:  // the page's extent
            return in_bounds(Word(offsetof(XpsPathBeginRecord, bounds)));
        case XPS_GRAPHIC_CANVAS_ENTER:  // bounds and offsets; the fraction words are unsigned
            return in_bounds(Word(offsetof(XpsCanvasEnterRecord, bounds))) ||
                   in({Word(offsetof(XpsCanvasEnterRecord, offset_x)),
                       Word(offsetof(XpsCanvasEnterRecord, offset_y))});
        case XPS_GRAPHIC_GLYPH_RUN:  // its origin
            return in({Word(offsetof(XpsGlyphRunRecord, x)), Word(offsetof(XpsGlyphRunRecord, y))});
        case XPS_GRAPHIC_CURVE_BEGIN:
        case XPS_GRAPHIC_FILL:
            return false;
        case XPS_GRAPHIC_OUTLINE: {  // the counts and the command bytes, then the points
            const std::optional<XpsOutlineRecord> outline = DataAs<XpsOutlineRecord>(call);
            // The command bytes are counted in whole words, rounded up: 5 of them take (5 + 3) / 4
            // = 2 words, so the signed points start 2 words after the record. If the record can't
            // be read, all the words print unsigned.
            return outline && index >= Word(sizeof(XpsOutlineRecord)) +
                                           (std::size_t{outline->command_count} + 3) / 4;
        }
        default:  // points: XpsPoint and XpsCurvePointsRecord
            return true;
    }
}

// Word `i` of the call's data block, signed where the record's field is.
std::int64_t WordAt(const RoutineCall& call, std::size_t i) {
    std::uint32_t word = 0;
    // Copied with memcpy because a word inside a block of bytes need not be aligned. Nothing here
    // checks the range: the caller keeps `i` below data.size() / 4.
    std::memcpy(&word, call.data.data() + 4 * i, sizeof(word));
    // The signed case goes through int32 first so that the sign is carried: 0xFFFFFFFF gives -1,
    // but 4294967295 when the field is unsigned.
    return IsSignedWord(call, i) ? static_cast<std::int64_t>(static_cast<std::int32_t>(word))
                                 : static_cast<std::int64_t>(word);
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

void AppendCall(const RoutineCall& call, std::string& line) {
    JsonWriter json(line);
    json.BeginObject().Key("call").String(RoutineName(call.id)).Key("id").Int(call.id);
    WriteList(json, "args", call.args.size(), [&](std::size_t i) { return call.args[i]; });
    if (call.id == XPS_ROUTINE_OUT_GRAPHIC || call.id == XPS_ROUTINE_OUT_GRAPHIC_ATTR ||
        call.id == XPS_ROUTINE_OUT_PAGE_HEADER) {
        // Whole words only: 10 bytes of data give 2 words, and the last 2 bytes are not printed.
        WriteList(json, "words", call.data.size() / 4,
                  [&](std::size_t i) { return WordAt(call, i); });
    }
    if (call.id == XPS_ROUTINE_OUT_FONT_NAME || call.id == XPS_ROUTINE_OUT_DOC_PROPERTY) {
        WriteList(json, "units", call.units.size(),
                  [&](std::size_t i) { return std::int64_t{call.units[i]}; });
    }
    json.EndObject();
}

std::string DescribeCall(const RoutineCall& call) {
    std::string line;
    AppendCall(call, line);
    return line;
}

std::string DescribeStreamCall(std::string_view name, int status) {
    std::string line;
    JsonWriter json(line);
    json.BeginObject().Key("call").String(name);
    if (status >= 0) {
        json.Key("status").Int(status);
    }
    json.EndObject();
    return line;
}

}  // namespace xpshost
