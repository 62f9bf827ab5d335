// The device sink's outlines from fixture packages read through the filter: the outlines it
// gathers from the page-graphics extension's packed outline records, as SVG path data.
#include "device/device_sink.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "core/call_sink.h"
#include "outputs/svg.h"
#include "package_builder.h"
#include "xpsfilter/filter.h"
#include "xpsfilter/host.h"

namespace {

const std::string kNs = " xmlns=\"http://schemas.microsoft.com/xps/2005/06\"";

// Keeps the outlines of the paths and clips as SVG path data.
struct OutlineDevice : xpshost::PageDevice {
    void OnPath(const xpshost::Outline& outline, const xpshost::PathPaint& /*paint*/) override {
        outlines.emplace_back();
        xpshost::AppendPathData(outlines.back(), outline);
    }
    void OnClipEnter(const xpshost::Outline& outline) override {
        outlines.emplace_back("clip: ");
        xpshost::AppendPathData(outlines.back(), outline);
    }
    std::vector<std::string> outlines;
};

// The outlines of the page's paths and clips in page order, a clip's as "clip: ...".
std::vector<std::string> Outlines(const std::string& content, std::uint32_t extensions) {
    xpswriter::PackageBuilder builder;
    builder.AddPage("<FixedPage" + kNs + ">" + content + "</FixedPage>");
    const std::string package = builder.Build();
    VwEntryPoint table[XPS_ENTRY_SLOT_COUNT] = {};
    VwGetRtns(table, 30);
    xpshost::FilterEntries entries;
    EXPECT_TRUE(xpshost::EntriesFromTable(table, &entries));
    OutlineDevice device;
    xpshost::DeviceSink sink(device);
    void* io = UTIOOpenMemory(package.data(), package.size());
    EXPECT_TRUE(xpshost::ReadStream(entries, io, {.extensions = extensions}, sink));
    sink.Finish();
    UTIOClose(io);
    return device.outlines;
}

// Fine coordinates, a curve's letter left out after a curve, closes, several figures, the
// outlines of a Path's clip and a Canvas's.
TEST(DeviceSink, BuildsOutlinesFromThePageGraphicsRecords) {
    const struct {
        const char* name;
        std::string content;
        std::vector<std::string> outlines;
    } cases[] = {
        {"fine points, curves, a clip",
         "<Path Data=\"M 1.5,2.25 L 10,10.5 C 1,1 2,2 3,3.125 Z M 4,4 L 5,5\" Fill=\"#000000\" "
         "Clip=\"M 0,0 L 20.5,0 20.5,20.5 Z\"/>",
         {"clip: M0 0 L20.5 0 20.5 20.5 Z ", "M1.5 2.25 L10 10.5 C1 1 2 2 3 3.12 Z M4 4 L5 5 "}},
        {"quadratics, smooth curves and arcs as the walk gives them",
         "<Path Data=\"M 0,0 Q 10,10 20,0 L 30,0 C 30,10 40,10 40,0 S 50,-10 60,0 "
         "A 5,5 0 0 1 70,0 Z L 3,3 q 3,3 6,0 s 1,1 2,0 z\" Fill=\"#000000\"/>",
         {"M0 0 C6.67 6.67 13.33 6.67 20 0 L30 0 C30 10 40 10 40 0 40 -10 50 -10 60 0 60 -2.76 "
          "62.24 -5 65 -5 67.76 -5 70 -2.76 70 0 Z L3 3 C5 5 7 5 9 3 9 3 10 4 11 3 Z "}},
        {"a close first, and a canvas's clip",
         "<Path Data=\"Z M 1,1 L 2,2 Z\" Fill=\"#000000\"/><Canvas Clip=\"M 0,0 L 5,0 5,5 Z\">"
         "<Path Data=\"M 1,1 L 2,2\" Fill=\"#000000\"/></Canvas>",
         {"Z M1 1 L2 2 Z ", "clip: M0 0 L5 0 5 5 Z ", "M1 1 L2 2 "}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Outlines(c.content, xpshost::kKnownExtensions), c.outlines);
    }
}

// An outline longer than one record reads as the base stream's point records read, whole units
// being fine units of whole numbers: the letter left out for the points that repeat it, and
// written again once it stands too far back, across the records' ends alike.
TEST(DeviceSink, ReadsALongOutlineAcrossItsRecordsAsOne) {
    std::string data = "M 0,0 L";
    for (int i = 1; i <= 5000; ++i) {
        data += " " + std::to_string(i) + "," + std::to_string(i % 7);
    }
    for (int i = 0; i < 2000; ++i) {
        data += " C 1,2 3,4 " + std::to_string(i) + ",5";
    }
    data += " Z M 1,1 L 2,2 Z";
    const std::string path = "<Path Data=\"" + data + "\" Fill=\"#000000\"/>";
    const std::vector<std::string> packed = Outlines(path, xpshost::kKnownExtensions);
    const std::vector<std::string> points =
        Outlines(path, XPS_EXTENSION_TEXT_GEOMETRY | XPS_EXTENSION_DOCUMENT_STRUCTURE);
    ASSERT_EQ(packed.size(), 1u);
    EXPECT_GT(packed[0].size(), 40000u);
    EXPECT_EQ(packed, points);
}

}  // namespace

namespace {

// A device that throws when it is given its second path.
struct ThrowingDevice : xpshost::PageDevice {
    explicit ThrowingDevice(std::function<void()> fail) : fail(std::move(fail)) {}
    void OnPath(const xpshost::Outline& /*outline*/, const xpshost::PathPaint& /*paint*/) override {
        if (++paths == 2) {
            fail();
        }
    }
    void OnPageEnd() override { ++pages; }
    std::function<void()> fail;
    int paths = 0;
    int pages = 0;
};

// What a device throws is the sink's failure, caught at the routine: nothing is thrown through
// the filter, the sink takes no more calls, and the reading stops at the next break.
TEST(DeviceSink, AFailureOfTheHostStopsTheReadingAtItsRoutine) {
    const struct {
        const char* name;
        std::function<void()> fail;
        std::string reason;
    } cases[] = {
        {"memory running out", [] { throw std::bad_alloc(); }, "out of memory"},
        {"another failure", [] { throw std::runtime_error("the disk is full"); },
         "the disk is full"},
    };
    xpswriter::PackageBuilder builder;
    for (int page = 0; page < 3; ++page) {
        builder.AddPage("<FixedPage" + kNs +
                        "><Path Data=\"M 1,1 L 2,2\" Fill=\"#000000\"/>"
                        "<Path Data=\"M 1,1 L 3,3\" Fill=\"#000000\"/>"
                        "<Path Data=\"M 1,1 L 4,4\" Fill=\"#000000\"/></FixedPage>");
    }
    const std::string package = builder.Build();
    VwEntryPoint table[XPS_ENTRY_SLOT_COUNT] = {};
    VwGetRtns(table, 30);
    xpshost::FilterEntries entries;
    ASSERT_TRUE(xpshost::EntriesFromTable(table, &entries));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ThrowingDevice device(c.fail);
        xpshost::DeviceSink sink(device);
        void* io = UTIOOpenMemory(package.data(), package.size());
        const std::optional<xpshost::CycleResult> cycle =
            xpshost::ReadStream(entries, io, {.extensions = xpshost::kKnownExtensions}, sink);
        UTIOClose(io);
        ASSERT_TRUE(cycle);
        EXPECT_TRUE(cycle->closed_early);
        EXPECT_EQ(cycle->sections, 1);
        EXPECT_STREQ(sink.Failure(), c.reason.c_str());
        EXPECT_EQ(device.paths, 2);  // no call reached the device after its failure
        EXPECT_EQ(device.pages, 0);
    }
}

// Keeps the runs as "element name text" and the story nodes.
struct StoryDevice : xpshost::PageDevice {
    unsigned Using() const override { return 0; }
    void OnRun(const xpshost::GlyphRun& run) override {
        runs.push_back(std::to_string(run.element) + " " + run.name + " " + run.text);
    }
    void OnStoryNode(const xpshost::StoryNode& node) override {
        nodes.push_back((node.end ? "}" : "") + std::to_string(node.kind) + ":" +
                        std::to_string(node.element) + ":" + node.name);
    }
    std::vector<std::string> runs;
    std::vector<std::string> nodes;
};

// Each run says which of the page's elements it is and its Name, and the story names them by
// those indices, in either mode.
TEST(DeviceSink, GivesTheRunsTheirElementsAndThePagesTheirStories) {
    xpswriter::PackageBuilder builder;
    const std::string run = "FontUri=\"/none.ttf\" FontRenderingEmSize=\"12\" OriginX=\"10\" ";
    builder.AddPage("<FixedPage" + kNs + "><Glyphs Name=\"one\" " + run +
                    "OriginY=\"20\" UnicodeString=\"a\"/><Path Data=\"M 1,1 L 2,2\" "
                    "Fill=\"#000000\"/><Glyphs " +
                    run + "OriginY=\"40\" UnicodeString=\"b\"/></FixedPage>");
    builder.AddPart("Documents/1/Pages/_rels/1.fpage.rels",
                    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                    "relationships\"><Relationship Id=\"f\" Type=\"http://schemas.microsoft.com/"
                    "xps/2005/06/storyfragments\" Target=\"1.frag\"/></Relationships>");
    builder.AddPart("Documents/1/Pages/1.frag",
                    "<StoryFragments xmlns=\"http://schemas.microsoft.com/xps/2005/06/"
                    "documentstructure\"><StoryFragment StoryName=\"Main\"><NamedElement "
                    "NameReference=\"one\"/></StoryFragment></StoryFragments>");
    const std::string package = builder.Build();
    VwEntryPoint table[XPS_ENTRY_SLOT_COUNT] = {};
    VwGetRtns(table, 30);
    xpshost::FilterEntries entries;
    ASSERT_TRUE(xpshost::EntriesFromTable(table, &entries));
    const struct {
        const char* name;
        bool text_only;
        std::vector<std::string> runs;
    } cases[] = {
        {"graphics mode", false, {"0 one a", "2  b"}},
        {"text-only mode", true, {"0 one a", "1  b"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StoryDevice device;
        xpshost::DeviceSink sink(device);
        void* io = UTIOOpenMemory(package.data(), package.size());
        EXPECT_TRUE(xpshost::ReadStream(
            entries, io, {.text_only = c.text_only, .extensions = xpshost::kKnownExtensions},
            sink));
        sink.Finish();
        UTIOClose(io);
        EXPECT_EQ(device.runs, c.runs);
        const std::vector<std::string> nodes = {"1:-1:Main", "12:0:", "}1:-1:"};
        EXPECT_EQ(device.nodes, nodes);
    }
}

// A style simulation is the run's own: the runs after it are not simulated.
TEST(DeviceSink, GivesEachRunItsOwnStyleSimulation) {
    struct StyleDevice : xpshost::PageDevice {
        void OnRun(const xpshost::GlyphRun& run) override {
            styles.push_back(run.text + (run.bold ? " bold" : "") + (run.italic ? " italic" : ""));
        }
        std::vector<std::string> styles;
    };
    const std::string run =
        "<Glyphs FontUri=\"/none.ttf\" FontRenderingEmSize=\"12\" OriginX=\"10\" ";
    xpswriter::PackageBuilder builder;
    builder.AddPage("<FixedPage" + kNs + ">" + run +
                    "OriginY=\"20\" UnicodeString=\"a\" StyleSimulations=\"BoldSimulation\"/>" +
                    run + "OriginY=\"40\" UnicodeString=\"b\"/>" + run +
                    "OriginY=\"60\" UnicodeString=\"c\" StyleSimulations=\"ItalicSimulation\"/>" +
                    run + "OriginY=\"80\" UnicodeString=\"d\"/></FixedPage>");
    const std::string package = builder.Build();
    VwEntryPoint table[XPS_ENTRY_SLOT_COUNT] = {};
    VwGetRtns(table, 30);
    xpshost::FilterEntries entries;
    ASSERT_TRUE(xpshost::EntriesFromTable(table, &entries));
    for (const bool text_only : {false, true}) {
        SCOPED_TRACE(text_only ? "text-only mode" : "graphics mode");
        StyleDevice device;
        xpshost::DeviceSink sink(device);
        void* io = UTIOOpenMemory(package.data(), package.size());
        EXPECT_TRUE(xpshost::ReadStream(
            entries, io, {.text_only = text_only, .extensions = xpshost::kKnownExtensions}, sink));
        sink.Finish();
        UTIOClose(io);
        EXPECT_EQ(device.styles, (std::vector<std::string>{"a bold", "b", "c italic", "d"}));
    }
}

}  // namespace
