// Pages as typed elements: from a page's story, from its layout, and as Markdown and JSON lines.
// The pages are made of runs placed by hand, each 0.5 em a character.
#include "outputs/structure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "xpsfilter/graphics.h"

namespace {

using xpshost::ElementType;
using xpshost::GlyphRun;
using xpshost::LayoutPage;
using xpshost::PageElement;
using xpshost::StoryNode;
using xpshost::StructureSource;

// A run is 0.5 em wide for each byte of its text, so "Read" at 10 in size 10 ends at 30. A bullet
// is three bytes in UTF-8 and a Hebrew letter two, which makes such runs wider than their letters
// suggest. A story's nodes name the run by its element; -1 belongs to none.
GlyphRun PlacedRun(double x, double y, const std::string& text, int element = -1,
                   double size = 10) {
    GlyphRun run;
    run.x = x;
    run.y = y;
    run.size = size;
    run.text = text;
    run.characters = static_cast<int>(text.size());
    run.has_end = true;
    run.end_x = x + 0.5 * size * static_cast<double>(text.size());
    run.end_y = y;
    run.element = element;
    return run;
}

GlyphRun Bold(GlyphRun run) {
    run.bold = true;
    return run;
}

// The run laid leftwards from where it ends, as right-to-left text is.
GlyphRun Leftwards(GlyphRun run) {
    // The end becomes the start: a run from 200 to 220 is now laid from 220 to 200 and covers the
    // same place.
    std::swap(run.x, run.end_x);
    return run;
}

// The value marks a fragment as a header or footer; left at 0 it is a plain one. The spans default
// to one, so the cells of TableStory cover one row and one column each.
StoryNode Begin(std::uint32_t kind, std::uint32_t value = 0, int rows = 1, int columns = 1) {
    return {.kind = kind, .value = value, .row_span = rows, .column_span = columns};
}
StoryNode End(std::uint32_t kind) { return {.kind = kind, .end = true}; }
StoryNode Element(int element) { return {.kind = XPS_STORY_ELEMENT, .element = element}; }

// A fragment holding one table, its rows of cells each naming one element.
std::vector<StoryNode> TableStory(const std::vector<std::vector<int>>& rows) {
    std::vector<StoryNode> story = {Begin(XPS_STORY_FRAGMENT), Begin(XPS_STORY_TABLE),
                                    Begin(XPS_STORY_ROW_GROUP)};
    for (const std::vector<int>& row : rows) {
        story.push_back(Begin(XPS_STORY_ROW));
        // The story doesn't say in which column a cell stands: the row {5, 6} in a table of three
        // columns is just two cells, and their columns have to be found from where their runs are.
        for (const int element : row) {
            story.insert(story.end(),
                         {Begin(XPS_STORY_CELL), Element(element), End(XPS_STORY_CELL)});
        }
        story.push_back(End(XPS_STORY_ROW));
    }
    story.insert(story.end(),
                 {End(XPS_STORY_ROW_GROUP), End(XPS_STORY_TABLE), End(XPS_STORY_FRAGMENT)});
    return story;
}

LayoutPage Page(std::vector<GlyphRun> runs, std::vector<StoryNode> story = {}) {
    LayoutPage page;
    // The height of 800 is what puts a baseline of 780 in the bottom margin. An outline entry has
    // to target document 1, page 1 to lead here.
    page.page = {.width = 600, .height = 800, .document = 1, .page_in_document = 1, .index = 1};
    page.runs = std::move(runs);
    page.story = std::move(story);
    return page;
}

// Each element as "type: text", a heading's with its level, a table's as its rows of cells
// "a|b" (a cell of two columns as "a>").
std::vector<std::string> Described(const std::vector<PageElement>& elements) {
    std::vector<std::string> described;
    for (const PageElement& element : elements) {
        std::string text = xpshost::ElementTypeName(element.type);
        if (element.type == ElementType::kHeading) {
            text += std::to_string(element.level);
        }
        text += ": ";
        if (element.type == ElementType::kTable) {
            int row = 0;
            for (const xpshost::TableCell& cell : element.cells) {
                // A change of row writes a slash, a further cell of the same row one bar, and the
                // table's first cell nothing. Columns skipped are not counted, so a row whose
                // middle cell is missing reads "d|f". This relies on the cells coming row by row.
                text += cell.row != row ? "/" : cell.column > 0 ? "|" : "";
                row = cell.row;
                // A span of 2 adds one mark. The span must be at least 1: at 0 the cast would turn
                // -1 into a huge length.
                text +=
                    cell.text + std::string(static_cast<std::size_t>(cell.column_span - 1), '>');
            }
        } else {
            text += element.text;
        }
        described.push_back(text);
    }
    return described;
}

// The story rules over position: in the first case the paragraph at baseline 100 comes before the
// one at 20. The hyphen of "struc-" goes when its line is joined with "ture". A list item loses
// its bullet, but a number stays in the text, rewritten from "2)" to "2.".
TEST(Structure, FollowsThePagesStory) {
    const struct {
        const char* name;
        std::vector<GlyphRun> runs;
        // In the table of five rows, {0} and {7} are single cells at the top and bottom and become
        // paragraphs, while {4} stands between fuller rows and stays a row. Where every row has
        // one cell, as in {{0}, {1}}, nothing is taken off.
        std::vector<StoryNode> story;
        // Nodes that name nothing add nothing: -1 and 7 in the header and footer case have no run.
        // The caption is known by its words, as its story node is an ordinary paragraph. A cell
        // outside a table is read as a paragraph, and a paragraph that the story never ends is
        // still given.
        std::vector<std::string> elements;
    } cases[] = {
        {"a paragraph over two lines, its hyphen undone, its runs in the story's order",
         {PlacedRun(10, 100, "for the struc-", 1), PlacedRun(10, 20, "Read", 0),
          PlacedRun(10, 112, "ture", 2)},
         {Begin(XPS_STORY_FRAGMENT), Begin(XPS_STORY_PARAGRAPH), Element(1), Element(2),
          End(XPS_STORY_PARAGRAPH), Begin(XPS_STORY_PARAGRAPH), Element(0),
          End(XPS_STORY_PARAGRAPH), End(XPS_STORY_FRAGMENT)},
         {"paragraph: for the structure", "paragraph: Read"}},
        {"list items, each of its paragraphs, their markers taken",
         {PlacedRun(10, 20, "\u2022 one", 0), PlacedRun(10, 32, "2) two", 1),
          PlacedRun(10, 44, "more", 2)},
         {Begin(XPS_STORY_FRAGMENT), Begin(XPS_STORY_LIST), Begin(XPS_STORY_LIST_ITEM),
          Begin(XPS_STORY_PARAGRAPH), Element(0), End(XPS_STORY_PARAGRAPH),
          End(XPS_STORY_LIST_ITEM), Begin(XPS_STORY_LIST_ITEM), Begin(XPS_STORY_PARAGRAPH),
          Element(1), End(XPS_STORY_PARAGRAPH), Begin(XPS_STORY_PARAGRAPH), Element(2),
          End(XPS_STORY_PARAGRAPH), End(XPS_STORY_LIST_ITEM), End(XPS_STORY_LIST),
          End(XPS_STORY_FRAGMENT)},
         {"list_item: one", "list_item: 2. two more"}},
        {"a table whose empty cell the story leaves out: cells where they stand; rows of one "
         "cell at its top and bottom are paragraphs",
         {PlacedRun(10, 20, "Title", 0), PlacedRun(10, 40, "a", 1), PlacedRun(110, 40, "b", 2),
          PlacedRun(210, 40, "c", 3), PlacedRun(10, 60, "g", 4), PlacedRun(10, 80, "d", 5),
          PlacedRun(210, 80, "f", 6), PlacedRun(10, 100, "Note", 7)},
         TableStory({{0}, {1, 2, 3}, {4}, {5, 6}, {7}}),
         {"paragraph: Title", "table: a|b|c/g/d|f", "paragraph: Note"}},
        {"a table of one column stays a table",
         {PlacedRun(10, 20, "x", 0), PlacedRun(10, 40, "y", 1)},
         TableStory({{0}, {1}}),
         {"table: x/y"}},
        {"a table of one cell is a paragraph",
         {PlacedRun(10, 20, "x", 0)},
         TableStory({{0}}),
         {"paragraph: x"}},
        {"header and footer fragments, elements outside paragraphs, a name that named nothing",
         {PlacedRun(10, 20, "Head", 0), PlacedRun(10, 100, "loose", 1),
          PlacedRun(10, 780, "Foot", 2)},
         {Begin(XPS_STORY_FRAGMENT, XPS_STORY_FRAGMENT_HEADER), Begin(XPS_STORY_PARAGRAPH),
          Element(0), End(XPS_STORY_PARAGRAPH), End(XPS_STORY_FRAGMENT), Begin(XPS_STORY_FRAGMENT),
          Element(-1), Element(1), Element(7), End(XPS_STORY_FRAGMENT),
          Begin(XPS_STORY_FRAGMENT, XPS_STORY_FRAGMENT_FOOTER), Begin(XPS_STORY_PARAGRAPH),
          Element(2), End(XPS_STORY_PARAGRAPH), End(XPS_STORY_FRAGMENT)},
         {"header: Head", "paragraph: loose", "footer: Foot"}},
        {"a figure and its caption, and a cell in no table",
         {PlacedRun(10, 20, "Fig. 1", 0), PlacedRun(10, 60, "alone", 1),
          PlacedRun(10, 40, "Figure 1: A tiger", 2)},
         {Begin(XPS_STORY_FRAGMENT), Begin(XPS_STORY_FIGURE), Element(0), End(XPS_STORY_FIGURE),
          Begin(XPS_STORY_PARAGRAPH), Element(2), End(XPS_STORY_PARAGRAPH), Begin(XPS_STORY_CELL),
          Element(1), End(XPS_STORY_CELL), End(XPS_STORY_FRAGMENT)},
         {"figure: Fig. 1", "caption: Figure 1: A tiger", "paragraph: alone"}},
        {"nodes left open at the page's end",
         {PlacedRun(10, 20, "cut", 0)},
         {Begin(XPS_STORY_FRAGMENT), Begin(XPS_STORY_PARAGRAPH), Element(0)},
         {"paragraph: cut"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const LayoutPage page = Page(c.runs, c.story);
        EXPECT_EQ(Described(xpshost::PageElements(page, StructureSource::kAuto, {})), c.elements);
    }
}

TEST(Structure, FindsTheLayoutsElementsWhereThereIsNoStory) {
    // Cells start 100 apart, at 50, 150 and 250, whatever their text: "Name" ends at 70, which
    // leaves 80 before the next.
    const auto row = [](double y, std::vector<std::string> cells) {
        std::vector<GlyphRun> runs;
        for (std::size_t c = 0; c < cells.size(); ++c) {
            runs.push_back(PlacedRun(50 + 100 * static_cast<double>(c), y, cells[c]));
        }
        return runs;
    };
    const auto join = [](std::vector<std::vector<GlyphRun>> parts) {
        std::vector<GlyphRun> runs;
        for (auto& part : parts) {
            runs.insert(runs.end(), part.begin(), part.end());
        }
        return runs;
    };
    // Its 53 characters at 0.5 em make 265, so at x 50 the line runs to 315. Against lines of that
    // length "ends here.", which stops at 100, is short and closes its paragraph. In the case of
    // two columns, the second starts at 350, which leaves a gutter of 35.
    const std::string long_line = "a line of running text long enough to fill its column";
    const struct {
        const char* name;
        // In the sheet, "No" and "10" run from 45 to 55 and "9" from 50 to 55, so the numbers
        // share a right edge, not a start, and 4.2 is left up to 59.2. The note runs from 45 to
        // 125, across that gutter. In the right-to-left table, the words at 200 to 220 and 178 to
        // 198 are 2 apart and share a cell; the next cell's text ends 68 further left.
        std::vector<GlyphRun> runs;
        // Size 11 against a body of 10 makes "Method" a heading, but not "A larger sentence.",
        // which is as large and ends in a full stop. The bold "Results" has the body's size and
        // ranks one level lower. "Figure IV" is a caption with nothing after its number, while
        // "Table 3 shows" runs on as a sentence and is none.
        std::vector<std::string> elements;
    } cases[] = {
        {"a heading by its size, paragraphs parted by a gap and by a short line",
         {PlacedRun(50, 100, "Results", -1, 20), PlacedRun(50, 130, long_line),
          PlacedRun(50, 142, "ends here."), PlacedRun(50, 154, long_line),
          PlacedRun(50, 190, "After a gap.")},
         {"heading1: Results", "paragraph: " + long_line + " ends here.", "paragraph: " + long_line,
          "paragraph: After a gap."}},
        {"list items by bullets and numbers, a hanging line with its item",
         {PlacedRun(50, 100, "\u2022 first"), PlacedRun(50, 112, "- second"),
          PlacedRun(50, 124, "2. third item"), PlacedRun(62, 136, "goes on")},
         {"list_item: first", "list_item: second", "list_item: 2. third item goes on"}},
        {"a table of columns kept in its rows, a row wider than the others",
         join({row(100, {"Name", "Size", "Kind"}),
               row(112, {"a.xps", "12", "page"}),
               row(124, {"b.xps", "7", "font"}),
               {PlacedRun(50, 150, "After the table.")}}),
         {"table: Name|Size|Kind/a.xps|12|page/b.xps|7|font", "paragraph: After the table."}},
        {"a sheet's columns 0.42 em apart, its numbers aligned right; a line under it that "
         "closes a gutter ends it",
         {PlacedRun(45, 100, "No"), PlacedRun(59.2, 100, "Name"), PlacedRun(150, 100, "Colour"),
          PlacedRun(50, 112, "9"), PlacedRun(59.2, 112, "apple"), PlacedRun(150, 112, "red"),
          PlacedRun(45, 124, "10"), PlacedRun(59.2, 124, "pear"), PlacedRun(150, 124, "green"),
          PlacedRun(45, 136, "A note under it.")},
         {"table: No|Name|Colour/9|apple|red/10|pear|green", "paragraph: A note under it."}},
        {"a table of right-to-left text, read from its rightmost column, a cell's words "
         "from the right",
         {Leftwards(PlacedRun(200, 100, "\u05d0\u05d1")),
          Leftwards(PlacedRun(178, 100, "\u05d2\u05d3")),
          Leftwards(PlacedRun(90, 100, "\u05d4\u05d5")), Leftwards(PlacedRun(200, 112, "\u05d6")),
          Leftwards(PlacedRun(90, 112, "\u05d7"))},
         {"table: \u05d0\u05d1 \u05d2\u05d3|\u05d4\u05d5/\u05d6|\u05d7"}},
        {"a little larger line is a heading, a little larger sentence and a larger line "
         "among little body text are not; a bold line among plain text is one",
         {PlacedRun(50, 100, "Method", -1, 11), PlacedRun(50, 130, long_line),
          PlacedRun(50, 142, long_line), PlacedRun(50, 154, long_line),
          PlacedRun(50, 166, long_line), PlacedRun(50, 190, "A larger sentence.", -1, 11),
          Bold(PlacedRun(50, 220, "Results")), PlacedRun(50, 232, long_line)},
         {"heading1: Method",
          "paragraph: " + long_line + " " + long_line + " " + long_line + " " + long_line,
          "paragraph: A larger sentence.", "heading2: Results", "paragraph: " + long_line}},
        {"captions by their label and number, running text that starts alike is none",
         {PlacedRun(50, 100, "Table 2: Sizes of the pages"), PlacedRun(50, 130, "Fig. 3. A tiger"),
          PlacedRun(50, 160, "Table 3 shows the sizes."), PlacedRun(50, 190, "Figure IV"),
          PlacedRun(50, 220, "Figures show it.")},
         {"caption: Table 2: Sizes of the pages", "caption: Fig. 3. A tiger",
          "paragraph: Table 3 shows the sizes.", "caption: Figure IV",
          "paragraph: Figures show it."}},
        {"two columns of running text are no table: the paragraph goes on in the next",
         {PlacedRun(50, 100, long_line), PlacedRun(350, 100, long_line),
          PlacedRun(50, 112, long_line), PlacedRun(350, 112, long_line)},
         {"paragraph: " + long_line + " " + long_line + " " + long_line + " " + long_line}},
        {"a page number in the bottom margin",
         {PlacedRun(50, 100, "Body text."), PlacedRun(290, 780, "- 7 -")},
         {"paragraph: Body text.", "page_number: - 7 -"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Described(xpshost::PageElements(Page(c.runs), StructureSource::kAuto, {})),
                  c.elements);
    }
}

// The outline's entries that lead to the page make headings of their paragraphs, at their
// levels; the story route is taken only where asked or where there is a story.
TEST(Structure, TakesHeadingLevelsFromTheOutline) {
    const LayoutPage page =
        Page({PlacedRun(10, 20, "1.2 Method", 0), PlacedRun(10, 40, "Text.", 1)},
             {Begin(XPS_STORY_FRAGMENT), Begin(XPS_STORY_PARAGRAPH), Element(0),
              End(XPS_STORY_PARAGRAPH), Begin(XPS_STORY_PARAGRAPH), Element(1),
              End(XPS_STORY_PARAGRAPH), End(XPS_STORY_FRAGMENT)});
    // The title matches "1.2 Method" in spite of its two spaces and small m, so neither letter
    // case nor the width of a blank counts. The second entry has the very text of the page's other
    // paragraph but leads to page 2, so that paragraph stays a paragraph.
    const std::vector<xpshost::OutlineEntry> outline = {
        {.document = 1, .level = 2, .title = "1.2  method", .target_document = 1, .target_page = 1},
        {.document = 1, .level = 1, .title = "Text.", .target_document = 1, .target_page = 2},
    };
    EXPECT_EQ(Described(xpshost::PageElements(page, StructureSource::kStory, outline)),
              (std::vector<std::string>{"heading2: 1.2 Method", "paragraph: Text."}));
    // The page has a story, yet the layout is asked for by name, and that has to win.
    const std::vector<PageElement> layout =
        xpshost::PageElements(page, StructureSource::kLayout, outline);
    ASSERT_FALSE(layout.empty());
    EXPECT_FALSE(layout.front().from_story);
}

// Levels by size across the document: ranked among the sizes of the headings of its first
// pages, a size first met later below those larger; the first page's first element, the one
// heading of the largest size, is the title; each document has its own ladder.
TEST(Structure, RanksHeadingSizesAcrossTheDocument) {
    // Each heading comes in at level 1, so a different level seen at the end was given by the
    // ladder, except for the outlined one, whose level is set by hand.
    const auto heading = [](const std::string& text, double size) {
        return PageElement{.type = ElementType::kHeading, .level = 1, .text = text, .size = size};
    };
    const auto page = [](int document, int number) {
        return xpshost::PageStart{.document = document, .page_in_document = number};
    };
    std::vector<std::string> seen;
    xpshost::HeadingLadder ladder(
        [&](const xpshost::PageStart& start, const std::vector<PageElement>& elements) {
            for (const PageElement& element : elements) {
                seen.push_back(std::to_string(start.document) + ":" + Described({element}).front());
            }
        });
    PageElement outlined = heading("Outlined", 12);
    outlined.level = 4;
    // A heading marked as outlined keeps its level: this one stays at 4, though its size of 12
    // would rank it right after 28, 20 and 16.
    outlined.outlined = true;
    // Size 28 occurs once, in the first element of the first page, so it makes the title and uses
    // up no level: 20 is level 1, and 16 on the next page is level 2.
    ladder.Take(page(1, 1), {heading("Title", 28), heading("One", 20), outlined});
    ladder.Take(page(1, 2), {heading("Two", 16), heading("Also one", 20)});
    EXPECT_TRUE(seen.empty());  // held until the ladder is known
    // Empty pages fill up the number that the ladder learns from, so that the page after them
    // meets settled ranks.
    for (int p = 3; p <= static_cast<int>(xpshost::HeadingLadder::kPagesToLearn); ++p) {
        ladder.Take(page(1, p), {});
    }
    // Size 18 was not among those learnt. It goes one below the larger 20, to level 2, and shares
    // that with 16, whose level does not move.
    ladder.Take(page(1, 40), {heading("Between", 18)});
    // Two headings have the largest size, so neither is the title. Size 16 was level 2 in document
    // 1 and is level 1 here.
    ladder.Take(page(2, 1), {heading("Only", 16), heading("Other", 16)});
    // Document 2 has fewer pages than the ladder waits for, so its headings come out only with
    // Finish.
    ladder.Finish();
    EXPECT_EQ(seen, (std::vector<std::string>{"1:title: Title", "1:heading1: One",
                                              "1:heading4: Outlined", "1:heading2: Two",
                                              "1:heading1: Also one", "1:heading2: Between",
                                              "2:heading1: Only", "2:heading1: Other"}));
}

// The images a page paints are figures where they stand, in either route: small ones (a bullet,
// a rule) are none, the same image drawn again at its place is one, and a figure of the story
// that names no text gives way to them.
TEST(Structure, MakesFiguresOfThePagesImages) {
    const auto image = [](const std::string& name, double y, double size) {
        return xpshost::PageImage{.name = name, .x = 50, .y = y, .width = size, .height = size};
    };
    const struct {
        const char* name;
        std::vector<StoryNode> story;
        std::vector<std::string> elements;
    } cases[] = {
        {"the layout route", {}, {"paragraph: Above.", "figure: /a.png", "paragraph: Below."}},
        {"the story route, its figure of no text dropped",
         {Begin(XPS_STORY_FRAGMENT), Begin(XPS_STORY_PARAGRAPH), Element(0),
          End(XPS_STORY_PARAGRAPH), Begin(XPS_STORY_FIGURE), Element(5), End(XPS_STORY_FIGURE),
          Begin(XPS_STORY_PARAGRAPH), Element(1), End(XPS_STORY_PARAGRAPH),
          End(XPS_STORY_FRAGMENT)},
         {"paragraph: Above.", "figure: /a.png", "paragraph: Below."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LayoutPage page =
            Page({PlacedRun(50, 100, "Above.", 0), PlacedRun(50, 400, "Below.", 1)}, c.story);
        // The first two are one image drawn twice in the same place, from 150 down to 350 and so
        // between the two paragraphs. The bullet, 8 by 8, is too small to be a figure.
        page.images = {image("/a.png", 150, 200), image("/a.png", 150, 200),
                       image("/bullet.png", 300, 8)};
        std::vector<std::string> described;
        for (const PageElement& element : xpshost::PageElements(page, StructureSource::kAuto, {})) {
            // The image's name is added because the figure has no text to be told by; a paragraph
            // has no image and stays as described.
            described.push_back(Described({element}).front() + element.image);
        }
        EXPECT_EQ(described, c.elements);
    }
}

// Paths that stand together are a drawing, a figure where it stands; not a table's rules, nor
// text drawn as shapes, nor the boxes that a page's text stands on.
TEST(Structure, MakesFiguresOfThePagesDrawings) {
    const auto box = [](double x, double y, double width, double height) {
        return xpshost::PageImage{.x = x, .y = y, .width = width, .height = height};
    };
    std::vector<xpshost::PageImage> chart;
    for (int bar = 0; bar < 10; ++bar) {
        // The bars are 16 wide, 4 apart and all stand on 350: the first reaches from 300 with a
        // height of 50, the last from 210 with one of 140.
        chart.push_back(box(50 + 20 * bar, 300 - 10 * bar, 16, 50 + 10 * bar));
    }
    std::vector<xpshost::PageImage> rules;
    for (int line = 0; line < 20; ++line) {
        // Twenty lines, 400 wide and 0.75 thick, lie 10 apart, so standing close together must not
        // be enough to make a figure.
        rules.push_back(box(50, 150 + 10 * line, 400, 0.75));
    }
    std::vector<xpshost::PageImage> letters;
    for (int letter = 0; letter < 200; ++letter) {
        // Five rows of 40 boxes, each 7 by 10, with 1 between neighbours and 6 between rows, have
        // the size and spacing of letters in lines of text.
        letters.push_back(box(50 + 8 * (letter % 40), 150 + 16 * (letter / 40), 7, 10));
    }
    std::vector<GlyphRun> text = {PlacedRun(50, 100, "Above."), PlacedRun(50, 400, "Below.")};
    std::vector<xpshost::PageImage> ground = chart;
    for (int line = 0; line < 30; ++line) {
        // Thirty lines, 4 apart from 160 to 276 and each from 60 to 220, lie over the bars, which
        // reach from 50 to 246. They are added behind the first two runs, so text[0] and text[1]
        // below are still "Above." and "Below.".
        text.push_back(PlacedRun(60, 160 + 4 * line, "text standing on the boxes drawn"));
    }
    const struct {
        const char* name;
        std::vector<GlyphRun> runs;
        std::vector<xpshost::PageImage> drawn;
        std::vector<std::string> elements;
    } cases[] = {
        {"a chart's bars",
         {text[0], text[1]},
         chart,
         {"paragraph: Above.", "figure: drawing", "paragraph: Below."}},
        {"a table's rules", {text[0], text[1]}, rules, {"paragraph: Above.", "paragraph: Below."}},
        {"text drawn as shapes",
         {text[0], text[1]},
         letters,
         {"paragraph: Above.", "paragraph: Below."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LayoutPage page = Page(c.runs);
        page.drawn = c.drawn;
        std::vector<std::string> described;
        for (const PageElement& element : xpshost::PageElements(page, StructureSource::kAuto, {})) {
            described.push_back(Described({element}).front() + (element.drawing ? "drawing" : ""));
        }
        EXPECT_EQ(described, c.elements);
    }
    // The boxes are those of the chart that is a figure in the first case; the text over them is
    // what makes the difference. The check is only that no drawing comes out, not how the text is
    // grouped.
    LayoutPage page = Page(text);
    page.drawn = ground;
    const std::vector<PageElement> elements =
        xpshost::PageElements(page, StructureSource::kAuto, {});
    EXPECT_TRUE(std::none_of(elements.begin(), elements.end(), [](const PageElement& e) {
        return e.drawing;
    })) << "the boxes a page's text stands on";
}

TEST(Structure, WritesMarkdownAndJsonLines) {
    std::vector<PageElement> elements = {
        {.type = ElementType::kHeading, .level = 2, .text = "# Not a *tag*"},
        {.type = ElementType::kParagraph, .text = "1. not a list, [not] a link"},
        {.type = ElementType::kListItem, .text = "3. third", .ordered = true},
        {.type = ElementType::kListItem, .text = "bullet"},
        {.type = ElementType::kTable,
         .rows = 2,
         .columns = 2,
         .cells = {{.row = 0, .column = 0, .text = "a|b"},
                   {.row = 0, .column = 1, .text = "c"},
                   {.row = 1, .column = 0, .column_span = 2, .text = "wide"}}},
        {.type = ElementType::kFooter, .text = "Footer"},
        {.type = ElementType::kParagraph, .text = "linked", .links = {{.uri = "http://x.org/a b"}}},
        {.type = ElementType::kFigure, .image = "img/a (1).png"},
    };
    std::string markdown;
    xpshost::AppendMarkdown(elements, 3, false, markdown);
    // The "#" and "1." are escaped because at the start of a line they would make a heading or a
    // list, while the ordered item's own "3." serves as its marker. The first table row becomes
    // the header, and "wide" is followed by an empty cell for the second column it spans. With
    // false the footer is left out. Blanks and parentheses in targets are percent-encoded, since
    // they could end the link early.
    EXPECT_EQ(markdown,
              "<!-- page 3 -->\n\n"
              "## \\# Not a \\*tag\\*\n\n"
              "1\\. not a list, \\[not\\] a link\n\n"
              "3. third\n\n"
              "- bullet\n\n"
              "| a\\|b | c |\n| --- | --- |\n| wide |  |\n\n"
              "[linked](http://x.org/a%20b)\n\n"
              "![](img/a%20%281%29.png)\n\n");
    std::string with_footer;
    xpshost::AppendMarkdown(elements, 3, true, with_footer);
    EXPECT_NE(with_footer.find("Footer"), std::string::npos);
    std::string json;
    // The heading and the table are the types with fields of their own here, level and rows. The
    // box is all zeros because these elements were given no place. The wide cell keeps its
    // column_span of 2 instead of getting an empty neighbour, and the bar in "a|b" needs no escape
    // in JSON.
    xpshost::AppendElementsJson({elements[0], elements[4]},
                                {.document = 1, .page_in_document = 2, .index = 3}, "r.xps", json);
    EXPECT_EQ(json,
              "{\"type\":\"heading\",\"level\":2,\"text\":\"# Not a *tag*\",\"file\":\"r.xps\","
              "\"document\":1,\"page\":2,\"index\":3,\"bbox\":[0,0,0,0],\"source\":\"layout\","
              "\"links\":[]}\n"
              "{\"type\":\"table\",\"text\":\"\",\"file\":\"r.xps\",\"document\":1,\"page\":2,"
              "\"index\":3,\"bbox\":[0,0,0,0],\"source\":\"layout\",\"rows\":[[{\"text\":\"a|b\","
              "\"column\":0,\"row_span\":1,\"column_span\":1},{\"text\":\"c\",\"column\":1,"
              "\"row_span\":1,\"column_span\":1}],[{\"text\":\"wide\",\"column\":0,"
              "\"row_span\":1,\"column_span\":2}]],"
              "\"links\":[]}\n");
}

}  // namespace
