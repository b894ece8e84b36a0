/*
 * Pins the arithmetic and texts of the time axis with fixed numbers: the step between grid lines,
 * the first line in view, samples turned into seconds, and seconds or dates turned into labels.
 * The tests are independent except inside the last one, which builds a two-channel record and
 * reuses it, so its checks depend on their order.
 */
#include "graph/TimeGrid.h"

#include "RecordFill.h"

#include <gtest/gtest.h>

using namespace mirava;

// At 400 visible the expected steps fit tmax / 8 rounded up to a fixed ladder: 31 * 8 gives 31,
// past the 30 step, so 60. Beyond 86400 the step stays there, and a visible count of 0 gives that
// largest step too.
TEST(TimeGrid, CalcTimeGridSteps) {
    struct Case {
        std::uint32_t tmax;
        int visible;
        std::uint32_t step;
    } cases[] = {{100, 400, 20},
                 {7200, 400, 1200},
                 {2'000'000, 400, 86400},
                 {200, 398, 30},
                 {0, 400, 1},
                 {8, 400, 1},
                 {31 * 8, 400, 60},
                 {1801 * 8, 400, 3600},
                 {86401u * 8, 400, 86400},
                 {4'000'000'000u, 400, 86400},
                 {100, 0, 86400}};
    for (const auto& c : cases)
        EXPECT_EQ(CalcTimeGrid(c.tmax, c.visible), c.step) << c.tmax << " " << c.visible;
}

// A line exactly on the view start is skipped: start 200 with step 100 gives 300, not 200.
TEST(TimeGrid, FirstLineIsAfterTheViewStart) {
    EXPECT_EQ(timegrid::firstGridSample(200, 100), 300);
    EXPECT_EQ(timegrid::firstGridSample(201, 100), 300);
    EXPECT_EQ(timegrid::firstGridSample(0, 120), 120);
    EXPECT_EQ(timegrid::firstGridSample(119, 120), 120);
}

// By the ratios in ElapsedSeconds, 100 samples at rate 0 span 5 s and 120 at rate 5 span 600 s.
TEST(TimeGrid, StepPerRate) {
    for (int rate : {0, 1, 2})
        EXPECT_EQ(timegrid::gridStepSamples(rate), 100);
    for (int rate : {3, 4, 5})
        EXPECT_EQ(timegrid::gridStepSamples(rate), 120);
}

TEST(TimeGrid, ElapsedSeconds) {
    EXPECT_EQ(timegrid::elapsedSecondsAt(0, 300), 15);
    EXPECT_EQ(timegrid::elapsedSecondsAt(5, 576'000), 2'880'000);
    // 19 samples at 20 per second are 0.95 s; the fraction is dropped.
    EXPECT_EQ(timegrid::elapsedSecondsAt(0, 19), 0);
}

TEST(TimeGrid, ElapsedTextGoesPast24Hours) {
    EXPECT_EQ(timegrid::elapsedText(0), "00:00:00");
    EXPECT_EQ(timegrid::elapsedText(3661), "01:01:01");
    EXPECT_EQ(timegrid::elapsedText(25 * 3600 + 3 * 60 + 7), "25:03:07");
    EXPECT_EQ(timegrid::elapsedText(800 * 3600), "800:00:00");
    // Negative spans are held at zero.
    EXPECT_EQ(timegrid::elapsedText(-5), "00:00:00");
}

TEST(TimeGrid, ClockTextIsTheTimeOfDay) {
    const DateTime t = *encodeDateTime({2024, 5, 1, 23, 59, 30, 500});
    EXPECT_EQ(timegrid::clockText(t), "23:59:30");
    // 23:59:30.500 plus a minute wraps past midnight, and the half second is cut off, not rounded
    // up.
    EXPECT_EQ(timegrid::clockText(addMilliseconds(t, 60'000)), "00:00:30");
}

TEST(TimeGrid, TimeLabelReadsTheRecordsLengthWhicheverChannelIsEmphasised) {
    MeasurementRecord r;
    EXPECT_EQ(timegrid::timeLabelText(r), "00:00:00");
    const DateTime t0 = *encodeDateTime({2024, 5, 1, 8, 0, 0, 0});
    // Channel 0 runs 25:03:07, channel 1 starts 2 s later and stops after 1:01.
    test::fill(r, 0, 2, [&](int i) {
        SampleRecord s{};
        s.time = addMilliseconds(t0, i * (25LL * 3600 + 187) * 1000);
        return s;
    });
    test::fill(r, 1, 2, [&](int i) {
        SampleRecord s{};
        // The last sample lies 61.999 s after the channel's first, which must read 1:01, not 1:02.
        s.time = addMilliseconds(t0, 2000 + i * 61'999);
        return s;
    });
    struct Case {
        const char* name;
        int emphasised;
        std::int64_t tickMs; // after t0; -1: no tick
        const char* text;
    };
    const Case cases[] = {
        {"the longer channel, emphasised", 0, -1, "25:03:07"},
        {"the longer channel, the other emphasised", 1, -1, "25:03:07"},
        {"a tick before the newest sample changes nothing", 0, 3'600'000, "25:03:07"},
        {"a tick after the newest sample carries the clock on", 1, (25LL * 3600 + 187 + 33) * 1000, "25:03:40"},
    };
    for (const Case& c : cases) {
        r.emphasised = c.emphasised;
        // A tick of 0.0 stands for no tick.
        const DateTime tick = c.tickMs < 0 ? 0.0 : addMilliseconds(t0, c.tickMs);
        EXPECT_EQ(timegrid::timeLabelText(r, tick), c.text) << c.name;
    }
    // A channel without samples (its start may be stale) does not count.
    r.sampleCount[0] = 0;
    // Were this start counted, an hour before t0, the label would reach 01:01:03 instead of
    // channel 1's own 61 s.
    r.startTime[0] = addMilliseconds(t0, -3'600'000);
    EXPECT_EQ(timegrid::timeLabelText(r), "00:01:01");
}
