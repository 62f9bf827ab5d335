// The text host: characters as UTF-8 in the order they came, whichever way each one took.
#include "outputs/text_sink.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "xpsfilter/filter.h"
#include "xpsfilter/graphics.h"
#include "xpsfilter/routines.h"

namespace {

// The marker values must not clash with the test text. 0xFFFD to 0xFFFF and the placement values
// just above 0xE000 lie outside ASCII and outside the surrogates 0xD800 to 0xDFFF, so a case can
// mix them with its characters in one string.
constexpr std::uint16_t kRunEnd = 0xFFFF;      // stands for the run-end special character
constexpr std::uint16_t kPageBreak = 0xFFFE;   // stands for OutBreak(page)
constexpr std::uint16_t kWrongWords = 0xFFFD;  // the next character comes with other words
// Stand for the placement attribute before a run: kPlacement + XPS_PLACEMENT_ value.
constexpr std::uint16_t kPlacement = 0xE000;

// Repeats a to z, so a lost, doubled or swapped stretch shows up in the comparison: 300 characters
// are eleven alphabets and then a to n.
std::u16string Ascii(std::size_t count) {
    std::u16string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += static_cast<char16_t>(u'a' + i % 26);
    }
    return text;
}

// Cuts each unit to one byte, which is right for ASCII text alone.
std::string Narrow(const std::u16string& text) { return {text.begin(), text.end()}; }

TEST(TextSink, KeepsTheOrderOfCharactersRunEndsAndPageBreaks) {
    const std::u16string end(1, kRunEnd);
    const std::u16string new_line(1, kPlacement + XPS_PLACEMENT_NEW_LINE);
    const std::u16string same_word(1, kPlacement + XPS_PLACEMENT_SAME_WORD);
    const std::u16string word_gap(1, kPlacement + XPS_PLACEMENT_WORD_GAP);
    const std::u16string wide_gap(1, kPlacement + XPS_PLACEMENT_WIDE_GAP);
    const std::u16string page_break(1, kPageBreak);
    // What a run end gives depends on the placement after it. In the first case same word gives
    // nothing (abcd), word gap a blank, wide gap a tab and new line a line break; the last run
    // end, with no placement after it, becomes the closing line break.
    const struct {
        const char* name;
        std::u16string calls;
        // Literals break after a hex escape such as \x80 when the next character is a hex digit,
        // since the escape would swallow it. \U takes exactly eight digits and needs no break.
        std::string text;
        xpshost::TextSink::Joining joining = xpshost::TextSink::kJoinRuns;
    } cases[] = {
        {"runs joined by their placement",
         u"ab" + end + same_word + u"cd" + end + word_gap + u"ef" + end + wide_gap + u"gh" + end +
             new_line + u"ij" + end,
         "abcd ef\tgh\nij\n"},
        {"a run that ends in a blank gets no second one",
         u"ab " + end + word_gap + u"cd" + end + wide_gap + u"ef", "ab cd\tef"},
        {"a page break ends the line", u"ab" + end + page_break + new_line + u"cd" + end,
         "ab\n\fcd\n"},
        {"a line a run, whatever the placement",
         u"ab" + end + same_word + u"cd" + end + word_gap + u"ef" + end, "ab\ncd\nef\n",
         xpshost::TextSink::kLinePerRun},
        {"a run longer than the gathering buffer", Ascii(300) + char16_t{kRunEnd},
         Narrow(Ascii(300)) + "\n"},
        {"a surrogate pair between ASCII", u"ab\U0001F600cd",
         "ab\xF0\x9F\x98\x80"
         "cd"},
        {"a lone high surrogate before ASCII",
         u"ab\xD800"
         u"cd",
         "ab\xEF\xBF\xBD"
         "cd"},
        {"a lone high surrogate at the end", u"ab\xD800", "ab\xEF\xBF\xBD"},
        {"a lone low surrogate",
         u"a\xDC00"
         u"b",
         "a\xEF\xBF\xBD"
         "b"},
        {"non-ASCII between runs", u"x\u00E9" + std::u16string(1, kRunEnd) + u"y", "x\xC3\xA9\ny"},
        {"a page break after gathered text", Ascii(10) + char16_t{kPageBreak} + u"z",
         Narrow(Ascii(10)) + "\fz"},
        {"a character with other words than the host set",
         u"ab" + std::u16string(1, kWrongWords) + u"c", "abc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new sink for each case, so no text or pending run end carries over.
        xpshost::TextSink sink(c.joining);
        // As during a reading, the sink takes the calls whose words were changed.
        const xpshost::SinkScope scope(sink);
        const OutCharRoutine out_char = sink.CharRoutine();
        bool wrong_words = false;
        for (const char16_t unit : c.calls) {
            if (unit == kRunEnd) {
                sink.Receive(
                    {.id = XPS_ROUTINE_OUT_SPECIAL_CHAR, .args = {XPS_SPECIAL_CHAR_RUN_END}});
            } else if (unit == kPageBreak) {
                sink.Receive({.id = XPS_ROUTINE_OUT_BREAK, .args = {XPS_BREAK_PAGE, 0}});
            } else if (unit > kPlacement && unit <= kPlacement + XPS_PLACEMENT_WIDE_GAP) {
                sink.Receive({.id = XPS_ROUTINE_OUT_CHAR_ATTR,
                              .args = {XPS_CHAR_ATTR_PLACEMENT, unit - kPlacement, 0, 0}});
            } else if (unit == kWrongWords) {
                wrong_words = true;
            } else {
                // Flipping the lowest bit makes the second word differ from the sink's own, for
                // the one character after the marker. That character must still land in its place.
                out_char(unit, sink.UserWord1(), sink.UserWord2() ^ (wrong_words ? 1 : 0));
                wrong_words = false;
            }
        }
        // Must come before the comparison: a high surrogate in last place can become U+FFFD only
        // once it is known that no low one follows.
        sink.Finish();
        EXPECT_EQ(sink.Text(), c.text);
    }
}

}  // namespace
