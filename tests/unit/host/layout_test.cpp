// Reading order from glyph runs: lines by baseline, runs left to right, spaces from gaps, canvas
// matrices applied; and the SVG of a page.
#include "outputs/layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/device_sink.h"
#include "filter_run.h"
#include "outputs/svg.h"
#include "package_builder.h"
#include "xpsfilter/graphics.h"

namespace {

using xpshost::GlyphRun;
using xpshost::LayoutPage;
using xpshost::Matrix;

// No end is given, so the layout has to estimate the run's extent from its characters, 0.4 em each
// as the JSON expected further down shows: "ab" at size 10 from 0 ends at 8. The count is of
// bytes, so it fits ASCII text alone.
GlyphRun RunAt(double x, double y, const std::string& text, double size = 10, Matrix canvas = {}) {
    return {.x = x,
            .y = y,
            .canvas = canvas,
            .size = size,
            .text = text,
            .characters = static_cast<int>(text.size())};
}

TEST(Layout, GroupsRunsIntoLinesInReadingOrder) {
    struct Case {
        const char* name;
        std::vector<GlyphRun> runs;
        std::string text;
    };
    // Measured from the estimated end 8 of "ab", the run at 8.5 leaves 0.5, which is no space, and
    // the one at 10 leaves 2, a fifth of the size 10. "hello" ends at 20, so a run at 100 is 8 em
    // away and gets a tab. Under the scale of 4, "big" has its baseline at 200 and a size of 40,
    // so a baseline of 205 is still its line.
    const Case cases[] = {
        {"top to bottom", {RunAt(0, 200, "second"), RunAt(0, 100, "first")}, "first\nsecond\n"},
        {"left to right on one baseline",
         {RunAt(24, 100, "world"), RunAt(0, 100, "hello")},
         "hello world\n"},
        {"a baseline a little off is the same line",
         {RunAt(0, 100, "ab"), RunAt(8, 102, "cd")},
         "abcd\n"},
        {"runs that touch get no space", {RunAt(0, 100, "ab"), RunAt(8.5, 100, "cd")}, "abcd\n"},
        {"a gap of a fifth of an em is a space",
         {RunAt(0, 100, "ab"), RunAt(10, 100, "cd")},
         "ab cd\n"},
        {"a run ending in a space gets no second one",
         {RunAt(0, 100, "ab "), RunAt(20, 100, "cd")},
         "ab cd\n"},
        {"a wide gap in a table's row is a tab",
         {RunAt(0, 100, "hello"), RunAt(100, 100, "world")},
         "hello\tworld\n"},
        {"a canvas moves its runs",
         {RunAt(0, 0, "moved", 10, Matrix{.e = 0, .f = 300}), RunAt(0, 100, "still")},
         "still\nmoved\n"},
        {"a canvas scale scales the tolerance",
         {RunAt(0, 50, "big", 10, Matrix{.a = 4, .d = 4}), RunAt(100, 205, "near")},
         "big near\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LayoutPage page{.runs = c.runs};
        EXPECT_EQ(xpshost::PagesAsLayoutText({page}), c.text);
    }
}

// A run whose extent the filter sent: from x to end_x.
GlyphRun RunFrom(double x, double end_x, double y, const std::string& text, double size = 10) {
    GlyphRun run = RunAt(x, y, text, size);
    // An end_x below x makes a run laid leftwards, which is how the cases below give right-to-left
    // text.
    run.has_end = true;
    run.end_x = end_x;
    run.end_y = y;
    return run;
}

// Five lines of two columns of text 100 wide with a gutter of one em between them, and a table
// of five rows whose narrow cells start at the same places.
std::vector<GlyphRun> TwoColumns() {
    std::vector<GlyphRun> runs;
    for (int line = 0; line < 5; ++line) {
        const double y = 100 + 12 * line;
        runs.push_back(RunFrom(0, 100, y, "a" + std::to_string(line)));
        runs.push_back(RunFrom(110, 205, y, "b" + std::to_string(line)));
    }
    return runs;
}
// The starts 0 and 110 and the baselines 100 to 148 are those of TwoColumns; only the widths
// differ, leaving a gap of 90 instead of 10. The two cases together show that starts lined up do
// not by themselves make columns to be read one after the other.
std::vector<GlyphRun> Table() {
    std::vector<GlyphRun> runs;
    for (int row = 0; row < 5; ++row) {
        const double y = 100 + 12 * row;
        runs.push_back(RunFrom(0, 20, y, "k" + std::to_string(row)));
        runs.push_back(RunFrom(110, 130, y, "v" + std::to_string(row)));
    }
    return runs;
}

TEST(Layout, ReadsBlocksAsAReaderWould) {
    struct Case {
        const char* name;
        std::vector<GlyphRun> runs;
        std::string text;
    };
    // In "Rain d" the first letters touch up to 20 and the last starts at 23.5, a gap of 0.35 em,
    // hence one space. In the line with a Latin word, the estimated extents are 20 to 28 for "ab"
    // and 32 to 40 for "12"; both stand between the Hebrew runs that start at 60 and 16. An end
    // blank from 80 to 83 makes its line left-to-right, one from 20 to 17 right-to-left.
    const Case cases[] = {
        {"two columns, one after the other",
         {RunFrom(0, 100, 100, "left one"), RunFrom(300, 400, 100, "right one"),
          RunFrom(0, 90, 112, "left two"), RunFrom(300, 380, 112, "right two")},
         "left one\nleft two\nright one\nright two\n"},
        {"columns parted by a narrow gutter", TwoColumns(),
         "a0\na1\na2\na3\na4\nb0\nb1\nb2\nb3\nb4\n"},
        {"a table's rows stay rows", Table(), "k0\tv0\nk1\tv1\nk2\tv2\nk3\tv3\nk4\tv4\n"},
        {"a heading across the columns first",
         {RunFrom(0, 100, 100, "left"), RunFrom(300, 400, 100, "right"),
          RunFrom(0, 400, 80, "heading", 12)},
         "heading\nleft\nright\n"},
        {"a paragraph far below the columns last",
         {RunFrom(0, 100, 100, "left"), RunFrom(300, 400, 100, "right"),
          RunFrom(0, 400, 300, "below")},
         "left\nright\nbelow\n"},
        {"letters a run each, by their extents",
         {RunFrom(0, 6, 100, "R"), RunFrom(6, 11.5, 100, "a"), RunFrom(11.5, 14, 100, "i"),
          RunFrom(14, 20, 100, "n"), RunFrom(23.5, 30, 100, "d")},
         "Rain d\n"},
        {"right-to-left runs of a line, first the rightmost",
         {RunFrom(100, 60, 100, "\u05d0\u05d1"), RunFrom(57, 20, 100, "\u05d2\u05d3")},
         "\u05d0\u05d1 \u05d2\u05d3\n"},
        {"left-to-right text laid right to left reads left to right",
         {RunFrom(100, 60, 100, "second"), RunFrom(57, 20, 100, "first")},
         "first second\n"},
        // Drawn "ג ab 12 אב": the Latin word and the number keep their order as drawn.
        {"a Latin word and a number inside a right-to-left line",
         {RunFrom(60, 44, 100, "\u05d0\u05d1"), RunAt(32, 100, "12"), RunAt(20, 100, "ab"),
          RunFrom(16, 6, 100, "\u05d2")},
         "\u05d0\u05d1 ab 12 \u05d2\n"},
        // The blanks at a line's end were laid in its paragraph's direction.
        {"a left-to-right line of mostly right-to-left letters, its end blank laid rightwards",
         {RunFrom(30, 0, 100, "\u05d0\u05d1\u05d2\u05d3"), RunFrom(33, 48, 100, "ab"),
          RunFrom(80, 51, 100, "\u05d4\u05d5\u05d6\u05d7"), RunFrom(80, 83, 100, " ")},
         "\u05d0\u05d1\u05d2\u05d3 ab \u05d4\u05d5\u05d6\u05d7 \n"},
        {"a right-to-left line of mostly Latin letters, its end blank laid leftwards",
         {RunFrom(20, 17, 100, " "), RunFrom(20, 60, 100, "hello"),
          RunFrom(100, 70, 100, "\u05d0\u05d1")},
         "\u05d0\u05d1 hello \n"},
        {"right-to-left columns, first the rightmost",
         {RunFrom(100, 0, 100, "left"), RunFrom(400, 300, 100, "right")},
         "right\nleft\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LayoutPage page{.runs = c.runs};
        EXPECT_EQ(xpshost::PagesAsLayoutText({page}), c.text);
    }
}

// The form feed stands between pages, not after the last. In the JSON, y is the run's top, 0.8 em
// above its baseline: 10 - 8 = 2 and 20 - 9.6 = 10.4. The first width is the estimate 3 * 0.4 * 10
// = 12, the second the extent sent, 30 - 7 = 23.
TEST(Layout, SeparatesPagesAndGivesJsonLines) {
    const LayoutPage one{.page = {.document = 1, .page_in_document = 1},
                         .runs = {RunAt(5, 10, "a\"b")}};
    const LayoutPage two{.page = {.document = 2, .page_in_document = 1},
                         .runs = {RunFrom(7, 30, 20, "c", 12)}};
    EXPECT_EQ(xpshost::PagesAsLayoutText({one, two}), "a\"b\n\fc\n");
    EXPECT_EQ(xpshost::PagesAsLayoutJson({one, two}, "f.xps"),
              "{\"file\":\"f.xps\",\"document\":1,\"page\":1,\"index\":1,\"x\":5,\"y\":2,"
              "\"width\":12,\"height\":10,\"size\":10,\"text\":\"a\\\"b\"}\n"
              "{\"file\":\"f.xps\",\"document\":2,\"page\":1,\"index\":2,\"x\":7,"
              "\"y\":10.4,\"width\":23,\"height\":12,\"size\":12,\"text\":\"c\"}\n");
}

// The pages a read of `package` gives the layout's sink, the filter's calls handed to it in
// order.
std::vector<LayoutPage> SinkPages(const std::string& package, bool text_only) {
    // Both modes ask for the same two extensions, so two reads of a package differ by the
    // text-only flag alone.
    xpsfixtures::FilterRun run(package, text_only ? 1u : 0u,
                               XPS_EXTENSION_TEXT_GEOMETRY | XPS_EXTENSION_DOCUMENT_STRUCTURE);
    // A function that returns a value can't use gtest's ASSERT macros, so a stalled run is
    // recorded as a failure and the pages gathered are still returned.
    EXPECT_FALSE(run.Cycle().stalled);
    std::vector<LayoutPage> pages;
    // The page is only lent to the callback, so it is copied. The vector is captured by reference
    // and has to be declared before the device that fills it.
    xpshost::LayoutDevice device([&](const LayoutPage& page) { pages.push_back(page); });
    xpshost::DeviceSink sink(device);
    for (const xpshost::RoutineCall& call : run.host().calls()) {
        // Graphics and their attributes have entry points of their own, which take the first
        // argument and the data; every other call is passed on whole.
        if (call.id == XPS_ROUTINE_OUT_GRAPHIC) {
            sink.ReceiveGraphic(static_cast<std::uint32_t>(call.args[0]), call.data);
        } else if (call.id == XPS_ROUTINE_OUT_GRAPHIC_ATTR) {
            sink.ReceiveGraphicAttr(static_cast<std::uint32_t>(call.args[0]), call.data);
        } else {
            sink.Receive(call);
        }
    }
    // The pages are returned right after, so whatever page is still held has to be handed over by
    // this call.
    sink.Finish();
    return pages;
}

// Text-only mode sends no page header: each section starts a page, with no canvas entered.
TEST(Layout, ReadsTheSameInTextOnlyModeAsInGraphicsMode) {
    const std::string ns = " xmlns=\"http://schemas.microsoft.com/xps/2005/06\"";
    // The text goes into the XML unescaped, so a word with a quote, an ampersand or a less-than
    // sign would break the page's markup.
    const auto run = [](const std::string& text, int y) {
        return "<Glyphs FontRenderingEmSize=\"10\" OriginX=\"10\" OriginY=\"" + std::to_string(y) +
               "\" UnicodeString=\"" + text + "\"/>";
    };
    xpswriter::PackageBuilder builder;
    // The first page ends inside a canvas that moves its runs.
    builder.AddPage("<FixedPage" + ns + "><Canvas RenderTransform=\"2,0,0,2,0,400\">" +
                    run("moved", 10) + "</Canvas></FixedPage>");
    // The lower run is written first, so the expected order has to come from the baselines. Were
    // the first page's canvas still in force here, the baseline 20 would become 2 * 20 + 400 =
    // 440.
    builder.AddPage("<FixedPage" + ns + ">" + run("below", 300) + run("above", 20) +
                    "<Path Data=\"M 0,0 L 9,9\" FixedPage.NavigateUri=\"http://x/\"/></FixedPage>");
    const std::string package = builder.Build();
    const std::vector<LayoutPage> graphics = SinkPages(package, false);
    const std::vector<LayoutPage> text = SinkPages(package, true);
    ASSERT_EQ(graphics.size(), 2u);
    ASSERT_EQ(text.size(), 2u);
    EXPECT_EQ(xpshost::PagesAsLayoutJson(text, "f.xps"),
              xpshost::PagesAsLayoutJson(graphics, "f.xps"));
    EXPECT_EQ(xpshost::PagesAsLayoutText(text), "moved\n\fabove\nbelow\n");
    EXPECT_EQ(text[1].links.size(), 1u);
}

TEST(Svg, NestsCanvasesAndEscapesText) {
    GlyphRun run = RunAt(1, 2, "a<b&c", 14);
    run.family = "Deja'Vu";
    run.bold = true;
    // Red is in the lowest byte, so this comes out as #ff0000.
    run.color = 0x0000FF;
    std::string svg;
    // The string stays empty until the device hands a page to the callback, so the calls below
    // have to run through OnPageEnd before anything is searched.
    xpshost::SvgDevice device({}, true,
                              [&](const xpshost::PageStart& /*page*/, const std::string& page,
                                  int /*sequence_pages*/) { svg = page; });
    device.OnPageBegin({.width = 100, .height = 50});
    device.OnCanvasEnter({.a = 2, .d = 2, .e = 10, .f = 20});
    device.OnRun(run);
    device.OnPageEnd();
    EXPECT_NE(svg.find("<g transform=\"matrix(2 0 0 2 10 20)\">"), std::string::npos);
    EXPECT_NE(svg.find(">a&lt;b&amp;c</text>"), std::string::npos);
    EXPECT_NE(svg.find("fill=\"#ff0000\""), std::string::npos);
    EXPECT_NE(svg.find("font-weight=\"bold\""), std::string::npos);
    EXPECT_NE(svg.find("font-family=\"'Deja\\'Vu', sans-serif\""), std::string::npos);
    EXPECT_NE(svg.find("</g>\n</svg>"), std::string::npos);  // closed although no leave came
}

}  // namespace
