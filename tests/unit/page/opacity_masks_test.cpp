// Opacity masks whose alpha varies go to the host as masks around what they mask, with the
// page-graphics extension; without it, and for a colour's mask, as a constant opacity.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "filter_run.h"
#include "xpsfilter/graphics.h"

namespace {

// Each case puts page content inside a small FixedPage, runs it through the filter, and reduces
// the graphics records that come back to a list of short names. The test compares that list with
// the expected one, so the order and nesting of the records are checked, not their fields.
// kGradient runs from opaque black to fully transparent black, so it serves as the mask whose
// alpha varies.
const std::string kNs = " xmlns=\"http://schemas.microsoft.com/xps/2005/06\"";
const std::string kGradient =
    "<LinearGradientBrush StartPoint=\"0,0\" EndPoint=\"10,0\"><LinearGradientBrush.GradientStops>"
    "<GradientStop Color=\"#FF000000\" Offset=\"0\"/><GradientStop Color=\"#00000000\" "
    "Offset=\"1\"/></LinearGradientBrush.GradientStops></LinearGradientBrush>";

// The page's records, by name: "mask", "gradient", "leave", "run", "run end", "path", "canvas",
// "canvas leave".
std::vector<std::string> MaskRecords(const std::string& content, std::uint32_t extensions) {
    std::vector<std::string> records;
    for (const xpsfixtures::RoutineCall& call : xpsfixtures::GraphicsRecordsOf(
             xpsfixtures::OnePagePackage("<FixedPage" + kNs + " Width=\"100\" Height=\"100\">" +
                                         content + "</FixedPage>"),
             extensions)) {
        // The first argument of each call is the kind of record, and it alone decides the name.
        switch (call.args[0]) {
            case XPS_GRAPHIC_MASK_BEGIN:
                records.emplace_back("mask");
                break;
            case XPS_GRAPHIC_GRADIENT_FILL:
                records.emplace_back("gradient");
                break;
            case XPS_GRAPHIC_MASK_LEAVE:
                records.emplace_back("leave");
                break;
            case XPS_GRAPHIC_RUN_BEGIN:
                records.emplace_back("run");
                break;
            case XPS_GRAPHIC_RUN_END:
                records.emplace_back("run end");
                break;
            case XPS_GRAPHIC_PATH_BEGIN:
                records.emplace_back("path");
                break;
            case XPS_GRAPHIC_CANVAS_ENTER:
                records.emplace_back("canvas");
                break;
            case XPS_GRAPHIC_CANVAS_LEAVE:
                records.emplace_back("canvas leave");
                break;
            // Kinds without a name here are passed over, so the expected lists hold just the
            // records that show the nesting.
            default:
                break;
        }
    }
    return records;
}

TEST(OpacityMasks, GoAroundWhatTheyMask) {
    const std::string glyphs =
        "<Glyphs FontUri=\"/f.ttf\" FontRenderingEmSize=\"10\" OriginX=\"0\" OriginY=\"10\" "
        "UnicodeString=\"a\" Fill=\"#000000\"><Glyphs.OpacityMask>" +
        kGradient + "</Glyphs.OpacityMask></Glyphs>";
    // This path is also placed inside the canvas below, which makes one mask open while another is
    // still open.
    const std::string path = "<Path Data=\"M 0,0 L 9,9\" Fill=\"#000000\"><Path.OpacityMask>" +
                             kGradient + "</Path.OpacityMask></Path>";
    const std::string canvas = "<Canvas RenderTransform=\"1,0,0,1,5,5\"><Canvas.OpacityMask>" +
                               kGradient + "</Canvas.OpacityMask>" + path + "</Canvas>";
    // A path without a mask, put after the canvas, shows that the mask and the canvas are both
    // closed before later content.
    const std::string after = "<Path Data=\"M 0,0 L 9,9\" Fill=\"#000000\"/>";
    // The fills are solid colours, so each "gradient" belongs to the mask before it. In the canvas
    // case the two "leave" records in a row close the path's mask first, then the canvas's. The
    // mask #80000000 has one alpha throughout, so no mask record is expected. With extensions 0
    // the same masked canvas gives just "canvas" and "path".
    const struct {
        const char* name;
        std::string content;
        std::uint32_t extensions;
        std::vector<std::string> records;
    } cases[] = {
        {"a run's",
         glyphs,
         XPS_EXTENSION_PAGE_GRAPHICS,
         {"mask", "gradient", "run", "run end", "leave"}},
        {"a path's", path, XPS_EXTENSION_PAGE_GRAPHICS, {"mask", "gradient", "path", "leave"}},
        {"a canvas's, after its transform, around its content and the masks inside",
         canvas + after,
         XPS_EXTENSION_PAGE_GRAPHICS,
         {"canvas", "mask", "gradient", "mask", "gradient", "path", "leave", "leave",
          "canvas leave", "path"}},
        {"a colour's is an opacity",
         "<Path Data=\"M 0,0 L 9,9\" Fill=\"#000000\" OpacityMask=\"#80000000\"/>",
         XPS_EXTENSION_PAGE_GRAPHICS,
         {"path"}},
        {"none without the extension", canvas, 0, {"canvas", "path"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MaskRecords(c.content, c.extensions), c.records);
    }
}

}  // namespace
