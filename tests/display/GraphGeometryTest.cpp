/*
 * Checks the arithmetic between a record and the pixels of its graph against worked numbers. A
 * GraphGeometry is built from a width, a height, a text height and a motion plot flag, and its
 * edges then feed the value scales, so a wrong margin shows in the scale tests too. View start,
 * click lookup and scroll step are called with plain numbers and need no such object.
 */
#include "graph/GraphGeometry.h"
#include "graph/ScrollStep.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <optional>

using namespace mirava;

namespace {
// Casting a NaN to int is undefined in C++, so a scale has to settle it before converting; the
// tests below expect the plot's top edge for it.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
}

// The width loses 20 pixels on both sides, 836 - 40 = 796, and a sample takes two, so 398 fit. The
// last one lands on 20 + 2 * 397 = 814, short of the right edge at 816.
TEST(GraphGeometry, DesignSizeWithoutMotionPlot) {
    const GraphGeometry g(836, 399, 13, false);
    EXPECT_EQ(g.vMargin, 20);
    EXPECT_EQ(g.plotWidth, 796);
    EXPECT_EQ(g.visibleCount, 398);
    EXPECT_EQ(g.x0, 20);
    EXPECT_EQ(g.x1, 816);
    EXPECT_EQ(g.y0, 20);
    EXPECT_EQ(g.y1, 379);
    EXPECT_EQ(g.sampleX(0), 20);
    EXPECT_EQ(g.sampleX(397), 814);
}

// Three margins of 20 leave 399 - 60 = 339 pixels, shared two to one between the upper plot and
// the motion plot.
TEST(GraphGeometry, DesignSizeWithMotionPlot) {
    const GraphGeometry g(836, 399, 13, true);
    EXPECT_EQ(g.upperHeight, 226);
    EXPECT_EQ(g.motionHeight, 113);
    EXPECT_EQ(g.y0, 20);
    EXPECT_EQ(g.y1, 246);
    EXPECT_EQ(g.y2, 266);
    EXPECT_EQ(g.y3, 379);
}

TEST(GraphGeometry, TallFontWidensVerticalMargin) {
    const GraphGeometry g(836, 399, 25, false);
    EXPECT_EQ(g.vMargin, 27);
    EXPECT_EQ(g.y0, 27);
    EXPECT_EQ(g.y1, 399 - 27);
}

// 30 - 40 across and 30 - 60 down would both be negative; the sizes stop at 0 instead.
TEST(GraphGeometry, TinyBoxHasNoNegativeSizes) {
    const GraphGeometry g(30, 30, 13, true);
    EXPECT_EQ(g.plotWidth, 0);
    EXPECT_EQ(g.visibleCount, 0);
    EXPECT_EQ(g.upperHeight, 0);
    EXPECT_EQ(g.motionHeight, 0);
}

// The y is floor(379 - v * 359). 1.2 would give -52 and is held at 20, while -0.1 gives 414, below
// the plot, and stays there. Minus infinity becomes a finite number that fits an int.
TEST(GraphGeometry, Sto2ScaleClampsOnlyAtTheTop) {
    const GraphGeometry g(836, 399, 13, false);
    struct Case {
        double v;
        int y;
    } cases[] = {{1.0, 20},
                 {0.0, 379},
                 {0.5, static_cast<int>(std::floor(379 - 0.5 * 359))},
                 {1.2, 20},
                 {kNaN, 20},
                 {-0.1, static_cast<int>(std::floor(379 + 35.9))},
                 {-std::numeric_limits<double>::infinity(), 1'000'000}};
    for (const auto& c : cases)
        EXPECT_EQ(g.sto2Y(c.v), c.y) << c.v;
}

// The axis runs from 0.3 at the top to -0.1 at the bottom, so zero lies three quarters down, at 20
// + 269 = 289.
TEST(GraphGeometry, HaemoglobinScaleAtX1) {
    const GraphGeometry g(836, 399, 13, false);
    const double c = GraphGeometry::hbScale(2);
    EXPECT_EQ(c, 1.0);
    EXPECT_EQ(g.hbY(0.3, c), g.y0);
    EXPECT_EQ(g.hbY(0.0, c), g.gridY(3));
    EXPECT_EQ(g.hbY(0.35, c), g.y0);
    EXPECT_EQ(g.hbY(-0.2, c), g.y1);
    EXPECT_EQ(g.hbY(-0.1, c), g.y1);
    EXPECT_EQ(g.hbY(kNaN, c), g.y0);
}

TEST(GraphGeometry, HaemoglobinScaleFactors) {
    struct Case {
        int amp;
        double c;
    } cases[] = {{0, 4.0}, {1, 2.0}, {2, 1.0}, {3, 0.5}, {4, 0.25}};
    const GraphGeometry g(836, 399, 13, false);
    for (const auto& k : cases) {
        EXPECT_EQ(GraphGeometry::hbScale(k.amp), k.c);
        // The top of the axis is 0.3c in every scale, the line k = 3 is zero.
        EXPECT_EQ(g.hbY(0.3 * k.c, k.c), g.y0);
        EXPECT_EQ(g.hbY(0.0, k.c), g.gridY(3));
    }
}

TEST(GraphGeometry, RawScale) {
    const GraphGeometry g(836, 399, 13, false);
    EXPECT_EQ(g.rawY(65535), g.y0);
    EXPECT_EQ(g.rawY(60000), g.y0);
    EXPECT_EQ(g.rawY(0), g.y1);
    // Integer division: 179.5 is cut to 179.
    EXPECT_EQ(g.rawY(30000), g.y0 + (30000 * 359) / 60000);
}

TEST(GraphGeometry, MotionScaleIsLimitedToItsPlot) {
    const GraphGeometry g(836, 399, 13, true);
    const int yc = (g.y2 + g.y3) / 2;
    EXPECT_EQ(g.motionY(0.0, 2), yc);
    EXPECT_EQ(g.motionY(1.0, 2), static_cast<int>(std::floor(yc - 56.5 / 2)));
    EXPECT_EQ(g.motionY(5.0, 2), g.y2);
    EXPECT_EQ(g.motionY(-5.0, 2), g.y3);
    EXPECT_EQ(g.motionY(kNaN, 2), g.y2);
}

// A following view starts at 1000 - 398 = 602, but not below 0. Otherwise the position counts only
// while the flag before it is set.
TEST(GraphGeometry, ViewStart) {
    EXPECT_EQ(GraphGeometry::viewStart(true, 1000, 398, false, 0), 602);
    EXPECT_EQ(GraphGeometry::viewStart(true, 300, 398, false, 0), 0);
    EXPECT_EQ(GraphGeometry::viewStart(false, 1000, 398, true, 250), 250);
    EXPECT_EQ(GraphGeometry::viewStart(false, 1000, 398, false, 250), 0);
}

TEST(GraphGeometry, SampleUnderAClick) {
    EXPECT_EQ(GraphGeometry::sampleAtX(20, 836, 300), 300);
    EXPECT_EQ(GraphGeometry::sampleAtX(19, 836, 300), -1);
    EXPECT_EQ(GraphGeometry::sampleAtX(23, 836, 300), 301);
    EXPECT_EQ(GraphGeometry::sampleAtX(816, 836, 0), 398);
    EXPECT_EQ(GraphGeometry::sampleAtX(817, 836, 0), -1);
}

// A following live view that only gained samples: the pixels move 2 per sample that left the view,
// the strips reach from the margin and from the oldest new sample; anything else draws in full.
TEST(ScrollStepTest, MovesOnlyAPureAppend) {
    struct Case {
        const char* what;
        int start, shownStart;
        std::array<int, kMaxChannels> counts, shownCounts;
        std::optional<ScrollStep> expected;
    };
    // Box 836 wide, reach 10: 398 samples across, so start = count - 398.
    const Case cases[] = {
        {"one sample each", 603, 602, {1001, 1001}, {1000, 1000}, ScrollStep{2, 30, 20 + 2 * (999 - 603) - 10}},
        {"three at once", 605, 602, {1003, 1003}, {1000, 1000}, ScrollStep{6, 30, 20 + 2 * (999 - 605) - 10}},
        {"one channel ahead: the other's end counts", 604, 602, {1002, 1000}, {1000, 998},
         ScrollStep{4, 30, 20 + 2 * (997 - 604) - 10}},
        {"filling, not moving", 0, 0, {101, 101}, {100, 100}, ScrollStep{0, 30, 20 + 2 * 99 - 10}},
        {"a count fell (new record)", 603, 602, {1001, 10}, {1000, 1000}, std::nullopt},
        {"nothing grew", 602, 602, {1000, 1000}, {1000, 1000}, std::nullopt},
        {"the view went back", 500, 602, {1001, 1001}, {1000, 1000}, std::nullopt},
        {"every old sample left the view", 1300, 602, {1698, 1698}, {1000, 1000}, std::nullopt},
    };
    // With one sample each, the last old sample 999 sits at 20 + 2 * 396 = 812, and the second
    // strip starts 10 before it, at 802. With channels of unequal length the shorter old end
    // decides: 998 samples give 997.
    for (const Case& c : cases)
        EXPECT_EQ(scrollStep(c.start, c.shownStart, c.counts, c.shownCounts, 2, 10, 836), c.expected) << c.what;
    // A second channel that is not measured does not count.
    EXPECT_TRUE(scrollStep(603, 602, {1001, 0}, {1000, 5}, 1, 10, 836).has_value());
}
