// The walk over Data texts: the segments it gives, in double precision.
#include "path/path_walk.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using xpsfilter::PathPoint;

// Each kind fixes how many points it carries: one for M and L, four for C, none for Z. A C keeps
// its start point as points[0], so BezierAt can evaluate it without looking at the segment before.
struct Segment {
    char kind;  // 'M', 'L', 'C', 'Z'
    std::vector<PathPoint> points;
};

// The lambdas capture nothing and reach the vector through the context pointer, which each
// callback casts back to the vector's type. The result holds the address of `segments`, so the
// vector must stay alive until the walk has ended.
xpsfilter::PathSegments Recorder(std::vector<Segment>& segments) {
    return {
        .move =
            [](void* c, PathPoint to) {
                static_cast<std::vector<Segment>*>(c)->push_back({'M', {to}});
            },
        .line =
            [](void* c, PathPoint to) {
                static_cast<std::vector<Segment>*>(c)->push_back({'L', {to}});
            },
        .cubic =
            [](void* c, PathPoint from, PathPoint c1, PathPoint c2, PathPoint to) {
                static_cast<std::vector<Segment>*>(c)->push_back({'C', {from, c1, c2, to}});
            },
        .close =
            [](void* c) {
                static_cast<std::vector<Segment>*>(c)->push_back({'Z', {}});
            },
        .context = &segments,
    };
}

// The length passed is size() + 1, so it counts the terminating zero that c_str() supplies. An
// empty text is therefore handed over with length 1, not 0.
std::vector<Segment> Walk(const std::u16string& data) {
    std::vector<Segment> segments;
    xpsfilter::WalkPathData(data.c_str(), static_cast<std::uint32_t>(data.size() + 1),
                            Recorder(segments));
    return segments;
}

// The walk over the text as a Path keeps it, in the form KeepPathData chooses (`wide`).
std::vector<Segment> WalkKept(const std::u16string& data, std::uint32_t* wide = nullptr) {
    PathDataText kept{};
    // An EXPECT rather than an ASSERT, because ASSERT macros return without a value and can't be
    // used in a function that returns a vector. A failure is recorded and the walk still runs.
    EXPECT_EQ(xpsfilter::KeepPathData(data.c_str(), static_cast<std::uint32_t>(data.size() + 1),
                                      false, kept),
              xpsfilter::kStatusOk);
    std::vector<Segment> segments;
    xpsfilter::WalkPathData(kept, Recorder(segments));
    if (wide != nullptr) {
        *wide = kept.wide;
    }
    // Release comes last, after the walk has read the kept text and `wide` has been copied out.
    // The recorded segments hold points by value, so they outlive it.
    xpsfilter::ReleasePathData(kept);
    return segments;
}

// Equal kinds and points, to the last bit.
bool Same(const std::vector<Segment>& a, const std::vector<Segment>& b) {
    // Comparing the sizes first is what makes b[i] a valid index in the loop below, and the
    // points' count does the same for index k.
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].kind != b[i].kind || a[i].points.size() != b[i].points.size()) {
            return false;
        }
        for (std::size_t k = 0; k < a[i].points.size(); ++k) {
            // There is no tolerance here: both forms of the text must give the same doubles. As !=
            // compares values, 0 and -0 count as equal, while a NaN would make two walks differ.
            if (a[i].points[k].x != b[i].points[k].x || a[i].points[k].y != b[i].points[k].y) {
                return false;
            }
        }
    }
    return true;
}

// "M 1,2 L 3,4 C 0,0 1,1 2,2 3,3 Z", numbers with up to three decimals.
std::string Describe(const std::vector<Segment>& segments) {
    std::string text;
    for (const Segment& segment : segments) {
        text += text.empty() ? "" : " ";
        text += segment.kind;
        // A cubic's first point is skipped, because it only repeats where the segment before
        // ended. The text then has the three points that a C command is written with.
        for (std::size_t i = segment.kind == 'C' ? 1 : 0; i < segment.points.size(); ++i) {
            char number[64];
            // %.3g keeps three significant digits, not three decimals: 13.3333 prints as 13.3 and
            // 6.6667 as 6.67. Expected strings in the table have to be written that way.
            std::snprintf(number, sizeof(number), " %.3g,%.3g", segment.points[i].x,
                          segment.points[i].y);
            text += number;
        }
    }
    return text;
}

TEST(PathWalk, ReadsTheAbbreviatedSyntax) {
    struct Case {
        std::u16string data;
        std::string segments;
    };
    // Some expected values are derived. S mirrors the last control point about the current point:
    // after a cubic with 10,10 as second control point and end 10,0, the first one becomes 10,-10.
    // With no cubic before it, S uses the current point itself. Q is raised to a cubic by going
    // two thirds of the way from each end to its control point: for 0,0, 10,10 and 20,0 that gives
    // 6.67,6.67 and 13.3,6.67. A command short of numbers adds no segment, as in "L 1".
    const Case cases[] = {
        {u"M 10,10 L 20,10 20,20 Z", "M 10,10 L 20,10 L 20,20 Z"},
        {u"m 10,10 l 5,0 h 5 v 5 z", "M 10,10 L 15,10 L 20,10 L 20,15 Z"},
        {u"M1,2L3,4", "M 1,2 L 3,4"},
        {u"M 10 20 L 30,40", "M 10,20 L 30,40"},
        {u"M 0,0 L 10,10 -5,5", "M 0,0 L 10,10 L -5,5"},
        {u"M 0,0 L -1,-2-3,-4", "M 0,0 L -1,-2 L -3,-4"},
        {u"M0,0L10-5", "M 0,0 L 10,-5"},
        {u"M 1e1,2E1 L .5,-.5e1", "M 10,20 L 0.5,-5"},
        {u"M\t1,\n2\r\nL 3 4", "M 1,2 L 3,4"},
        {u"M 0,0 1,1 2,2", "M 0,0 L 1,1 L 2,2"},
        {u"m 1,1 1,1 1,1", "M 1,1 L 2,2 L 3,3"},
        {u"m 0.5,0.5 l 0.5,0.5", "M 0.5,0.5 L 1,1"},
        {u"M0,0 H 1 2 3 V 4 5", "M 0,0 L 1,0 L 2,0 L 3,0 L 3,4 L 3,5"},
        {u"M0,0 h 1 1 v -1", "M 0,0 L 1,0 L 2,0 L 2,-1"},
        {u"M 0,0 C 10,0 20,10 20,20", "M 0,0 C 10,0 20,10 20,20"},
        {u"M 0,0 C 1,1 2,2 3,3 4,4 5,5 6,6", "M 0,0 C 1,1 2,2 3,3 C 4,4 5,5 6,6"},
        {u"M 1,1 c 1,1 2,2 3,3 1,1 2,2 3,3", "M 1,1 C 2,2 3,3 4,4 C 5,5 6,6 7,7"},
        {u"M 0,0 C 1,1 2,2 Z", "M 0,0 Z"},
        {u"M 0,0 C 0,10 10,10 10,0 S 20,-10 20,0", "M 0,0 C 0,10 10,10 10,0 C 10,-10 20,-10 20,0"},
        {u"M 0,0 S 5,5 10,0", "M 0,0 C 0,0 5,5 10,0"},
        {u"M 0,0 L 1,0 S 5,5 10,0", "M 0,0 L 1,0 C 1,0 5,5 10,0"},
        {u"M 0,0 Q 10,10 20,0", "M 0,0 C 6.67,6.67 13.3,6.67 20,0"},
        {u"M0,0 Q 3,3 6,0 9,-3 12,0", "M 0,0 C 2,2 4,2 6,0 C 8,-2 10,-2 12,0"},
        {u"M 0,0 L 1,1 ZM 5,5 L 6,6", "M 0,0 L 1,1 Z M 5,5 L 6,6"},
        {u"M 2,2 L 3,3 Z L 4,4", "M 2,2 L 3,3 Z L 4,4"},  // after Z the figure's start
        {u"F1 M 0,0 L 1,0", "M 0,0 L 1,0"},
        {u"F0M0,0L1,0", "M 0,0 L 1,0"},
        {u"L3,4M5,6", "L 3,4 M 5,6"},
        {u"M 0,0 L 1,1 X 2,2 L 3,3", "M 0,0 L 1,1"},  // an unreadable token ends the walk
        {u"M 0,0 L 1,1 # L 3,3", "M 0,0 L 1,1"},
        {u"10,10 L 1,1", ""},
        {u"M 0,0 L 1", "M 0,0"},
        {u"M 0,0 A 0,5 0 0 1 10,0", "M 0,0 L 10,0"},      // a zero radius draws a line
        {u"M 0,0 A 5,5 0 0 1 0,0 L 1,1", "M 0,0 L 1,1"},  // an arc to its own start: nothing
        // Radii whose squares overflow leave no arc to compute: the chord stands for it.
        {u"M 0,0 A 1e200,1e200 0 0 1 10,0", "M 0,0 L 10,0"},
        {u"", ""},
        {u"   ", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.data.begin(), c.data.end()));
        EXPECT_EQ(Describe(Walk(c.data)), c.segments);
        // Starts at the value that the check below rejects, so the test passes only if WalkKept
        // really stores 0.
        std::uint32_t wide = 1;
        EXPECT_TRUE(Same(WalkKept(c.data, &wide), Walk(c.data)));
        EXPECT_EQ(wide, 0u);  // the syntax's characters are each one byte
    }
}

// A Path's geometry kept in bytes walks as its UTF-16 text does, numbers as long as that form
// holds them, units up to 255 and a zero unit included; beyond them it stays UTF-16.
TEST(PathWalk, WalksTheKeptFormAsTheText) {
    const std::u16string digits(57, u'7');  // with "-1." and "e-5": 63 characters
    // The first two cases differ by one digit: 63 characters still fit the byte form, 64 don't.
    // The long exponent also has 63: "1e-", 59 zeros and the 3. The case with a zero unit passes a
    // length, since a string made from the bare literal would stop at that zero.
    const struct {
        const char* name;
        std::u16string data;
        bool wide;
    } cases[] = {
        {"a long number", u"M -1." + digits + u"e-5,2 L 3,4", false},
        {"a longer one", u"M -1." + digits + u"0e-5,2 L 3,4", true},
        {"a long exponent", u"M 1e-" + std::u16string(59, u'0') + u"3,2", false},
        {"units up to 255 end the walk as letters of no command do", u"M 0,0 L 1,1 \u00E9 L 2,2",
         false},
        {"a unit beyond", u"M 0,0 L 1,1 \u263A L 2,2", true},
        {"a zero unit", std::u16string(u"M 0,0 L 1,1\0 L 2,2", 19), false},
        {"numbers at the text's end", u"M 0,0 L 1,1 2.5", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // 2 is neither of the expected values, so a `wide` that was never written can't pass for a
        // right answer.
        std::uint32_t wide = 2;
        const std::vector<Segment> kept = WalkKept(c.data, &wide);
        EXPECT_EQ(wide, c.wide ? 1u : 0u);
        EXPECT_TRUE(Same(kept, Walk(c.data))) << Describe(kept) << " | " << Describe(Walk(c.data));
        // Two empty walks would compare as equal, so this makes sure that the comparison above had
        // something to compare.
        EXPECT_FALSE(kept.empty());
    }
}

double Distance(PathPoint a, PathPoint b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Weighs the four points by the Bernstein polynomials, which add up to 1 for each t. At t = 0 the
// result is points[0], at t = 1 points[3], and at t = 0.5 the weights are 1/8, 3/8, 3/8 and 1/8.
// The segment must be a C, as the others have fewer points.
PathPoint BezierAt(const Segment& s, double t) {
    const double u = 1 - t;
    const double a = u * u * u;
    const double b = 3 * u * u * t;
    const double c = 3 * u * t * t;
    const double d = t * t * t;
    return {a * s.points[0].x + b * s.points[1].x + c * s.points[2].x + d * s.points[3].x,
            a * s.points[0].y + b * s.points[1].y + c * s.points[2].y + d * s.points[3].y};
}

TEST(PathWalk, TurnsArcsIntoCubicsOnTheEllipse) {
    struct Case {
        const char* name;
        std::u16string data;
        std::size_t cubics;
        PathPoint center;
        double radius;      // a circle's
        PathPoint through;  // a point the arc passes (within 1e-9 at a cubic's end)
        PathPoint end;
    };
    // The number of cubics follows from the sweep, one for each started 90 degrees: a quarter
    // takes 1, a half 2, the large arc of 270 degrees 3. Where the radii are too small, the chord
    // of 10 can't be spanned by a radius of 1, so the expected radius is grown to 5, half the
    // chord.
    const Case cases[] = {
        {"a quarter", u"M 0,0 A 10,10 0 0 1 10,10", 1, {0, 10}, 10, {10, 10}, {10, 10}},
        {"the other quarter", u"M 0,0 A 10,10 0 0 0 10,10", 1, {10, 0}, 10, {10, 10}, {10, 10}},
        {"a half", u"M 0,0 A 5,5 0 0 1 10,0", 2, {5, 0}, 5, {5, -5}, {10, 0}},
        {"a half the other way", u"M 0,0 A 5,5 0 0 0 10,0", 2, {5, 0}, 5, {5, 5}, {10, 0}},
        {"the large arc", u"M 0,0 A 10,10 0 1 1 10,10", 3, {10, 0}, 10, {10, -10}, {10, 10}},
        {"radii too small", u"M 0,0 A 1,1 0 0 1 10,0", 2, {5, 0}, 5, {5, -5}, {10, 0}},
        {"relative", u"M 10,10 a 5,5 0 0 1 10,0", 2, {15, 10}, 5, {15, 5}, {20, 10}},
        {"flags written together", u"M 0,0 A 5,5 0 01 10,0", 2, {5, 0}, 5, {5, -5}, {10, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Segment> segments = Walk(c.data);
        // The move comes first, hence the one more. This is an ASSERT because the code below reads
        // segments.back().points[3], which needs at least one cubic.
        ASSERT_EQ(segments.size(), c.cubics + 1);
        bool passed = false;
        for (std::size_t i = 1; i < segments.size(); ++i) {
            const Segment& cubic = segments[i];
            ASSERT_EQ(cubic.kind, 'C');
            for (const double t : {0.0, 0.25, 0.5, 0.75, 1.0}) {
                // A cubic of at most 90 degrees stays within 0.03% of the circle.
                EXPECT_NEAR(Distance(BezierAt(cubic, t), c.center), c.radius, c.radius * 3e-4);
            }
            // Only the ends of cubics are compared with `through`, so it has to be a point where
            // two cubics join or the arc's end. For the half arc it is 5,-5, the join after the
            // first 90 degrees.
            passed = passed || Distance(cubic.points[3], c.through) < 1e-9;
        }
        EXPECT_TRUE(passed);
        // Exact equality, unlike the joins: the last cubic must end on the very point written in
        // the text, not on one computed from angles, or rounding would creep into the segments
        // after it.
        EXPECT_EQ(segments.back().points[3].x, c.end.x);
        EXPECT_EQ(segments.back().points[3].y, c.end.y);
    }
}

TEST(PathWalk, SplitsAFullCircleAndTurnsEllipses) {
    // An arc to its own start draws nothing, so a full circle needs two arcs, here from 0,0 to
    // 10,0 and back.
    const std::vector<Segment> circle = Walk(u"M 0,0 A 5,5 0 1 1 10,0 A 5,5 0 1 1 0,0");
    ASSERT_EQ(circle.size(), 5u);  // two halves of two cubics each
    EXPECT_EQ(circle.back().points[3].x, 0);
    // An ellipse of radii 20 and 10 turned by 90 degrees: its long axis is vertical.
    const std::vector<Segment> ellipse = Walk(u"M 0,0 A 20,10 90 0 1 0,40");
    // The chord of 40 is exactly the long axis, so the arc is half the ellipse around 0,20: one
    // move and two cubics. The join between them lies on the short axis, 10 to the side of the
    // center. The test accepts either side, hence the fabs.
    ASSERT_EQ(ellipse.size(), 3u);
    const PathPoint middle = ellipse[1].points[3];
    EXPECT_NEAR(std::fabs(middle.x), 10, 1e-9);
    EXPECT_NEAR(middle.y, 20, 1e-9);
}

}  // namespace
