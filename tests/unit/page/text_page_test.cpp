// Text-only pages: only the characters of their Glyphs, an element break after each, and the
// page released after it has been read; with the text geometry extension the runs and canvases
// as graphics mode sends them, and with the document-structure extension the links.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "filter_run.h"
#include "package_builder.h"
#include "xpsfilter/graphics.h"

namespace {

using xpsfixtures::FilterRun;
using xpswriter::PackageBuilder;

const std::string kNs = " xmlns=\"http://schemas.microsoft.com/xps/2005/06\"";
const std::string kMc = " xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\"";
constexpr std::uint32_t kTextOnly = 1;

std::string Page(const std::string& content, const std::string& attributes = "") {
    return "<FixedPage" + kNs + kMc + attributes + ">" + content + "</FixedPage>";
}

std::string Glyphs(const std::string& text) {
    return "<Glyphs UnicodeString=\"" + text + "\" OriginX=\"1\" FontRenderingEmSize=\"12\"/>";
}

// The calls of one read: characters as text, "|" for the run-end character, "11" for an
// element break, "3" or "2" for the page's end.
std::string ReadTokens(FilterRun& run) {
    run.host().Clear();
    run.Read();
    std::string tokens;
    for (const xpsfixtures::RoutineCall& call : run.host().calls()) {
        if (call.id == XPS_ROUTINE_OUT_CHAR) {
            tokens += static_cast<char>(call.args[0]);
        } else if (call.id == XPS_ROUTINE_OUT_SPECIAL_CHAR) {
            tokens += "|";
        } else if (call.id == XPS_ROUTINE_OUT_BREAK) {
            tokens += " " + std::to_string(call.args[0]) + " ";
        } else {
            tokens += "<" + xpsfixtures::RoutineName(call.id) + ">";
        }
    }
    return tokens;
}

std::string Package(const std::vector<std::string>& pages) {
    PackageBuilder builder;
    for (const std::string& page : pages) {
        builder.AddPage(page);
    }
    return builder.Build();
}

TEST(TextPages, DeliverOnlyTheGlyphsText) {
    struct Case {
        const char* name;
        std::string page;
        std::string tokens;
    };
    const Case cases[] = {
        {"two Glyphs and a Path",
         Page(Glyphs("ab") + "<Path Data=\"M 0,0 L 1,1\" Fill=\"#FF0000\"/>" + Glyphs("c")),
         "ab| 11 c| 11  2 "},
        {"in a Canvas and a Fallback, not in a Choice",
         Page("<Canvas RenderTransform=\"2,0,0,2,0,0\">" + Glyphs("in") + "</Canvas>" +
              "<mc:AlternateContent><mc:Choice Requires=\"x\">" + Glyphs("choice") +
              "</mc:Choice><mc:Fallback>" + Glyphs("fall") +
              "</mc:Fallback></mc:AlternateContent>"),
         "in| 11 fall| 11  2 "},
        {"no Glyphs", Page("<Path Data=\"M 0,0\"/>"), " 2 "},
        {"other namespaces skipped",
         Page("<x:Wrap xmlns:x=\"urn:x\">" + Glyphs("no") + "</x:Wrap>" + Glyphs("yes")),
         "yes| 11  2 "},
        {"a second FixedPage ends the page",
         Page(Glyphs("a") + "<FixedPage>" + Glyphs("b") + "</FixedPage>" + Glyphs("c")),
         "a| 11  2 "},
        {"a Glyphs that fails ends the page, keeping those before",
         Page(Glyphs("a") + "<Glyphs UnicodeString=\"b\" OriginX=\"x\"/>" + Glyphs("c")),
         "a| 11  2 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FilterRun run(Package({c.page}), kTextOnly);
        ASSERT_EQ(run.Open(), 0);
        EXPECT_EQ(run.Section(), 0);
        EXPECT_EQ(ReadTokens(run), c.tokens);
    }
}

TEST(TextPages, StopWhenTheHostAsksAndGoOnWhereTheyStopped) {
    struct Case {
        const char* name;
        std::deque<std::uint16_t> answers;
        std::vector<std::string> reads;
    };
    const Case cases[] = {
        {"on the first break", {1}, {"a| 11 ", "b| 11 c| 11  3 "}},
        {"on the last break", {0, 0, 1}, {"a| 11 b| 11 c| 11 ", " 3 "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FilterRun run(Package({Page(Glyphs("a") + Glyphs("b") + Glyphs("c")), Page(Glyphs("d"))}),
                      kTextOnly);
        ASSERT_EQ(run.Open(), 0);
        run.Section();
        run.host().AnswerElementBreaks(c.answers);
        for (std::size_t i = 0; i < c.reads.size(); ++i) {
            EXPECT_EQ(ReadTokens(run), c.reads[i]) << "read " << i;
        }
    }
}

TEST(TextPages, AreReleasedAfterTheirReadingAndParsedAgainWhenRestored) {
    FilterRun run(
        Package({Page("<Canvas>" + Glyphs("a") + "</Canvas>", " Name=\"P%31\" Width=\"5\""),
                 Page(Glyphs("b"))}),
        kTextOnly);
    ASSERT_EQ(run.Open(), 0);
    PositionRecord start{};
    run.Section();
    VwGetData(&start, run.instance());
    const PageRecord& first = run.document(0).pages[0];
    EXPECT_EQ(first.parsed, 1u);
    EXPECT_EQ(first.canvas_count, 0);  // no canvases in this mode
    EXPECT_EQ(first.element_count, 1);
    EXPECT_EQ(std::u16string(first.name.text), u"P1");
    EXPECT_EQ(first.width, 816);  // the FixedPage's size plays no part
    EXPECT_EQ(ReadTokens(run), "a| 11  3 ");
    EXPECT_EQ(first.parsed, 0u);
    EXPECT_EQ(first.element_count, 0);
    EXPECT_EQ(first.elements, nullptr);
    EXPECT_EQ(first.name.text, nullptr);
    EXPECT_EQ(std::u16string(first.source.text), u"Pages/1.fpage");
    // Restored to the first page, the reading parses it again by itself.
    VwSetData(&start, run.instance());
    EXPECT_EQ(ReadTokens(run), "a| 11  3 ");
    run.Section();
    EXPECT_EQ(ReadTokens(run), "b| 11  2 ");
}

TEST(TextPages, APagePartThatFailsToOpenGivesOnlyItsBreak) {
    PackageBuilder builder;
    builder.AddPage(Page(Glyphs("a"))).AddPage(Page(Glyphs("b")));
    builder.OmitPart(PackageBuilder::PagePartName(1, 1));
    FilterRun run(builder.Build(), kTextOnly);
    ASSERT_EQ(run.Open(), 0);
    EXPECT_NE(run.Section(), 0);
    EXPECT_EQ(ReadTokens(run), " 3 ");
    // Read again, the page is tried again, and still gives only its break.
    PositionRecord first_page{};
    VwGetData(&first_page, run.instance());
    first_page.page_index = 0;
    VwSetData(&first_page, run.instance());
    EXPECT_EQ(ReadTokens(run), " 3 ");
    run.Section();
    EXPECT_EQ(ReadTokens(run), "b| 11  2 ");
}

// The records of the text geometry extension's runs and canvases, and of links.
bool IsRunOrCanvasRecord(const xpsfixtures::RoutineCall& call) {
    if (call.id == XPS_ROUTINE_OUT_GRAPHIC) {
        const std::int64_t code = call.args[0];
        return code == XPS_GRAPHIC_CANVAS_ENTER || code == XPS_GRAPHIC_CANVAS_LEAVE ||
               code == XPS_GRAPHIC_GLYPH_RUN || code == XPS_GRAPHIC_LINK;
    }
    if (call.id == XPS_ROUTINE_OUT_GRAPHIC_ATTR || call.id == XPS_ROUTINE_OUT_CHAR_ATTR) {
        return call.args[0] != XPS_CHAR_ATTR_PLACEMENT;
    }
    return call.id == XPS_ROUTINE_OUT_CHAR_COLOR || call.id == XPS_ROUTINE_OUT_FONT_SELECT;
}

// Each run of a read as lines: the canvas-enter records in force around it, outermost first,
// then its own records from XPS_GRAPHIC_GLYPH_RUN to its run-end character; "leave of no
// canvas" when a leave comes with none entered. Every page starts with none entered.
std::vector<std::string> RunsInTheirCanvases(FilterRun& run) {
    std::vector<std::string> runs;
    std::vector<std::string> entered;
    bool in_run = false;
    for (const xpsfixtures::RoutineCall& call : run.host().calls()) {
        const std::string line = xpsfixtures::DescribeCall(call);
        if (call.id == XPS_ROUTINE_OUT_GRAPHIC && call.args[0] == XPS_GRAPHIC_CANVAS_ENTER) {
            entered.push_back(line);
        } else if (call.id == XPS_ROUTINE_OUT_GRAPHIC && call.args[0] == XPS_GRAPHIC_CANVAS_LEAVE) {
            if (entered.empty()) {
                runs.emplace_back("leave of no canvas");
            } else {
                entered.pop_back();
            }
        } else if (call.id == XPS_ROUTINE_OUT_GRAPHIC && call.args[0] == XPS_GRAPHIC_GLYPH_RUN) {
            runs.emplace_back();
            for (const std::string& canvas : entered) {
                runs.back() += canvas + "\n";
            }
            runs.back() += line + "\n";
            in_run = true;
        } else if (in_run) {
            runs.back() += line + "\n";
            in_run = !(call.id == XPS_ROUTINE_OUT_SPECIAL_CHAR &&
                       call.args[0] == XPS_SPECIAL_CHAR_RUN_END);
        } else if (call.id == XPS_ROUTINE_OUT_BREAK && call.args[0] != XPS_BREAK_ELEMENT &&
                   call.args[0] != XPS_BREAK_TEXT_ELEMENT) {
            entered.clear();
        }
    }
    return runs;
}

std::string DejaVuSans() {
    std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string FontRun(const std::string& text, int x, int y, const std::string& extra = "") {
    return "<Glyphs FontUri=\"/f.ttf\" FontRenderingEmSize=\"12\" OriginX=\"" + std::to_string(x) +
           "\" OriginY=\"" + std::to_string(y) + "\" UnicodeString=\"" + text +
           "\" Fill=\"#204080\"" + extra + "/>";
}

std::string Square(const std::string& extra = "") {
    return "<Path Data=\"M 5,5 L 25,5 25,25 Z\" Fill=\"#000000\"" + extra + "/>";
}

std::string PackageWithFont(const std::vector<std::string>& pages) {
    PackageBuilder builder;
    for (const std::string& page : pages) {
        builder.AddPage(page);
    }
    builder.AddPart("f.ttf", DejaVuSans());
    return builder.Build();
}

TEST(TextPages, WithTextGeometrySendTheRunsAndCanvasesOfGraphicsMode) {
    const std::string matrix =
        "<Canvas.RenderTransform><MatrixTransform Matrix=\"0.5,0,0,0.5,7,9\"/>"
        "</Canvas.RenderTransform>";
    struct Case {
        const char* name;
        std::vector<std::string> pages;
        std::size_t runs;
    };
    const Case cases[] = {
        {"nested transformed canvases, a run at each depth",
         {Page(FontRun("top", 10, 20) + "<Canvas RenderTransform=\"2,0,0,2,100,50\">" +
               FontRun("outer", 1, 2) + "<Canvas RenderTransform=\"0,1,-1,0,30,40\">" +
               FontRun("inner", 3, 4) + "</Canvas>" + FontRun("outer again", 5, 6) + "</Canvas>" +
               FontRun("after", 10, 300))},
         5},
        {"an untransformed canvas between, a property element's matrix, a run's own transform",
         {Page("<Canvas RenderTransform=\"1,0,0,1,10,10\"><Canvas>" + matrix +
               FontRun("deep", 1, 1, " RenderTransform=\"1,0,0,1,3,3\"") + "</Canvas></Canvas>")},
         1},
        {"Paths around the runs, and a canvas of Paths alone",
         {Page(Square() + "<Canvas RenderTransform=\"1,0,0,1,5,5\">" + Square() +
               FontRun("a", 1, 1) + Square() + "</Canvas><Canvas RenderTransform=\"3,0,0,3,0,0\">" +
               Square() + "</Canvas>" + FontRun("b", 50, 60))},
         2},
        {"a canvas that hides its runs and one that fades them",
         {Page("<Canvas Opacity=\"0\">" + FontRun("hidden", 1, 1) +
               "</Canvas><Canvas Opacity=\"0.5\">" + FontRun("faded", 1, 30) + "</Canvas>")},
         2},
        {"pages whose canvases are left open at their end",
         {Page("<Canvas RenderTransform=\"1,0,0,1,0,100\">" + FontRun("one", 1, 1) + "</Canvas>"),
          Page(FontRun("two", 1, 1) + "<Canvas RenderTransform=\"1,0,0,1,9,9\">" +
               FontRun("three", 1, 1) + "</Canvas>")},
         3},
        {"a page size of its own",
         {"<FixedPage" + kNs +
          " Width=\"400\" Height=\"300\"><Canvas RenderTransform=\"1,0,0,1,4,4\">" +
          FontRun("sized", 1, 1) + "</Canvas></FixedPage>"},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string package = PackageWithFont(c.pages);
        FilterRun graphics(package, 0u, XPS_EXTENSION_TEXT_GEOMETRY);
        ASSERT_FALSE(graphics.Cycle().stalled);
        FilterRun text(package, kTextOnly, XPS_EXTENSION_TEXT_GEOMETRY);
        ASSERT_FALSE(text.Cycle().stalled);
        const std::vector<std::string> runs = RunsInTheirCanvases(graphics);
        EXPECT_EQ(runs.size(), c.runs);
        EXPECT_EQ(RunsInTheirCanvases(text), runs);
        // Text-only mode sends no page graphics (glyph detail, clips, fill opacity).
        FilterRun detailed(package, kTextOnly,
                           XPS_EXTENSION_TEXT_GEOMETRY | XPS_EXTENSION_PAGE_GRAPHICS);
        ASSERT_FALSE(detailed.Cycle().stalled);
        EXPECT_EQ(RunsInTheirCanvases(detailed), runs);
        for (const xpsfixtures::RoutineCall& call : text.host().calls()) {
            // No Path is read: none of its records, and an element break for each run alone.
            EXPECT_FALSE(
                call.id == XPS_ROUTINE_OUT_GRAPHIC &&
                (call.args[0] == XPS_GRAPHIC_PATH_BEGIN || call.args[0] == XPS_GRAPHIC_FILL))
                << xpsfixtures::DescribeCall(call);
        }
        std::size_t element_breaks = 0;
        for (const xpsfixtures::RoutineCall& call : text.host().calls()) {
            element_breaks +=
                call.id == XPS_ROUTINE_OUT_BREAK && call.args[0] == XPS_BREAK_TEXT_ELEMENT;
        }
        EXPECT_EQ(element_breaks, c.runs);
    }
}

// The links of a read: each record's words and its URI, as dump lines.
std::vector<std::string> LinkLines(FilterRun& run) {
    std::vector<std::string> links;
    for (const xpsfixtures::RoutineCall& call : run.host().calls()) {
        if (call.id == XPS_ROUTINE_OUT_GRAPHIC && call.args[0] == XPS_GRAPHIC_LINK) {
            links.push_back(xpsfixtures::DescribeCall(call));
        }
    }
    return links;
}

TEST(TextPages, WithDocumentStructureTooSendTheLinksOfGraphicsMode) {
    constexpr std::uint32_t kLinks = XPS_EXTENSION_TEXT_GEOMETRY | XPS_EXTENSION_DOCUMENT_STRUCTURE;
    struct Case {
        const char* name;
        std::string page;
        std::size_t links;
        std::string text;  // the characters of the text-only read
    };
    const Case cases[] = {
        {"a linked run", Page(FontRun("go", 10, 20, " FixedPage.NavigateUri=\"#2\"")), 1, "go"},
        {"a linked Path in a transformed canvas, a Path without a link beside it",
         Page(FontRun("a", 1, 1) + "<Canvas RenderTransform=\"2,0,0,2,10,0\">" + Square() +
              Square(" FixedPage.NavigateUri=\"http://example.com/\"") + "</Canvas>" +
              FontRun("b", 1, 40)),
         1, "ab"},
        {"a linked canvas: its runs and Paths, in a nested canvas too",
         Page("<Canvas FixedPage.NavigateUri=\"http://outer/\" RenderTransform=\"1,0,0,1,0,50\">" +
              Square() + FontRun("in", 30, 30) + "<Canvas RenderTransform=\"2,0,0,2,0,0\">" +
              Square(" Data=\"M 100,100 L 120,100 120,120 Z\"") + "</Canvas></Canvas>" +
              FontRun("out", 1, 300)),
         1, "inout"},
        {"a linked canvas of Paths alone, inside one that links a run",
         Page("<Canvas FixedPage.NavigateUri=\"#2\">" + FontRun("x", 1, 1) +
              "<Canvas FixedPage.NavigateUri=\"http://inner/\">" + Square() + "</Canvas></Canvas>"),
         2, "x"},
        {"links on all three at once",
         Page("<Canvas FixedPage.NavigateUri=\"http://c/\">" +
              FontRun("r", 1, 1, " FixedPage.NavigateUri=\"http://r/\"") +
              Square(" FixedPage.NavigateUri=\"http://p/\"") + "</Canvas>"),
         3, "r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string package = PackageWithFont({c.page, Page("")});
        FilterRun graphics(package, 0u, kLinks);
        ASSERT_FALSE(graphics.Cycle().stalled);
        FilterRun text(package, kTextOnly, kLinks);
        ASSERT_FALSE(text.Cycle().stalled);
        const std::vector<std::string> links = LinkLines(graphics);
        EXPECT_EQ(links.size(), c.links);
        EXPECT_EQ(LinkLines(text), links);
        EXPECT_EQ(RunsInTheirCanvases(text), RunsInTheirCanvases(graphics));
        std::string characters;
        for (const xpsfixtures::RoutineCall& call : text.host().calls()) {
            if (call.id == XPS_ROUTINE_OUT_CHAR) {
                characters += static_cast<char>(call.args[0]);
            }
            EXPECT_FALSE(call.id == XPS_ROUTINE_OUT_GRAPHIC &&
                         call.args[0] == XPS_GRAPHIC_PATH_BEGIN);
        }
        EXPECT_EQ(characters, c.text);
    }
}

// A Path read for its link that can't be read is passed over: its link is lost, the text after
// it is kept (graphics mode ends the page there). Out of memory still ends the page.
TEST(TextPages, ALinkedPathThatCannotBeReadIsPassedOver) {
    const std::string package = PackageWithFont(
        {Page(
             FontRun("a", 1, 1) +
             "<Path Data=\"M 0,0 L 5,5\" StrokeThickness=\"thick\" FixedPage.NavigateUri=\"#2\"/>" +
             "<Path FixedPage.NavigateUri=\"#2\"><Path.RenderTransform><Path.RenderTransform/>"
             "</Path.RenderTransform><Path.Data><PathGeometry Figures=\"M 0,0 L 5,5\"/></Path.Data>"
             "</Path>" +
             FontRun("b", 1, 30)),
         Page("")});
    FilterRun run(package, kTextOnly,
                  XPS_EXTENSION_TEXT_GEOMETRY | XPS_EXTENSION_DOCUMENT_STRUCTURE);
    ASSERT_FALSE(run.Cycle().stalled);
    std::string characters;
    for (const xpsfixtures::RoutineCall& call : run.host().calls()) {
        if (call.id == XPS_ROUTINE_OUT_CHAR) {
            characters += static_cast<char>(call.args[0]);
        }
    }
    EXPECT_EQ(characters, "ab");
    EXPECT_TRUE(LinkLines(run).empty());
}

// Without the text geometry extension a text-only read sends the base stream's calls: none of
// the run, canvas and link records, whatever else the mask holds; the characters and breaks
// stay those of mask 0.
TEST(TextPages, WithoutTextGeometrySendNoRunCanvasOrLinkRecord) {
    const std::string package = PackageWithFont(
        {Page(FontRun("a", 1, 1, " FixedPage.NavigateUri=\"#2\"") +
              "<Canvas RenderTransform=\"2,0,0,2,0,0\" FixedPage.NavigateUri=\"#2\">" +
              Square(" FixedPage.NavigateUri=\"#2\"") + FontRun("b", 1, 1) + "</Canvas>"),
         Page("")});
    const auto characters_and_breaks = [](FilterRun& run) {
        std::vector<std::string> kept;
        for (const xpsfixtures::RoutineCall& call : run.host().calls()) {
            EXPECT_FALSE(IsRunOrCanvasRecord(call)) << xpsfixtures::DescribeCall(call);
            if (call.id == XPS_ROUTINE_OUT_CHAR || call.id == XPS_ROUTINE_OUT_SPECIAL_CHAR ||
                call.id == XPS_ROUTINE_OUT_BREAK) {
                kept.push_back(xpsfixtures::DescribeCall(call));
            }
        }
        return kept;
    };
    FilterRun base(package, kTextOnly);
    ASSERT_FALSE(base.Cycle().stalled);
    const std::vector<std::string> expected = characters_and_breaks(base);
    EXPECT_EQ(expected.size(), 2u * 3 + 2);  // two runs, their breaks, two page breaks
    for (const std::uint32_t extensions :
         {XPS_EXTENSION_DOCUMENT_STRUCTURE,
          XPS_EXTENSION_PAGE_GRAPHICS | XPS_EXTENSION_DOCUMENT_STRUCTURE}) {
        SCOPED_TRACE("extensions " + std::to_string(extensions));
        FilterRun run(package, kTextOnly, extensions);
        ASSERT_FALSE(run.Cycle().stalled);
        EXPECT_EQ(characters_and_breaks(run), expected);
    }
}

}  // namespace
