// The alarm episode list: each episode's onset, end, whether it still lasts, its limit and the lowest
// StO2 it reached, worked out by hand from a small record of one sample a second.
#include "monitoring/EpisodeList.h"

#include "record/MeasurementRecord.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mirava::monitoring {
namespace {

constexpr double kMissing = -1000.0; ///< an empty block of a file: samples were lost there

SampleRecord sampleOf(double percent, std::uint8_t counter) {
    SampleRecord s{};
    s.counter = counter;
    if (percent == kMissing) return s; // every value 0
    s.batt = 3.0f;
    s.OXHb = 0.3f;
    s.DXHb = 0.1f;
    s.TOHb = 0.4f;
    s.StO2 = static_cast<float>(percent / 100.0);
    return s;
}

/// A two-channel record at 1 s per sample.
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

struct Expected {
    int channel;
    LimitKind kind;
    double onset, end;
    bool open;
    double limit;
    double lowest;
};

TEST(EpisodeList, EveryEpisodeOfBothChannelsWithItsTimesAndLowestValue) {
    // Delay 1 s. Channel 1, low limit 50:
    //  - below at 1 s (45, 40), back at 3 s: closed 1..3 s, lowest 40 (the 61 back inside is not part);
    //  - below at 6 s, samples 8 and 9 lost (their zeros are no values), 30 at 10 s, back at 12 s:
    //    one episode 6..12 s across the loss, lowest 30;
    //  - below at 15 s to the record's end at 17 s: open, lowest 43.
    // Channel 2, high limit 80: above at 1 s (85, 86), back at 3 s: 1..3 s, lowest 85, listed after
    // channel 1's episode of the same onset.
    const std::vector<double> ch1{60, 45, 40, 61, 62, 63, 44, 42, kMissing, kMissing, 30, 41, 70, 70, 70, 46, 43, 44};
    const std::vector<double> ch2{70, 85, 86, 70, 70, 70, 70, 70, 70, 70, 70, 70, 70, 70, 70, 70, 70, 70};
    MeasurementRecord record;
    fillRecord(record, {ch1, ch2});
    AlarmSettings settings;
    settings.delaySeconds = 1;
    settings.channel[0].lowOn = true;
    settings.channel[0].lowPercent = 50;
    settings.channel[1].highOn = true;
    settings.channel[1].highPercent = 80;
    Monitor monitor;
    monitor.setSettings(settings, record);
    monitor.runOver(record);

    const std::vector<Expected> expected{
        {0, LimitKind::Low, 1, 3, false, 50, 40},
        {1, LimitKind::High, 1, 3, false, 80, 85},
        {0, LimitKind::Low, 6, 12, false, 50, 30},
        {0, LimitKind::Low, 15, 17, true, 50, 43},
    };
    const std::vector<EpisodeLine> lines = episodeLines(monitor, record);
    ASSERT_EQ(lines.size(), expected.size());
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const EpisodeLine& l = lines[k];
        const Expected& e = expected[k];
        SCOPED_TRACE("line " + std::to_string(k));
        EXPECT_EQ(l.channel, e.channel);
        EXPECT_EQ(l.kind, e.kind);
        EXPECT_DOUBLE_EQ(l.onsetSeconds, e.onset);
        EXPECT_DOUBLE_EQ(l.endSeconds, e.end);
        EXPECT_DOUBLE_EQ(l.seconds(), e.end - e.onset);
        EXPECT_EQ(l.open, e.open);
        EXPECT_DOUBLE_EQ(l.limitPercent, e.limit);
        ASSERT_TRUE(l.lowestPercent.has_value());
        EXPECT_NEAR(*l.lowestPercent, e.lowest, 1e-4);
    }
    EXPECT_STREQ(limitKindCaption(LimitKind::Relative), "低下率");
}

TEST(EpisodeList, NothingWithoutLimitsOrSamples) {
    MeasurementRecord record;
    fillRecord(record, {{40, 40, 40}});
    Monitor monitor;
    monitor.setSettings(AlarmSettings{}, record);
    EXPECT_TRUE(episodeLines(monitor, record).empty()) << "no limit on";

    // An open episode whose samples are all lost after its onset still has its onset's value.
    MeasurementRecord lost;
    fillRecord(lost, {{60, 40, 40, kMissing, kMissing}});
    AlarmSettings settings;
    settings.delaySeconds = 1;
    settings.channel[0].lowOn = true;
    settings.channel[0].lowPercent = 50;
    monitor.setSettings(settings, lost);
    const auto lines = episodeLines(monitor, lost);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].open);
    EXPECT_DOUBLE_EQ(lines[0].onsetSeconds, 1.0);
    EXPECT_DOUBLE_EQ(lines[0].endSeconds, 4.0) << "the last sample, lost or not";
    EXPECT_NEAR(*lines[0].lowestPercent, 40.0, 1e-4);
}

} // namespace
} // namespace mirava::monitoring
