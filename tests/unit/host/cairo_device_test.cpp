// The cairo device draws the page-graphics events as pixels: canvases' transforms, clips, fills
// of colours, gradients and images, strokes, masks, at the resolution asked for.
#include "drawing/cairo_device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "colour_images.h"
#include "media/png_writer.h"
#include "xpsfilter/graphics.h"

namespace {

using xpshost::CairoDevice;
using xpshost::FinePoint;
using xpshost::Outline;
using xpshost::PagePixels;

// A rectangle's outline in fine units, from page units.
struct Rectangle {
    // The corners run from top left to top right, bottom right and bottom left, with y growing
    // downwards. The tests keep each rectangle in a named local while its outline is in use, since
    // the outline is built over these points.
    std::array<FinePoint, 4> points;
    Outline outline() const {
        // The length 5 leaves out the literal's terminating zero, which would otherwise count as a
        // sixth command. M and the three Ls take one point each and Z takes none, which uses up
        // exactly four points.
        return {.commands = std::span<const char>("MLLLZ", 5), .points = points};
    }
};
Rectangle RectangleOf(double x0, double y0, double x1, double y1) {
    // The cast cuts towards zero, so a coordinate finer than one fine unit would lose its
    // remainder; the whole numbers passed in these tests convert exactly.
    const auto fine = [](double v) { return static_cast<std::int64_t>(v * XPS_FINE_UNITS); };
    return {
        {{{fine(x0), fine(y0)}, {fine(x1), fine(y0)}, {fine(x1), fine(y1)}, {fine(x0), fine(y1)}}}};
}

std::array<int, 3> At(const PagePixels& pixels, std::uint32_t x, std::uint32_t y) {
    // Rows are packed without padding, three bytes a pixel in the order R, G, B: at width 100, the
    // pixel 50, 80 starts at byte (80 * 100 + 50) * 3 = 24150. Nothing here checks the range, so x
    // and y must lie on a page that has pixels.
    const std::uint8_t* p = pixels.rgb.data() + (std::size_t{y} * pixels.width + x) * 3;
    return {p[0], p[1], p[2]};
}

TEST(CairoDevice, DrawsCanvasesClipsFillsStrokesAndMasks) {
    PagePixels pixels;
    // At 96 dots an inch a page unit is one pixel, so the probes below use the same numbers as the
    // drawing calls. The page is copied out so that it can be examined after the callback returns.
    CairoDevice device({.dpi = 96}, [&](const xpshost::PageStart&, const PagePixels& page, int) {
        pixels = page;
    });
    device.OnPageBegin({.width = 100, .height = 100});
    // A red square in a canvas moved by 10, 10.
    device.OnCanvasEnter({.e = 10, .f = 10});
    // These are the canvas's own coordinates: 0..20 lands on 10..30 of the page. The probe at 5, 5
    // would be red if the canvas's offset were ignored.
    const Rectangle red = RectangleOf(0, 0, 20, 20);
    // Fill colours carry red in the low byte, so 0x0000FF is red and 0xFF0000 below is blue, the
    // reverse of the order QuadrantsPng takes.
    device.OnPath(red.outline(), {.filled = true, .fill = 0x0000FF});
    device.OnCanvasLeave();
    // Blue over 40..70, clipped to 50..60.
    const Rectangle clip = RectangleOf(50, 50, 60, 60);
    device.OnClipEnter(clip.outline());
    const Rectangle blue = RectangleOf(40, 40, 70, 70);
    device.OnPath(blue.outline(), {.filled = true, .fill = 0xFF0000});
    // The clip has to end here: the stroke and gradient that follow lie wholly outside 50..60 and
    // would vanish under it.
    device.OnClipLeave();
    // A black stroke 4 wide along y = 80.
    const std::array<FinePoint, 2> line = {
        {{10 * XPS_FINE_UNITS, 80 * XPS_FINE_UNITS}, {90 * XPS_FINE_UNITS, 80 * XPS_FINE_UNITS}}};
    // Half the width falls on each side of the line, so the stroke covers y 78..82: row 80 is
    // black and row 84 is still paper.
    const xpshost::StrokeStyle stroke{.width = 4};
    device.OnPath({.commands = std::span<const char>("ML", 2), .points = line},
                  {.stroked = true, .stroke = &stroke});
    // Black to white across 0..100 over y 90..100.
    const xpshost::GradientFill gradient{
        .points = {0, 0, 100, 0},
        .stops = {{.offset = 0, .color = 0}, {.offset = 1, .color = 0xFFFFFF}}};
    // The gradient's axis lies at y = 0, outside this rectangle, but colour varies only along the
    // axis, so each column has one shade. The centre of pixel 50 is at 50.5, giving 0.505 * 255,
    // about 129.
    const Rectangle ramp = RectangleOf(0, 90, 100, 100);
    device.OnPath(ramp.outline(), {.filled = true, .gradient = &gradient});
    // Green under a mask opaque at x = 70 and clear at x = 100, over 70..100, 10..30.
    const xpshost::GradientFill fade{
        .points = {70, 0, 100, 0},
        .stops = {{.offset = 0, .alpha = 255}, {.offset = 1, .alpha = 0}}};
    // The mask's alpha scales the green over the white paper. At pixel 85 the centre is 15.5 / 30
    // of the way along, leaving alpha near 0.48, so red and blue come to about 132 while green
    // stays 255.
    device.OnMaskEnter({.gradient = &fade});
    const Rectangle green = RectangleOf(70, 10, 100, 30);
    device.OnPath(green.outline(), {.filled = true, .fill = 0x00FF00});
    device.OnMaskLeave();
    device.OnPageEnd();

    // A wrong size must end the test here, because At would otherwise index outside the pixels.
    ASSERT_EQ(pixels.width, 100u);
    ASSERT_EQ(pixels.height, 100u);
    const struct {
        const char* name;
        std::uint32_t x, y;
        std::array<int, 3> rgb;
    } cases[] = {
        {"inside the moved square", 15, 15, {255, 0, 0}},
        {"before it", 5, 5, {255, 255, 255}},
        {"inside the clip", 55, 55, {0, 0, 255}},
        {"outside the clip", 45, 45, {255, 255, 255}},
        {"on the stroke", 50, 80, {0, 0, 0}},
        {"beside the stroke", 50, 84, {255, 255, 255}},
        {"the gradient's middle", 50, 95, {128, 128, 128}},
        {"the mask opaque", 70, 20, {0, 255, 0}},
        {"the mask half", 85, 20, {128, 255, 128}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::array<int, 3> got = At(pixels, c.x, c.y);
        for (int i = 0; i < 3; ++i) {
            // Pixels are sampled at their centres, not at the round coordinates in the table: the
            // "opaque" mask pixel at 70 is already 0.5 / 30 faded, which lifts red and blue to
            // about 4. The tolerance absorbs this.
            EXPECT_NEAR(got[i], c.rgb[i], 6) << "channel " << i;
        }
    }
}

TEST(CairoDevice, DrawsAtTheResolutionAskedForAndLeavesHugePagesEmpty) {
    std::vector<PagePixels> pages;
    CairoDevice device({.dpi = 192}, [&](const xpshost::PageStart&, const PagePixels& page, int) {
        pages.push_back(page);
    });
    device.OnPageBegin({.width = 100, .height = 50});
    const Rectangle red = RectangleOf(0, 0, 10, 10);
    device.OnPath(red.outline(), {.filled = true, .fill = 0x0000FF});
    device.OnPageEnd();
    // At two pixels a unit this page would be 2^21 pixels a side, about 13 terabytes at three
    // bytes a pixel. The callback must still run for it, with no pixels, and the path drawn on it
    // must be accepted.
    device.OnPageBegin({.width = 1 << 20, .height = 1 << 20});
    device.OnPath(red.outline(), {.filled = true, .fill = 0x0000FF});
    device.OnPageEnd();
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].width, 200u);
    EXPECT_EQ(pages[0].height, 100u);
    // At two pixels a unit the 10-unit square covers pixels 0..19, so 19 is its last pixel and 21
    // lies just past its edge.
    EXPECT_EQ(At(pages[0], 19, 19), (std::array<int, 3>{255, 0, 0}));
    EXPECT_EQ(At(pages[0], 21, 21), (std::array<int, 3>{255, 255, 255}));
    EXPECT_TRUE(pages[1].rgb.empty());
}

TEST(CairoDevice, FitsPagesToTheSizeAskedFor) {
    const struct {
        const char* name;
        xpshost::PageScale scale;
        int page_width, page_height;
        std::uint32_t width, height;
        // The resolution follows from the exact scale, not from the rounded size: 200 / 816 gives
        // about 23.529, whereas working back from the rounded height of 259 would give about
        // 23.545.
        double dpi;
    } cases[] = {
        {"a width", {.width = 200}, 816, 1056, 200, 259, 200 * 96 / 816.0},
        {"a height", {.height = 100}, 816, 1056, 77, 100, 100 * 96 / 1056.0},
        {"a box, a portrait page",
         {.width = 200, .height = 200},
         816,
         1056,
         155,
         200,
         200 * 96 / 1056.0},
        {"a box, a landscape page",
         {.width = 200, .height = 200},
         1056,
         816,
         200,
         155,
         200 * 96 / 1056.0},
        {"larger than the page", {.width = 1632}, 816, 1056, 1632, 2112, 192},
        {"a sliver", {.width = 10}, 10000, 10, 10, 1, 10 * 96 / 10000.0},
    };
    // With one side given, the other follows the page's shape: 1056 * 200 / 816 = 258.8 rounds to
    // 259. With both given, the smaller scale wins, so the portrait page is held by its height and
    // becomes 816 * 200 / 1056 = 154.5, rounded to 155. The sliver's height works out at 0.01
    // pixel and is raised to 1.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PagePixels pixels;
        CairoDevice device(c.scale, [&](const xpshost::PageStart&, const PagePixels& page, int) {
            pixels = page;
        });
        device.OnPageBegin({.width = c.page_width, .height = c.page_height});
        device.OnPageEnd();
        EXPECT_EQ(pixels.width, c.width);
        EXPECT_EQ(pixels.height, c.height);
        EXPECT_NEAR(pixels.dpi, c.dpi, 1e-9);
    }
}

// A 2 by 2 PNG of four colours (0xRRGGBB), top left, top right, bottom left, bottom right; a
// colour of 0x1000000 is a transparent pixel. At 96 pixels an inch, a pixel is a page unit.
std::string QuadrantsPng(std::array<std::uint32_t, 4> colours) {
    std::array<std::uint32_t, 4> words{};
    for (std::size_t i = 0; i < 4; ++i) {
        const std::uint32_t c = colours[i];
        // R, G, B, A bytes in memory order.
        const std::array<std::uint8_t, 4> bytes = {
            static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8),
            static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(c > 0xFFFFFF ? 0 : 255)};
        // Copying bytes keeps R first in memory on any byte order, which a word built by shifts
        // would not. For 0x1000000 the narrowing casts drop the high bit, leaving black with alpha
        // 0.
        std::memcpy(&words[i], bytes.data(), 4);
    }
    std::string png;
    // An ASSERT cannot be used here, since it returns without a value and this function returns a
    // string.
    EXPECT_TRUE(xpshost::RgbaToPng(words.data(), 2, 2, 96, 96, &png));
    return png;
}

constexpr std::array<int, 3> kRed = {255, 0, 0};
constexpr std::array<int, 3> kGreen = {0, 255, 0};
constexpr std::array<int, 3> kBlue = {0, 0, 255};
constexpr std::array<int, 3> kYellow = {255, 255, 0};
constexpr std::array<int, 3> kWhite = {255, 255, 255};
constexpr std::array<int, 3> kBlack = {0, 0, 0};

TEST(CairoDevice, PaintsImagesAsTheirBrushesPlaceThem) {
    const std::map<std::string, xpshost::ImageData> parts = {
        {"/q.png", {"image/png", QuadrantsPng({0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00})}},
        {"/holed.png", {"image/png", QuadrantsPng({0x000000, 0x1000000, 0x000000, 0x000000})}},
        {"/rgb.jpg",
         {"image/jpeg",
          fixtures::JpegOf({.colours = fixtures::JpegColours::kRgb}, {255, 0, 0}, {0, 0, 255})}},
        {"/grey.jpg",
         {"image/jpeg", fixtures::JpegOf({.colours = fixtures::JpegColours::kGrey}, {0}, {255})}},
        {"/broken.png", {"image/png", "\x89PNG\r\n\x1a\nnot a png at all"}},
    };
    // With both flags the viewbox is in the image's own units and the viewport in page units.
    constexpr std::uint32_t kAbsolute = XPS_IMAGE_VIEWBOX_ABSOLUTE | XPS_IMAGE_VIEWPORT_ABSOLUTE;
    const auto fill = [&](const char* name, std::array<double, 4> viewport,
                          std::uint32_t tile_mode = 0) {
        xpshost::ImageFill image{.name = name, .flags = kAbsolute, .tile_mode = tile_mode};
        // The second character of the name picks the image's size: 2 by 2 for the names starting
        // with q or h, 16 by 8 for the rest. A new image of another size needs its own branch
        // here.
        const double box[4] = {0, 0, name[1] == 'q' || name[1] == 'h' ? 2.0 : 16.0,
                               name[1] == 'q' || name[1] == 'h' ? 2.0 : 8.0};
        std::copy(box, box + 4, image.viewbox);
        std::copy(viewport.begin(), viewport.end(), image.viewport);
        return image;
    };
    struct Probe {
        std::uint32_t x, y;
        std::array<int, 3> rgb;
    };
    struct Case {
        const char* name;
        xpshost::ImageFill image;
        std::vector<Probe> probes;
        bool stroke = false;  // the image paints a stroke 20 wide along y = 50
        bool mask = false;    // the image masks a black square over the page
        int undrawn = 0;
    };
    xpshost::ImageFill relative = fill("/q.png", {0, 0, 0.5, 0.5});
    // Without the absolute viewport flag, 0.5 means half the outline's bounds. This exact flag
    // value also selects the 20..80 rectangle below, so the image covers 20..50 and turns from red
    // to green at 35.
    relative.flags = XPS_IMAGE_VIEWBOX_ABSOLUTE;
    xpshost::ImageFill sub_box = fill("/q.png", {0, 0, 50, 50});
    // The box becomes x 1, y 0, one by one: the top right pixel alone, which is green.
    sub_box.viewbox[0] = 1;
    sub_box.viewbox[2] = 1;
    sub_box.viewbox[3] = 1;
    xpshost::ImageFill faint = fill("/q.png", {10, 10, 40, 40});
    faint.alpha = 128;
    xpshost::ImageFill scaled = fill("/q.png", {5, 5, 20, 20});
    // The transform doubles the placed viewport, so 5..25 becomes 10..50. Without it the probe at
    // 48, 48 would be white.
    scaled.transform = {.a = 2, .d = 2};
    // Flipping mirrors every second tile: with tiles 20 wide, x = 22 shows what x = 18 shows,
    // green, and x = 38 shows what x = 2 shows, red. Plain tiling gives red at 22, which tells the
    // modes apart.
    const Case cases[] = {
        {"once, clipped to its viewport",
         fill("/q.png", {10, 10, 40, 40}),
         {{12, 12, kRed}, {48, 12, kGreen}, {12, 48, kBlue}, {48, 48, kYellow}, {60, 60, kWhite}}},
        {"tiled",
         fill("/q.png", {0, 0, 20, 20}, 1),
         {{2, 2, kRed}, {18, 2, kGreen}, {22, 2, kRed}, {22, 22, kRed}, {98, 98, kYellow}}},
        {"flipped across",
         fill("/q.png", {0, 0, 20, 20}, 2),
         {{2, 2, kRed}, {22, 2, kGreen}, {38, 2, kRed}, {2, 22, kRed}}},
        {"flipped down",
         fill("/q.png", {0, 0, 20, 20}, 3),
         {{2, 2, kRed}, {2, 22, kBlue}, {22, 2, kRed}}},
        {"flipped both ways",
         fill("/q.png", {0, 0, 20, 20}, 4),
         {{22, 22, kYellow}, {38, 38, kRed}, {22, 2, kGreen}, {2, 22, kBlue}}},
        {"a viewbox of one pixel", sub_box, {{25, 25, kGreen}, {55, 5, kWhite}}},
        {"a viewport relative to the outline's bounds",
         relative,
         {{22, 22, kRed}, {48, 22, kGreen}, {60, 60, kWhite}}},
        {"under the brush's transform",
         scaled,
         {{12, 12, kRed}, {48, 48, kYellow}, {55, 55, kWhite}}},
        {"at half opacity", faint, {{12, 12, {255, 128, 128}}}},
        {"an RGB JPEG", fill("/rgb.jpg", {0, 0, 32, 16}), {{4, 8, kRed}, {28, 8, kBlue}}},
        {"a grey JPEG", fill("/grey.jpg", {0, 0, 32, 16}), {{4, 8, kBlack}, {28, 8, kWhite}}},
        {"with a transparent pixel",
         fill("/holed.png", {0, 0, 100, 100}),
         {{10, 10, kBlack}, {90, 10, kWhite}}},
        {"painting a stroke",
         fill("/q.png", {0, 0, 20, 20}, 1),
         {{2, 42, kRed}, {18, 42, kGreen}, {2, 58, kBlue}, {2, 62, kWhite}},
         true},
        {"as a mask",
         fill("/holed.png", {0, 0, 100, 100}),
         {{10, 10, kBlack}, {90, 10, kWhite}, {90, 90, kBlack}},
         false,
         true},
        {"missing", fill("/none.png", {0, 0, 100, 100}), {{50, 50, kWhite}}, false, false, 1},
        {"broken", fill("/broken.png", {0, 0, 100, 100}), {{50, 50, kWhite}}, false, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own image source, so no case depends on what an earlier one loaded.
        // The source and the counter are declared before the device, which holds pointers to them,
        // and so outlive it.
        xpshost::CairoImages images([&](const std::string& name) {
            const auto found = parts.find(name);
            return found != parts.end() ? std::optional(found->second) : std::nullopt;
        });
        int undrawn = 0;
        PagePixels pixels;
        CairoDevice device(
            {.dpi = 96},
            [&](const xpshost::PageStart&, const PagePixels& page, int) { pixels = page; },
            {.images = &images, .undrawn_images = &undrawn});
        device.OnPageBegin({.width = 100, .height = 100});
        const Rectangle page = c.image.flags == XPS_IMAGE_VIEWBOX_ABSOLUTE
                                   ? RectangleOf(20, 20, 80, 80)
                                   : RectangleOf(0, 0, 100, 100);
        // The stroke covers y 40..60, exactly one row of tiles, so y = 42 shows the top of a tile
        // and y = 58 its bottom.
        const xpshost::StrokeStyle stroke{.width = 20};
        const std::array<FinePoint, 2> line = {
            {{0, 50 * XPS_FINE_UNITS}, {100 * XPS_FINE_UNITS, 50 * XPS_FINE_UNITS}}};
        if (c.stroke) {
            device.OnPath({.commands = std::span<const char>("ML", 2), .points = line},
                          {.stroked = true, .stroke = &stroke, .stroke_image = &c.image});
        } else if (c.mask) {
            device.OnMaskEnter({.image = &c.image});
            // The square is black throughout, so a white probe can only come from the mask's
            // transparent quarter.
            device.OnPath(page.outline(), {.filled = true, .fill = 0});
            device.OnMaskLeave();
        } else {
            device.OnPath(page.outline(), {.image = &c.image});
        }
        device.OnPageEnd();
        ASSERT_EQ(pixels.width, 100u);
        for (const Probe& probe : c.probes) {
            const std::array<int, 3> got = At(pixels, probe.x, probe.y);
            for (int i = 0; i < 3; ++i) {
                EXPECT_NEAR(got[i], probe.rgb[i], 8)
                    << "at " << probe.x << ", " << probe.y << " channel " << i << ": " << got[0]
                    << " " << got[1] << " " << got[2];
            }
        }
        // A white page alone would not show that a missing or broken image was noticed; the count
        // must rise by one for those and stay at zero for the others.
        EXPECT_EQ(undrawn, c.undrawn);
    }
}

}  // namespace
