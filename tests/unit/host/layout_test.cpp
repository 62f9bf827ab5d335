// Reading order from glyph runs: lines by baseline, runs left to right, spaces from gaps, canvas
// matrices applied; and the SVG of a page.
#include "layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics_sink.h"
#include "svg.h"

namespace {

using xpshost::GlyphRun;
using xpshost::Matrix;
using xpshost::PageEvent;
using xpshost::PageGraphics;

PageEvent RunAt(double x, double y, const std::string& text, double size = 10, Matrix canvas = {}) {
    PageEvent event{.kind = PageEvent::kRun};
    event.run = {.x = x,
                 .y = y,
                 .canvas = canvas,
                 .size = size,
                 .text = text,
                 .characters = static_cast<int>(text.size())};
    return event;
}

TEST(Layout, GroupsRunsIntoLinesInReadingOrder) {
    struct Case {
        const char* name;
        std::vector<PageEvent> runs;
        std::string text;
    };
    const Case cases[] = {
        {"top to bottom", {RunAt(0, 200, "second"), RunAt(0, 100, "first")}, "first\nsecond\n"},
        {"left to right on one baseline",
         {RunAt(100, 100, "world"), RunAt(0, 100, "hello")},
         "hello world\n"},
        {"a baseline a little off is the same line",
         {RunAt(0, 100, "ab"), RunAt(8, 102, "cd")},
         "abcd\n"},
        {"runs that touch get no space", {RunAt(0, 100, "ab"), RunAt(8.5, 100, "cd")}, "abcd\n"},
        {"a gap of a fifth of an em is a space",
         {RunAt(0, 100, "ab"), RunAt(10, 100, "cd")},
         "ab cd\n"},
        {"a run ending in a space gets no second one",
         {RunAt(0, 100, "ab "), RunAt(60, 100, "cd")},
         "ab cd\n"},
        {"a canvas moves its runs",
         {RunAt(0, 0, "moved", 10, Matrix{.e = 0, .f = 300}), RunAt(0, 100, "still")},
         "still\nmoved\n"},
        {"a canvas scale scales the tolerance",
         {RunAt(0, 50, "big", 10, Matrix{.a = 4, .d = 4}), RunAt(100, 205, "near")},
         "big near\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PageGraphics page{.width = 816, .height = 1056, .events = c.runs};
        EXPECT_EQ(xpshost::PagesAsLayoutText({page}), c.text);
    }
}

TEST(Layout, SeparatesPagesAndGivesJsonLines) {
    const PageGraphics one{.events = {RunAt(5, 10, "a\"b")}};
    const PageGraphics two{.events = {RunAt(7, 20, "c", 12)}};
    EXPECT_EQ(xpshost::PagesAsLayoutText({one, two}), "a\"b\n\fc\n");
    EXPECT_EQ(xpshost::PagesAsLayoutJson({one, two}),
              "{\"page\":1,\"x\":5,\"y\":10,\"size\":10,\"text\":\"a\\\"b\"}\n"
              "{\"page\":2,\"x\":7,\"y\":20,\"size\":12,\"text\":\"c\"}\n");
}

TEST(Svg, NestsCanvasesAndEscapesText) {
    PageEvent enter{.kind = PageEvent::kEnter, .matrix = {.a = 2, .d = 2, .e = 10, .f = 20}};
    PageEvent run = RunAt(1, 2, "a<b&c", 14);
    run.run.family = "Deja'Vu";
    run.run.bold = true;
    run.run.color = 0x0000FF;
    const PageGraphics page{.width = 100, .height = 50, .events = {enter, run}};
    const std::string svg = xpshost::PagesAsSvg({page}).front();
    EXPECT_NE(svg.find("<g transform=\"matrix(2 0 0 2 10 20)\">"), std::string::npos);
    EXPECT_NE(svg.find(">a&lt;b&amp;c</text>"), std::string::npos);
    EXPECT_NE(svg.find("fill=\"#ff0000\""), std::string::npos);
    EXPECT_NE(svg.find("font-weight=\"bold\""), std::string::npos);
    EXPECT_NE(svg.find("</g>\n</svg>"), std::string::npos);  // closed although no leave came
}

}  // namespace
