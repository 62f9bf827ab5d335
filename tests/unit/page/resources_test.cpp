// Resource dictionaries through fixture packages: what a page draws with `{StaticResource key}`
// values is what it draws with the values written in place, for inline, remote and
// canvas-scoped dictionaries; keys shadow, resolve only backwards, and a missing key counts as
// an absent attribute.
#include "markup/resources.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "allocation_sweep.h"
#include "filter_run.h"
#include "package_builder.h"
#include "xpsfilter/filter.h"
#include "xpsfilter/graphics.h"

namespace {

using xpsfixtures::FilterRun;

const std::string kNs = " xmlns=\"http://schemas.microsoft.com/xps/2005/06\"";
const std::string kKeyNs =
    " xmlns:x=\"http://schemas.microsoft.com/xps/2005/06/resourcedictionary-key\"";

std::string Page(const std::string& content) {
    return "<FixedPage" + kNs + kKeyNs + " Width=\"816\" Height=\"1056\">" + content +
           "</FixedPage>";
}

std::string PageResources(const std::string& entries) {
    return "<FixedPage.Resources><ResourceDictionary>" + entries +
           "</ResourceDictionary></FixedPage.Resources>";
}

// The graphics calls of each page, a line each, the pages one after the other.
std::vector<std::string> Graphics(
    const std::vector<std::string>& pages,
    const std::vector<std::pair<std::string, std::string>>& parts = {},
    int* remote_reads = nullptr) {
    xpswriter::PackageBuilder builder;
    for (const std::string& page : pages) {
        builder.AddPage(page);
    }
    for (const auto& [name, bytes] : parts) {
        builder.AddPart(name, bytes);
    }
    FilterRun run(builder.Build(), 0);
    EXPECT_EQ(run.Open(), 0);
    for (std::size_t page = 0; page < pages.size(); ++page) {
        EXPECT_EQ(run.Section(), 0);
        run.Read();  // the whole page: no element break is answered
    }
    if (remote_reads != nullptr) {
        *remote_reads = run.document(0).remote_count;
    }
    std::vector<std::string> lines;
    for (const std::string& line : run.host().Lines()) {
        if (line.find("\"OutGraphic") != std::string::npos) {
            lines.push_back(line);
        }
    }
    return lines;
}

const std::string kTriangle = "M 10,10 L 50,10 50,50 Z";
const std::string kGeometry =
    "<PathGeometry x:Key=\"g\" Figures=\"" + kTriangle + "\" FillRule=\"NonZero\"/>";
const std::string kRed = "<SolidColorBrush x:Key=\"red\" Color=\"#FF0000\"/>";
const std::string kShift = "<MatrixTransform x:Key=\"shift\" Matrix=\"1,0,0,1,100,0\"/>";
const std::string kDirect =
    "<Path Data=\"" + kTriangle + "\" Fill=\"#FF0000\" RenderTransform=\"1,0,0,1,100,0\"/>";
const std::string kByKeys =
    "<Path Data=\"{StaticResource g}\" Fill=\"{StaticResource red}\" "
    "RenderTransform=\"{StaticResource shift}\"/>";

TEST(Resources, KeysGiveWhatTheValuesInPlaceGive) {
    const std::string remote = "<ResourceDictionary" + kNs + kKeyNs + ">" + kGeometry + kRed +
                               kShift + "</ResourceDictionary>";
    struct Case {
        const char* name;
        std::string page;
        std::string twin;  // the same page with its values in place
        std::vector<std::pair<std::string, std::string>> parts = {};
    };
    const Case cases[] = {
        {"an inline page dictionary", Page(PageResources(kGeometry + kRed + kShift) + kByKeys),
         Page(kDirect)},
        {"a remote dictionary",
         Page("<FixedPage.Resources><ResourceDictionary Source=\"/Resources/d.dict\"/>"
              "</FixedPage.Resources>" +
              kByKeys),
         Page(kDirect),
         {{"Resources/d.dict", remote}}},
        {"a relative remote dictionary",
         Page("<FixedPage.Resources><ResourceDictionary Source=\"../../../Resources/d.dict\"/>"
              "</FixedPage.Resources>" +
              kByKeys),
         Page(kDirect),
         {{"Resources/d.dict", remote}}},
        {"a canvas dictionary, in scope inside the canvas only",
         Page("<Canvas><Canvas.Resources><ResourceDictionary>" + kGeometry + kRed + kShift +
              "</ResourceDictionary></Canvas.Resources>" + kByKeys + "</Canvas>" + kByKeys),
         Page("<Canvas>" + kDirect + "</Canvas>")},
        {"a canvas key shadows the page's",
         Page(PageResources("<SolidColorBrush x:Key=\"red\" Color=\"#0000FF\"/>" + kGeometry +
                            kShift) +
              "<Canvas><Canvas.Resources><ResourceDictionary>" + kRed +
              "</ResourceDictionary></Canvas.Resources>" + kByKeys + "</Canvas>"),
         Page("<Canvas>" + kDirect + "</Canvas>")},
        {"a geometry's Transform from an earlier entry",
         Page(PageResources(kShift + "<PathGeometry x:Key=\"g\" Figures=\"" + kTriangle +
                            "\" Transform=\"{StaticResource shift}\"/>" + kRed) +
              "<Path Data=\"{StaticResource g}\" Fill=\"{StaticResource red}\"/>"),
         Page(kDirect)},
        {"a forward reference is missing",
         Page(PageResources("<PathGeometry x:Key=\"g\" Figures=\"" + kTriangle +
                            "\" Transform=\"{StaticResource shift}\"/>" + kShift + kRed) +
              "<Path Data=\"{StaticResource g}\" Fill=\"{StaticResource red}\"/>"),
         Page("<Path Data=\"" + kTriangle + "\" Fill=\"#FF0000\"/>")},
        {"a missing key counts as an absent attribute",
         Page(PageResources(kGeometry) +
              "<Path Data=\"{StaticResource g}\" Fill=\"{StaticResource nothing}\"/>"
              "<Path Data=\"{StaticResource nothing}\" Fill=\"#FF0000\"/>"),
         Page("<Path Data=\"" + kTriangle + "\"/>")},
        {"a key of another kind is missing",
         Page(PageResources(kGeometry + kRed) +
              "<Path Data=\"{StaticResource red}\"/>"
              "<Path Data=\"" +
              kTriangle + "\" Fill=\"{StaticResource g}\"/>"),
         Page("<Path Data=\"" + kTriangle + "\"/>")},
        {"the first of two entries of a key wins",
         Page(PageResources(kGeometry + kRed + kShift +
                            "<SolidColorBrush x:Key=\"red\" Color=\"#0000FF\"/>") +
              kByKeys),
         Page(kDirect)},
        {"a remote dictionary with a Source of its own is refused",
         Page("<FixedPage.Resources><ResourceDictionary Source=\"/Resources/d.dict\"/>"
              "</FixedPage.Resources>" +
              kByKeys),
         Page(""),
         {{"Resources/d.dict", "<ResourceDictionary" + kNs + kKeyNs +
                                   " Source=\"/Resources/d.dict\">" + kGeometry + kRed + kShift +
                                   "</ResourceDictionary>"}}},
        {"a key in another namespace is no key",
         Page(PageResources("<PathGeometry xmlns:y=\"urn:other\" y:Key=\"g\" Figures=\"" +
                            kTriangle + "\"/>") +
              "<Path Data=\"{StaticResource g}\"/>"),
         Page("")},
        {"a value that is not exactly the markup extension is a value",
         Page(PageResources(kGeometry) + "<Path Data=\"{StaticResource  g }\" Fill=\"#FF0000\"/>"
                                         "<Path Data=\"{StaticResource}\" Fill=\"#FF0000\"/>"),
         Page("<Path Data=\"" + kTriangle +
              "\" Fill=\"#FF0000\"/>"
              "<Path Data=\"{StaticResource}\" Fill=\"#FF0000\"/>")},
        {"element-form geometry in a dictionary",
         Page(PageResources("<PathGeometry x:Key=\"g\"><PathFigure StartPoint=\"10,10\" "
                            "IsClosed=\"true\"><PolyLineSegment Points=\"50,10 50,50\"/>"
                            "</PathFigure></PathGeometry>" +
                            kRed + kShift) +
              kByKeys),
         Page(kDirect)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Graphics({c.page}, c.parts), Graphics({c.twin}));
    }
    // The pages drew something: the comparison is not between two empty lists.
    EXPECT_GT(Graphics({Page(kDirect)}).size(), 5u);
}

TEST(Resources, MissingKeysAreCountedForThePage) {
    xpswriter::PackageBuilder builder;
    builder.AddPage(Page(PageResources(kGeometry) +
                         "<Path Data=\"{StaticResource g}\" Fill=\"{StaticResource no1}\"/>"
                         "<Path Data=\"{StaticResource no2}\"/>"));
    FilterRun run(builder.Build(), 0);
    ASSERT_EQ(run.Open(), 0);
    ASSERT_EQ(run.Section(), 0);
    EXPECT_EQ(run.page().missing_resource_keys, 2u);
    EXPECT_EQ(run.page().element_count, 1);  // the path whose geometry was missing is dropped
}

TEST(Resources, TheOpenXpsKeyNamespaceIsAKeyNamespace) {
    const std::string open_xps_keys =
        " xmlns:x=\"http://schemas.openxps.org/oxps/v1.0/resourcedictionary-key\"";
    const std::string page = "<FixedPage" + kNs + open_xps_keys +
                             " Width=\"816\" Height=\"1056\">" +
                             PageResources(kGeometry + kRed + kShift) + kByKeys + "</FixedPage>";
    EXPECT_EQ(Graphics({page}), Graphics({Page(kDirect)}));
}

TEST(Resources, ASharedDictionaryIsReadOncePerDocument) {
    std::string entries;
    for (int i = 0; i < 5000; ++i) {
        entries += "<PathGeometry x:Key=\"R" + std::to_string(i) + "\" Figures=\"M " +
                   std::to_string(i % 700) + ",10 L 50,10 50,50 Z\"/>";
    }
    const std::string remote =
        "<ResourceDictionary" + kNs + kKeyNs + ">" + entries + "</ResourceDictionary>";
    const std::string page = Page(
        "<FixedPage.Resources><ResourceDictionary Source=\"/Resources/big.dict\"/>"
        "</FixedPage.Resources><Path Data=\"{StaticResource R4999}\" Fill=\"#FF0000\"/>");
    int reads = 0;
    const std::vector<std::string> three =
        Graphics({page, page, page}, {{"Resources/big.dict", remote}}, &reads);
    EXPECT_EQ(reads, 1);  // one remote dictionary, read for the first page, kept for the others
    const std::string twin = Page("<Path Data=\"M 99,10 L 50,10 50,50 Z\" Fill=\"#FF0000\"/>");
    EXPECT_EQ(three, Graphics({twin, twin, twin}));
}

}  // namespace

namespace {

// Every allocation of a page with dictionaries (inline, canvas, remote), element geometry and
// the page-graphics paint (clips, strokes, gradients, images) failing in turn: each read ends,
// and nothing is left on the filter's heap.
TEST(Resources, AllocationFailuresAnywhereLeaveNoLeak) {
    xpswriter::PackageBuilder builder;
    builder.AddPage(Page(
        "<FixedPage.Resources><ResourceDictionary>" + kGeometry + kRed + kShift +
        "<LinearGradientBrush x:Key=\"lg\"><LinearGradientBrush.GradientStops><GradientStop "
        "Color=\"#FF0000\" Offset=\"0\"/></LinearGradientBrush.GradientStops>"
        "</LinearGradientBrush><ImageBrush x:Key=\"im\" ImageSource=\"i.png\"/>"
        "</ResourceDictionary></FixedPage.Resources>"
        "<Canvas Clip=\"M 0,0 L 9,9\" Opacity=\"0.5\"><Canvas.Resources><ResourceDictionary "
        "Source=\"/d.dict\"/></Canvas.Resources>" +
        kByKeys +
        "<Path Data=\"{StaticResource r}\" Fill=\"{StaticResource lg}\" Clip=\"{StaticResource "
        "g}\"/>"
        "<Path Data=\"M 0,0 L 1,1\" Fill=\"{StaticResource im}\" Stroke=\"#000000\" "
        "StrokeDashArray=\"1 2\"/><Path><Path.Data><PathGeometry><PathFigure StartPoint=\"0,0\">"
        "<ArcSegment Point=\"5,5\" Size=\"2,2\"/></PathFigure></PathGeometry></Path.Data>"
        "<Path.Fill><ImageBrush ImageSource=\"/i.png\"><ImageBrush.Transform><MatrixTransform "
        "Matrix=\"1,0,0,1,1,1\"/></ImageBrush.Transform></ImageBrush></Path.Fill></Path>"
        "<Glyphs UnicodeString=\"a\" Clip=\"M 0,0 L 1,1\" Fill=\"{StaticResource red}\"/>"
        "</Canvas>"));
    builder.AddPart("d.dict", "<ResourceDictionary" + kNs + kKeyNs +
                                  "><PathGeometry x:Key=\"r\" Figures=\"M 1,1 L 2,2\"/>"
                                  "</ResourceDictionary>");
    const std::string package = builder.Build();
    const std::int64_t allocations = xpsfixtures::SweepAllocationFailures(
        [&] {
            return std::make_unique<FilterRun>(
                package, 0, XPS_EXTENSION_TEXT_GEOMETRY | XPS_EXTENSION_PAGE_GRAPHICS);
        },
        [](const xpshost::CycleResult& /*result*/) {});
    EXPECT_GT(allocations, 20);
}

}  // namespace

namespace {

// A read's calls cut at its breaks: for each page the calls of each element, up to and
// including its element break (the section's calls go with the page's first element); and
// whether a failure was signalled. The signals themselves are left out.
struct ElementsRead {
    std::vector<std::vector<std::string>> pages;
    bool signalled = false;
};
ElementsRead ElementsByPage(const std::vector<xpsfixtures::RoutineCall>& calls) {
    ElementsRead read;
    std::vector<std::string> elements;
    std::string element;
    for (const xpsfixtures::RoutineCall& call : calls) {
        if (call.id == XPS_ROUTINE_OUT_SIGNAL) {
            read.signalled = read.signalled || call.args[0] == XPS_SIGNAL_FAILED;
            continue;
        }
        element += xpsfixtures::DescribeCall(call) + "\n";
        if (call.id != XPS_ROUTINE_OUT_BREAK) {
            continue;
        }
        if (call.args[0] == XPS_BREAK_ELEMENT) {
            elements.push_back(element);
        } else if (call.args[0] == XPS_BREAK_PAGE || call.args[0] == XPS_BREAK_END) {
            read.pages.push_back(elements);
            elements.clear();
        }
        element.clear();
    }
    return read;
}

// `element` without the lines of the records that a signalled failure may cost it: its packed
// outline (the block for it could not be had) and its image fill.
std::string WithoutSignalledLosses(const std::string& element) {
    std::string kept;
    std::size_t at = 0;
    while (at < element.size()) {
        const std::size_t end = element.find('\n', at);
        const std::string line = element.substr(at, end - at + 1);
        at = end + 1;
        const bool lost = line.find("\"args\":[" + std::to_string(XPS_GRAPHIC_OUTLINE) + ",") !=
                              std::string::npos ||
                          line.find("\"args\":[" + std::to_string(XPS_GRAPHIC_IMAGE_FILL) + ",") !=
                              std::string::npos;
        if (!lost) {
            kept += line;
        }
    }
    return kept;
}

// Each allocation of a read with the page-graphics extension failing in turn, on pages whose
// fills are images and gradients, in place and from dictionaries. A failure while a page is
// read ends that page there: every element that comes out is the one the read that fails
// nothing sends, its image or gradient with it, and the next page reads whole again. A failure
// while an element is sent is signalled, and costs that element no more than the record that
// could not be made.
TEST(Resources, AnAllocationThatFailsEndsThePageNeverLosesAFill) {
    const std::string image =
        "<ImageBrush ImageSource=\"/i.png\" Viewbox=\"0,0,1,1\" Viewport=\"0,0,9,9\" "
        "ViewboxUnits=\"Absolute\" ViewportUnits=\"Absolute\"";
    const std::string gradient =
        "<LinearGradientBrush StartPoint=\"0,0\" EndPoint=\"9,9\" MappingMode=\"Absolute\"><"
        "LinearGradientBrush.GradientStops><GradientStop Color=\"#FF0000\" Offset=\"0\"/>"
        "<GradientStop Color=\"#0000FF\" Offset=\"1\"/></LinearGradientBrush.GradientStops>"
        "</LinearGradientBrush>";
    const std::string keyed_gradient = "<LinearGradientBrush x:Key=\"lg\"" +
                                       gradient.substr(std::string("<LinearGradientBrush").size());
    const std::string after = "<Path Data=\"M 1,1 L 2,2 Z\" Fill=\"#00FF00\"/>";
    const std::string remote = "<ResourceDictionary" + kNs + kKeyNs + ">" + kRed + keyed_gradient +
                               "</ResourceDictionary>";
    const struct {
        const char* name;
        std::vector<std::string> pages;
    } cases[] = {
        {"an image in Path.Fill",
         {Page("<Path Data=\"M 0,0 L 9,9 Z\"><Path.Fill>" + image + "/></Path.Fill></Path>" +
               after)}},
        {"a gradient in Path.Fill",
         {Page("<Path Data=\"M 0,0 L 9,9 Z\"><Path.Fill>" + gradient + "</Path.Fill></Path>" +
               after)}},
        {"an image and a gradient from the page's dictionary",
         {Page(PageResources(image + " x:Key=\"im\"/>" + keyed_gradient) +
               "<Path Data=\"M 0,0 L 9,9 Z\" Fill=\"{StaticResource im}\"/>"
               "<Path Data=\"M 0,0 L 9,9 Z\" Fill=\"{StaticResource lg}\"/>" +
               after)}},
        {"a dictionary part that two pages share",
         std::vector<std::string>(
             2, Page("<FixedPage.Resources><ResourceDictionary Source=\"/d.dict\"/>"
                     "</FixedPage.Resources><Path Data=\"M 0,0 L 9,9 Z\" "
                     "Fill=\"{StaticResource red}\"/><Path Data=\"M 0,0 L 9,9 Z\" "
                     "Fill=\"{StaticResource lg}\"/>" +
                     after))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        xpswriter::PackageBuilder builder;
        for (const std::string& page : c.pages) {
            builder.AddPage(page);
        }
        builder.AddPart("d.dict", remote);
        const std::string package = builder.Build();
        FilterRun* current = nullptr;
        std::optional<ElementsRead> whole;
        int signalled = 0;
        xpsfixtures::SweepAllocationFailures(
            [&] {
                auto run = std::make_unique<FilterRun>(package, 0, XPS_EXTENSION_PAGE_GRAPHICS);
                current = run.get();
                return run;
            },
            [&](const xpshost::CycleResult& /*result*/) {
                const ElementsRead read = ElementsByPage(current->host().calls());
                if (!whole) {  // the read that fails nothing
                    ASSERT_EQ(read.pages.size(), c.pages.size());
                    EXPECT_FALSE(read.signalled);
                    whole = read;
                    return;
                }
                signalled += read.signalled ? 1 : 0;
                ASSERT_LE(read.pages.size(), whole->pages.size());
                for (std::size_t p = 0; p < read.pages.size(); ++p) {
                    SCOPED_TRACE("page " + std::to_string(p));
                    const std::vector<std::string>& elements = read.pages[p];
                    ASSERT_LE(elements.size(), whole->pages[p].size());
                    for (std::size_t e = 0; e < elements.size(); ++e) {
                        SCOPED_TRACE("element " + std::to_string(e));
                        if (read.signalled) {
                            EXPECT_EQ(WithoutSignalledLosses(elements[e]),
                                      WithoutSignalledLosses(whole->pages[p][e]));
                        } else {
                            EXPECT_EQ(elements[e], whole->pages[p][e]);
                        }
                    }
                }
            });
        EXPECT_GT(signalled, 0);  // the outline block, if nothing else
    }
}

}  // namespace

namespace {

// The markup's references in an ImageSource are resolved once, before the percent escapes:
// the image fill names the part as the markup means it.
TEST(Images, TheirSourcesResolveTheMarkupsReferences) {
    const struct {
        const char* source;
        const char* part;
    } cases[] = {
        {"/Images/R&amp;D.png", "/Images/R&D.png"},
        {"/Images/&#x41;&#66;.png", "/Images/AB.png"},
        {"{ColorConvertedBitmap /Images/R&amp;D.png /p.icc}", "/Images/R&D.png"},
        {"/Images/&#x25;41.png", "/Images/A.png"},
        {"/Images/%26amp;.png", "/Images/&amp;.png"},
        {"/Images/&foo;&#xZZ;&.png", "/Images/&foo;&#xZZ;&.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        xpswriter::PackageBuilder builder;
        builder.AddPage(
            Page(std::string("<Path Data=\"M 0,0 L 5,0 5,5 Z\"><Path.Fill><ImageBrush ") +
                 "ImageSource=\"" + c.source +
                 "\" Viewbox=\"0,0,1,1\" Viewport=\"0,0,5,5\" ViewboxUnits=\"Absolute\" "
                 "ViewportUnits=\"Absolute\"/></Path.Fill></Path>"));
        FilterRun run(builder.Build(), 0, XPS_EXTENSION_PAGE_GRAPHICS);
        static_cast<void>(run.Cycle());
        std::vector<std::string> names;
        for (const xpshost::RoutineCall& call : run.host().calls()) {
            if (call.id == XPS_ROUTINE_OUT_GRAPHIC && call.args[0] == XPS_GRAPHIC_IMAGE_FILL) {
                const auto record = xpshost::DataAs<XpsImageFillRecord>(call);
                ASSERT_TRUE(record);
                ASSERT_EQ(call.data.size(), sizeof(XpsImageFillRecord) + record->name_bytes);
                names.emplace_back(call.data.begin() + sizeof(XpsImageFillRecord), call.data.end());
            }
        }
        EXPECT_EQ(names, std::vector<std::string>{c.part});
    }
}

}  // namespace
