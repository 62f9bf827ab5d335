// The producer's structure of a page (document-structure extension): the StoryFragments part
// of a fixture page read into story nodes, their elements found by Name, in both dialects and
// both modes, and bounded against hostile parts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "filter_run.h"
#include "package_builder.h"
#include "xpsfilter/graphics.h"

namespace {

using xpsfixtures::FilterRun;
using xpswriter::PackageBuilder;

// The leading space lets this follow a tag name directly, as in "<FixedPage" + kNs. Constants of
// one file are built from top to bottom, so this one has to stay above kPage, which reads it while
// being built.
const std::string kNs = " xmlns=\"http://schemas.microsoft.com/xps/2005/06\"";
const std::string kStructureNs = "http://schemas.microsoft.com/xps/2005/06/documentstructure";

// Three named elements: Glyphs "g0", Path "p1", Glyphs "g2".
const std::string kPage = "<FixedPage" + kNs +
                          " Width=\"816\" Height=\"1056\">"
                          "<Glyphs Name=\"g0\" FontUri=\"/none.ttf\" FontRenderingEmSize=\"12\" "
                          "OriginX=\"10\" OriginY=\"20\" UnicodeString=\"a\"/>"
                          "<Path Name=\"p1\" Data=\"M 0,0 L 9,0 9,9 Z\" Fill=\"#000000\"/>"
                          "<Glyphs Name=\"g2\" FontUri=\"/none.ttf\" FontRenderingEmSize=\"12\" "
                          "OriginX=\"10\" OriginY=\"40\" UnicodeString=\"b\"/></FixedPage>";

// Builds a one-page package whose page points to the story part through its own relationships. The
// story text goes in unchanged, so a test can pass a malformed part or one with a foreign root.
// The relationship type is a parameter so that the same story can be reached through either
// dialect's type.
std::string Package(const std::string& story, const std::string& relationship_type =
                                                  "http://schemas.microsoft.com/xps/2005/06/"
                                                  "storyfragments") {
    PackageBuilder builder;
    builder.AddPage(kPage);
    // A relationships part is tied to its source by its name: this one belongs to 1.fpage in the
    // same folder. Its target resolves against the page's folder, so
    // "../Structure/Fragments/1.frag" from Documents/1/Pages gives
    // Documents/1/Structure/Fragments/1.frag. That must stay equal to the name of the part added
    // below, or the page's relationship leads nowhere.
    builder.AddPart("Documents/1/Pages/_rels/1.fpage.rels",
                    "<Relationships "
                    "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                    "<Relationship Id=\"f\" Type=\"" +
                        relationship_type +
                        "\" Target=\"../Structure/Fragments/1.frag\"/></Relationships>");
    builder.AddPart("Documents/1/Structure/Fragments/1.frag", story);
    return builder.Build();
}

// Wraps the content in the root element without escaping it, so callers write their own entities,
// as in "H&amp;F". Passing another namespace moves the whole part to the other dialect, because
// the content inherits it as the default.
std::string Fragments(const std::string& content, const std::string& ns = kStructureNs) {
    return "<StoryFragments xmlns=\"" + ns + "\">" + content + "</StoryFragments>";
}

// The kind is the index into the table, so the order of the words has to follow the numeric values
// of the story kinds. Index 0 and anything from 13 up give "?", which turns an unexpected kind
// into a readable mismatch instead of a read past the table.
const char* KindName(std::uint32_t kind) {
    constexpr const char* kNames[] = {"?",    "story",  "break", "section",  "paragraph",
                                      "list", "item",   "table", "rowgroup", "row",
                                      "cell", "figure", "e"};
    return kind < std::size(kNames) ? kNames[kind] : "?";
}

struct Sent {
    std::vector<std::string> nodes;
    std::vector<std::string> element_names;
    std::uint32_t report_flags = 0;
};

// The story nodes sent, one word each: "section{" for a begin, "}section" for an end, "e2" for
// an element, "cell2x3{" for a cell of 2 rows and 3 columns, "list5{" for a list starting at
// 5, "story Main header{" for a fragment; and the page report's flags.
Sent StoryOf(const std::string& package, std::uint32_t extensions, bool text_only) {
    // The second argument chooses the mode: 1 for text only, 0 for graphics.
    FilterRun run(package, text_only ? 1u : 0u, extensions);
    // The result of the cycle is dropped on purpose: the tests judge the run only by the calls
    // that the host recorded.
    static_cast<void>(run.Cycle());
    Sent sent;
    for (const xpshost::RoutineCall& call : run.host().calls()) {
        if (call.id == XPS_ROUTINE_OUT_GRAPHIC && call.args[0] == XPS_GRAPHIC_PAGE_REPORT) {
            // The flags are assigned, not merged, so the last page report would win; the fixture
            // package has a single page.
            sent.report_flags = xpshost::DataAs<XpsPageReportRecord>(call)->flags;
        }
        if (call.id == XPS_ROUTINE_OUT_GRAPHIC_ATTR && call.args[0] == XPS_GRAPHIC_ELEMENT_NAME) {
            sent.element_names.emplace_back(call.data.begin(), call.data.end());
        }
        if (call.id != XPS_ROUTINE_OUT_GRAPHIC || call.args[0] != XPS_GRAPHIC_STORY_NODE) {
            continue;
        }
        const auto node = xpshost::DataAs<XpsStoryNodeRecord>(call);
        EXPECT_TRUE(node);
        // The name follows the record directly, and name_bytes is its exact length, with no
        // terminator or padding counted in the call's data.
        EXPECT_EQ(call.data.size(), sizeof(XpsStoryNodeRecord) + node->name_bytes);
        const std::string kind = KindName(node->kind);
        // Ends are tested before the kinds because an end carries the same kind as its begin. Were
        // this branch lower, the end of a cell would be written as another "cell1x1{" and not as
        // "}cell".
        if ((node->flags & XPS_STORY_NODE_END) != 0) {
            sent.nodes.push_back("}" + kind);
        } else if (node->kind == XPS_STORY_ELEMENT) {
            // The index is signed: a reference that finds no element is expected as -1 and reads
            // "e-1".
            sent.nodes.push_back("e" + std::to_string(node->element));
        } else if (node->kind == XPS_STORY_BREAK) {
            // A break has no content and no end node, so its word takes no brace.
            sent.nodes.push_back(kind);
        } else if (node->kind == XPS_STORY_CELL) {
            sent.nodes.push_back(kind + std::to_string(node->row_span) + "x" +
                                 std::to_string(node->column_span) + "{");
        } else if (node->kind == XPS_STORY_LIST) {
            sent.nodes.push_back(kind + std::to_string(node->value) + "{");
        } else if (node->kind == XPS_STORY_FRAGMENT) {
            constexpr const char* kTypes[] = {"content", "header", "footer"};
            const auto* name = call.data.data() + sizeof(XpsStoryNodeRecord);
            // The remainder keeps the index inside the three types whatever value arrives. A
            // fragment without a name leaves two spaces in a row, which is why the tables below
            // expect "story  content{".
            sent.nodes.push_back(kind + " " + std::string(name, name + node->name_bytes) + " " +
                                 kTypes[node->value % 3] + "{");
        } else {
            sent.nodes.push_back(kind + "{");
        }
    }
    return sent;
}

std::string Repeat(const std::string& text, int times) {
    std::string all;
    for (int i = 0; i < times; ++i) {
        all += text;
    }
    return all;
}

TEST(Stories, AreSentAsTheirPartNestsThem) {
    // Expected nodes for the deeply nested case, built from the depth limit so that they follow it
    // if it changes. The fragment uses one level, leaving the limit less one for sections, and
    // each section sent also gets its end. The element does not count as a level, so "e2" still
    // appears inside the deepest section sent.
    const std::vector<std::string> deep_nodes = [] {
        // The fragment is the first of the nodes open.
        std::vector<std::string> nodes{"story S content{"};
        nodes.insert(nodes.end(), XPS_STORY_MOST_DEPTH - 1, "section{");
        nodes.push_back("e2");
        nodes.insert(nodes.end(), XPS_STORY_MOST_DEPTH - 1, "}section");
        nodes.push_back("}story");
        return nodes;
    }();
    // Elements are numbered from 0 in page order, so g0, p1 and g2 are e0, e1 and e2. Values that
    // cannot be used fall back to 1: StartIndex "-2" gives "list1{", and RowSpan "x" with
    // ColumnSpan "0" gives "cell1x1{". A fragment with no FragmentType counts as content. A
    // damaged part yields no nodes at all, not even those read before the damage, while a
    // well-formed part with a foreign root yields none and sets no flag.
    const struct {
        const char* name;
        std::string story;
        std::vector<std::string> nodes;  // graphics mode
        std::uint32_t flags;
    } cases[] = {
        {"every kind, and names found among Glyphs and Paths",
         Fragments("<StoryFragment StoryName=\"Main\" FragmentType=\"Content\"><StoryBreak/>"
                   "<SectionStructure><ParagraphStructure><NamedElement NameReference=\"g0\"/>"
                   "</ParagraphStructure><ListStructure StartIndex=\"5\"><ListItemStructure>"
                   "<NamedElement NameReference=\"g2\"/></ListItemStructure></ListStructure>"
                   "<TableStructure><TableRowGroupStructure><TableRowStructure>"
                   "<TableCellStructure RowSpan=\"2\" ColumnSpan=\"3\"/></TableRowStructure>"
                   "</TableRowGroupStructure></TableStructure><FigureStructure>"
                   "<NamedElement NameReference=\"p1\"/></FigureStructure></SectionStructure>"
                   "<StoryBreak/></StoryFragment>"),
         {"story Main content{",
          "break",
          "section{",
          "paragraph{",
          "e0",
          "}paragraph",
          "list5{",
          "item{",
          "e2",
          "}item",
          "}list",
          "table{",
          "rowgroup{",
          "row{",
          "cell2x3{",
          "}cell",
          "}row",
          "}rowgroup",
          "}table",
          "figure{",
          "e1",
          "}figure",
          "}section",
          "break",
          "}story"},
         0},
        {"a header fragment, and values that are no counts",
         Fragments("<StoryFragment StoryName=\"H&amp;F\" FragmentType=\"Header\">"
                   "<ListStructure StartIndex=\"-2\"/><TableCellStructure RowSpan=\"x\" "
                   "ColumnSpan=\"0\"/></StoryFragment>"),
         {"story H&F header{", "list1{", "}list", "cell1x1{", "}cell", "}story"},
         0},
        {"a name that names nothing, and a NamedElement without one",
         Fragments("<StoryFragment><NamedElement NameReference=\"nothing\"/><NamedElement/>"
                   "</StoryFragment>"),
         {"story  content{", "e-1", "e-1", "}story"},
         0},
        {"a cell in no row, as the part has it",
         Fragments("<StoryFragment><TableStructure><TableCellStructure><NamedElement "
                   "NameReference=\"g2\"/></TableCellStructure></TableStructure></StoryFragment>"),
         {"story  content{", "table{", "cell1x1{", "e2", "}cell", "}table", "}story"},
         0},
        {"elements of other names read through",
         Fragments("<StoryFragment><StoryFragment.Properties><ParagraphStructure/>"
                   "</StoryFragment.Properties><Other><NamedElement NameReference=\"g0\"/>"
                   "</Other></StoryFragment>"),
         {"story  content{", "paragraph{", "}paragraph", "e0", "}story"},
         0},
        {"the OpenXPS dialect",
         Fragments("<StoryFragment StoryName=\"O\"><NamedElement NameReference=\"g0\"/>"
                   "</StoryFragment>",
                   "http://schemas.openxps.org/oxps/v1.0/documentstructure"),
         {"story O content{", "e0", "}story"},
         0},
        {"100,000 nested sections: the deepest not sent, their element in the deepest sent",
         Fragments("<StoryFragment StoryName=\"S\">" + Repeat("<SectionStructure>", 100000) +
                   "<NamedElement NameReference=\"g2\"/>" + Repeat("</SectionStructure>", 100000) +
                   "</StoryFragment>"),
         deep_nodes, 0},
        {"a part cut short: no node, and the report says so",
         Fragments("<StoryFragment><NamedElement NameReference=\"g0\"/>").substr(0, 150),
         {},
         XPS_PAGE_STORY_DAMAGED},
        {"a part that is no structure", "<Other xmlns=\"urn:x\"/>", {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The page and the relationship type keep their defaults here, so the OpenXPS case changes
        // only the namespace of the structure part.
        const Sent sent = StoryOf(Package(c.story), XPS_EXTENSION_DOCUMENT_STRUCTURE, false);
        EXPECT_EQ(sent.nodes, c.nodes);
        // Only the damage bit is compared, so other flags in the report cannot fail a case.
        EXPECT_EQ(sent.report_flags & XPS_PAGE_STORY_DAMAGED, c.flags);
    }
}

// The nodes name the elements that the mode sends, by index, and each element sent says its
// Name.
TEST(Stories, NameTheElementsOfTheirMode) {
    const std::string story = Fragments(
        "<StoryFragment><NamedElement NameReference=\"g0\"/><NamedElement "
        "NameReference=\"p1\"/><NamedElement NameReference=\"g2\"/></StoryFragment>");
    const std::string xps = "http://schemas.microsoft.com/xps/2005/06/storyfragments";
    // The story stays the same while the mode, extensions and relationship type vary. In text-only
    // mode the Path is not counted: g2 moves from index 2 to 1, and the reference to p1 becomes
    // "e-1" instead of disappearing. With no extension requested, neither story nodes nor element
    // names are sent, although the package still holds the story.
    const struct {
        const char* name;
        std::uint32_t extensions;
        bool text_only;
        std::string relationship;
        std::vector<std::string> nodes;
        std::vector<std::string> names;
    } cases[] = {
        {"graphics mode",
         XPS_EXTENSION_DOCUMENT_STRUCTURE,
         false,
         xps,
         {"story  content{", "e0", "e1", "e2", "}story"},
         {"g0", "p1", "g2"}},
        // Text-only mode records no Path: the runs are its elements.
        {"text-only mode",
         XPS_EXTENSION_DOCUMENT_STRUCTURE | XPS_EXTENSION_TEXT_GEOMETRY,
         true,
         xps,
         {"story  content{", "e0", "e-1", "e1", "}story"},
         {"g0", "g2"}},
        {"the base stream", 0, false, xps, {}, {}},
        {"the OpenXPS relationship",
         XPS_EXTENSION_DOCUMENT_STRUCTURE,
         false,
         "http://schemas.openxps.org/oxps/v1.0/storyfragments",
         {"story  content{", "e0", "e1", "e2", "}story"},
         {"g0", "p1", "g2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string package = Package(story, c.relationship);
        const Sent sent = StoryOf(package, c.extensions, c.text_only);
        EXPECT_EQ(sent.nodes, c.nodes);
        // Names are compared in the order sent, so position i here is the element that "e"
        // followed by i refers to in the nodes.
        EXPECT_EQ(sent.element_names, c.names);
    }
}

}  // namespace
