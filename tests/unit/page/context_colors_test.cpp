// Context colours: a colour profile part and its channels, sent as sRGB through the profile, or
// from the channels alone when the profile can't be had or used, and counted for the page.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "allocation_sweep.h"
#include "colour_images.h"
#include "filter_run.h"
#include "package_builder.h"
#include "xpsfilter/graphics.h"

namespace {

using xpsfixtures::FilterRun;
using xpswriter::PackageBuilder;

const std::string kNs = " xmlns=\"http://schemas.microsoft.com/xps/2005/06\"";

// A page of one square filled with `fill`, with the profile parts beside it.
std::string PackageFilledWith(const std::string& fill) {
    PackageBuilder builder;
    builder.AddPage("<FixedPage" + kNs + " Width=\"100\" Height=\"100\"><Path Fill=\"" + fill +
                    "\" Data=\"M 0,0 L 10,0 10,10 Z\"/></FixedPage>");
    builder.AddPart("Resources/cmyk.icc", fixtures::BlackOnlyCmykProfile());
    builder.AddPart("Documents/1/Resources/grey.icc", fixtures::LinearGreyProfile());
    builder.AddPart("Resources/broken.icc", std::string(300, 'x'));
    return builder.Build();
}

struct PageColors {
    std::vector<std::uint32_t> fills;
    std::uint32_t without_profile = 0;
    std::uint32_t unusable = 0;
};

PageColors ColorsOf(const std::string& package, std::uint32_t extensions) {
    PageColors colors;
    for (const xpsfixtures::RoutineCall& call :
         xpsfixtures::GraphicsRecordsOf(package, extensions)) {
        if (call.data.size() < sizeof(std::uint32_t)) {
            continue;
        }
        std::uint32_t words[2] = {};
        std::memcpy(words, call.data.data(), std::min(call.data.size(), sizeof words));
        if (call.args[0] == XPS_GRAPHIC_FILL_COLOR) {
            colors.fills.push_back(words[1]);
        } else if (call.args[0] == XPS_GRAPHIC_PAGE_COLOR_REPORT) {
            colors.without_profile = words[0];
        } else if (call.args[0] == XPS_GRAPHIC_PAGE_REPORT &&
                   call.data.size() == sizeof(XpsPageReportRecord)) {
            XpsPageReportRecord report{};
            std::memcpy(&report, call.data.data(), sizeof report);
            colors.unusable = report.unusable_brushes;
        }
    }
    return colors;
}

TEST(ContextColors, GoThroughTheirProfileOrTheirChannels) {
    const struct {
        const char* fill;
        std::uint32_t color;  // red in bits 0 to 7
        std::uint32_t without_profile;
        std::uint32_t unusable;
    } cases[] = {
        // Only black ink darkens in the profile: cyan ink stays white.
        {"ContextColor /Resources/cmyk.icc 1,1,0,0,0", 0xFFFFFF, 0, 0},
        {"ContextColor /Resources/cmyk.icc 1,0,0,0,1", 0x000000, 0, 0},
        // From the page's folder, as part names are.
        {"ContextColor ../Resources/grey.icc 1,0.5", 0xBCBCBC, 0, 0},
        {"ContextColor  /Documents/1/Resources/grey.icc\t1, 1", 0xFFFFFF, 0, 0},
        // Without a usable profile: CMYK as (1 - C)(1 - K), a grey, RGB.
        {"ContextColor /Resources/missing.icc 1,1,0,0,0", 0xFFFF00, 1, 0},
        {"ContextColor /Resources/broken.icc 1,0,1,0,0.5", 0x800080, 1, 0},
        {"ContextColor ../Resources/grey.icc 1,0,0,1,0", 0x00FFFF, 1, 0},
        {"ContextColor /Resources/missing.icc 1,0.25", 0x404040, 1, 0},
        {"ContextColor /Resources/missing.icc 1,1,0.5,0", 0x0080FF, 1, 0},
        {"ContextColor /Resources/missing.icc 1,0,0,0,0,1,1", 0xFFFFFF, 1, 0},
        // Not context colours: kept as opaque black, as other colours that can't be read.
        {"ContextColor /Resources/cmyk.icc", 0, 0, 1},
        {"ContextColor /Resources/cmyk.icc 1", 0, 0, 1},
        {"ContextColor /Resources/cmyk.icc 1,0,0,0,0,0,0,0,0,0", 0, 0, 1},
        {"ContextColor /Resources/cmyk.icc 1;0,0,0,0", 0, 0, 1},
        {"ContextColorX /Resources/cmyk.icc 1,0,0,0,0", 0, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fill);
        for (const std::uint32_t extensions : {0u, XPS_EXTENSION_DOCUMENT_STRUCTURE}) {
            const PageColors colors = ColorsOf(PackageFilledWith(c.fill), extensions);
            ASSERT_EQ(colors.fills.size(), 1u);
            EXPECT_EQ(colors.fills[0], c.color);
            const bool reports = extensions != 0;
            EXPECT_EQ(colors.without_profile, reports ? c.without_profile : 0);
            EXPECT_EQ(colors.unusable, reports ? c.unusable : 0);
        }
    }
}

// A profile is read once for all its colours; reading one leaves nothing behind whatever
// allocation fails, and a colour whose profile memory refused is read from its channels.
TEST(ContextColors, ReleaseTheirProfilesWhateverAllocationFails) {
    PackageBuilder builder;
    builder.AddPage(
        "<FixedPage" + kNs +
        " Width=\"100\" Height=\"100\">"
        "<Path Fill=\"ContextColor /Resources/cmyk.icc 1,0,0,0,1\" Data=\"M 0,0 L 1,1\"/>"
        "<Path Fill=\"ContextColor /Resources/cmyk.icc 1,0,0,0,0\" Data=\"M 0,0 L 1,1\"/>"
        "</FixedPage>");
    builder.AddPart("Resources/cmyk.icc", fixtures::BlackOnlyCmykProfile());
    const std::string package = builder.Build();
    const std::int64_t allocations =
        xpsfixtures::SweepAllocationFailures([&] { return std::make_unique<FilterRun>(package); },
                                             [](const xpshost::CycleResult& /*result*/) {});
    EXPECT_GT(allocations, 0);
}

}  // namespace
