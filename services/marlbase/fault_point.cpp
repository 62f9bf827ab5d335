/*
 * Works out how much of a broken part can still be used by scanning on from its last start tag.
 * FindFaultPoint first has ReadStartTag check that the tag is whole, then steps over text,
 * comments, CDATA and processing instructions and matches end tags against the open elements from
 * the inside out. The scan stops at the first thing that doesn't fit, and the count up to there
 * stands.
 */
#include "fault_point.h"

namespace marlbase {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::size_t SkipBlanks(std::string_view text, std::size_t p) {
    while (p < text.size() && IsBlank(text[p])) {
        ++p;
    }
    return p;
}

// End of a name that starts at `p`: the first blank, "/", ">" or "=".
std::size_t NameEnd(std::string_view text, std::size_t p) {
    while (p < text.size() && !IsBlank(text[p]) && text[p] != '/' && text[p] != '>' &&
           text[p] != '=') {
        ++p;
    }
    return p;
}

// `empty` and `end` mean something only when `whole` is true.
struct StartTag {
    bool whole = false;
    bool empty = false;   // written as "<name ... />"
    std::size_t end = 0;  // just past its ">"
};

// Reads the start tag at `p` as the parser does: a name, then attributes name="value" or
// name='value', each after a blank, then ">" or "/>".
StartTag ReadStartTag(std::string_view text, std::size_t p) {
    StartTag tag;
    if (p >= text.size() || text[p] != '<') {
        return tag;
    }
    const std::size_t name_start = p + 1;
    p = NameEnd(text, name_start);
    if (p == name_start) {
        return tag;
    }
    for (;;) {
        if (p >= text.size()) {
            return tag;
        }
        if (text[p] == '>') {
            tag.whole = true;
            tag.end = p + 1;
            return tag;
        }
        if (text[p] == '/') {
            if (p + 1 < text.size() && text[p + 1] == '>') {
                tag.whole = true;
                tag.empty = true;
                tag.end = p + 2;
            }
            return tag;
        }
        // Reached after the name or a closing quote, so attributes that touch, as in a="1"b="2",
        // leave the tag not whole.
        if (!IsBlank(text[p])) {
            return tag;
        }
        p = SkipBlanks(text, p);
        // Blanks before the end, as in "<a >", go back to the checks at the top of the loop.
        if (p < text.size() && (text[p] == '>' || text[p] == '/')) {
            continue;
        }
        const std::size_t attribute_start = p;
        p = NameEnd(text, p);
        if (p == attribute_start) {
            return tag;
        }
        p = SkipBlanks(text, p);
        if (p >= text.size() || text[p] != '=') {
            return tag;
        }
        p = SkipBlanks(text, p + 1);
        if (p >= text.size() || (text[p] != '"' && text[p] != '\'')) {
            return tag;
        }
        // Searches for the quote that opened the value, so a ">" inside it doesn't end the tag.
        const std::size_t close = text.find(text[p], p + 1);
        if (close == std::string_view::npos) {
            return tag;
        }
        p = close + 1;
    }
}

// Position after the construct that starts at `p` with `open` and ends with `close`, or npos.
std::size_t SkipDelimited(std::string_view text, std::size_t p, std::string_view open,
                          std::string_view close) {
    // The search starts behind `open`, whose own characters can't serve as the end: "<!-->" is not
    // a whole comment.
    const std::size_t end = text.find(close, p + open.size());
    return end == std::string_view::npos ? end : end + close.size();
}

}  // namespace

FaultPoint FindFaultPoint(std::string_view text, std::size_t tag_offset,
                          std::span<const std::string_view> open_names) {
    FaultPoint fault;
    const StartTag tag = ReadStartTag(text, tag_offset);
    if (!tag.whole) {
        return fault;
    }
    fault.last_start_tag_whole = true;
    // An empty-element tag closes its own element, the last of `open_names`.
    fault.closed = tag.empty ? 1 : 0;
    std::size_t p = tag.end;
    // Stopping once all elements are closed also keeps the index into `open_names` from going
    // below zero.
    while (fault.closed < open_names.size() && p < text.size()) {
        const std::string_view rest = text.substr(p);
        if (rest[0] != '<') {
            p = text.find('<', p);
        } else if (rest.starts_with("<!--")) {
            p = SkipDelimited(text, p, "<!--", "-->");
        } else if (rest.starts_with("<![CDATA[")) {
            p = SkipDelimited(text, p, "<![CDATA[", "]]>");
        } else if (rest.starts_with("<?")) {
            p = SkipDelimited(text, p, "<?", "?>");
        } else if (rest.starts_with("</")) {
            const std::size_t name_end = NameEnd(text, p + 2);
            const std::string_view name = text.substr(p + 2, name_end - (p + 2));
            const std::size_t close = SkipBlanks(text, name_end);
            // The count picks the innermost name still open. With names a, b and "x</b ></a>"
            // after the tag, "</b >" is checked against index 1, then "</a>" against index 0, and
            // `closed` ends at 2.
            if (name != open_names[open_names.size() - 1 - fault.closed] || close >= text.size() ||
                text[close] != '>') {
                break;
            }
            ++fault.closed;
            p = close + 1;
        } else {
            break;  // a start tag or a declaration: the fault stands here
        }
        if (p == std::string_view::npos) {
            break;
        }
    }
    return fault;
}

}  // namespace marlbase
