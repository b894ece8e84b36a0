/*
 * Pins down the date-time scale: a count of days from 1899-12-30 whose fraction is the time of
 * day. Calendar parts are encoded to that number, shifted by milliseconds and decoded again, and
 * results are compared exactly wherever a drift of one millisecond would matter. Encoding yields
 * an empty result for an impossible moment, so the tests dereference it only for real dates.
 */
#include "record/DateTime.h"

#include <gtest/gtest.h>

#include <limits>

using namespace mirava;

TEST(DateTime, EpochAndKnownDates) {
    EXPECT_EQ(*encodeDateTime({1899, 12, 30, 0, 0, 0, 0}), 0.0);
    EXPECT_EQ(*encodeDateTime({1900, 1, 1, 0, 0, 0, 0}), 2.0);
    // 2020-10-20 is day 44124 of the date-time scale; noon is half a day.
    EXPECT_DOUBLE_EQ(*encodeDateTime({2020, 10, 20, 12, 0, 0, 0}), 44124.5);
    EXPECT_DOUBLE_EQ(*encodeDateTime({2000, 2, 29, 6, 0, 0, 0}), 36585.25);
}

TEST(DateTime, RejectsMomentsThatDoNotExist) {
    // Each entry has one field just outside its range, such as hour 24 or millisecond 1000, while
    // the others stay valid.
    const DateTimeParts bad[] = {{2021, 2, 29, 0, 0, 0, 0}, {2020, 2, 30, 0, 0, 0, 0}, {2020, 4, 31, 0, 0, 0, 0},
                                 {2020, 13, 1, 0, 0, 0, 0}, {2020, 1, 0, 0, 0, 0, 0},  {2020, 1, 1, 24, 0, 0, 0},
                                 {2020, 1, 1, 0, 60, 0, 0}, {2020, 1, 1, 0, 0, 60, 0}, {2020, 1, 1, 0, 0, 0, 1000}};
    for (const auto& p : bad) EXPECT_FALSE(encodeDateTime(p)) << p.year << '-' << p.month << '-' << p.day;
    EXPECT_TRUE(encodeDateTime({2024, 2, 29, 23, 59, 59, 999}));
    EXPECT_TRUE(encodeDateTime({1900, 2, 28, 0, 0, 0, 0}));
    // 1900 is divisible by 100 but not by 400, so it has no 29 February, unlike 2000 above.
    EXPECT_FALSE(encodeDateTime({1900, 2, 29, 0, 0, 0, 0}));
}

TEST(DateTime, DecodeRoundTripsToTheMillisecond) {
    // The 1899 case lies before day zero, so decoding must also recover the time of day there.
    const DateTimeParts cases[] = {{2020, 10, 20, 12, 34, 56, 789}, {1999, 12, 31, 23, 59, 59, 999},
                                   {2024, 2, 29, 0, 0, 0, 1},        {1899, 12, 29, 18, 0, 0, 0},
                                   {2099, 1, 1, 0, 0, 0, 0}};
    for (const auto& p : cases) {
        const DateTimeParts q = decodeDateTime(*encodeDateTime(p));
        EXPECT_EQ(std::tie(q.year, q.month, q.day, q.hour, q.minute, q.second, q.msec),
                  std::tie(p.year, p.month, p.day, p.hour, p.minute, p.second, p.msec));
    }
}

TEST(DateTime, MillisecondOffsetsAreExactAndUnboundedByADay) {
    const DateTime start = *encodeDateTime({2020, 10, 20, 23, 59, 59, 950});
    // 50 ms steps summed one at a time do not drift.
    DateTime t = start;
    // 576,000 steps of 50 ms make 8 hours, and the first one already crosses midnight.
    for (int i = 0; i < 576'000; ++i) t = addMilliseconds(t, 50);
    EXPECT_EQ(toMilliseconds(t) - toMilliseconds(start), 576'000LL * 50);
    EXPECT_EQ(addMilliseconds(start, 576'000LL * 50), t);
    // 100,000 s past the start lands on the next day but one, at the right time of day.
    const DateTimeParts p = decodeDateTime(addMilliseconds(start, 100'000'000));
    // 100,000 s is 1 day 3:46:40; added to 23:59:59.950 on the 20th it gives 3:46:39.950 on the
    // 22nd.
    EXPECT_EQ(std::tie(p.year, p.month, p.day, p.hour, p.minute, p.second, p.msec),
              std::make_tuple(2020, 10, 22, 3, 46, 39, 950));
    EXPECT_EQ(addMilliseconds(start, 50), *encodeDateTime({2020, 10, 21, 0, 0, 0, 0}));
}

TEST(DateTime, DefaultText) {
    // The hour has no leading zero, and the 600 ms are dropped, not rounded up.
    EXPECT_EQ(formatDateTime(*encodeDateTime({2020, 10, 20, 9, 4, 5, 600})), "2020/10/20 9:04:05");
    EXPECT_EQ(formatDateTime(*encodeDateTime({2021, 1, 2, 23, 59, 59, 0})), "2021/01/02 23:59:59");
}

// Damaged times (a crafted file or journal) are kept to the calendar's range instead of
// overflowing the millisecond arithmetic.
TEST(DateTime, TimesOutsideTheCalendarAreClampedNotOverflowed) {
    const struct {
        double t;
        int year;
    } cases[] = {{std::numeric_limits<double>::quiet_NaN(), 1899},
                 {1e300, 10000},
                 {-1e300, 1},
                 {std::numeric_limits<double>::infinity(), 10000},
                 {-std::numeric_limits<double>::infinity(), 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(decodeDateTime(c.t).year, c.year) << c.t;
        // The largest 64-bit offset is added even to times already at the upper end, so the sum
        // must be limited too.
        EXPECT_EQ(decodeDateTime(addMilliseconds(c.t, std::numeric_limits<std::int64_t>::max())).year >= 1, true);
        EXPECT_FALSE(formatDateTime(c.t).empty());
    }
}
