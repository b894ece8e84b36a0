// Watching a channel: baselines, limits with their delay, time and area below the low limit, and
// the rows left for the events sidecar. Figures are worked out by hand in the comments.
#include "monitoring/Monitor.h"

#include "record/MeasurementRecord.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace mirava::monitoring {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kMissing = -1000.0; ///< stands for an empty block in a table
constexpr double kError = -2000.0;   ///< stands for a sample with the measurement-error bit

SampleRecord sampleOf(double percent, std::uint8_t counter = 0) {
    SampleRecord s{};
    s.counter = counter;
    if (percent == kMissing) return s; // every value 0: the empty block of a file
    s.batt = 3.0f;
    s.OXHb = 0.3f;
    s.DXHb = 0.1f;
    s.TOHb = 0.4f;
    s.StO2 = static_cast<float>((percent == kError ? 70.0 : percent) / 100.0);
    if (percent == kError) s.flags = flag::kMeasureError | flag::kNG1;
    return s;
}

std::vector<SampleRecord> samplesOf(const std::vector<double>& percents) {
    std::vector<SampleRecord> out;
    for (std::size_t i = 0; i < percents.size(); ++i)
        out.push_back(sampleOf(percents[i], static_cast<std::uint8_t>(i)));
    return out;
}

/// A record at 1 s per sample with these StO2 values (percent) on each channel given.
void fillRecord(MeasurementRecord& r, const std::vector<std::vector<double>>& channels) {
    RealModeSettings s;
    s.channelCount = static_cast<int>(channels.size());
    s.rateIndex = 4; // 1000 ms
    r.resetForRealMode(s);
    for (std::size_t ch = 0; ch < channels.size(); ++ch)
        for (std::size_t i = 0; i < channels[ch].size(); ++i) {
            r.latest[ch] = sampleOf(channels[ch][i], static_cast<std::uint8_t>(i));
            r.append(static_cast<int>(ch));
        }
}

struct BaselineCase {
    const char* name;
    std::vector<double> values;
    int last;
    int window;
    std::optional<double> expected;
};

TEST(Baseline, MeanOfTheUsableSamplesOfTheWindowEndingAtTheSample) {
    const std::vector<BaselineCase> cases{
        {"shorter than the window", {70, 72, 74}, 2, 600, 72.0},
        {"the window cuts the oldest", {50, 70, 80}, 2, 2, 75.0},
        {"ends at a sample before the last", {60, 70, 80, 90}, 1, 600, 65.0},
        {"error flag left out", {70, kError, 74}, 2, 600, 72.0},
        {"empty block left out", {70, kMissing, 80}, 2, 600, 75.0},
        {"off scale and not a number left out", {70, 150, -5, kNaN, 80}, 4, 600, 75.0},
        {"only unusable samples", {kError, kMissing, 150}, 2, 600, std::nullopt},
        {"before any sample", {70}, -1, 600, std::nullopt},
        {"last past the end is the end", {60, 80}, 9, 600, 70.0},
    };
    for (const auto& c : cases) {
        const auto samples = samplesOf(c.values);
        const auto b = baselineEndingAt(samples, c.last, c.window);
        ASSERT_EQ(b.has_value(), c.expected.has_value()) << c.name;
        if (b) {
            EXPECT_NEAR(*b, *c.expected, 1e-4) << c.name;
        }
    }
    EXPECT_EQ(baselineWindowSamples(50), 600);
    EXPECT_EQ(baselineWindowSamples(1000), 30);
    EXPECT_EQ(baselineWindowSamples(5000), 6);
}

TEST(Baseline, ChangeIsRelativeToTheBaseline) {
    EXPECT_NEAR(*relativeChange(60.0, 75.0), -20.0, 1e-9);
    EXPECT_NEAR(*relativeChange(82.5, 75.0), 10.0, 1e-9);
    EXPECT_FALSE(relativeChange(std::nullopt, 75.0));
    EXPECT_FALSE(relativeChange(60.0, std::nullopt));
    EXPECT_FALSE(relativeChange(60.0, 0.0));
}

struct DetectorCase {
    const char* name;
    double delay;
    // One sample a second from t = 0: 'b' beyond, 'i' inside, '-' cannot be judged.
    const char* input;
    // The change at each sample: '.' none, 'B' began, 'E' ended.
    const char* expected;
    int onset;  ///< sample the last crossing is dated from (-1: none)
    int end;    ///< sample the last end is dated from (-1: none)
};

TEST(LimitDetector, CountsACrossingOnlyAfterTheDelayBothWays) {
    const std::vector<DetectorCase> cases{
        {"no delay", 0, "ibbiib", ".B.E.B", 5, 3},
        {"5 s: begins at the sixth sample beyond", 5, "ibbbbbbb", "......B.", 1, -1},
        {"5 s: not for four seconds", 5, "ibbbbbiiii", "..........", -1, -1},
        {"flapping restarts the wait", 5, "bbbibbbbbb", ".........B", 4, -1},
        {"ends after 5 s inside", 5, "bbbbbbiiiiii", ".....B.....E", 0, 6},
        {"a dip out during the end wait", 5, "bbbbbbiiibiiiiii", ".....B.........E", 0, 10},
        {"a missing sample restarts the wait", 2, "bb-bbb", ".....B", 3, -1},
        {"a missing sample keeps a crossing", 0, "b--b", "B...", 0, -1},
    };
    for (const auto& c : cases) {
        LimitDetector d(c.delay);
        std::string got;
        for (int i = 0; c.input[i] != '\0'; ++i) {
            std::optional<bool> beyond;
            if (c.input[i] != '-') beyond = c.input[i] == 'b';
            const auto change = d.feed(i, i, beyond);
            got += change == LimitDetector::Change::Began ? 'B' : change == LimitDetector::Change::Ended ? 'E' : '.';
        }
        EXPECT_EQ(got, c.expected) << c.name;
        if (c.onset >= 0) {
            EXPECT_EQ(d.onsetSample(), c.onset) << c.name;
        }
        if (c.end >= 0) {
            EXPECT_EQ(d.endSample(), c.end) << c.name;
        }
    }
}

struct AreaCase {
    const char* name;
    std::vector<double> values; // one a second; kMissing / kError break the trace
    double limit;
    double seconds;
    double percentSeconds;
    std::vector<std::pair<double, double>> spans; ///< onset and end of each stretch below
};

TEST(BelowLimitArea, TrapezoidsBetweenUsableSamplesCutAtTheLimit) {
    const std::vector<AreaCase> cases{
        // 60->40 crosses at 0.5 s: 0.5 s, 10/2 x 0.5 = 2.5; 40->40: 1 s, 10; 40->60: 0.5 s, 2.5.
        {"down and up again", {60, 40, 40, 60}, 50, 2.0, 15.0, {{0.5, 2.5}}},
        // 45->35: 1 s, (5 + 15)/2 = 10.
        {"all below", {45, 35}, 50, 1.0, 10.0, {{0, 1}}},
        {"all above", {55, 60, 51}, 50, 0.0, 0.0, {}},
        // A gap inside the episode: 40->40 (10), broken, 40->40 (10); the 2 s across it count nothing.
        {"empty block inside", {40, 40, kMissing, 40, 40}, 50, 2.0, 20.0, {{0, 1}, {3, 4}}},
        {"error flag inside", {40, 40, kError, 40, 40}, 50, 2.0, 20.0, {{0, 1}, {3, 4}}},
        // Ending below: 60->50 touches the limit (nothing), 50->45: 1 s, (0 + 5)/2 = 2.5.
        {"the record ends below", {60, 50, 45}, 50, 1.0, 2.5, {{1, 2}}},
        // 30->70 is below from 0 to 0.5 s: 20/2 x 0.5 = 5.
        {"a steep crossing", {30, 70}, 50, 0.5, 5.0, {{0, 0.5}}},
        {"one sample alone", {kMissing, 30, kMissing}, 50, 0.0, 0.0, {}},
    };
    for (const auto& c : cases) {
        BelowLimitArea a;
        for (std::size_t i = 0; i < c.values.size(); ++i) {
            const SampleRecord s = sampleOf(c.values[i]);
            a.feed(static_cast<double>(i), usableSto2Percent(s), c.limit);
        }
        EXPECT_NEAR(a.seconds(), c.seconds, 1e-4) << c.name;
        EXPECT_NEAR(a.percentMinutes(), c.percentSeconds / 60.0, 1e-5) << c.name;
        // The stretches: where the trace went below and came back (or broke); they add up.
        ASSERT_EQ(a.spans().size(), c.spans.size()) << c.name;
        double seconds = 0.0, area = 0.0;
        for (std::size_t k = 0; k < c.spans.size(); ++k) {
            EXPECT_NEAR(a.spans()[k].onsetSeconds, c.spans[k].first, 1e-4) << c.name << " " << k;
            EXPECT_NEAR(a.spans()[k].endSeconds, c.spans[k].second, 1e-4) << c.name << " " << k;
            seconds += a.spans()[k].seconds();
            area += a.spans()[k].percentMinutes;
        }
        EXPECT_NEAR(seconds, a.seconds(), 1e-9) << c.name;
        EXPECT_NEAR(area, a.percentMinutes(), 1e-9) << c.name;
        // Open only when the trace still lies below at its last sample.
        if (!c.spans.empty()) EXPECT_EQ(a.spans().back().open, c.values.back() >= 0 && c.values.back() < c.limit) << c.name;
    }
}

TEST(ChannelMonitor, LostPacketsBreakTheAreaLikeAGap) {
    // Counters 0, 1, then 5, 6: three packets lost between the second and the third sample.
    ChannelLimits limits;
    limits.lowOn = true;
    limits.lowPercent = 50;
    ChannelMonitor m;
    m.reset(limits, 0, 1000);
    const std::vector<std::pair<double, std::uint8_t>> samples{{40, 0}, {40, 1}, {40, 5}, {40, 6}};
    for (std::size_t i = 0; i < samples.size(); ++i)
        m.feed(static_cast<int>(i), static_cast<double>(i), sampleOf(samples[i].first, samples[i].second), false);
    EXPECT_NEAR(m.belowLow().seconds(), 2.0, 1e-9);
    EXPECT_NEAR(m.belowLow().percentMinutes(), 20.0 / 60.0, 1e-6);
}

TEST(ChannelMonitor, RelativeLimitNeedsABaselineAndBothLimitsRunAtOnce) {
    ChannelLimits limits;
    limits.lowOn = true;
    limits.lowPercent = 55;
    limits.relativeOn = true;
    limits.relativePercent = 20; // baseline 75: below 60
    ChannelMonitor m;
    m.reset(limits, 2, 1000);
    int i = 0;
    auto step = [&](double v) {
        const bool changed = m.feed(i, static_cast<double>(i), sampleOf(v, static_cast<std::uint8_t>(i)), false);
        ++i;
        return changed;
    };
    // Without a baseline a fall to 58 raises nothing.
    for (int k = 0; k < 5; ++k)
        EXPECT_FALSE(step(58));
    EXPECT_FALSE(m.anyCrossed());
    ASSERT_FALSE(m.setBaseline(75.0, i - 1));
    // 58 < 60: the relative limit after 2 s (samples 5, 6, 7).
    EXPECT_FALSE(step(58));
    EXPECT_FALSE(step(58));
    EXPECT_TRUE(step(58));
    EXPECT_TRUE(m.crossed(LimitKind::Relative));
    EXPECT_FALSE(m.crossed(LimitKind::Low));
    // 50 is below both: the low limit joins 2 s later; the low one is named first.
    EXPECT_FALSE(step(50));
    EXPECT_FALSE(step(50));
    EXPECT_TRUE(step(50));
    EXPECT_TRUE(m.crossed(LimitKind::Low));
    EXPECT_EQ(m.firstCrossed(), LimitKind::Low);
    // Clearing the baseline ends the relative crossing at once; the low one stays.
    EXPECT_TRUE(m.setBaseline(std::nullopt, i - 1));
    EXPECT_FALSE(m.crossed(LimitKind::Relative));
    EXPECT_TRUE(m.crossed(LimitKind::Low));
    ASSERT_EQ(m.episodes().size(), 2u);
    EXPECT_EQ(m.episodes()[0].kind, LimitKind::Relative);
    EXPECT_EQ(m.episodes()[0].onsetSample, 5);
    EXPECT_FALSE(m.episodes()[0].open);
    EXPECT_NEAR(m.episodes()[0].limitPercent, 60.0, 1e-9);
    EXPECT_EQ(m.episodes()[1].kind, LimitKind::Low);
    EXPECT_EQ(m.episodes()[1].onsetSample, 8);
    EXPECT_TRUE(m.episodes()[1].open);
}

TEST(ChannelMonitor, HighLimit) {
    ChannelLimits limits;
    limits.highOn = true;
    limits.highPercent = 90;
    ChannelMonitor m;
    m.reset(limits, 0, 1000);
    EXPECT_FALSE(m.feed(0, 0, sampleOf(90), false)); // on the limit is inside
    EXPECT_TRUE(m.feed(1, 1, sampleOf(91), false));
    EXPECT_EQ(m.firstCrossed(), LimitKind::High);
    EXPECT_TRUE(m.feed(2, 2, sampleOf(80), false));
    EXPECT_FALSE(m.anyCrossed());
}

TEST(Monitor, LiveAndWholeRecordRunsAgreeAndLeaveTheSidecarRows) {
    // One sample a second: 40 s at 75, a fall to 45 over ten samples, 10 s down, the record ends there.
    std::vector<double> ch1(40, 75.0);
    for (int k = 1; k <= 10; ++k)
        ch1.push_back(75.0 - 3.0 * k);
    for (int k = 0; k < 10; ++k)
        ch1.push_back(45.0);
    const std::vector<double> ch2(60, 70.0);
    MeasurementRecord record;
    fillRecord(record, {ch1, ch2});

    AlarmSettings settings;
    settings.delaySeconds = 5;
    settings.channel[0].relativeOn = true; // 20 % of 75: below 60 from sample 45 (57)
    settings.channel[0].lowOn = true;      // below 50 from sample 48 (48)
    settings.channel[0].lowPercent = 50;
    settings.channel[1].relativeOn = true;

    // Live: fed as decoding stores them, with the baseline set at sample 39.
    MeasurementRecord live;
    RealModeSettings rs;
    rs.channelCount = 2;
    rs.rateIndex = 4;
    live.resetForRealMode(rs);
    Monitor m;
    m.setSettings(settings, live);
    m.start(live);
    int changes = 0;
    for (std::size_t i = 0; i < ch1.size(); ++i) {
        for (int ch = 0; ch < 2; ++ch) {
            live.latest[static_cast<std::size_t>(ch)] = record.samples(ch)[i];
            live.append(ch);
            changes += m.sampleStored(live, ch) ? 1 : 0;
        }
        if (i == 39) {
            EXPECT_EQ(m.setBaselines(live, -1, true), 2);
        }
    }
    EXPECT_EQ(changes, 2);
    EXPECT_NEAR(*m.channel(0).baseline(), 75.0, 1e-4);
    EXPECT_TRUE(m.channel(0).crossed(LimitKind::Relative));
    EXPECT_TRUE(m.channel(0).crossed(LimitKind::Low));
    EXPECT_FALSE(m.channel(1).anyCrossed());

    // Over the whole record, with the same mark: the same episodes and figures.
    Monitor whole;
    whole.setSettings(settings, record);
    EXPECT_EQ(whole.setBaselines(record, 39, false), 2);
    for (int ch = 0; ch < 2; ++ch) {
        const auto& a = m.channel(ch).episodes();
        const auto& b = whole.channel(ch).episodes();
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t k = 0; k < a.size(); ++k) {
            EXPECT_EQ(a[k].kind, b[k].kind);
            EXPECT_EQ(a[k].onsetSample, b[k].onsetSample);
        }
    }
    // Below 50 from 47.33 s (51 -> 48 crosses a third of the way) to the end at 59 s: 11.667 s.
    // Area: 51 -> 48 from 47.33 s: 2/2 x 0.667 = 0.667; 48 -> 45: (2 + 5)/2 = 3.5; ten seconds at
    // 45: 50; in all 54.167 %·s = 0.903 %·min.
    EXPECT_NEAR(whole.channel(0).belowLow().seconds(), 11.0 + 2.0 / 3.0, 1e-3);
    EXPECT_NEAR(whole.channel(0).belowLow().percentMinutes(), (2.0 / 3.0 + 3.5 + 50.0) / 60.0, 1e-4);

    const auto rows = monitoringSidecarRows(whole, record);
    std::vector<std::string> got;
    for (const SidecarRow& r : rows)
        got.push_back(r.trialType + " " + decimalText(r.onset, 2) + " " + decimalText(r.duration, 2) + " " +
                      r.value + " " + std::to_string(r.sample) + " " + r.source);
    const std::vector<std::string> expected{
        "baseline_ch1 39 0 75 39 monitor",
        "baseline_ch2 39 0 70 39 monitor",
        // The open episodes end at the last sample (59 s).
        "alarm_relative_ch1 45 14 60 45 monitor",
        // The stretch below from the crossing at 47.33 s to the last sample, its sample the first
        // below (48); the totals are not rows.
        "below_low_ch1 47.33 11.67 0.903 48 monitor",
        "alarm_low_ch1 48 11 50 48 monitor",
    };
    EXPECT_EQ(got, expected);
}

TEST(Monitor, ClearingABaselineOnAFileKeepsItsEarlierPart) {
    MeasurementRecord record;
    fillRecord(record, {std::vector<double>(100, 70.0)});
    Monitor m;
    m.recordReplaced(record);
    m.setBaselines(record, 30, false);
    m.clearBaselines(record, 60, false);
    EXPECT_FALSE(m.baselineAt(0, 29));
    EXPECT_NEAR(*m.baselineAt(0, 30), 70.0, 1e-4);
    EXPECT_NEAR(*m.baselineAt(0, 59), 70.0, 1e-4);
    EXPECT_FALSE(m.baselineAt(0, 60));
    EXPECT_FALSE(m.channel(0).baseline());
    // A new file forgets them.
    m.recordReplaced(record);
    EXPECT_TRUE(m.baselineMarks(0).empty());
}

TEST(AlarmSettings, LimitedToTheirRanges) {
    AlarmSettings s;
    s.delaySeconds = 99;
    s.channel[1].lowPercent = 130;
    s.channel[0].highPercent = kNaN;
    const AlarmSettings l = s.limited();
    EXPECT_EQ(l.delaySeconds, 30);
    EXPECT_EQ(l.channel[1].lowPercent, 100.0);
    EXPECT_EQ(l.channel[0].highPercent, 0.0);
    EXPECT_FALSE(AlarmSettings{}.anyOn());
}

} // namespace
} // namespace mirava::monitoring

namespace mirava::monitoring {
namespace {

// A measurement at 1 s whose sensor lost 20 s: live, the record holds the lost moments as empty
// blocks, so "the last 30 s" of a baseline is 30 s of time (10 lost, 20 received), not the last 30
// samples received; and the live run of watching equals the run over the record afterwards.
TEST(Monitor, ALostStretchIsTimeForTheBaselineAndTheLiveRunEqualsTheRecordsRun) {
    MeasurementRecord live;
    RealModeSettings rs;
    rs.channelCount = 1;
    rs.rateIndex = 4; // 1000 ms
    live.resetForRealMode(rs);
    AlarmSettings settings;
    settings.delaySeconds = 0;
    settings.channel[0].lowOn = true;
    settings.channel[0].lowPercent = 60;
    Monitor m;
    m.setSettings(settings, live);
    m.start(live);
    const DateTime t0 = 45000.0;
    auto arrive = [&](int second, double percent) {
        SampleRecord s = sampleOf(percent, static_cast<std::uint8_t>(second));
        s.time = addMilliseconds(t0, second * 1000LL + 40);
        live.latest[0] = s;
        live.append(0);
        m.sampleStored(live, 0);
    };
    for (int t = 0; t < 100; ++t) arrive(t, t >= 90 ? 55.0 : 50.0);
    for (int t = 120; t < 140; ++t) arrive(t, 80.0); // seconds 100..119 lost
    ASSERT_EQ(live.sampleCount[0], 140);
    EXPECT_EQ(m.setBaselines(live, -1, true), 1);
    EXPECT_NEAR(*m.channel(0).baseline(), 80.0, 1e-4) << "the 30 s window holds 10 lost seconds and 20 at 80 %";
    // Below 60 %: seconds 0..99 (50 %, 55 %), nothing across the loss.
    EXPECT_NEAR(m.channel(0).belowLow().seconds(), 99.0, 1e-9);

    Monitor again;
    again.setSettings(settings, live);
    again.recordReplaced(live);
    EXPECT_EQ(again.channel(0).belowLow().seconds(), m.channel(0).belowLow().seconds());
    EXPECT_EQ(again.channel(0).episodes().size(), m.channel(0).episodes().size());
}

} // namespace
} // namespace mirava::monitoring
