// Path elements through fixture pages: the record each attribute and child gives, the
// geometry elements, and the records that the output sends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "filter_run.h"
#include "model/model.h"
#include "package_builder.h"
#include "test_heap.h"
#include "xpsfilter/graphics.h"

namespace {

using xpsfixtures::DescribeCall;
using xpsfixtures::FilterRun;
using xpswriter::PackageBuilder;

const std::string kNs = " xmlns=\"http://schemas.microsoft.com/xps/2005/06\"";

std::string Page(const std::string& content) {
    return "<FixedPage" + kNs + ">" + content + "</FixedPage>";
}

std::string Package(const std::string& content, xpswriter::PageSize size = {}) {
    PackageBuilder builder;
    builder.AddPage(Page(content), size);
    return builder.Build();
}

struct PathsRead {
    std::unique_ptr<FilterRun> run;
    std::vector<const PathRecord*> records;
    std::uint16_t section_status;
};
PathsRead ReadPaths(const std::string& content) {
    PathsRead read{std::make_unique<FilterRun>(Package(content))};
    EXPECT_EQ(read.run->Open(), 0);
    read.section_status = read.run->Section();
    const PageRecord& page = read.run->page();
    for (int i = 0; i < page.element_count; ++i) {
        read.records.push_back(static_cast<const PathRecord*>(page.elements[i].record));
    }
    return read;
}

std::u16string Text(const OwnedText& text) {
    return text.text == nullptr ? u"<none>" : std::u16string(text.text, text.length);
}

// The kept geometry's units, whichever its form.
std::u16string Text(const PathDataText& data) {
    if (data.units == nullptr) {
        return u"<none>";
    }
    if (data.wide != 0) {
        return std::u16string(static_cast<const char16_t*>(data.units), data.length);
    }
    const auto* bytes = static_cast<const std::uint8_t*>(data.units);
    return std::u16string(bytes, bytes + data.length);
}

TEST(PathParser, RecordsEachAttributeAndChild) {
    const std::string red = "<SolidColorBrush Color=\"#FF0000\"/>";
    const std::string geometry =
        "<Path.Data><PathGeometry FillRule=\"NonZero\" Figures=\"M 0,0 L 1,1\"><PathFigure>"
        "<PolyLineSegment Points=\"1,1\"/><ArcSegment/></PathFigure></PathGeometry></Path.Data>";
    struct Case {
        const char* name;
        std::string path;
        bool recorded;
        std::uint32_t flags = 0;
        std::uint32_t fill_present = 0;
        std::uint32_t fill = 0;
        std::uint32_t stroke = 0;
        std::uint32_t fill_rule = 0;
        bool transform = false;
        double m11 = 0;
        std::uint32_t caps[3] = {0, 0, 0};  // start, end, join
        double thickness = 0;
    };
    const Case cases[] = {
        {"Data only", "<Path Data=\"M 0,0\"/>", true},
        {"Fill and Stroke", "<Path Data=\"M 0,0\" Fill=\"#FF0000\" Stroke=\"#0000FF\"/>", true, 0x6,
         1, 0x0000FF, 0xFF0000},
        {"the attribute's fill keeps over the child",
         "<Path Data=\"M 0,0\" Fill=\"#00FF00\"><Path.Fill>" + red + "</Path.Fill></Path>", true,
         0x2, 1, 0x00FF00},
        {"a fill child", "<Path Data=\"M 0,0\"><Path.Fill>" + red + "</Path.Fill></Path>", true,
         0x2, 1, 0x0000FF},
        {"a gradient fill without stops",
         "<Path Data=\"M 0,0\"><Path.Fill><LinearGradientBrush/></Path.Fill></Path>", true, 0x2, 1},
        {"a gradient fill",
         "<Path Data=\"M "
         "0,0\"><Path.Fill><LinearGradientBrush><LinearGradientBrush.GradientStops><GradientStop "
         "Color=\"#FF0000\" Offset=\"0\"/><GradientStop Color=\"#800000FF\" "
         "Offset=\"1\"/></LinearGradientBrush.GradientStops>"
         "</LinearGradientBrush></Path.Fill></Path>",
         true, 0x2, 1, 170 | 85 << 16},
        {"a stroke child", "<Path Data=\"M 0,0\"><Path.Stroke>" + red + "</Path.Stroke></Path>",
         true, 0x4, 0, 0, 0x0000FF},
        {"Clip", "<Path Data=\"M 0,0\" Clip=\"M 0,0 L 1,1\"><Path.Clip><Path/></Path.Clip></Path>",
         true, 0x8},
        {"caps, join and thickness",
         "<Path Data=\"M 0,0\" StrokeStartLineCap=\"Round\" StrokeEndLineCap=\"Triangle\" "
         "StrokeLineJoin=\"Bevel\" StrokeThickness=\"2.5\"/>",
         true,
         0,
         0,
         0,
         0,
         0,
         false,
         0,
         {2, 4, 1},
         2.5},
        {"unknown cap values leave the fields",
         "<Path Data=\"M 0,0\" StrokeStartLineCap=\"Pointy\" StrokeLineJoin=\"Miter\"/>",
         true,
         0,
         0,
         0,
         0,
         0,
         false,
         0,
         {0, 0, 2}},
        {"RenderTransform with commas", "<Path Data=\"M 0,0\" RenderTransform=\"2,0,0,2,5,5\"/>",
         true, 0, 0, 0, 0, 0, true, 2},
        {"RenderTransform with spaces only",
         "<Path Data=\"M 0,0\" RenderTransform=\"2 0 0 2 5 5\"/>", true, 0, 0, 0, 0, 0, false, 2},
        {"the element replaces the attribute",
         "<Path Data=\"M 0,0\" RenderTransform=\"2,0,0,2,5,5\"><Path.RenderTransform>"
         "<MatrixTransform Matrix=\"3,0,0,3,0,0\"/></Path.RenderTransform></Path>",
         true, 0, 0, 0, 0, 0, true, 3},
        {"a MatrixTransform without Matrix keeps the attribute's",
         "<Path Data=\"M 0,0\" RenderTransform=\"2,0,0,2,5,5\"><Path.RenderTransform>"
         "<MatrixTransform/></Path.RenderTransform></Path>",
         true, 0, 0, 0, 0, 0, true, 2},
        {"Data and Path.Data: the attribute's", "<Path Data=\"M 0,0\">" + geometry + "</Path>",
         true},
        {"Path.Data alone gives the geometry and its fill rule", "<Path>" + geometry + "</Path>",
         true, 0, 0, 0, 0, 2},
        {"a Path inside", "<Path Data=\"M 0,0\"><Path Data=\"M 1,1\"/></Path>", false},
        {"a thickness that is no number", "<Path Data=\"M 0,0\" StrokeThickness=\"thick\"/>",
         false},
        {"a nested Path.Data", "<Path><Path.Data><Path.Data/></Path.Data></Path>", false},
        {"a geometry inside a figure",
         "<Path><Path.Data><PathGeometry><PathFigure><PathGeometry/></PathFigure></PathGeometry>"
         "</Path.Data></Path>",
         false},
        {"a geometry inside its transform",
         "<Path><Path.Data><PathGeometry><PathGeometry.Transform><PathGeometry/>"
         "</PathGeometry.Transform></PathGeometry></Path.Data></Path>",
         false},
        {"a geometry's transform and other namespaces are skipped",
         "<Path><Path.Data><x:Other xmlns:x=\"urn:x\"><Path.Data/></x:Other><PathGeometry>"
         "<PathGeometry.Transform><MatrixTransform "
         "Matrix=\"1,0,0,1,0,0\"/></PathGeometry.Transform>"
         "<Path.Data/></PathGeometry><PathGeometry FillRule=\"EvenOdd\"/></Path.Data></Path>"
         "<Path Data=\"M 1,1\"/>",
         true},
        {"no Data at all", "<Path Fill=\"#FF0000\"/><Path Data=\"M 1,1\"/>", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PathsRead read = ReadPaths(c.path);
        ASSERT_EQ(read.records.size(), c.recorded ? 1u : 0u);
        if (!c.recorded) {
            continue;
        }
        const PathRecord& r = *read.records[0];
        const PathDetail& d = DetailOf(r);
        EXPECT_EQ(r.flags, c.flags);
        EXPECT_EQ(r.fill.present, c.fill_present);
        EXPECT_EQ(r.fill.color, c.fill);
        EXPECT_EQ(d.stroke.color, c.stroke);
        EXPECT_EQ(r.fill_rule, c.fill_rule);
        EXPECT_EQ(d.render_transform.present == 1, c.transform);
        EXPECT_EQ(d.render_transform.m11, c.m11);
        EXPECT_EQ(d.start_line_cap, c.caps[0]);
        EXPECT_EQ(d.end_line_cap, c.caps[1]);
        EXPECT_EQ(d.line_join, c.caps[2]);
        EXPECT_EQ(d.stroke_thickness, c.thickness);
    }
}

TEST(PathParser, KeepsItsTextsDecoded) {
    const PathsRead read = ReadPaths(
        "<Path Data=\"M%205,5\" Name=\"first\" Name=\"sec%6Fnd\" "
        "FixedPage.NavigateUri=\"a%2Fb\"/>");
    ASSERT_EQ(read.records.size(), 1u);
    EXPECT_EQ(Text(read.records[0]->data), std::u16string(u"M 5,5\0", 6));
    EXPECT_EQ(Text(read.records[0]->detail->name), std::u16string(u"second\0", 7));
    EXPECT_EQ(Text(read.records[0]->detail->navigate_uri), std::u16string(u"a/b\0", 4));
}

// A page may hold millions of Paths: one of a fill and a geometry alone keeps no detail block,
// and its geometry in one byte a unit where each unit fits one and no number is too long to
// read from a copy; else in UTF-16, as written.
TEST(PathParser, KeepsWhatMostPathsLackOutOfLine) {
    const std::string long_number = "1." + std::string(61, '0');  // 63 number characters
    const struct {
        const char* name;
        std::string path;
        bool detail;
        bool wide;
        std::u16string data;
    } cases[] = {
        {"a fill and Data", "<Path Data=\"M 1,2 h 1 Z\" Fill=\"#000000\" Opacity=\"0.5\"/>", false,
         false, u"M 1,2 h 1 Z"},
        {"escapes of bytes", "<Path Data=\"M%205,5%E9\"/>", false, false, u"M 5,5\u00E9"},
        {"a unit beyond a byte", "<Path Data=\"M 5,5\xE2\x98\xBA\"/>", false, true, u"M 5,5\u263A"},
        {"a number of 63 characters", "<Path Data=\"M " + long_number + ",1\"/>", false, false,
         u"M " + std::u16string(long_number.begin(), long_number.end()) + u",1"},
        {"a number of 64", "<Path Data=\"M " + long_number + "0,1\"/>", false, true,
         u"M " + std::u16string(long_number.begin(), long_number.end()) + u"0,1"},
        {"element form",
         "<Path><Path.Data><PathGeometry Figures=\"M 1,1 L 2,2\"/></Path.Data></Path>", false,
         false, u"M 1,1 L 2,2"},
        {"a stroke", "<Path Data=\"M 1,1\" Stroke=\"#000000\"/>", true, false, u"M 1,1"},
        {"a transform", "<Path Data=\"M 1,1\" RenderTransform=\"1,0,0,1,0,0\"/>", true, false,
         u"M 1,1"},
        {"a name", "<Path Data=\"M 1,1\" Name=\"n\"/>", true, false, u"M 1,1"},
        {"a clip", "<Path Data=\"M 1,1\" Clip=\"M 0,0 L 1,1\"/>", true, false, u"M 1,1"},
        {"a geometry's transform",
         "<Path><Path.Data><PathGeometry Figures=\"M 1,1\" Transform=\"2,0,0,2,0,0\"/>"
         "</Path.Data></Path>",
         true, false, u"M 1,1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PathsRead read = ReadPaths(c.path);
        ASSERT_EQ(read.records.size(), 1u);
        const PathRecord& r = *read.records[0];
        EXPECT_EQ(r.detail != nullptr, c.detail);
        EXPECT_EQ(r.data.wide, c.wide ? 1u : 0u);
        EXPECT_EQ(Text(r.data), c.data + u'\0');
    }
}

TEST(PathParser, AGeometryThatDrawsNothingDropsThePath) {
    FilterRun run(Package(
        "<Path><Path.Data><PathGeometry FillRule=\"NonZero\"/><PathGeometry FillRule=\"EvenOdd\"/>"
        "</Path.Data><Path.Fill/></Path><Path Data=\"M 1,1\"/>"));
    ASSERT_EQ(run.Open(), 0);
    EXPECT_EQ(run.Section(), 0);
    EXPECT_EQ(run.page().element_count, 1);  // the Path after it is read on
}

// An outline record as "outline M x,y L x,y C x,y x,y x,y Z ..." (1/256 units), or what is
// wrong with its layout.
std::string OutlineRecord(const std::vector<std::uint8_t>& data) {
    XpsOutlineRecord header{};
    if (data.size() < sizeof(header)) {
        return "short outline";
    }
    std::memcpy(&header, data.data(), sizeof(header));
    const std::size_t padded = (std::size_t{header.command_count} + 3) / 4 * 4;
    if (data.size() != sizeof(header) + padded + std::size_t{header.point_count} * 8) {
        return "outline of the wrong size";
    }
    std::string text = "outline";
    std::size_t point = 0;
    for (std::size_t i = 0; i < padded; ++i) {
        const std::uint8_t command = data[sizeof(header) + i];
        if (i >= header.command_count) {
            if (command != 0) {
                return "outline padded with a nonzero byte";
            }
            continue;
        }
        const char* const letters[] = {"?", "M", "L", "C", "Z"};
        const std::size_t takes[] = {0, 1, 1, 3, 0};
        if (command == 0 || command > XPS_OUTLINE_CLOSE) {
            return "outline command " + std::to_string(command);
        }
        text += std::string(" ") + letters[command];
        for (std::size_t k = 0; k < takes[command]; ++k, ++point) {
            if (point >= header.point_count) {
                return "outline with too few points";
            }
            XpsPoint p{};
            std::memcpy(&p, data.data() + sizeof(header) + padded + 8 * point, sizeof(p));
            text += " " + std::to_string(p.x) + "," + std::to_string(p.y);
        }
    }
    if (point != header.point_count) {
        return "outline with points left over";
    }
    return header.command_count == 0 ? "outline of no command" : text;
}

// The records that the page's paths send, compactly: "color c" (the fill colour), "begin w,h",
// "M x,y", "L x,y", "C x,y x,y x,y x,y" for a curve's begin, points and end together, "Z",
// "end" and "fill".
// With `extensions`, also "outline ..." (OutlineRecord), "stroke" and its words, "clip",
// "clip end" and "clip leave".
std::vector<std::string> PathRecords(const std::string& content, xpswriter::PageSize size = {},
                                     std::uint32_t extensions = 0) {
    std::vector<std::string> records;
    for (const xpsfixtures::RoutineCall& call :
         xpsfixtures::GraphicsRecordsOf(Package(content, size), extensions)) {
        std::vector<std::int32_t> w(call.data.size() / 4);
        if (!w.empty()) {
            std::memcpy(w.data(), call.data.data(), call.data.size());
        }
        const auto pair = [&](std::size_t i) {
            return std::to_string(w[i]) + "," + std::to_string(w[i + 1]);
        };
        switch (call.args[0]) {
            case XPS_GRAPHIC_FILL_COLOR:
                EXPECT_EQ(w.size(), 4u);
                records.push_back("color " + std::to_string(w[1]));
                break;
            case XPS_GRAPHIC_PATH_BEGIN:
                EXPECT_EQ(w, (std::vector<std::int32_t>{24, 0, 0, w[3], w[4], 0}));
                records.push_back("begin " + pair(3));
                break;
            case XPS_GRAPHIC_MOVE_TO:
                records.push_back("M " + pair(0));
                break;
            case XPS_GRAPHIC_LINE_TO:
                records.push_back("L " + pair(0));
                break;
            case XPS_GRAPHIC_CURVE_BEGIN:
                EXPECT_EQ(w, (std::vector<std::int32_t>{3, 4}));
                break;
            case XPS_GRAPHIC_CURVE_POINTS:
                records.push_back("C " + pair(0) + " " + pair(2) + " " + pair(4) + " " + pair(6));
                break;
            case XPS_GRAPHIC_CURVE_END:
                break;
            case XPS_GRAPHIC_FIGURE_CLOSE:
                records.push_back("Z");
                break;
            case XPS_GRAPHIC_PATH_END:
                records.push_back("end");
                break;
            case XPS_GRAPHIC_FILL:
                EXPECT_EQ(w, (std::vector<std::int32_t>{2}));
                records.push_back("fill");
                break;
            case XPS_GRAPHIC_OUTLINE:
                records.push_back(OutlineRecord(call.data));
                break;
            case XPS_GRAPHIC_STROKE: {
                std::string stroke = "stroke";
                for (const std::int32_t word : w) {
                    stroke += " " + std::to_string(word);
                }
                records.push_back(stroke);
                break;
            }
            case XPS_GRAPHIC_GRADIENT_FILL: {
                XpsGradientFillRecord fill{};
                if (call.data.size() < sizeof(fill)) {
                    records.push_back("short gradient");
                    break;
                }
                std::memcpy(&fill, call.data.data(), sizeof(fill));
                std::string text = std::string("gradient ") +
                                   (fill.radial != 0 ? "radial" : "linear") +
                                   (fill.absolute != 0 ? " absolute" : " relative") + " spread " +
                                   std::to_string(fill.spread) + " points";
                for (const double point : fill.points) {
                    text += " " + std::to_string(static_cast<int>(point));
                }
                text += " dx " + std::to_string(static_cast<int>(fill.transform[4]));
                for (std::uint32_t i = 0; i < fill.stop_count; ++i) {
                    XpsGradientStop stop{};
                    std::memcpy(&stop, call.data.data() + sizeof(fill) + i * sizeof(stop),
                                sizeof(stop));
                    text += " | " + std::to_string(stop.offset).substr(0, 3) + " " +
                            std::to_string(stop.color) + " " + std::to_string(stop.alpha);
                }
                records.push_back(text);
                break;
            }
            case XPS_GRAPHIC_FILL_OPACITY:
                records.push_back("opacity " + std::to_string(w.empty() ? -1 : w[0]));
                break;
            case XPS_GRAPHIC_CLIP_BEGIN:
                records.push_back("clip");
                break;
            case XPS_GRAPHIC_CLIP_END:
                records.push_back("clip end");
                break;
            case XPS_GRAPHIC_CLIP_LEAVE:
                records.push_back("clip leave");
                break;
            default:
                records.push_back("code " + std::to_string(call.args[0]));
        }
    }
    return records;
}

using Records = std::vector<std::string>;

TEST(PathOutput, SendsTheOutlineWithTheFillRules) {
    struct Case {
        const char* name;
        std::string path;
        Records records;
    };
    const Case cases[] = {
        {"a filled triangle",
         "<Path Data=\"M 10,10 L 20,10 20,20 Z\" Fill=\"#FF0000\"/>",
         {"color 255", "begin 816,1056", "M 10,10", "L 20,10", "L 20,20", "Z", "end", "fill"}},
        {"no fill",
         "<Path Data=\"M 10,10 L 20,10 20,20 Z\"/>",
         {"begin 816,1056", "M 10,10", "L 20,10", "L 20,20", "Z", "end"}},
        {"no close: closed at the end",
         "<Path Data=\"M 0,0 L 5,5\"/>",
         {"begin 816,1056", "M 0,0", "L 5,5", "Z", "end"}},
        {"relative commands",
         "<Path Data=\"m 10,10 l 5,0 h 5 v 5 z\"/>",
         {"begin 816,1056", "M 10,10", "L 15,10", "L 20,10", "L 20,15", "Z", "end"}},
        {"a cubic",
         "<Path Data=\"M 0,0 C 10,0 20,10 20,20\"/>",
         {"begin 816,1056", "M 0,0", "C 0,0 10,0 20,10 20,20", "Z", "end"}},
        {"a smooth cubic",
         "<Path Data=\"M 0,0 C 0,10 10,10 10,0 S 20,-10 20,0\"/>",
         {"begin 816,1056", "M 0,0", "C 0,0 0,10 10,10 10,0", "C 10,0 10,-10 20,-10 20,0", "Z",
          "end"}},
        // The control points two thirds of the way from each end to the quadratic's own.
        {"a quadratic as its exact cubic",
         "<Path Data=\"M 0,0 Q 10,10 20,0\"/>",
         {"begin 816,1056", "M 0,0", "C 0,0 6,6 13,6 20,0", "Z", "end"}},
        // A half circle as two quarter cubics; the line goes on from the arc's end.
        {"an arc",
         "<Path Data=\"M 0,0 A 5,5 0 0 1 10,0 L 20,0\"/>",
         {"begin 816,1056", "M 0,0", "C 0,0 0,-2 2,-5 5,-5", "C 5,-5 7,-5 10,-2 10,0", "L 20,0",
          "Z", "end"}},
        // A command letter may follow a number without a blank.
        {"a letter right after a pair",
         "<Path Data=\"M1,2L3,4\"/>",
         {"begin 816,1056", "M 1,2", "L 3,4", "Z", "end"}},
        {"a list before a letter",
         "<Path Data=\"L3,4M5,6\"/>",
         {"begin 816,1056", "L 3,4", "M 5,6", "Z", "end"}},
        // A sign begins a new number: the second pair is a second line.
        {"a pair with a sign",
         "<Path Data=\"M 0,0 L 10,10 -5,5\"/>",
         {"begin 816,1056", "M 0,0", "L 10,10", "L -5,5", "Z", "end"}},
        // Blanks separate the numbers of a pair as commas do.
        {"a pair without a comma",
         "<Path Data=\"M 10 20 L 30,40\"/>",
         {"begin 816,1056", "M 10,20", "L 30,40", "Z", "end"}},
        // Further groups of numbers repeat the command: two curves.
        {"repeated cubics",
         "<Path Data=\"M 0,0 C 1,1 2,2 3,3 4,4 5,5 6,6\"/>",
         {"begin 816,1056", "M 0,0", "C 0,0 1,1 2,2 3,3", "C 3,3 4,4 5,5 6,6", "Z", "end"}},
        {"an incomplete cubic",
         "<Path Data=\"M 0,0 C 1,1 2,2 Z\"/>",
         {"begin 816,1056", "M 0,0", "Z", "end"}},
        // A command may follow Z without a blank.
        {"Z then M without a blank",
         "<Path Data=\"M 0,0 L 1,1 ZM 5,5 L 6,6\"/>",
         {"begin 816,1056", "M 0,0", "L 1,1", "Z", "M 5,5", "L 6,6", "Z", "end"}},
        // Relative points add to the unrounded current point: 0.5 and 0.5 make 1.
        {"relative fractions",
         "<Path Data=\"m 0.5,0.5 l 0.5,0.5\"/>",
         {"begin 816,1056", "M 0,0", "L 1,1", "Z", "end"}},
        {"truncation toward zero",
         "<Path Data=\"M 1.9,-1.9\"/>",
         {"begin 816,1056", "M 1,-1", "Z", "end"}},
        {"beyond 32 bits",
         "<Path Data=\"M 3e9,-3e9\"/>",
         {"begin 816,1056", "M -2147483648,-2147483648", "Z", "end"}},
        {"the fill rule prefix",
         "<Path Data=\"F1 M 0,0 L 1,0\"/>",
         {"begin 816,1056", "M 0,0", "L 1,0", "Z", "end"}},
        {"a clip and a fill",
         "<Path Data=\"M 0,0\" Fill=\"#0000FF\" Clip=\"M 0,0\"/>",
         {"color 16711680", "begin 816,1056", "M 0,0", "Z", "end"}},
        {"a gradient fill: the average of its stops",
         "<Path Data=\"M 0,0\"><Path.Fill><RadialGradientBrush><RadialGradientBrush.GradientStops>"
         "<GradientStop Color=\"#00FF00\" Offset=\"0\"/></RadialGradientBrush.GradientStops>"
         "</RadialGradientBrush></Path.Fill></Path>",
         {"color 65280", "begin 816,1056", "M 0,0", "Z", "end", "fill"}},
        {"fills that paint nothing send nothing",
         "<Path Data=\"M 0,0\" Fill=\"#00FFFFFF\"/><Path Data=\"M 0,0\" Fill=\"#000000\" "
         "Opacity=\"0\"/><Path Data=\"M 0,0\"><Path.Fill><VisualBrush/></Path.Fill></Path>"
         "<Path Data=\"M 0,0\"><Path.Fill><SolidColorBrush Color=\"#000000\" Opacity=\"0\"/>"
         "</Path.Fill></Path><Canvas Opacity=\"0\"><Canvas><Path Data=\"M 0,0\" "
         "Fill=\"#000000\"/></Canvas></Canvas>",
         {}},
        {"an invisible fill with a stroke: the outline, no fill",
         "<Path Data=\"M 0,0\" Fill=\"#00FFFFFF\" Stroke=\"#000000\"/>",
         {"begin 816,1056", "M 0,0", "Z", "end"}},
        {"a stroke only",
         "<Path Data=\"M 0,0 L 1,1\" Stroke=\"#000000\"/>",
         {"begin 816,1056", "M 0,0", "L 1,1", "Z", "end"}},
        {"a text that draws nothing",
         "<Path Data=\"x\" Fill=\"#000000\"/>",
         {"color 0", "begin 816,1056", "end", "fill"}},
        {"the path's own transform",
         "<Path Data=\"M 10,10 L 20,10 C 0,0 1,1 2,2\" "
         "RenderTransform=\"2,0,0,2,5,5\"/>",
         {"begin 816,1056", "M 25,25", "L 45,25", "C 45,25 5,5 7,7 9,9", "Z", "end"}},
        {"a rotating transform",
         "<Path Data=\"M 10,0\" RenderTransform=\"0,1,-1,0,100,0\"/>",
         {"begin 816,1056", "M 100,10", "Z", "end"}},
        {"the transform element",
         "<Path Data=\"M 10,10\"><Path.RenderTransform><MatrixTransform "
         "Matrix=\"1,0,0,1,-20,0.5\"/></Path.RenderTransform></Path>",
         {"begin 816,1056", "M -10,10", "Z", "end"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PathRecords(c.path), c.records);
    }
}

TEST(PathOutput, ThePathBeginCarriesTheTruncatedPageSize) {
    EXPECT_EQ(PathRecords("<Path Data=\"M 0,0\"/>", {816.9, 1056.2}).front(), "begin 816,1056");
}

// Geometry in element form draws what its Data twin draws, record for record.
TEST(PathOutput, ElementGeometryDrawsAsItsDataTwin) {
    struct Case {
        const char* name;
        std::string geometry;  // the content of Path.Data
        std::string data;      // the same outline as Data text
        std::string attributes = "";
    };
    const std::string figure = "<PathFigure StartPoint=\"10,10\"";
    const Case cases[] = {
        {"a polyline",
         "<PathGeometry>" + figure +
             "><PolyLineSegment Points=\"20,10 20,20\"/>"
             "</PathFigure></PathGeometry>",
         "M 10,10 L 20,10 20,20"},
        {"a closed figure",
         "<PathGeometry>" + figure +
             " IsClosed=\"true\"><PolyLineSegment "
             "Points=\"20,10 20,20\"/></PathFigure></PathGeometry>",
         "M 10,10 L 20,10 20,20 Z"},
        {"a cubic",
         "<PathGeometry>" + figure +
             "><PolyBezierSegment Points=\"10,40 40,40 40,10\"/>"
             "</PathFigure></PathGeometry>",
         "M 10,10 C 10,40 40,40 40,10"},
        {"a quadratic",
         "<PathGeometry>" + figure +
             "><PolyQuadraticBezierSegment "
             "Points=\"25,40 40,10\"/></PathFigure></PathGeometry>",
         "M 10,10 Q 25,40 40,10"},
        {"a clockwise arc",
         "<PathGeometry>" + figure +
             "><ArcSegment Point=\"50,10\" "
             "Size=\"20,20\" SweepDirection=\"Clockwise\"/></PathFigure></PathGeometry>",
         "M 10,10 A 20,20 0 0 1 50,10"},
        {"a large rotated arc",
         "<PathGeometry>" + figure +
             "><ArcSegment Point=\"50,10\" "
             "Size=\"30,20\" RotationAngle=\"30\" "
             "IsLargeArc=\"true\"/></PathFigure></PathGeometry>",
         "M 10,10 A 30,20 30 1 0 50,10"},
        {"segments in a row",
         "<PathGeometry>" + figure +
             "><PolyLineSegment Points=\"20,10\"/>"
             "<PolyBezierSegment Points=\"20,40 40,40 40,10\"/></PathFigure></PathGeometry>",
         "M 10,10 L 20,10 C 20,40 40,40 40,10"},
        {"two figures",
         "<PathGeometry>" + figure +
             " IsClosed=\"true\"><PolyLineSegment "
             "Points=\"20,10\"/></PathFigure><PathFigure StartPoint=\"0,0\"><PolyLineSegment "
             "Points=\"5,5\"/></PathFigure></PathGeometry>",
         "M 10,10 L 20,10 Z M 0,0 L 5,5"},
        {"an unfilled figure is left out",
         "<PathGeometry>" + figure +
             "><PolyLineSegment "
             "Points=\"20,10\"/></PathFigure><PathFigure StartPoint=\"0,0\" IsFilled=\"false\">"
             "<PolyLineSegment Points=\"5,5\"/></PathFigure></PathGeometry>",
         "M 10,10 L 20,10"},
        {"Figures, then the figures",
         "<PathGeometry Figures=\"M 1,1 L 2,2\">" + figure +
             "><PolyLineSegment Points=\"20,10\"/></PathFigure></PathGeometry>",
         "M 1,1 L 2,2 M 10,10 L 20,10"},
        {"the Transform attribute",
         "<PathGeometry Figures=\"M 1,1 L 10,1\" "
         "Transform=\"2,0,0,2,5,0\"/>",
         "M 7,2 L 25,2"},
        {"the transform element",
         "<PathGeometry Figures=\"M 1,1 L 10,1\"><PathGeometry.Transform>"
         "<MatrixTransform Matrix=\"2,0,0,2,5,0\"/></PathGeometry.Transform></PathGeometry>",
         "M 7,2 L 25,2"},
        {"the geometry's transform, then the path's",
         "<PathGeometry Figures=\"M 1,1\" "
         "Transform=\"2,0,0,2,0,0\"/>",
         "M 102,2", " RenderTransform=\"1,0,0,1,100,0\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Records element = PathRecords("<Path Fill=\"#FF0000\"" + c.attributes +
                                            "><Path.Data>" + c.geometry + "</Path.Data></Path>");
        const Records twin = PathRecords("<Path Fill=\"#FF0000\" Data=\"" + c.data + "\"/>");
        EXPECT_EQ(element, twin);
        EXPECT_GT(element.size(), 4u) << "nothing drawn";
    }
}

// The page-graphics extension: the outline packed in fine coordinates, strokes after it, clips
// around the path (which is then filled); without it the base stream is as it was.
TEST(PathOutput, PageGraphicsSendsStrokesClipsAndPackedOutlines) {
    struct Case {
        const char* name;
        std::string path;
        Records records;
    };
    const Case cases[] = {
        {"fine points, and no close the geometry has not",
         "<Path Data=\"M 1.5,2.25 L 10,10.5 C 1,1 2,2 3,3.125\" Fill=\"#FF0000\"/>",
         {"color 255", "begin 816,1056", "outline M 384,576 L 2560,2688 C 256,256 512,512 768,800",
          "end", "fill"}},
        {"a stroke with dashes, caps, join and miter limit",
         "<Path Data=\"M 0,0 L 8,0\" Stroke=\"#800000FF\" StrokeThickness=\"2.5\" "
         "StrokeDashArray=\"2 1,0.5\" StrokeDashOffset=\"1\" StrokeDashCap=\"Round\" "
         "StrokeStartLineCap=\"Square\" StrokeEndLineCap=\"Triangle\" StrokeLineJoin=\"Round\" "
         "StrokeMiterLimit=\"4\"/>",
         {"begin 816,1056", "outline M 0,0 L 2048,0", "end",
          "stroke 16711680 128 640 3 4 2 3 1024 256 3 512 256 128"}},
        {"a stroke's thickness under the path's transform, and the defaults",
         "<Path Data=\"M 0,0 L 1,0\" Stroke=\"#000000\" RenderTransform=\"3,0,0,3,0,0\"/>",
         {"begin 816,1056", "outline M 0,0 L 768,0", "end", "stroke 0 255 768 1 1 1 2 2560 0 0"}},
        {"the fill's opacity: colour alpha, element and canvas opacity; the stroke's too",
         "<Canvas Opacity=\"0.5\"><Path Data=\"M 0,0\" Fill=\"#80FF0000\" Opacity=\"0.5\" "
         "Stroke=\"#000000\"/></Canvas>",
         {"color 255", "opacity 32", "begin 816,1056", "outline M 0,0", "end", "fill",
          "stroke 0 64 256 1 1 1 2 2560 0 0"}},
        {"a linear gradient: its average for the base records, then its geometry and stops",
         "<Path Data=\"M 0,0\" RenderTransform=\"1,0,0,1,7,0\"><Path.Fill><LinearGradientBrush "
         "StartPoint=\"0,0\" EndPoint=\"10,0\" SpreadMethod=\"Reflect\" Opacity=\"0.5\">"
         "<LinearGradientBrush.GradientStops><GradientStop Color=\"#FF0000\" Offset=\"0\"/>"
         "<GradientStop Color=\"#0000FF\" Offset=\"1\"/></LinearGradientBrush.GradientStops>"
         "</LinearGradientBrush></Path.Fill></Path>",
         {"color " + std::to_string(128 | 128 << 16), "opacity 128", "begin 816,1056",
          "outline M 1792,0", "end", "fill",
          "gradient linear absolute spread 1 points 0 0 10 0 0 0 dx 7 | 0.0 255 128 | 1.0 "
          "16711680 128"}},
        {"a radial gradient, relative to the bounds",
         "<Path Data=\"M 0,0\"><Path.Fill><RadialGradientBrush "
         "MappingMode=\"RelativeToBoundingBox\" "
         "Center=\"1,2\" GradientOrigin=\"3,4\" RadiusX=\"5\" RadiusY=\"6\">"
         "<RadialGradientBrush.GradientStops><GradientStop Color=\"#00FF00\" Offset=\"0.5\"/>"
         "</RadialGradientBrush.GradientStops></RadialGradientBrush></Path.Fill></Path>",
         {"color 65280", "begin 816,1056", "outline M 0,0", "end", "fill",
          "gradient radial relative spread 0 points 1 2 3 4 5 6 dx 0 | 0.5 65280 255"}},
        // A colour's alpha is a constant opacity; a gradient's and an image's, which vary, are
        // masks around the canvas's content and the path (one that names no image masks
        // nothing), and the opacities leave them out.
        {"opacity masks: a colour's as an opacity, a gradient's and an image's as masks",
         "<Canvas><Canvas.OpacityMask><LinearGradientBrush><LinearGradientBrush.GradientStops>"
         "<GradientStop Color=\"#00000000\" Offset=\"0\"/><GradientStop Color=\"#FF000000\" "
         "Offset=\"1\"/></LinearGradientBrush.GradientStops></LinearGradientBrush>"
         "</Canvas.OpacityMask><Path Data=\"M 0,0\" Fill=\"#FF0000\" OpacityMask=\"#80000000\"/>"
         "<Path Data=\"M 0,0\" Fill=\"#FF0000\"><Path.OpacityMask><ImageBrush/></Path.OpacityMask>"
         "</Path></Canvas>",
         {"code 1048",
          "gradient linear absolute spread 0 points 0 0 0 0 0 0 dx 0 | 0.0 0 0 | 1.0 0 255",
          "color 255", "opacity 128", "begin 816,1056", "outline M 0,0", "end", "fill", "code 1048",
          "color 255", "begin 816,1056", "outline M 0,0", "end", "fill", "code 1049"}},
        {"a clip attribute: the path filled inside it",
         "<Path Data=\"M 0,0 L 4,0 4,4 Z\" Fill=\"#000000\" Clip=\"M 0,0 L 2,0 2,2 Z\"/>",
         {"clip", "outline M 0,0 L 512,0 L 512,512 Z", "clip end", "color 0", "begin 816,1056",
          "outline M 0,0 L 1024,0 L 1024,1024 Z", "end", "fill", "clip leave"}},
        {"a clip element, under the path's transform",
         "<Path Data=\"M 0,0\" Fill=\"#000000\" RenderTransform=\"1,0,0,1,10,0\"><Path.Clip>"
         "<PathGeometry Figures=\"M 0,0 L 2,0\"/></Path.Clip></Path>",
         {"clip", "outline M 2560,0 L 3072,0", "clip end", "color 0", "begin 816,1056",
          "outline M 2560,0", "end", "fill", "clip leave"}},
        // The walk's conversions, in fine units: a quadratic as its exact cubic (control points
        // two thirds of the way to the quadratic's own), a smooth cubic's control point
        // reflected after a cubic and not after a quadratic, a half circle as two quarter
        // cubics, a close that moves the current point back to the figure's start; T is no
        // command of the walk, which ends there.
        {"quadratics, smooth curves and arcs as cubics",
         "<Path Data=\"M 0,0 Q 10,10 20,0 L 30,0 C 30,10 40,10 40,0 S 50,-10 60,0 "
         "A 5,5 0 0 1 70,0 Z L 3,3 q 3,3 6,0 s 1,1 2,0 z\" Fill=\"#000000\"/>"
         "<Path Data=\"M 0,0 A 10,5 30 1 0 20,0\" Fill=\"#000000\"/>"
         "<Path Data=\"M 0,0 L 1,1 T 40,0 L 5,5\" Fill=\"#000000\"/>",
         {"color 0", "begin 816,1056",
          "outline M 0,0 C 1707,1707 3413,1707 5120,0 L 7680,0 C 7680,2560 10240,2560 10240,0 "
          "C 10240,-2560 12800,-2560 15360,0 C 15360,-707 15933,-1280 16640,-1280 "
          "C 17347,-1280 17920,-707 17920,0 Z L 768,768 C 1280,1280 1792,1280 2304,768 "
          "C 2304,768 2560,1024 2816,768 Z",
          "end", "fill", "color 0", "begin 816,1056",
          "outline M 0,0 C 918,1237 2809,2240 4223,2240 C 5637,2240 6038,1237 5120,0", "end",
          "fill", "color 0", "begin 816,1056", "outline M 0,0 L 256,256", "end", "fill"}},
        {"figures after figures, and relative moves from a close",
         "<Path Data=\"M 1,1 L 2,1 Z m 1,1 l 1,0 M 5,5 h 1 v 1 z\" Fill=\"#000000\"/>",
         {"color 0", "begin 816,1056",
          "outline M 256,256 L 512,256 Z M 512,512 L 768,512 M 1280,1280 L 1536,1280 "
          "L 1536,1536 Z",
          "end", "fill"}},
        // Beyond 32 bits, infinite (the transform's overflow) and NaN (0 times infinity):
        // -2147483648; a number that is no number ends the walk.
        {"huge and non-finite coordinates as the base stream truncates them",
         "<Path Data=\"M 3e9,-3e9 L 1e7,-1e7 L 8388607.99,0\" Fill=\"#000000\"/>"
         "<Path Data=\"M 1,1 L 0,0\" RenderTransform=\"1e308,0,0,1e308,0,0\" Fill=\"#000000\"/>"
         "<Path Fill=\"#000000\" RenderTransform=\"0,0,0,0,1,1\"><Path.Data><PathGeometry "
         "Transform=\"1e308,0,0,1e308,0,0\" Figures=\"M 2,2 L 0,0\"/></Path.Data></Path>"
         "<Path Data=\"M 1,NaN L 2,2\" Fill=\"#000000\"/>",
         {"color 0", "begin 816,1056",
          "outline M -2147483648,-2147483648 L -2147483648,-2147483648 L 2147483645,0", "end",
          "fill", "color 0", "begin 816,1056", "outline M -2147483648,-2147483648 L 0,0", "end",
          "fill", "color 0", "begin 816,1056", "outline M -2147483648,-2147483648 L 256,256", "end",
          "fill", "color 0", "begin 816,1056", "end", "fill"}},
        {"an outline that draws nothing sends no outline record",
         "<Path Data=\"x\" Fill=\"#000000\"/><Path Data=\"M 1,1 C 1,1 2,2\" Fill=\"#000000\"/>",
         {"color 0", "begin 816,1056", "end", "fill", "color 0", "begin 816,1056",
          "outline M 256,256", "end", "fill"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PathRecords(c.path, {}, XPS_EXTENSION_PAGE_GRAPHICS), c.records);
    }
    // A canvas's clip is entered with it (its leave comes with the canvas's, none at the page's
    // end); a run's goes around the run.
    EXPECT_EQ(PathRecords("<Canvas Clip=\"M 0,0 L 5,0 5,5 Z\"><Path Data=\"M 1,1 L 2,2\" "
                          "Fill=\"#000000\"/></Canvas><Path Data=\"M 3,3\" Fill=\"#000000\"/>",
                          {}, XPS_EXTENSION_PAGE_GRAPHICS),
              (Records{"clip", "outline M 0,0 L 1280,0 L 1280,1280 Z", "clip end", "color 0",
                       "begin 816,1056", "outline M 256,256 L 512,512", "end", "fill", "clip leave",
                       "color 0", "begin 816,1056", "outline M 768,768", "end", "fill"}));
    const Records run = PathRecords(
        "<Glyphs UnicodeString=\"a\" OriginY=\"10\" RenderTransform=\"1,0,0,1,100,0\">"
        "<Glyphs.Clip><PathGeometry Figures=\"M 0,0 L 3,0 3,3 Z\"/></Glyphs.Clip></Glyphs>",
        {}, XPS_EXTENSION_PAGE_GRAPHICS);
    ASSERT_GE(run.size(), 4u);
    EXPECT_EQ(Records(run.begin(), run.begin() + 3),
              (Records{"clip", "outline M 25600,0 L 26368,0 L 26368,768 Z", "clip end"}));
    EXPECT_EQ(run.back(), "clip leave");
    // The text and document-structure extensions leave the outline as the base stream has it.
    EXPECT_EQ(PathRecords("<Path Data=\"M 1.5,2.25 L 4,0 C 1,1 2,2 3,3\" Fill=\"#FF0000\"/>", {},
                          XPS_EXTENSION_TEXT_GEOMETRY | XPS_EXTENSION_DOCUMENT_STRUCTURE),
              (Records{"color 255", "begin 816,1056", "M 1,2", "L 4,0", "C 4,0 1,1 2,2 3,3", "Z",
                       "end", "fill", "code " + std::to_string(XPS_GRAPHIC_PAGE_REPORT)}));
    // Without the extension: whole units, the last figure closed, no stroke, a clipped path not
    // filled.
    EXPECT_EQ(PathRecords("<Path Data=\"M 1.5,2.25 L 4,0\" Stroke=\"#000000\" Fill=\"#FF0000\" "
                          "Clip=\"M 0,0 L 2,0 2,2 Z\"/>"),
              (Records{"color 255", "begin 816,1056", "M 1,2", "L 4,0", "Z", "end"}));
}

// A long outline comes in records of at most 4096 commands, each going on where the one before
// ended: here lines, then cubics across the second record's end, then a close.
// A gradient interpolated in linear light comes with stops between its own, mixed in linear
// light (black and white meet at sRGB 188, not 128); one interpolated in sRGB, the default, as
// it is. Seven go between each two stops while the bound of 64 leaves room.
TEST(PathOutput, GradientsInLinearLightComeWithTheStopsBetween) {
    const auto gradient_of = [](const std::string& mode, const std::string& stops) {
        const std::vector<std::string> records = PathRecords(
            "<Path Data=\"M 0,0 L 9,9\"><Path.Fill><LinearGradientBrush " + mode +
                " StartPoint=\"0,0\" EndPoint=\"9,0\"><LinearGradientBrush.GradientStops>" + stops +
                "</LinearGradientBrush.GradientStops></LinearGradientBrush></Path.Fill></Path>",
            {}, XPS_EXTENSION_PAGE_GRAPHICS);
        const auto found = std::find_if(records.begin(), records.end(), [](const std::string& r) {
            return r.rfind("gradient", 0) == 0;
        });
        return found != records.end() ? *found : std::string();
    };
    const auto stop_count = [](const std::string& record) {
        return std::count(record.begin(), record.end(), '|');
    };
    const std::string black_white =
        "<GradientStop Color=\"#FFFFFF\" Offset=\"1\"/>"
        "<GradientStop Color=\"#000000\" Offset=\"0\"/>";
    const std::string linear = "ColorInterpolationMode=\"ScRgbLinearInterpolation\"";
    const std::string mixed = gradient_of(linear, black_white);
    EXPECT_EQ(stop_count(mixed), 9) << mixed;
    // In order of their offsets; the middle one is linear light's half.
    EXPECT_NE(mixed.find("| 0.0 0 255 | 0.1"), std::string::npos) << mixed;
    EXPECT_NE(mixed.find("| 0.5 " + std::to_string(0xBCBCBC) + " 255"), std::string::npos) << mixed;
    EXPECT_EQ(
        stop_count(gradient_of("ColorInterpolationMode=\"SRgbLinearInterpolation\"", black_white)),
        2);
    EXPECT_EQ(stop_count(gradient_of("", black_white)), 2);
    std::string many;
    for (int i = 0; i < 40; ++i) {
        many += "<GradientStop Color=\"#" + std::string(i % 2 == 0 ? "000000" : "FFFFFF") +
                "\" Offset=\"" + std::to_string(i / 40.0) + "\"/>";
    }
    EXPECT_EQ(stop_count(gradient_of(linear, many)), 40) << "no room left between 40 stops";
}

TEST(PathOutput, ALongOutlineIsSplitIntoRecordsThatGoOn) {
    constexpr int kLines = 6000;
    constexpr int kCubics = 3000;
    std::string data = "M 0,0 L";
    std::string expected = "M 0,0";
    for (int i = 1; i <= kLines; ++i) {
        data += " " + std::to_string(i) + ",0";
        expected += " L " + std::to_string(256 * i) + ",0";
    }
    for (int i = 1; i <= kCubics; ++i) {
        const int x = kLines + i;
        data += " C " + std::to_string(x) + ",1 " + std::to_string(x) + ",2 " + std::to_string(x) +
                ",3";
        for (int y = 1; y <= 3; ++y) {
            expected +=
                (y == 1 ? " C " : " ") + std::to_string(256 * x) + "," + std::to_string(256 * y);
        }
    }
    data += " Z";
    expected += " Z";
    const Records records =
        PathRecords("<Path Data=\"" + data + "\"/>", {}, XPS_EXTENSION_PAGE_GRAPHICS);
    // 1 + 6000 + 3000 + 1 commands: 4096, 4096 and 810.
    ASSERT_EQ(records.size(), 5u);
    EXPECT_EQ(records.front(), "begin 816,1056");
    EXPECT_EQ(records.back(), "end");
    std::string joined;
    std::size_t commands[3] = {};
    for (std::size_t r = 0; r < 3; ++r) {
        const std::string& record = records[r + 1];
        ASSERT_EQ(record.rfind("outline ", 0), 0u) << record.substr(0, 80);
        for (const char c : record) {
            commands[r] += (c >= 'A' && c <= 'Z') ? 1 : 0;
        }
        joined += record.substr(std::string("outline").size());
    }
    EXPECT_EQ(commands[0], 4096u);
    EXPECT_EQ(commands[1], 4096u);
    EXPECT_EQ(commands[2], 1u + kLines + kCubics + 1 - 2 * 4096);
    EXPECT_EQ(joined, " " + expected);
}

// The block of the outline records is the section's last allocation; when it can't be had the
// section says so (-102 and a failure signal), and its paths go out without outlines. The base
// stream takes no such block.
TEST(PathOutput, AnOutlineBlockThatCantBeHadFailsTheSection) {
    const std::string package = Package("<Path Data=\"M 1,1 L 2,2\" Fill=\"#000000\"/>");
    std::int64_t allocations = 0;
    {
        FilterRun run(package, std::nullopt, XPS_EXTENSION_PAGE_GRAPHICS);
        ASSERT_EQ(run.Open(), 0);
        xpsfixtures::FailAllocation(0);
        ASSERT_EQ(run.Section(), 0);
        allocations = xpsfixtures::AllocationCount();
        EXPECT_NE(run.instance()->stream.outline_block, nullptr);
    }
    {
        FilterRun run(package);
        ASSERT_EQ(run.Open(), 0);
        ASSERT_EQ(run.Section(), 0);
        EXPECT_EQ(run.instance()->stream.outline_block, nullptr);
    }
    const std::int64_t before = xpsfixtures::LiveBlocks();
    {
        FilterRun run(package, std::nullopt, XPS_EXTENSION_PAGE_GRAPHICS);
        ASSERT_EQ(run.Open(), 0);
        run.host().Clear();
        xpsfixtures::FailAllocation(allocations);
        EXPECT_EQ(run.Section(), 0xFF9A);
        xpsfixtures::FailAllocation(0);
        EXPECT_EQ(run.instance()->stream.outline_block, nullptr);
        EXPECT_EQ(run.page().element_count, 1);  // the page itself was read
        std::vector<std::string> lines;
        for (const xpsfixtures::RoutineCall& call : run.host().calls()) {
            if (call.id == XPS_ROUTINE_OUT_SIGNAL) {
                lines.push_back("signal " + std::to_string(call.args[0]));
            }
        }
        EXPECT_EQ(lines, (std::vector<std::string>{"signal 9"}));
        run.host().Clear();
        run.Read();
        std::vector<std::uint32_t> codes;
        for (const xpsfixtures::RoutineCall& call : run.host().calls()) {
            if (call.id == XPS_ROUTINE_OUT_GRAPHIC) {
                codes.push_back(static_cast<std::uint32_t>(call.args[0]));
            }
        }
        EXPECT_EQ(codes, (std::vector<std::uint32_t>{XPS_GRAPHIC_PATH_BEGIN, XPS_GRAPHIC_PATH_END,
                                                     XPS_GRAPHIC_FILL}));
    }
    EXPECT_EQ(xpsfixtures::LiveBlocks(), before);
}

// Each allocation a page of Paths makes as it is read and sent, the detail blocks, the kept
// geometry and the outline block among them, fails as out of memory or changes nothing that is
// sent; none is left behind. A failing status ends the page's markup there, which the page's
// report says (the section gives the status of closing the reader); the outline block's failure
// is the section's own -102. The page's part and reader, set up before any Path is read, fail
// the section with statuses of their own, and no Path is sent.
TEST(PathParser, EveryAllocationOfAPageOfPathsFailsAsOutOfMemory) {
    PackageBuilder builder;
    builder.AddPage(
        "<FixedPage" + kNs +
        ">"
        "<Path Data=\"M 1,1 h 1 Z\" Fill=\"#000000\"/>"
        "<Path Data=\"M 1,1 L 2,2\" Stroke=\"#FF0000\" StrokeDashArray=\"1 1\" Name=\"n\" "
        "FixedPage.NavigateUri=\"http://a\" Clip=\"M 0,0 L 3,3 0,3 Z\" Fill=\"#00FF00\"/>"
        "<Path Fill=\"#000000\"><Path.Data><PathGeometry Figures=\"M 0,0 L 5,5\" "
        "Transform=\"2,0,0,2,0,0\"/></Path.Data><Path.RenderTransform><MatrixTransform "
        "Matrix=\"1,0,0,1,1,1\"/></Path.RenderTransform><Path.Clip><PathGeometry "
        "Figures=\"M 0,0 L 9,9 0,9 Z\"/></Path.Clip><Path.Stroke><SolidColorBrush "
        "Color=\"#0000FF\"/></Path.Stroke></Path>"
        "<Path Data=\"M 0,0 L 1,0 L 1,1 Z\" Fill=\"#000000\" Opacity=\"0.5\"/>"
        "</FixedPage>");
    const std::string package = builder.Build();
    constexpr std::uint32_t kAll = XPS_EXTENSION_TEXT_GEOMETRY | XPS_EXTENSION_PAGE_GRAPHICS |
                                   XPS_EXTENSION_DOCUMENT_STRUCTURE;
    // The section's status, and what the page sends, with the `n`th allocation from the section
    // on failing (0: none).
    const auto read = [&](std::int64_t n, std::int64_t* allocations) {
        FilterRun run(package, std::nullopt, kAll);
        EXPECT_EQ(run.Open(), 0);
        run.host().Clear();
        xpsfixtures::FailAllocation(n);
        const std::uint16_t status = run.Section();
        run.Read();
        if (allocations != nullptr) {
            *allocations = xpsfixtures::AllocationCount();
        }
        xpsfixtures::FailAllocation(0);
        std::vector<std::string> sent;
        bool signalled = false;
        for (const xpsfixtures::RoutineCall& call : run.host().calls()) {
            if (call.id != XPS_ROUTINE_OUT_SIGNAL) {
                sent.push_back(DescribeCall(call));
            } else {
                signalled = true;
            }
        }
        return std::make_tuple(status, sent, signalled);
    };
    // What a read sends without its links: a link that memory can't place is signalled and
    // left out, the rest of the page sent whole.
    const auto without_links = [](std::vector<std::string> lines) {
        std::erase_if(lines, [](const std::string& line) {
            return line.find("\"args\":[1037,") != std::string::npos;
        });
        return lines;
    };
    std::int64_t allocations = 0;
    const auto [status, full, full_signalled] = read(0, &allocations);
    EXPECT_FALSE(full_signalled);
    ASSERT_EQ(status, 0);
    EXPECT_GT(allocations, 15);
    const std::int64_t before = xpsfixtures::LiveBlocks();
    for (std::int64_t n = 1; n <= allocations; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n));
        const auto [failed, lines, signalled] = read(n, nullptr);
        const std::vector<std::string>& sent = lines;
        const auto has = [&sent](const std::string& part) {
            return std::any_of(sent.begin(), sent.end(), [&](const std::string& line) {
                return line.find(part) != std::string::npos;
            });
        };
        // The report's flags: a page that memory cut short says so, besides that it ended early.
        const bool ended_early = has("\"args\":[1036,52],\"words\":[0,0,17,");
        EXPECT_FALSE(has("\"args\":[1036,52],\"words\":[0,0,1,"));
        if (failed == 0 && !ended_early) {
            EXPECT_EQ(signalled ? without_links(sent) : sent,
                      signalled ? without_links(full) : full);
        } else if (failed != 0 && failed != 0xFF9A) {
            EXPECT_FALSE(has("\"args\":[778,")) << failed;
        }
        EXPECT_EQ(xpsfixtures::LiveBlocks(), before);
    }
}

}  // namespace
