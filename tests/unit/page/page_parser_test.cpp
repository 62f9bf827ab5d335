// The page parser on fixture pages through the real reader: canvases and their nesting,
// render transforms, markup compatibility, the page's own size and the lenient endings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "filter_run.h"
#include "package_builder.h"
#include "test_heap.h"

namespace {

using xpsfixtures::FilterRun;
using xpsfixtures::OnePagePackage;

const std::string kNs = " xmlns=\"http://schemas.microsoft.com/xps/2005/06\"";
const std::string kMc = " xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\"";

std::string Page(const std::string& content, const std::string& attributes = "") {
    return "<FixedPage" + kNs + kMc + attributes + ">" + content + "</FixedPage>";
}

struct CanvasSeen {
    int parent;
    int first;
    int last;
    bool present;
    double m11 = 0;
    double offset_x = 0;
    double offset_y = 0;
    bool operator==(const CanvasSeen&) const = default;
};

std::ostream& operator<<(std::ostream& out, const CanvasSeen& c) {
    return out << "{parent " << c.parent << ", first " << c.first << ", last " << c.last
               << ", present " << c.present << ", m11 " << c.m11 << ", offsets " << c.offset_x
               << "," << c.offset_y << "}";
}

// The kinds of the page's elements: "G" Glyphs, "P" Path.
std::string Kinds(const PageRecord& page) {
    std::string kinds;
    for (int i = 0; i < page.element_count; ++i) {
        kinds += page.elements[i].kind == kElementGlyphs ? "G" : "P";
    }
    return kinds;
}

std::vector<CanvasSeen> Canvases(const PageRecord& page) {
    std::vector<CanvasSeen> canvases;
    for (int i = 0; i < page.canvas_count; ++i) {
        const CanvasRecord& c = page.canvases[i];
        canvases.push_back({c.parent, c.first_element, c.last_element, c.transform.present == 1,
                            c.transform.m11, c.transform.offset_x, c.transform.offset_y});
    }
    return canvases;
}

TEST(PageParser, RecordsCanvasesAndElementsInPageOrder) {
    const std::string rt =
        "<Canvas.RenderTransform><MatrixTransform Matrix=\"3,0,0,3,1,2\"/>"
        "</Canvas.RenderTransform>";
    struct Case {
        const char* name;
        std::string page;
        std::string kinds;
        std::vector<CanvasSeen> canvases;
    };
    const Case cases[] = {
        {"nesting",
         Page("<Path Data=\"M0,0\"/><Canvas><Path Data=\"M0,0\"/><Canvas><Glyphs "
              "UnicodeString=\"g\"/></Canvas></Canvas><Path Data=\"M0,0\"/>"),
         "PPGP",
         {{-1, 1, 2, false}, {0, 2, 2, false}}},
        {"empty canvases",
         Page("<Canvas/><Canvas><Canvas/></Canvas><Path Data=\"M0,0\"/>"),
         "P",
         {{-1, -1, -1, false}, {-1, -1, -1, false}, {1, -1, -1, false}}},
        {"matrix with commas",
         Page("<Canvas RenderTransform=\"1,0,0,1,10,20\"><Path Data=\"M0,0\"/></Canvas>"),
         "P",
         {{-1, 0, 0, true, 1, 10, 20}}},
        {"spaces after commas",
         Page("<Canvas RenderTransform=\" 2, 0, 0, 2, 5, 7\"><Path Data=\"M0,0\"/></Canvas>"),
         "P",
         {{-1, 0, 0, true, 2, 5, 7}}},
        {"spaces only",
         Page("<Canvas RenderTransform=\"1 0 0 1 10 20\"><Path Data=\"M0,0\"/></Canvas>"),
         "P",
         {{-1, 0, 0, false, 1, 0, 0}}},
        {"five numbers",
         Page("<Canvas RenderTransform=\"1,0,0,1,5\"><Path Data=\"M0,0\"/></Canvas>"),
         "P",
         {{-1, 0, 0, false, 1, 5, 0}}},
        {"seven numbers",
         Page("<Canvas RenderTransform=\"1,0,0,1,5,6,9\"><Path Data=\"M0,0\"/></Canvas>"),
         "P",
         {{-1, 0, 0, true, 1, 5, 6}}},
        {"the property element replaces the attribute",
         Page("<Canvas RenderTransform=\"1,0,0,1,5,6\">" + rt + "<Path Data=\"M0,0\"/></Canvas>"),
         "P",
         {{-1, 0, 0, true, 3, 1, 2}}},
        {"two MatrixTransforms: the second",
         Page("<Canvas><Canvas.RenderTransform><MatrixTransform Matrix=\"4,0,0,4,0,0\"/>"
              "<MatrixTransform Matrix=\"5,0,0,5,0,0\"/></Canvas.RenderTransform><Path "
              "Data=\"M0,0\"/></Canvas>"),
         "P",
         {{-1, 0, 0, true, 5, 0, 0}}},
        {"a MatrixTransform without Matrix keeps the attribute",
         Page("<Canvas RenderTransform=\"1,0,0,1,5,6\"><Canvas.RenderTransform><MatrixTransform/>"
              "</Canvas.RenderTransform><Path Data=\"M0,0\"/></Canvas>"),
         "P",
         {{-1, 0, 0, true, 1, 5, 6}}},
        {"a Matrix of five numbers clears the attribute's",
         Page("<Canvas RenderTransform=\"1,0,0,1,5,6\"><Canvas.RenderTransform>"
              "<MatrixTransform Matrix=\"2,0,0,2,7\"/></Canvas.RenderTransform><Path "
              "Data=\"M0,0\"/></Canvas>"),
         "P",
         {{-1, 0, 0, false, 2, 7, 6}}},
        {"a property element of another kind inside is skipped",
         Page("<Canvas><Canvas.RenderTransform><Path Data=\"M0,0\"/></Canvas.RenderTransform><Path "
              "Data=\"M0,0\"/></Canvas>"),
         "P",
         {{-1, 0, 0, false}}},
        {"nested property elements end the parse",
         Page("<Canvas><Canvas.RenderTransform><Canvas.RenderTransform/>"
              "</Canvas.RenderTransform><Path Data=\"M0,0\"/></Canvas><Path Data=\"M0,0\"/>"),
         "",
         {{-1, 0, -1, false}}},
        {"a property element outside a canvas",
         Page("<Canvas.RenderTransform><MatrixTransform Matrix=\"2,0,0,2,0,0\"/>"
              "</Canvas.RenderTransform><Path Data=\"M0,0\"/>"),
         "P",
         {}},
        {"Choice skipped, Fallback read",
         Page("<mc:AlternateContent><mc:Choice Requires=\"x\"><Path Data=\"M0,0\"/></mc:Choice>"
              "<mc:Fallback><Glyphs UnicodeString=\"g\"/></mc:Fallback></mc:AlternateContent>"),
         "G",
         {}},
        {"other namespaces skipped",
         Page("<x:Wrap xmlns:x=\"urn:x\"><Glyphs "
              "UnicodeString=\"g\"/></x:Wrap><mc:Other><Path Data=\"M0,0\"/></mc:Other>"
              "<FixedPage.Resources><Path Data=\"M0,0\"/></FixedPage.Resources><Glyphs "
              "UnicodeString=\"g\"/>"),
         "G",
         {}},
        {"a second FixedPage ends the parse",
         Page("<Path Data=\"M0,0\"/><FixedPage><Path Data=\"M0,0\"/></FixedPage><Glyphs "
              "UnicodeString=\"g\"/>"),
         "P",
         {}},
        {"a damaged part keeps what came before",
         Page("<Path Data=\"M0,0\"/><Canvas><Path Data=\"M0,0\"/></Glyphs></Canvas>"),
         "PP",
         {{-1, 1, -1, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FilterRun run(OnePagePackage(c.page));
        ASSERT_EQ(run.Open(), 0);
        run.Section();
        const PageRecord& page = run.page();
        EXPECT_EQ(page.parsed, 1u);
        EXPECT_EQ(Kinds(page), c.kinds);
        EXPECT_EQ(Canvases(page), c.canvases);
    }
}

TEST(PageParser, ReadsThePageAttributesAndCanvasTexts) {
    FilterRun run(
        OnePagePackage(Page("<Canvas Name=\"a%20b\" FixedPage.NavigateUri=\"http://x/%41\" "
                            "Clip=\"M 0,0\"><Path Data=\"M0,0\"/>"
                            "</Canvas>",
                            " Width=\"500.5\" Height=\"600\" Name=\"P%31\"")));
    ASSERT_EQ(run.Open(), 0);
    EXPECT_EQ(run.Section(), 0);
    const PageRecord& page = run.page();
    EXPECT_EQ(page.width, 500.5);
    EXPECT_EQ(page.height, 600);
    EXPECT_EQ(std::u16string(page.name.text, page.name.length), std::u16string(u"P1\0", 3));
    ASSERT_EQ(page.canvas_count, 1);
    const CanvasRecord& canvas = page.canvases[0];
    EXPECT_EQ(canvas.name.length, 4u);
    EXPECT_EQ(std::u16string(canvas.name.text, canvas.name.length), std::u16string(u"a b\0", 4));
    EXPECT_EQ(std::u16string(canvas.navigate_uri.text), u"http://x/A");
    EXPECT_EQ((std::vector<int>(canvas.bounds, canvas.bounds + 4)),
              (std::vector<int>{0, 0, 500, 600}));
    const auto& lines = run.host().Lines();
    EXPECT_NE(
        std::find(
            lines.begin(), lines.end(),
            R"({"call":"OutPageHeader","id":37,"args":[],"words":[48,0,0,500,600,96,96,0,16777215,1,0,0]})"),
        lines.end());
}

TEST(PageParser, AWidthThatIsNoNumberEndsTheParse) {
    FilterRun run(OnePagePackage(Page("<Path Data=\"M0,0\"/>", " Width=\"wide\"")));
    ASSERT_EQ(run.Open(), 0);
    EXPECT_EQ(run.Section(), 0);  // the reader still closes cleanly
    EXPECT_EQ(Kinds(run.page()), "");
    EXPECT_EQ(run.page().width, 816);  // the PageContent's, as no number replaced it
}

}  // namespace

namespace {

TEST(PageParser, ManyElementsGrowTheListInFewSteps) {
    std::string content;
    for (int i = 0; i < 5000; ++i) {
        content += "<Glyphs UnicodeString=\"g\"/>";
    }
    FilterRun run(OnePagePackage(Page(content)));
    ASSERT_EQ(run.Open(), 0);
    xpsfixtures::FailAllocation(0);
    run.Section();
    EXPECT_EQ(run.page().element_count, 5000);
    EXPECT_EQ(run.page().elements[4999].kind, kElementGlyphs);
    // Each run takes two blocks (its text and its record); the list grows about log2(5000)
    // times, not once per element.
    EXPECT_LT(xpsfixtures::AllocationCount(), 2 * 5000 + 40);
}

}  // namespace
