/*
 * Checks a trailing mean: each value averages a sample and up to window - 1 samples before it. The
 * cases build a list of records, call start() once for the first index and next() for every later
 * one, and compare the results with worked means. A stored NaN or infinity spoils the windows
 * holding it, whereas a missing sample is skipped.
 */
#include "graph/MovingAverage.h"

#include "RecordFill.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

using namespace mirava;

namespace {

std::vector<SampleRecord> series(std::initializer_list<float> values) {
    std::vector<SampleRecord> v;
    for (float f : values)
        v.push_back(test::sample(f, 0.0f));
    return v;
}

// out[k] belongs to sample from + k. start() has to come first, because next() takes no index and
// goes on from the previous position. from must be a valid index: start() runs before the size is
// looked at.
std::vector<double> run(const std::vector<SampleRecord>& s, int window, int from) {
    MovingAverage a(s, &SampleRecord::StO2, window);
    std::vector<double> out{a.start(from)};
    for (int j = from + 1; j < static_cast<int>(s.size()); ++j)
        out.push_back(a.next());
    return out;
}

} // namespace

TEST(MovingAverage, FewerSamplesNearTheStart) {
    const auto s = series({1, 2, 3, 4, 5, 6, 7});
    // Index 3 has only four samples to average, 10 / 4 = 2.5. From index 4 on the window is full,
    // so index 5 drops the 1: (2 + 3 + 4 + 5 + 6) / 5 = 4.
    const auto v = run(s, 5, 0);
    const std::vector<double> expected = {1.0, 1.5, 2.0, 2.5, 3.0, 4.0, 5.0};
    EXPECT_EQ(v, expected);
}

TEST(MovingAverage, StartInTheMiddleSumsTheFullWindow) {
    const auto s = series({1, 2, 3, 4, 5, 6, 7});
    // The first value already looks back past the start: (3 + 4 + 5) / 3 = 4.
    EXPECT_EQ(run(s, 3, 4), (std::vector<double>{4.0, 5.0, 6.0}));
    EXPECT_EQ(run(s, 5, 1), (std::vector<double>{1.5, 2.0, 2.5, 3.0, 4.0, 5.0}));
}

TEST(MovingAverage, WindowOfOneDrawsStoredValues) {
    const auto s = series({0.25f, 0.5f, 0.75f});
    EXPECT_EQ(run(s, 1, 0), (std::vector<double>{0.25, 0.5, 0.75}));
}

TEST(MovingAverage, NotANumberSpoilsOnlyTheWindowsHoldingIt) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The NaN lies in the windows ending at 2, 3 and 4. Index 5 must recover to 5, which a sum
    // that merely subtracts the leaving sample cannot do, as NaN - NaN is NaN.
    const auto s = series({1, 2, nan, 4, 5, 6, 7});
    const auto v = run(s, 3, 0);
    ASSERT_EQ(v.size(), 7u);
    EXPECT_EQ(v[0], 1.0);
    EXPECT_EQ(v[1], 1.5);
    EXPECT_TRUE(std::isnan(v[2]));
    EXPECT_TRUE(std::isnan(v[3]));
    EXPECT_TRUE(std::isnan(v[4]));
    EXPECT_EQ(v[5], 5.0);
    EXPECT_EQ(v[6], 6.0);
}

TEST(MovingAverage, InfinitiesLeaveTheWindowToo) {
    const float inf = std::numeric_limits<float>::infinity();
    const auto s = series({1, inf, 3, 5, -inf, 1, 1});
    const auto v = run(s, 2, 0);
    EXPECT_EQ(v[1], inf);
    EXPECT_EQ(v[2], inf);
    // The infinity has left: (3 + 5) / 2. Subtracting it from an infinite sum would give NaN here.
    EXPECT_EQ(v[3], 4.0);
    EXPECT_EQ(v[4], -inf);
    EXPECT_EQ(v[6], 1.0);
}

// The graph draws only the new samples of a scrolling view: a value must not depend on where the
// view (and so the summing) started.
TEST(MovingAverage, ValueDoesNotDependOnTheViewStart) {
    std::vector<SampleRecord> s;
    std::uint32_t x = 12345;
    for (int i = 0; i < 400; ++i) {
        x = x * 1664525u + 1013904223u;
        // Values of very different sizes make the rounding of a running sum show.
        const float v = static_cast<float>(x >> 8) / 16777216.0f * ((i % 7 == 0) ? 1.0e6f : 1.0e-3f);
        s.push_back(test::sample(v, 0.0f));
        if (i == 200) s.back().StO2 = std::numeric_limits<float>::quiet_NaN();
    }
    for (int window : {1, 3, 5, 11}) {
        const auto fromZero = run(s, window, 0);
        // With the NaN at 200, a start at 205 still holds it in a window of 11 (195 to 205) but
        // not in one of 5 (201 to 205).
        for (int from : {1, 37, 150, 199, 205, 399}) {
            const auto v = run(s, window, from);
            for (std::size_t k = 0; k < v.size(); ++k) {
                const double a = v[k], b = fromZero[static_cast<std::size_t>(from) + k];
                // NaN never equals itself, so a pair of them needs its own test. Other values must
                // match exactly, without a tolerance for rounding.
                EXPECT_TRUE(a == b || (std::isnan(a) && std::isnan(b))) << window << " " << from << " " << k;
            }
        }
    }
}

// Missing samples (an empty block of a file, a measurement error) are left out of the means: a
// window averages its other samples, and one without any valid sample has no value at all.
TEST(MovingAverage, MissingSamplesAreSkippedNotAveragedAsZero) {
    constexpr float kGap = -1.0f;   // an empty block: every value 0
    constexpr float kError = -2.0f; // measurement error: values stored but not valid
    const auto make = [](std::initializer_list<float> values) {
        std::vector<SampleRecord> v;
        for (float f : values) {
            if (f == kGap) {
                v.push_back(SampleRecord{});
            } else {
                // The stored 0.9 shows up if the flag is ignored: after 0.6 the mean would be
                // 0.75, not 0.6.
                v.push_back(test::sample(f == kError ? 0.9f : f, 0.0f));
                if (f == kError) v.back().flags = flag::kMeasureError | flag::kNG2;
            }
        }
        return v;
    };
    constexpr double kNone = -100.0; // no value: present() is false
    struct Case {
        const char* name;
        std::vector<SampleRecord> samples;
        int window;
        int from;
        std::vector<double> expected;
    };
    // In the first case index 2 averages 0.6 and 0.3 to 0.45, dividing by two and not by the
    // window size.
    const Case cases[] = {
        {"a gap in a window of three", make({0.6f, kGap, 0.3f, 0.9f}), 3, 0, {0.6, 0.6, 0.45, 0.6}},
        {"an error-flagged sample is skipped the same way", make({0.6f, kError, 0.3f, 0.9f}), 3, 0, {0.6, 0.6, 0.45, 0.6}},
        {"window of one: the gap has no value", make({0.5f, kGap, kError, 0.25f}), 1, 0, {0.5, kNone, kNone, 0.25}},
        {"a gap longer than the window gives no points inside it",
         make({0.5f, kGap, kGap, kGap, kGap, 0.25f, 0.75f}), 3, 0, {0.5, 0.5, 0.5, kNone, kNone, 0.25, 0.5}},
        {"started inside a gap", make({0.5f, kGap, kGap, kGap, 0.25f}), 3, 3, {kNone, 0.25}},
        {"a record that starts with a gap", make({kGap, kError, 0.5f}), 5, 0, {kNone, kNone, 0.5}},
        {"a zero saturation with a battery is a value, not a gap", make({0.0f, 0.5f}), 3, 0, {0.0, 0.25}},
    };
    for (const Case& c : cases) {
        MovingAverage a(c.samples, &SampleRecord::StO2, c.window);
        std::vector<double> got;
        for (int j = c.from; j < static_cast<int>(c.samples.size()); ++j) {
            // present() is asked after this call, so it tells about the value just returned.
            const double v = j == c.from ? a.start(j) : a.next();
            got.push_back(a.present() ? v : kNone);
            if (!a.present()) EXPECT_TRUE(std::isnan(v)) << c.name << " at " << j;
        }
        ASSERT_EQ(got.size(), c.expected.size()) << c.name;
        for (std::size_t k = 0; k < got.size(); ++k)
            EXPECT_NEAR(got[k], c.expected[k], 1e-6) << c.name << " at " << c.from + static_cast<int>(k);
    }
}
