// Page reports (document-structure extension) through fixture packages, in graphics and
// text-only mode: a page cut off, a page part missing, what a page passes over or drops, and
// the pages whose text is drawn as shapes.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "filter_run.h"
#include "package_builder.h"
#include "xpsfilter/graphics.h"

namespace {

using xpsfixtures::FilterRun;

const std::string kNs = " xmlns=\"http://schemas.microsoft.com/xps/2005/06\"";
const std::string kKeyNs =
    " xmlns:x=\"http://schemas.microsoft.com/xps/2005/06/resourcedictionary-key\"";
constexpr std::uint32_t kAllExtensions =
    XPS_EXTENSION_TEXT_GEOMETRY | XPS_EXTENSION_PAGE_GRAPHICS | XPS_EXTENSION_DOCUMENT_STRUCTURE;

std::string Page(const std::string& content) {
    return "<FixedPage" + kNs + kKeyNs + " Width=\"816\" Height=\"1056\">" + content +
           "</FixedPage>";
}

std::string DejaVuSans() {
    std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string GlyphRun(const std::string& font, const std::string& extra = "") {
    return "<Glyphs FontUri=\"" + font + "\" FontRenderingEmSize=\"12\" OriginX=\"10\" " +
           "OriginY=\"20\" UnicodeString=\"Hi\" Fill=\"#000000\"" + extra + "/>";
}

std::string Square(const std::string& fill, const std::string& extra = "") {
    return "<Path Data=\"M 0,0 L 5,0 5,5 Z\" Fill=\"" + fill + "\"" + extra + "/>";
}

// The page reports of a package, in graphics mode (text_only false) or text-only mode.
std::vector<XpsPageReportRecord> Reports(const std::string& package, bool text_only,
                                         std::uint32_t extensions = kAllExtensions) {
    FilterRun run(package, text_only ? 1u : 0u, extensions);
    static_cast<void>(run.Cycle());
    std::vector<XpsPageReportRecord> reports;
    for (const xpshost::RoutineCall& call : run.host().calls()) {
        if (call.id == XPS_ROUTINE_OUT_GRAPHIC && call.args[0] == XPS_GRAPHIC_PAGE_REPORT) {
            const auto record = xpshost::DataAs<XpsPageReportRecord>(call);
            EXPECT_TRUE(record);
            EXPECT_EQ(call.data.size(), sizeof(XpsPageReportRecord));
            if (record) {
                reports.push_back(*record);
            }
        }
    }
    return reports;
}

std::string Repeated(const std::string& markup, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += markup;
    }
    return out;
}

struct Expected {
    std::uint32_t flags = 0;
    std::uint32_t elements_read = 0;
    std::uint32_t unknown_elements = 0;
    std::uint32_t missing_keys = 0;
    std::uint32_t unusable_brushes = 0;
    std::uint32_t unreadable_fonts = 0;
    std::uint32_t unnamed_images = 0;
};

void ExpectReport(const XpsPageReportRecord& got, const Expected& want) {
    EXPECT_EQ(got.flags, want.flags);
    EXPECT_EQ(got.elements_read, want.elements_read);
    EXPECT_EQ(got.unknown_elements, want.unknown_elements);
    EXPECT_EQ(got.missing_keys, want.missing_keys);
    EXPECT_EQ(got.unusable_brushes, want.unusable_brushes);
    EXPECT_EQ(got.unreadable_fonts, want.unreadable_fonts);
    EXPECT_EQ(got.unnamed_images, want.unnamed_images);
}

TEST(PageReports, SayWhatEachPageMetAndDropped) {
    const std::string font = "/Resources/f.ttf";
    const std::string plain = Page(GlyphRun(font) + Square("#FF0000"));
    const std::string cut = Page(Square("#FF0000") + GlyphRun(font) + Square("#00FF00"));
    struct Case {
        const char* name;
        std::string page;  // the markup of the package's one page; empty: the part is left out
        Expected graphics;
        Expected text;  // text-only mode reads the Paths' attributes only
    };
    const std::string image_brush =
        "<Path Data=\"M 0,0 L 5,0 5,5 Z\"><Path.Fill><ImageBrush ImageSource=\"%s\" "
        "Viewbox=\"0,0,1,1\" Viewport=\"0,0,5,5\" ViewboxUnits=\"Absolute\" "
        "ViewportUnits=\"Absolute\"/></Path.Fill></Path>";
    const auto brush_of = [&](const std::string& source) {
        std::string markup = image_brush;
        markup.replace(markup.find("%s"), 2, source);
        return markup;
    };
    const Case cases[] = {
        {"a whole page", plain, {.elements_read = 2}, {.elements_read = 2}},
        {"cut off inside its third element",
         cut.substr(0, cut.rfind("<Path") + 12),
         {.flags = XPS_PAGE_MARKUP_ENDED_EARLY, .elements_read = 2},
         {.flags = XPS_PAGE_MARKUP_ENDED_EARLY, .elements_read = 2}},
        {"its end tag missing",
         cut.substr(0, cut.rfind("</FixedPage>")),
         {.flags = XPS_PAGE_MARKUP_ENDED_EARLY, .elements_read = 3},
         {.flags = XPS_PAGE_MARKUP_ENDED_EARLY, .elements_read = 3}},
        {"a second FixedPage inside it",
         Page(GlyphRun(font) + "<FixedPage>" + GlyphRun(font) + "</FixedPage>" + Square("#FF0000")),
         {.flags = XPS_PAGE_MARKUP_ENDED_EARLY, .elements_read = 1},
         {.flags = XPS_PAGE_MARKUP_ENDED_EARLY, .elements_read = 1}},
        {"its part missing",
         "",
         {.flags = XPS_PAGE_MARKUP_ENDED_EARLY | XPS_PAGE_MARKUP_MISSING},
         {.flags = XPS_PAGE_MARKUP_ENDED_EARLY | XPS_PAGE_MARKUP_MISSING}},
        {"elements of no known name or namespace",
         Page("<Unknown/><q:Other xmlns:q=\"urn:other\"><Path/></q:Other>" + GlyphRun(font)),
         {.elements_read = 1, .unknown_elements = 2},
         {.elements_read = 1, .unknown_elements = 2}},
        {"keys that no dictionary holds",
         Page(GlyphRun(font, " RenderTransform=\"{StaticResource nowhere}\"") +
              "<Path Data=\"{StaticResource nothing}\" Fill=\"#000000\"/>"),
         {.elements_read = 2, .missing_keys = 2},
         {.elements_read = 2, .missing_keys = 1}},
        {"a colour that is none, and a visual brush",
         Page(GlyphRun(font).replace(GlyphRun(font).find("#000000"), 7, "nocolour") +
              "<Path Data=\"M 0,0 L 5,5\"><Path.Fill><VisualBrush/></Path.Fill></Path>"),
         {.elements_read = 2, .unusable_brushes = 2},
         {.elements_read = 2, .unusable_brushes = 1}},
        {"a font part that is missing, and one that is no font",
         Page(GlyphRun("/Resources/missing.ttf") + GlyphRun("/Resources/nofont.ttf")),
         {.elements_read = 2, .unreadable_fonts = 2},
         {.elements_read = 2, .unreadable_fonts = 2}},
        {"image brushes that name no part",
         Page(brush_of("") + brush_of("{ColorConvertedBitmap }") +
              brush_of("http://example.com/i.png") + brush_of("/Resources/i.png") +
              brush_of("{ColorConvertedBitmap ../i.png /p.icc}")),
         {.elements_read = 5, .unnamed_images = 3},
         {.elements_read = 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        xpswriter::PackageBuilder builder;
        builder.AddPage(c.page.empty() ? Page("") : c.page);
        if (c.page.empty()) {
            builder.OmitPart(xpswriter::PackageBuilder::PagePartName(1, 1));
        }
        builder.AddPart("Resources/f.ttf", DejaVuSans());
        builder.AddPart("Resources/nofont.ttf", "not a font at all");
        const std::string package = builder.Build();
        for (const bool text_only : {false, true}) {
            SCOPED_TRACE(text_only ? "text-only mode" : "graphics mode");
            const std::vector<XpsPageReportRecord> reports = Reports(package, text_only);
            ASSERT_EQ(reports.size(), 1u);
            EXPECT_EQ(reports[0].document_index, 0u);
            EXPECT_EQ(reports[0].page_index, 0u);
            ExpectReport(reports[0], text_only ? c.text : c.graphics);
        }
    }
}

// No Glyphs and many filled shapes of few fills, or (in graphics mode, which reads the Paths'
// geometry) dictionary geometry placed by translations alone: the text is drawn as shapes. Many
// fills (a drawing), few shapes, or one run: it is not.
TEST(PageReports, FlagPagesWhoseTextIsDrawnAsShapes) {
    std::string many_fills;
    for (int i = 0; i < 120; ++i) {
        char fill[16];
        std::snprintf(fill, sizeof fill, "#%02X0000", i * 2);
        many_fills += Square(fill);
    }
    const std::string dictionary =
        "<FixedPage.Resources><ResourceDictionary><PathGeometry x:Key=\"g\" "
        "Figures=\"M 0,0 L 5,0 5,5 Z\"/><SolidColorBrush x:Key=\"b\" Color=\"#000000\"/>"
        "</ResourceDictionary></FixedPage.Resources>";
    const std::string placed =
        "<Path Data=\"{StaticResource g}\" Fill=\"{StaticResource b}\" "
        "RenderTransform=\"1,0,0,1,12,30\"/>";
    const std::string turned =
        "<Path Data=\"{StaticResource g}\" Fill=\"{StaticResource b}\" "
        "RenderTransform=\"0,1,-1,0,12,30\"/>";
    struct Case {
        const char* name;
        std::string content;
        bool flagged;
        bool in_text_only = flagged;
    };
    const Case cases[] = {
        {"100 black shapes", Repeated(Square("#000000"), 100), true},
        {"99 black shapes", Repeated(Square("#000000"), 99), false},
        {"a drawing of many fills", many_fills, false},
        {"100 black shapes and a run", Repeated(Square("#000000"), 100) + GlyphRun("/f.ttf"),
         false},
        {"dictionary glyphs placed by translations",
         dictionary + Repeated(placed, 50) + Repeated(Square("#FF0000"), 1), true, false},
        {"dictionary shapes turned", dictionary + Repeated(turned, 60), false},
        {"an image-only page", "<Path Data=\"M 0,0 L 5,0 5,5 Z\"/>", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string package = xpsfixtures::OnePagePackage(Page(c.content));
        for (const bool text_only : {false, true}) {
            SCOPED_TRACE(text_only ? "text-only mode" : "graphics mode");
            const std::vector<XpsPageReportRecord> reports = Reports(package, text_only);
            ASSERT_EQ(reports.size(), 1u);
            EXPECT_EQ((reports[0].flags & XPS_PAGE_TEXT_AS_SHAPES) != 0,
                      text_only ? c.in_text_only : c.flagged);
        }
    }
}

// Without the extension no report is sent, in either mode; every page of a sequence gets one,
// with its document and page.
TEST(PageReports, ComeOnlyWithTheExtensionOnePerPage) {
    xpswriter::PackageBuilder builder;
    builder.AddPage(Page(Square("#000000")));
    builder.StartDocument();
    builder.AddPage(Page(""));
    builder.AddPage(Page(Square("#000000")));
    const std::string package = builder.Build();
    for (const bool text_only : {false, true}) {
        SCOPED_TRACE(text_only ? "text-only mode" : "graphics mode");
        EXPECT_TRUE(Reports(package, text_only, XPS_EXTENSION_TEXT_GEOMETRY).empty());
        const std::vector<XpsPageReportRecord> reports = Reports(package, text_only);
        ASSERT_EQ(reports.size(), 3u);
        EXPECT_EQ(reports[1].document_index, 1u);
        EXPECT_EQ(reports[2].page_index, 1u);
        EXPECT_EQ(reports[2].elements_read, 1u);
    }
}

}  // namespace

namespace {

// "%00" in a part name would end the name there once decoded: the page it names is missing,
// not the page its first half names.
TEST(PageReports, APartNameWithAnEscapedNulNamesNoPart) {
    xpswriter::PackageBuilder builder;
    builder.AddPage(Page(Square("#000000")));
    builder.AddPart(xpswriter::PackageBuilder::DocumentPartName(1),
                    "<FixedDocument" + kNs + "><PageContent Source=\"Pages/1.fpage%00.x\"/>" +
                        "<PageContent Source=\"Pages/1.fpage\"/></FixedDocument>");
    for (const bool text_only : {false, true}) {
        SCOPED_TRACE(text_only ? "text-only mode" : "graphics mode");
        const std::vector<XpsPageReportRecord> reports = Reports(builder.Build(), text_only);
        ASSERT_EQ(reports.size(), 2u);
        EXPECT_EQ(reports[0].flags, XPS_PAGE_MARKUP_ENDED_EARLY | XPS_PAGE_MARKUP_MISSING);
        EXPECT_EQ(reports[1].flags, 0u);
        EXPECT_EQ(reports[1].elements_read, 1u);
    }
}

}  // namespace

namespace {

// The markup's references in the names of the document, the page, a remote dictionary and a
// font are resolved once, before the percent escapes: each names its part, which is read.
TEST(PageReports, PartsNamedThroughTheMarkupsReferencesAreRead) {
    const std::string remote = "<ResourceDictionary" + kNs + kKeyNs +
                               "><SolidColorBrush x:Key=\"red\" Color=\"#FF0000\"/>"
                               "</ResourceDictionary>";
    struct Case {
        const char* name;
        std::string document_source;  // the DocumentReference's Source
        std::string page_source;      // the PageContent's Source
        std::string page_part;        // where the page is stored
        std::string content;
        std::vector<std::pair<std::string, std::string>> parts;
        Expected report;
    };
    const std::string document = "/" + xpswriter::PackageBuilder::DocumentPartName(1);
    const std::string page = xpswriter::PackageBuilder::PagePartName(1, 1);
    const Case cases[] = {
        {"a DocumentReference Source with a character reference",
         "/Documents/&#x31;/FixedDocument.fdoc",
         "Pages/1.fpage",
         page,
         Square("#000000"),
         {},
         {.elements_read = 1}},
        {"a PageContent Source with a character reference",
         document,
         "Pages/&#49;.fpage",
         page,
         Square("#000000"),
         {},
         {.elements_read = 1}},
        {"a PageContent Source with an ampersand",
         document,
         "Pages/a&amp;b.fpage",
         "Documents/1/Pages/a&b.fpage",
         Square("#000000"),
         {},
         {.elements_read = 1}},
        {"a reference that gives an escape",
         document,
         "Pages/&#x25;31.fpage",
         page,
         Square("#000000"),
         {},
         {.elements_read = 1}},
        {"an escape that gives a reference",
         document,
         "Pages/%26lt;.fpage",
         "Documents/1/Pages/&lt;.fpage",
         Square("#000000"),
         {},
         {.elements_read = 1}},
        {"a remote dictionary's Source",
         document,
         "Pages/1.fpage",
         page,
         "<FixedPage.Resources><ResourceDictionary Source=\"/R/a&amp;b.dict\"/>"
         "</FixedPage.Resources>" +
             Square("{StaticResource red}"),
         {{"R/a&b.dict", remote}},
         {.elements_read = 1}},
        {"a FontUri",
         document,
         "Pages/1.fpage",
         page,
         GlyphRun("/F/a&amp;b&#x2E;ttf"),
         {{"F/a&b.ttf", DejaVuSans()}},
         {.elements_read = 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        xpswriter::PackageBuilder builder;
        builder.AddPage(Page(""));
        builder.AddPart(std::string(xpswriter::kSequencePart),
                        "<FixedDocumentSequence" + kNs + "><DocumentReference Source=\"" +
                            c.document_source + "\"/></FixedDocumentSequence>");
        builder.AddPart(xpswriter::PackageBuilder::DocumentPartName(1),
                        "<FixedDocument" + kNs + "><PageContent Source=\"" + c.page_source +
                            "\"/></FixedDocument>");
        builder.AddPart(c.page_part, Page(c.content));
        for (const auto& [name, bytes] : c.parts) {
            builder.AddPart(name, bytes);
        }
        for (const bool text_only : {false, true}) {
            SCOPED_TRACE(text_only ? "text-only mode" : "graphics mode");
            const std::vector<XpsPageReportRecord> reports = Reports(builder.Build(), text_only);
            EXPECT_EQ(reports.size(), 1u);
            if (!reports.empty()) {
                ExpectReport(reports[0], c.report);
            }
        }
    }
}

}  // namespace
