// The two dialects of the format: a package whose root relationship and markup are OpenXPS's
// reads exactly as the same package in XPS 1.0, in both modes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "filter_run.h"
#include "package_builder.h"

namespace {

using xpsfixtures::FilterRun;

// A page in the namespace `ns`, with text, a path and a canvas.
std::string PageIn(std::string_view ns) {
    return "<FixedPage xmlns=\"" + std::string(ns) +
           "\" Width=\"816\" Height=\"1056\">"
           "<Canvas RenderTransform=\"1,0,0,1,10,20\">"
           "<Glyphs OriginX=\"10\" OriginY=\"40\" FontRenderingEmSize=\"12\" "
           "UnicodeString=\"Hello\" Fill=\"#FF0000\"/></Canvas>"
           "<Path Data=\"M 0,0 L 100,0 100,50 Z\" Fill=\"#00FF00\"/></FixedPage>";
}

std::vector<std::string> Lines(bool open_xps, std::uint32_t text_only) {
    xpswriter::PackageBuilder builder;
    if (open_xps) {
        builder.UseOpenXps();
    }
    builder.AddPage(PageIn(open_xps ? xpswriter::kOpenXpsNamespace : xpswriter::kXpsNamespace));
    FilterRun run(builder.Build(), text_only);
    const xpshost::CycleResult result = run.Cycle();
    EXPECT_EQ(result.open_status, 0);
    EXPECT_EQ(result.failed_sections, 0);
    return run.host().Lines();
}

TEST(Dialects, TheSamePageInEitherDialectGivesTheSameCalls) {
    for (const std::uint32_t text_only : {0u, 1u}) {
        SCOPED_TRACE(text_only != 0 ? "text-only mode" : "graphics mode");
        const std::vector<std::string> xps = Lines(false, text_only);
        const std::vector<std::string> open_xps = Lines(true, text_only);
        EXPECT_EQ(open_xps, xps);
        // The page was read: its text came, and in graphics mode its path.
        const auto has = [&](std::string_view call) {
            return std::any_of(xps.begin(), xps.end(), [&](const std::string& line) {
                return line.find(call) != std::string::npos;
            });
        };
        EXPECT_TRUE(has("\"OutChar\""));
        EXPECT_EQ(has("\"OutGraphic\""), text_only == 0);
    }
}

}  // namespace
