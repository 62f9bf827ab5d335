// Text-only pages: only the characters of their Glyphs, an element break after each, and the
// page released after it has been read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "filter_run.h"
#include "package_builder.h"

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

}  // namespace
