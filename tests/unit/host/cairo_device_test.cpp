// The cairo device draws the page-graphics events as pixels: canvases' transforms, clips, fills
// of colours and gradients, strokes, gradient masks, at the resolution asked for.
#include "drawing/cairo_device.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "xpsfilter/graphics.h"

namespace {

using xpshost::CairoDevice;
using xpshost::FinePoint;
using xpshost::Outline;
using xpshost::PagePixels;

// A rectangle's outline in fine units, from page units.
struct Rectangle {
    std::array<FinePoint, 4> points;
    Outline outline() const {
        return {.commands = std::span<const char>("MLLLZ", 5), .points = points};
    }
};
Rectangle RectangleOf(double x0, double y0, double x1, double y1) {
    const auto fine = [](double v) { return static_cast<std::int64_t>(v * XPS_FINE_UNITS); };
    return {
        {{{fine(x0), fine(y0)}, {fine(x1), fine(y0)}, {fine(x1), fine(y1)}, {fine(x0), fine(y1)}}}};
}

std::array<int, 3> At(const PagePixels& pixels, std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* p = pixels.rgb.data() + (std::size_t{y} * pixels.width + x) * 3;
    return {p[0], p[1], p[2]};
}

TEST(CairoDevice, DrawsCanvasesClipsFillsStrokesAndMasks) {
    PagePixels pixels;
    CairoDevice device(
        96, [&](const xpshost::PageStart&, const PagePixels& page, int) { pixels = page; });
    device.OnPageBegin({.width = 100, .height = 100});
    // A red square in a canvas moved by 10, 10.
    device.OnCanvasEnter({.e = 10, .f = 10});
    const Rectangle red = RectangleOf(0, 0, 20, 20);
    device.OnPath(red.outline(), {.filled = true, .fill = 0x0000FF});
    device.OnCanvasLeave();
    // Blue over 40..70, clipped to 50..60.
    const Rectangle clip = RectangleOf(50, 50, 60, 60);
    device.OnClipEnter(clip.outline());
    const Rectangle blue = RectangleOf(40, 40, 70, 70);
    device.OnPath(blue.outline(), {.filled = true, .fill = 0xFF0000});
    device.OnClipLeave();
    // A black stroke 4 wide along y = 80.
    const std::array<FinePoint, 2> line = {
        {{10 * XPS_FINE_UNITS, 80 * XPS_FINE_UNITS}, {90 * XPS_FINE_UNITS, 80 * XPS_FINE_UNITS}}};
    const xpshost::StrokeStyle stroke{.width = 4};
    device.OnPath({.commands = std::span<const char>("ML", 2), .points = line},
                  {.stroked = true, .stroke = &stroke});
    // Black to white across 0..100 over y 90..100.
    const xpshost::GradientFill gradient{
        .points = {0, 0, 100, 0},
        .stops = {{.offset = 0, .color = 0}, {.offset = 1, .color = 0xFFFFFF}}};
    const Rectangle ramp = RectangleOf(0, 90, 100, 100);
    device.OnPath(ramp.outline(), {.filled = true, .gradient = &gradient});
    // Green under a mask opaque at x = 70 and clear at x = 100, over 70..100, 10..30.
    const xpshost::GradientFill fade{
        .points = {70, 0, 100, 0},
        .stops = {{.offset = 0, .alpha = 255}, {.offset = 1, .alpha = 0}}};
    device.OnMaskEnter({.gradient = &fade});
    const Rectangle green = RectangleOf(70, 10, 100, 30);
    device.OnPath(green.outline(), {.filled = true, .fill = 0x00FF00});
    device.OnMaskLeave();
    device.OnPageEnd();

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
            EXPECT_NEAR(got[i], c.rgb[i], 6) << "channel " << i;
        }
    }
}

TEST(CairoDevice, DrawsAtTheResolutionAskedForAndLeavesHugePagesEmpty) {
    std::vector<PagePixels> pages;
    CairoDevice device(192, [&](const xpshost::PageStart&, const PagePixels& page, int) {
        pages.push_back(page);
    });
    device.OnPageBegin({.width = 100, .height = 50});
    const Rectangle red = RectangleOf(0, 0, 10, 10);
    device.OnPath(red.outline(), {.filled = true, .fill = 0x0000FF});
    device.OnPageEnd();
    device.OnPageBegin({.width = 1 << 20, .height = 1 << 20});
    device.OnPath(red.outline(), {.filled = true, .fill = 0x0000FF});
    device.OnPageEnd();
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].width, 200u);
    EXPECT_EQ(pages[0].height, 100u);
    EXPECT_EQ(At(pages[0], 19, 19), (std::array<int, 3>{255, 0, 0}));
    EXPECT_EQ(At(pages[0], 21, 21), (std::array<int, 3>{255, 255, 255}));
    EXPECT_TRUE(pages[1].rgb.empty());
}

}  // namespace
