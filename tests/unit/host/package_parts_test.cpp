// The paths extract writes parts under: part names from a hostile package never leave the
// output folder nor name what a file system takes for something else.
#include "outputs/package_parts.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(SafePartPath, KeepsEveryPathBelowTheFolder) {
    const std::string long_name(300, 'a');
    // Byte 200 is the first of the letter's two bytes. A cut there would leave half a letter, so
    // all of it goes and 199 bytes stay.
    const std::string cut_in_a_letter = std::string(199, 'b') + "\xc3\xa9" + ".png";  // é at 200
    // A ".." is left out without taking the segment before it, so a/./b/../c.png keeps its b. Each
    // refused character becomes one underscore: the six in a row before .png give six. A device
    // name is judged up to the dot, so nul.ttf is prefixed, while com10 and lpt0 are ordinary
    // names.
    const struct {
        const char* name;
        std::string part;
        std::string path;
    } cases[] = {
        {"a part name as it stands", "/Resources/Images/1.png", "Resources/Images/1.png"},
        {"no way up or to the root", "/../../etc/passwd", "etc/passwd"},
        {"dots and empty segments left out", "//a/./b/../c.png", "a/b/c.png"},
        {"nothing left is named part", "/../..", "part"},
        {"control characters and those Windows refuses", std::string("/a\x01\\b:c*?\"<>|.png"),
         "a__b_c______.png"},
        {"device names prefixed, any case, any extension", "/Fonts/Con/nul.ttf/COM3.x/lpt9",
         "Fonts/_Con/_nul.ttf/_COM3.x/_lpt9"},
        {"no device names that merely start alike", "/console/com10/lpt0.png",
         "console/com10/lpt0.png"},
        {"a trailing dot or space replaced", "/a./b ", "a_/b_"},
        {"a long segment cut", "/" + long_name, std::string(200, 'a')},
        {"a cut never splits a letter", "/" + cut_in_a_letter, std::string(199, 'b')},
        {"no more than 16 segments", "/1/2/3/4/5/6/7/8/9/10/11/12/13/14/15/16/17/18",
         "1/2/3/4/5/6/7/8/9/10/11/12/13/14/15/16"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(xpshost::SafePartPath(c.part).string(), c.path) << c.name;
    }
}

}  // namespace
