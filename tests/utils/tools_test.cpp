/*
 * Checks three independent static helpers: turning integers into padded text, splitting strings
 * and computing the angle from one point to another. The tests are mostly tables of inputs and
 * expected results, with the input added to each failure message. No fixture or shared state is
 * needed.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "utils/OroTools.h"

namespace {

using Pieces = std::vector<std::string>;

TEST(OroToolsTest, IntToStrGivesPlainDecimalAndPadsOnlyUpToAPositiveWidth) {
    struct Case {
        int value, width;
        const char* text;
    };
    // The width is a minimum, filled with leading zeros: 42 at width 5 becomes "00042", while
    // 12345 at width 3 is not cut. Widths of 0 and -1 mean no padding.
    for (const Case& c :
         {Case{42, -1, "42"}, Case{-7, -1, "-7"}, Case{0, -1, "0"}, Case{INT_MIN, -1, "-2147483648"},
          Case{INT_MAX, 0, "2147483647"}, Case{42, 5, "00042"}, Case{12345, 3, "12345"}, Case{7, 1, "7"}}) {
        EXPECT_EQ(OroTools::oroIntToStr(c.value, c.width), c.text) << c.value << " width " << c.width;
    }
}

TEST(OroToolsTest, SplitKeepsInnerAndLeadingEmptyPiecesButNoTrailingOne) {
    struct Case {
        const char* text;
        const char* delimiter;
        Pieces pieces;
    };
    // A piece is dropped only when it is empty and stands last: "a#b#" gives two pieces, "#a"
    // keeps its empty first one, and "#" alone gives one empty piece.
    const Case cases[] = {
        {"a#b#c", "#", {"a", "b", "c"}},
        {"a#b#", "#", {"a", "b"}},
        {"#a", "#", {"", "a"}},
        {"a##b", "#", {"a", "", "b"}},
        {"abc", "#", {"abc"}},
        {"", "#", {}},
        {"#", "#", {""}},
        {"1=-1=57", "=", {"1", "-1", "57"}},
        {"a<>b<><>c", "<>", {"a", "b", "", "c"}},  // a delimiter of several characters
        {"abc", "", {"abc"}},                      // nothing to split at: the whole text, and no hang
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OroTools::oroSplit(c.text, c.delimiter), c.pieces)
            << '"' << c.text << "\" by \"" << c.delimiter << '"';
    }
}

TEST(OroToolsTest, RotateAngleTurnsAnUpwardPictureClockwiseTowardsTheTarget) {
    struct Case {
        stage::Vec2 from, to;
        float degrees;
    };
    // Degrees count from straight up, positive clockwise and negative to the left. From (100, 40)
    // to (90, 50) the difference is (-10, 10), up and left in equal parts, hence -45.
    const Case cases[] = {
        {{0, 0}, {0, 10}, 0},    {{0, 0}, {10, 0}, 90},      {{0, 0}, {0, -10}, 180},
        {{0, 0}, {-10, 0}, -90}, {{0, 0}, {10, 10}, 45},     {{0, 0}, {-10, -10}, -135},
        {{5, 5}, {5, 6}, 0},     {{100, 40}, {90, 50}, -45},  // only the difference counts
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(OroTools::oroRotateAngle(c.from, c.to), c.degrees, 1e-4)
            << "(" << c.from.x << ", " << c.from.y << ") -> (" << c.to.x << ", " << c.to.y << ")";
    }
}

TEST(OroToolsTest, RotateAngleBetweenCoincidingPointsIsZeroNotNaN) {
    // Two equal points have no direction, so a formula that divides by their distance would give
    // NaN here.
    for (const stage::Vec2 p : {stage::Vec2(0, 0), stage::Vec2(-3.5f, 12)}) {
        const float angle = OroTools::oroRotateAngle(p, p);
        EXPECT_FALSE(std::isnan(angle));
        EXPECT_EQ(angle, 0.0f);
    }
}

}  // namespace
