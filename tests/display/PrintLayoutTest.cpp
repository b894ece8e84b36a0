#include "graph/PrintLayout.h"

#include <gtest/gtest.h>

using namespace mirava;

TEST(PrintLayout, FitsThePictureIntoEightyPercentOfThePage) {
    struct Case {
        int pageW, pageH, imageW, imageH;
        PrintRect rect;
    } cases[] = {
        {4960, 7016, 1000, 600, {496, 701, 4464, 3081}},             // the width limits
        {4960, 7016, 600, 1000, {496, 701, 496 + 3367, 701 + 5612}}, // the height limits
        {1000, 1000, 500, 500, {100, 100, 900, 900}},
        {4960, 7016, 0, 600, {496, 701, 496, 701}}, // nothing to print
    };
    for (const auto& c : cases) {
        const PrintRect r = printTarget(c.pageW, c.pageH, c.imageW, c.imageH);
        EXPECT_EQ(r.left, c.rect.left);
        EXPECT_EQ(r.top, c.rect.top);
        EXPECT_EQ(r.right, c.rect.right);
        EXPECT_EQ(r.bottom, c.rect.bottom);
    }
}

TEST(PrintLayout, TurnsThePageToTheOrientationThePictureFillsBest) {
    struct Case {
        int imageW, imageH;
        bool landscape;
    } cases[] = {
        {1008, 541, true},   // the window: wider than tall
        {541, 1008, false},  // taller than wide
        {1000, 1000, false}, // square: the same either way, portrait kept
        {0, 600, false},     // nothing to print
    };
    for (const auto& c : cases) {
        EXPECT_EQ(landscapeFitsBetter(4960, 7016, c.imageW, c.imageH), c.landscape) << c.imageW << "x" << c.imageH;
        // Given the page either way round, the answer is the same.
        EXPECT_EQ(landscapeFitsBetter(7016, 4960, c.imageW, c.imageH), c.landscape) << c.imageW << "x" << c.imageH;
    }
}
