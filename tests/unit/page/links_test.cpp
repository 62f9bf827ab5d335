// Links (document-structure extension) through fixture packages: where each NavigateUri leads
// (a LinkTarget of this or another document, a page number, a page part, nothing, an external
// URI) and the area it covers in page units, canvas transforms applied.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "filter_run.h"
#include "package_builder.h"
#include "xpsfilter/graphics.h"

namespace {

using xpsfixtures::FilterRun;
using xpswriter::PackageBuilder;

const std::string kNs = " xmlns=\"http://schemas.microsoft.com/xps/2005/06\"";

std::string Page(const std::string& content) {
    return "<FixedPage" + kNs + " Width=\"816\" Height=\"1056\">" + content + "</FixedPage>";
}

std::string LinkedSquare(const std::string& uri, int x) {
    return "<Path Data=\"M " + std::to_string(x) + ",10 l 20,0 0,10 -20,0 Z\" Fill=\"#000000\" " +
           "FixedPage.NavigateUri=\"" + uri + "\"/>";
}

// A FixedDocument of `pages` pages whose LinkTargets are `targets` (a Name per page, or none).
std::string Document(const std::vector<std::string>& targets) {
    std::string markup = "<FixedDocument" + kNs + ">";
    for (std::size_t p = 0; p < targets.size(); ++p) {
        markup += "<PageContent Source=\"Pages/" + std::to_string(p + 1) + ".fpage\">";
        if (!targets[p].empty()) {
            markup += "<PageContent.LinkTargets><LinkTarget Name=\"" + targets[p] +
                      "\"/></PageContent.LinkTargets>";
        }
        markup += "</PageContent>";
    }
    return markup + "</FixedDocument>";
}

struct Link {
    XpsLinkRecord record;
    std::string uri;
};

std::vector<Link> Links(const std::string& package, std::uint32_t extensions) {
    FilterRun run(package, 0, extensions);
    static_cast<void>(run.Cycle());
    std::vector<Link> links;
    for (const xpshost::RoutineCall& call : run.host().calls()) {
        if (call.id == XPS_ROUTINE_OUT_GRAPHIC && call.args[0] == XPS_GRAPHIC_LINK) {
            const auto record = xpshost::DataAs<XpsLinkRecord>(call);
            EXPECT_TRUE(record);
            if (!record) {
                continue;
            }
            EXPECT_EQ(call.data.size(), sizeof(XpsLinkRecord) + record->uri_bytes);
            links.push_back(
                {*record, std::string(call.data.begin() + sizeof(XpsLinkRecord), call.data.end())});
        }
    }
    return links;
}

TEST(Links, LeadWhereTheirUrisName) {
    struct Case {
        const char* name;
        std::string uri;
        int document;  // from 0; -1 external or unknown
        int page;
        int index;
    };
    const Case cases[] = {
        {"a LinkTarget of this document", "#Second", 0, 1, 1},
        {"a LinkTarget through the document's part", "../FixedDocument.fdoc#Second", 0, 1, 1},
        {"a LinkTarget of another document", "/Documents/2/FixedDocument.fdoc#Far", 1, 0, 3},
        {"a LinkTarget met in another document", "#Far", 1, 0, 3},
        {"a page number where no LinkTarget has the name", "#3", 0, 2, 2},
        {"a page number beyond the document", "#4", -1, -1, -1},
        {"a page part", "3.fpage", 0, 2, 2},
        {"a name found nowhere", "#Nowhere", -1, -1, -1},
        {"an external URI", "http://example.com/a#Second", -1, -1, -1},
        {"mail", "mailto:someone@example.com", -1, -1, -1},
    };
    std::string content;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        content += LinkedSquare(cases[i].uri, 10 + 30 * static_cast<int>(i));
    }
    PackageBuilder builder;
    builder.AddPage(Page(content)).AddPage(Page("")).AddPage(Page(""));
    builder.AddPart(PackageBuilder::DocumentPartName(1), Document({"First", "Second", ""}));
    builder.StartDocument().AddPage(Page(""));
    builder.AddPart(PackageBuilder::DocumentPartName(2), Document({"Far"}));
    const std::vector<Link> links = Links(builder.Build(), XPS_EXTENSION_DOCUMENT_STRUCTURE);
    ASSERT_EQ(links.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(links[i].uri, c.uri);
        EXPECT_EQ(links[i].record.element, XPS_LINK_PATH);
        EXPECT_EQ(links[i].record.target_document, c.document);
        EXPECT_EQ(links[i].record.target_page, c.page);
        EXPECT_EQ(links[i].record.target_index, c.index);
        EXPECT_DOUBLE_EQ(links[i].record.area[0], 10 + 30.0 * static_cast<double>(i));
        EXPECT_DOUBLE_EQ(links[i].record.area[1], 10);
        EXPECT_DOUBLE_EQ(links[i].record.area[2], 20);
        EXPECT_DOUBLE_EQ(links[i].record.area[3], 10);
    }
}

// A linked run, a linked path under a scaling canvas, and a linked canvas (its area its
// elements'), inner links first; nothing without the extension.
TEST(Links, CoverTheirElementsOnThePage) {
    const std::string page = Page(
        "<Glyphs FontUri=\"/f.ttf\" FontRenderingEmSize=\"10\" OriginX=\"100\" OriginY=\"200\" "
        "UnicodeString=\"abcd\" FixedPage.NavigateUri=\"#2\"/>"
        "<Canvas FixedPage.NavigateUri=\"http://outer/\" RenderTransform=\"2,0,0,2,100,0\">"
        "<Path Data=\"M 0,0 L 10,0 10,5 Z\" Fill=\"#000000\"/>"
        "<Path Data=\"M 20,20 L 30,20 30,30 Z\" Fill=\"#000000\" "
        "FixedPage.NavigateUri=\"http://inner/\"/></Canvas>");
    PackageBuilder builder;
    builder.AddPage(page).AddPage(Page(""));
    const std::string package = builder.Build();
    EXPECT_TRUE(Links(package, XPS_EXTENSION_TEXT_GEOMETRY | XPS_EXTENSION_PAGE_GRAPHICS).empty());
    const std::vector<Link> links = Links(package, XPS_EXTENSION_DOCUMENT_STRUCTURE);
    ASSERT_EQ(links.size(), 3u);
    // The run: four characters at half an em each (its font can't be read), 0.8 em up.
    EXPECT_EQ(links[0].record.element, XPS_LINK_GLYPHS);
    EXPECT_EQ(links[0].record.target_index, 1);
    EXPECT_DOUBLE_EQ(links[0].record.area[0], 100);
    EXPECT_DOUBLE_EQ(links[0].record.area[1], 192);
    EXPECT_DOUBLE_EQ(links[0].record.area[2], 20);
    EXPECT_DOUBLE_EQ(links[0].record.area[3], 10);
    EXPECT_EQ(links[1].uri, "http://inner/");
    EXPECT_DOUBLE_EQ(links[1].record.area[0], 140);
    EXPECT_DOUBLE_EQ(links[1].record.area[1], 40);
    EXPECT_DOUBLE_EQ(links[1].record.area[2], 20);
    EXPECT_DOUBLE_EQ(links[1].record.area[3], 20);
    EXPECT_EQ(links[2].uri, "http://outer/");
    EXPECT_EQ(links[2].record.element, XPS_LINK_CANVAS);
    EXPECT_EQ(links[2].record.target_document, -1);
    EXPECT_DOUBLE_EQ(links[2].record.area[0], 100);
    EXPECT_DOUBLE_EQ(links[2].record.area[1], 0);
    EXPECT_DOUBLE_EQ(links[2].record.area[2], 60);
    EXPECT_DOUBLE_EQ(links[2].record.area[3], 60);
}

}  // namespace
