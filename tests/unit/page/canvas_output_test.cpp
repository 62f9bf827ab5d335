// Canvas enters and leaves around the elements of a page, and the canvas-enter record.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "filter_run.h"
#include "xpsfilter/graphics.h"

namespace {

using xpsfixtures::FilterRun;
using xpsfixtures::OnePagePackage;

const std::string kNs = " xmlns=\"http://schemas.microsoft.com/xps/2005/06\"";

std::string Page(const std::string& content) {
    return "<FixedPage" + kNs + ">" + content + "</FixedPage>";
}

// A canvas whose transform moves by `x`, so that its enter record names it.
std::string Moved(int x) { return "RenderTransform=\"1,0,0,1," + std::to_string(x) + ",0\""; }

// The page's output as tokens: "E<x>" a canvas enter with offset x, "L" a leave, "B" an
// element break.
std::string Tokens(const xpsfixtures::RecordingHost& host) {
    std::string tokens;
    for (const xpsfixtures::RoutineCall& call : host.calls()) {
        if (call.id == XPS_ROUTINE_OUT_GRAPHIC && call.args[0] == XPS_GRAPHIC_CANVAS_ENTER) {
            XpsCanvasEnterRecord record{};
            std::memcpy(&record, call.data.data(), sizeof(record));
            tokens += "E" + std::to_string(record.offset_x) + " ";
        } else if (call.id == XPS_ROUTINE_OUT_GRAPHIC && call.args[0] == XPS_GRAPHIC_CANVAS_LEAVE) {
            tokens += "L ";
        } else if (call.id == XPS_ROUTINE_OUT_BREAK && call.args[0] == XPS_BREAK_ELEMENT) {
            tokens += "B ";
        }
    }
    return tokens;
}

TEST(CanvasOutput, EntersAndLeavesTransformedCanvases) {
    struct Case {
        const char* name;
        std::string content;
        std::string tokens;
    };
    const Case cases[] = {
        {"no canvas", "<Path Data=\"M0,0\"/><Path Data=\"M0,0\"/>", "B B "},
        {"around elements 2 to 4",
         "<Path Data=\"M0,0\"/><Path Data=\"M0,0\"/><Canvas " + Moved(1) +
             "><Path Data=\"M0,0\"/><Path Data=\"M0,0\"/><Path Data=\"M0,0\"/></Canvas><Path "
             "Data=\"M0,0\"/>",
         "B B E1 B B B L B "},
        {"an untransformed canvas around a transformed one",
         "<Canvas><Path Data=\"M0,0\"/><Canvas " + Moved(2) +
             "><Path Data=\"M0,0\"/></Canvas></Canvas><Path Data=\"M0,0\"/>",
         "B E2 B L B "},
        {"two nested from element 0",
         "<Canvas " + Moved(1) + "><Canvas " + Moved(2) +
             "><Path Data=\"M0,0\"/><Path Data=\"M0,0\"/><Path "
             "Data=\"M0,0\"/></Canvas></Canvas><Path Data=\"M0,0\"/>",
         "E1 E2 B B B L L B "},
        {"leaving the inner canvas only",
         "<Canvas " + Moved(1) + "><Canvas " + Moved(2) +
             "><Path Data=\"M0,0\"/></Canvas><Path Data=\"M0,0\"/></Canvas>",
         "E1 E2 B L B "},
        {"the last element inside: no leave",
         "<Canvas " + Moved(1) + "><Path Data=\"M0,0\"/></Canvas>", "E1 B "},
        {"siblings",
         "<Canvas " + Moved(1) + "><Path Data=\"M0,0\"/></Canvas><Canvas " + Moved(2) +
             "><Path Data=\"M0,0\"/></Canvas>",
         "E1 B L E2 B "},
        {"an empty transformed canvas is never entered",
         "<Canvas " + Moved(1) + "/><Path Data=\"M0,0\"/><Canvas " + Moved(2) +
             "></Canvas><Path Data=\"M0,0\"/>",
         "B B "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FilterRun run(OnePagePackage(Page(c.content)));
        run.Cycle();
        EXPECT_EQ(Tokens(run.host()), c.tokens);
    }
}

std::int32_t Word(int numerator, int denominator) {
    return static_cast<std::int32_t>(
        (static_cast<std::uint32_t>(static_cast<std::uint16_t>(numerator)) << 16) |
        static_cast<std::uint32_t>(denominator));
}

TEST(CanvasOutput, TheEnterRecordCarriesTheCanvasMatrix) {
    struct Case {
        const char* matrix;
        std::vector<std::int32_t> words;
    };
    const Case cases[] = {
        {"2,0,0,2,10.4,-3.6",
         {28, 0, 0, 816, 1056, 1, 0, 0x3C, 0, 0, 10, -4, Word(2, 1), Word(2, 1), 0, 0, 0}},
        {"0.5,-0.866,0.866,0.5,0,0",
         {28, 0, 0, 816, 1056, 1, 0, 0xF0, 0, 0, 0, 0, Word(16383, 32767), Word(16383, 32767),
          Word(28376, 32767), Word(-28376, 32767), 0}},
        {"-1,0,0,1,0.4,0.5",
         {28, 0, 0, 816, 1056, 1, 0, 0x38, 0, 0, 0, 1, Word(-1, 1), Word(1, 1), 0, 0, 0}},
        {"1.333333333,0,0,1.333333333,0,0",
         {28, 0, 0, 816, 1056, 1, 0, 0x30, 0, 0, 0, 0, Word(32767, 24575), Word(32767, 24575), 0, 0,
          0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.matrix);
        FilterRun run(OnePagePackage(Page("<Canvas RenderTransform=\"" + std::string(c.matrix) +
                                          "\"><Path Data=\"M0,0\"/></Canvas>")));
        run.Cycle();
        std::vector<std::int32_t> words;
        for (const xpsfixtures::RoutineCall& call : run.host().calls()) {
            if (call.id == XPS_ROUTINE_OUT_GRAPHIC && call.args[0] == XPS_GRAPHIC_CANVAS_ENTER) {
                EXPECT_EQ(call.args[1], sizeof(XpsCanvasEnterRecord));
                words.resize(call.data.size() / 4);
                std::memcpy(words.data(), call.data.data(), call.data.size());
            }
        }
        EXPECT_EQ(words, c.words);
    }
}

TEST(CanvasOutput, ARestoredCanvasIndexBeyondTheListIsSignalled) {
    FilterRun run(OnePagePackage(
        Page("<Canvas " + Moved(1) + "><Path Data=\"M0,0\"/><Path Data=\"M0,0\"/></Canvas>")));
    ASSERT_EQ(run.Open(), 0);
    run.Section();
    run.instance()->stream.position.canvas_index = 5;
    run.host().Clear();
    run.Read();
    EXPECT_EQ(run.host().Lines().front(), R"({"call":"OutSignal","id":20,"args":[9]})");
    EXPECT_EQ(Tokens(run.host()), "E1 B B ");
}

}  // namespace
