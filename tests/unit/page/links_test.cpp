// Links (document-structure extension) through fixture packages: where each NavigateUri leads
// (a LinkTarget of this or another document, a page number, a page part, nothing, an external
// URI) and the area it covers in page units, canvas transforms applied.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "allocation_sweep.h"
#include "filter_run.h"
#include "glyphs/run_layout.h"
#include "package_builder.h"
#include "xpsfilter/filter.h"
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

// The markup's references in a NavigateUri (of a Path, a Glyphs or a Canvas) and in a
// LinkTarget's Name are resolved once, before the percent escapes: the URI is sent as it
// reads, and a fragment finds the target it names. What is no well-formed reference stays.
TEST(Links, ResolveTheMarkupsReferences) {
    struct Case {
        const char* name;
        std::string markup;
        std::string uri;
        int page;  // -1 external or unknown
    };
    const Case cases[] = {
        {"an ampersand in a query", "http://x/?q=xps&amp;page=2", "http://x/?q=xps&page=2", -1},
        {"character references", "http://x/&#x41;&#66;&lt;&gt;&quot;&apos;", "http://x/AB<>\"'",
         -1},
        {"a reference in a fragment", "#Sec&#x6F;nd", "#Second", 1},
        {"a LinkTarget whose Name has a reference", "#Third", "#Third", 2},
        {"a LinkTarget whose Name has an ampersand", "#A&amp;B", "#A&B", 3},
        {"a reference that gives an escape", "#&#x25;53econd", "#Second", 1},
        {"an escape that gives a reference is not resolved again", "http://x/%26amp;",
         "http://x/&amp;", -1},
        {"malformed references", "http://x/&foo;&#xZZ;&#0;&#xD800;&#x110000;&a",
         "http://x/&foo;&#xZZ;&#0;&#xD800;&#x110000;&a", -1},
    };
    std::string content;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        content += LinkedSquare(cases[i].markup, 10 + 30 * static_cast<int>(i));
    }
    content +=
        "<Glyphs FontRenderingEmSize=\"10\" OriginX=\"10\" OriginY=\"200\" UnicodeString=\"ab\" "
        "FixedPage.NavigateUri=\"http://glyphs/?a&amp;b\"/>"
        "<Canvas FixedPage.NavigateUri=\"http://canvas/?a&#38;b\">" +
        LinkedSquare("#Fi&#114;st", 10) + "</Canvas>";
    PackageBuilder builder;
    builder.AddPage(Page(content)).AddPage(Page("")).AddPage(Page("")).AddPage(Page(""));
    builder.AddPart(PackageBuilder::DocumentPartName(1),
                    Document({"First", "Second", "Th&#x69;rd", "A&amp;B"}));
    const std::vector<Link> links = Links(builder.Build(), XPS_EXTENSION_DOCUMENT_STRUCTURE);
    ASSERT_EQ(links.size(), std::size(cases) + 3);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(links[i].uri, c.uri);
        EXPECT_EQ(links[i].record.target_document, c.page < 0 ? -1 : 0);
        EXPECT_EQ(links[i].record.target_page, c.page);
    }
    const std::size_t run = std::size(cases);
    EXPECT_EQ(links[run].record.element, XPS_LINK_GLYPHS);
    EXPECT_EQ(links[run].uri, "http://glyphs/?a&b");
    EXPECT_EQ(links[run + 1].uri, "#First");
    EXPECT_EQ(links[run + 1].record.target_page, 0);
    EXPECT_EQ(links[run + 2].record.element, XPS_LINK_CANVAS);
    EXPECT_EQ(links[run + 2].uri, "http://canvas/?a&b");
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

// What a read sends of the document structure: its links and outline entries (each its record
// and texts, as bytes), the page count, and whether a failure was signalled or a section
// failed.
struct StructureSent {
    std::vector<std::vector<std::uint8_t>> links;
    std::vector<std::vector<std::uint8_t>> entries;
    std::vector<std::uint8_t> page_count;
    bool signalled = false;
    bool section_failed = false;  // a section gave a status other than 0
};
StructureSent StructureOf(const xpsfixtures::RecordingHost& host) {
    StructureSent sent;
    for (const std::string& line : host.Lines()) {
        sent.section_failed =
            sent.section_failed || (line.find("\"VwStreamSection\"") != std::string::npos &&
                                    line.find("\"status\":0}") == std::string::npos);
    }
    for (const xpshost::RoutineCall& call : host.calls()) {
        if (call.id == XPS_ROUTINE_OUT_SIGNAL && call.args[0] == XPS_SIGNAL_FAILED) {
            sent.signalled = true;
        } else if (call.id == XPS_ROUTINE_OUT_GRAPHIC && call.args[0] == XPS_GRAPHIC_LINK) {
            sent.links.push_back(call.data);
        } else if (call.id == XPS_ROUTINE_OUT_GRAPHIC &&
                   call.args[0] == XPS_GRAPHIC_OUTLINE_ENTRY) {
            sent.entries.push_back(call.data);
        } else if (call.id == XPS_ROUTINE_OUT_GRAPHIC && call.args[0] == XPS_GRAPHIC_PAGE_COUNT) {
            sent.page_count = call.data;
        }
    }
    return sent;
}

// True when `some` are among `all`, in the same order.
bool InOrderAmong(const std::vector<std::vector<std::uint8_t>>& some,
                  const std::vector<std::vector<std::uint8_t>>& all) {
    std::size_t at = 0;
    for (const std::vector<std::uint8_t>& one : some) {
        while (at < all.size() && all[at] != one) {
            ++at;
        }
        if (at == all.size()) {
            return false;
        }
        ++at;
    }
    return true;
}

// The markup's references in an outline entry's title and target, and in the Target of the
// document's structure relationship, are resolved once; a title keeps its percent signs, it
// is text, not a name.
TEST(Outline, TitlesAndTargetsResolveTheMarkupsReferences) {
    PackageBuilder builder;
    builder.AddPage(Page("")).AddPage(Page(""));
    builder.AddPart(PackageBuilder::DocumentPartName(1), Document({"First", "Second"}));
    builder.AddPart("Documents/1/_rels/FixedDocument.fdoc.rels",
                    "<Relationships "
                    "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                    "<Relationship Id=\"s\" "
                    "Type=\"http://schemas.microsoft.com/xps/2005/06/documentstructure\" "
                    "Target=\"Structure/Doc&amp;Structure.struct\"/></Relationships>");
    builder.AddPart("Documents/1/Structure/Doc&Structure.struct",
                    "<DocumentStructure "
                    "xmlns=\"http://schemas.microsoft.com/xps/2005/06/documentstructure\">"
                    "<DocumentStructure.Outline><DocumentOutline>"
                    "<OutlineEntry Description=\"a &lt; b &amp;&amp; c &gt; 100%41 &#x263A;\" "
                    "OutlineTarget=\"../FixedDocument.fdoc#Sec&#x6F;nd\"/>"
                    "<OutlineEntry Description=\"&foo; &#xZZ; &\" "
                    "OutlineTarget=\"../Pages/&#x25;31.fpage\"/>"
                    "</DocumentOutline></DocumentStructure.Outline></DocumentStructure>");
    FilterRun run(builder.Build(), 0, XPS_EXTENSION_DOCUMENT_STRUCTURE);
    static_cast<void>(run.Cycle());
    const StructureSent sent = StructureOf(run.host());
    struct Expected {
        std::string title;
        std::string target;
        int page;
    };
    const Expected expected[] = {
        {"a < b && c > 100%41 \u263A", "../FixedDocument.fdoc#Second", 1},
        {"&foo; &#xZZ; &", "../Pages/1.fpage", 0},
    };
    ASSERT_EQ(sent.entries.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].title);
        const std::vector<std::uint8_t>& entry = sent.entries[i];
        const auto record = xpshost::RecordAs<XpsOutlineEntryRecord>(entry);
        ASSERT_TRUE(record);
        ASSERT_EQ(entry.size(),
                  sizeof(XpsOutlineEntryRecord) + record->title_bytes + record->target_bytes);
        const auto* text = entry.data() + sizeof(XpsOutlineEntryRecord);
        EXPECT_EQ(std::string(text, text + record->title_bytes), expected[i].title);
        EXPECT_EQ(std::string(text + record->title_bytes, entry.data() + entry.size()),
                  expected[i].target);
        EXPECT_EQ(record->target_document, 0);
        EXPECT_EQ(record->target_page, expected[i].page);
    }
}

// Each allocation of a read with the document-structure and text geometry extensions failing in
// turn, on a page with links of every kind (over paths, over a run too long for the layout's own
// storage, and over a canvas around them) and a document with an outline: every link and outline
// entry that comes out is one that the read that fails nothing sends, in its order. One whose
// area or target can't be found for lack of memory is signalled and not sent, and so is an
// outline that can't be held, rather than sent with a wrong target or none. Reads in which a
// page list fell short (the page count says so, or a page kept without its part's name fails
// its section) are not compared: the links to the pages it lost lead nowhere, as that list
// reads.
TEST(Links, AnAllocationThatFailsSendsNoWrongLinkOrOutline) {
    const std::string long_run(xpsfilter::kInlineRunUnits + 40, 'x');
    std::string content = "<Canvas FixedPage.NavigateUri=\"#First\">";
    int x = 10;
    for (const char* uri : {"#Second", "../FixedDocument.fdoc#Second",
                            "/Documents/2/FixedDocument.fdoc#Far", "3.fpage", "#3"}) {
        content += LinkedSquare(uri, x);
        x += 30;
    }
    content += "<Glyphs FontRenderingEmSize=\"4\" OriginX=\"10\" OriginY=\"100\" UnicodeString=\"" +
               long_run + "\" Indices=\",300\" FixedPage.NavigateUri=\"#Far\"/></Canvas>";
    PackageBuilder builder;
    builder.AddPage(Page(content)).AddPage(Page("")).AddPage(Page("")).AddPage(Page(""));
    // "Far" names a page of each document: a link that names the second document's part must
    // lead there. No LinkTarget stands on a document's last page, so that a page list that one
    // ends shows in the page count.
    builder.AddPart(PackageBuilder::DocumentPartName(1), Document({"First", "Second", "Far", ""}));
    builder.AddPart("Documents/1/_rels/FixedDocument.fdoc.rels",
                    "<Relationships "
                    "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                    "<Relationship Id=\"s\" "
                    "Type=\"http://schemas.microsoft.com/xps/2005/06/documentstructure\" "
                    "Target=\"Structure/DocStructure.struct\"/></Relationships>");
    builder.AddPart("Documents/1/Structure/DocStructure.struct",
                    "<DocumentStructure "
                    "xmlns=\"http://schemas.microsoft.com/xps/2005/06/documentstructure\">"
                    "<DocumentStructure.Outline><DocumentOutline>"
                    "<OutlineEntry OutlineLevel=\"1\" Description=\"Two\" "
                    "OutlineTarget=\"../FixedDocument.fdoc#Second\"/>"
                    "<OutlineEntry OutlineLevel=\"2\" Description=\"Three\" "
                    "OutlineTarget=\"../Pages/3.fpage\"/>"
                    "<OutlineEntry OutlineLevel=\"1\" Description=\"Far\" "
                    "OutlineTarget=\"/Documents/2/FixedDocument.fdoc#Far\"/>"
                    "</DocumentOutline></DocumentStructure.Outline></DocumentStructure>");
    builder.StartDocument().AddPage(Page("")).AddPage(Page(""));
    builder.AddPart(PackageBuilder::DocumentPartName(2), Document({"Far", ""}));
    const std::string package = builder.Build();
    FilterRun* current = nullptr;
    std::optional<StructureSent> whole;
    int signalled = 0;
    xpsfixtures::SweepAllocationFailures(
        [&] {
            auto run = std::make_unique<FilterRun>(
                package, 0, XPS_EXTENSION_DOCUMENT_STRUCTURE | XPS_EXTENSION_TEXT_GEOMETRY);
            current = run.get();
            return run;
        },
        [&](const xpshost::CycleResult& /*result*/) {
            const StructureSent sent = StructureOf(current->host());
            if (!whole) {  // the read that fails nothing
                ASSERT_EQ(sent.links.size(), 7u);
                ASSERT_EQ(sent.entries.size(), 3u);
                for (const std::vector<std::uint8_t>& link : sent.links) {
                    const auto record = xpshost::RecordAs<XpsLinkRecord>(link);
                    ASSERT_TRUE(record);
                    EXPECT_GE(record->target_index, 0);
                }
                for (const std::vector<std::uint8_t>& entry : sent.entries) {
                    const auto record = xpshost::RecordAs<XpsOutlineEntryRecord>(entry);
                    ASSERT_TRUE(record);
                    EXPECT_GE(record->target_index, 0);
                }
                EXPECT_FALSE(sent.signalled);
                whole = sent;
                return;
            }
            signalled += sent.signalled ? 1 : 0;
            if (sent.page_count != whole->page_count || sent.section_failed) {
                return;  // a page list fell short
            }
            EXPECT_TRUE(InOrderAmong(sent.links, whole->links));
            EXPECT_TRUE(InOrderAmong(sent.entries, whole->entries));
            if (sent.entries.size() < whole->entries.size()) {
                EXPECT_TRUE(sent.signalled);
            }
        });
    EXPECT_GT(signalled, 0);
}

}  // namespace
