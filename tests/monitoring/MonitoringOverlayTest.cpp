// What watching adds to the scrolling view: dashed baseline lines and episode bands, placed on
// sample columns so that a view moved on by d samples shows them 2 d pixels further left.
#include "monitoring/MonitoringOverlay.h"

#include "record/MeasurementRecord.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <vector>
#include <set>
#include <tuple>

namespace mirava::monitoring {
namespace {

SampleRecord at(double percent, int i) {
    SampleRecord s{};
    s.batt = 3.0f;
    s.OXHb = 0.3f;
    s.DXHb = 0.1f;
    s.TOHb = 0.4f;
    s.StO2 = static_cast<float>(percent / 100.0);
    s.counter = static_cast<std::uint8_t>(i);
    return s;
}

class Overlay : public ::testing::Test {
protected:
    MeasurementRecord record;
    Monitor monitor;
    // The design-size paint box without the motion plot: x0 20, 398 samples across, y 20..379.
    const GraphGeometry g{836, 399, 16, false};

    void SetUp() override {
        RealModeSettings s;
        s.channelCount = 2;
        s.rateIndex = 4;
        record.resetForRealMode(s);
        AlarmSettings a;
        a.delaySeconds = 0;
        a.channel[1].lowOn = true;
        a.channel[1].lowPercent = 50;
        monitor.setSettings(a, record);
        monitor.start(record);
        // Channel 1 is below 50 for samples 700..749; both have baselines from sample 599.
        for (int i = 0; i < 1000; ++i)
            for (int ch = 0; ch < 2; ++ch) {
                record.latest[static_cast<std::size_t>(ch)] = at(ch == 1 && i >= 700 && i < 750 ? 40.0 : 70.0, i);
                record.append(ch);
                monitor.sampleStored(record, ch);
                if (i == 599 && ch == 1) monitor.setBaselines(record, -1, true);
            }
    }

    /// The overlay's pixels (x, y, colour) that lie between columns left and right.
    std::set<std::tuple<int, int, Rgb>> pixels(int start, int shift, int left, int right) const {
        GraphScene scene;
        addMonitoringOverlay(monitor, record, g, start, {colour::kFuchsia, colour::kPurple}, scene);
        std::set<std::tuple<int, int, Rgb>> out;
        for (const SceneItem& item : scene.items) {
            EXPECT_EQ(item.kind, SceneItem::Kind::Line);
            EXPECT_EQ(item.a.y, item.b.y);
            for (int x = item.a.x; x <= item.b.x; ++x)
                if (x + shift >= left && x + shift <= right) out.insert({x + shift, item.a.y, item.colour});
        }
        return out;
    }
};

TEST_F(Overlay, DashesAndBandsMoveWithTheSamples) {
    for (int d : {1, 3, 7, 8, 50}) {
        // The view from 500 moved on by d samples: what both show lies 2 d pixels further left (up
        // to its last sample's column, which the scroll repaints with what follows it anyway).
        const int right = g.sampleX(g.visibleCount - 1) - 2 * d - 1;
        const auto before = pixels(500, -2 * d, g.x0, right);
        const auto after = pixels(500 + d, 0, g.x0, right);
        std::vector<std::tuple<int, int, Rgb>> onlyBefore, onlyAfter;
        std::set_difference(before.begin(), before.end(), after.begin(), after.end(), std::back_inserter(onlyBefore));
        std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(onlyAfter));
        EXPECT_TRUE(onlyBefore.empty() && onlyAfter.empty())
            << d << ": " << onlyBefore.size() << " only before, first x "
            << (onlyBefore.empty() ? -1 : std::get<0>(onlyBefore[0])) << "; " << onlyAfter.size()
            << " only after, first x " << (onlyAfter.empty() ? -1 : std::get<0>(onlyAfter[0]));
    }
}

TEST_F(Overlay, BaselineLevelColourAndBandPlace) {
    GraphScene scene;
    addMonitoringOverlay(monitor, record, g, 500, {colour::kFuchsia, colour::kPurple}, scene);
    std::set<int> baselineYs;
    int bandFrom = 1 << 30, bandTo = -1;
    for (const SceneItem& item : scene.items) {
        if (item.colour == kAlarmColour) {
            EXPECT_EQ(item.a.y, bandY(g, 1));
            EXPECT_EQ(item.penWidth, kBandPen);
            bandFrom = std::min(bandFrom, item.a.x);
            bandTo = std::max(bandTo, item.b.x);
            continue;
        }
        baselineYs.insert(item.a.y);
        // The dashes begin where the baseline was set, not before.
        EXPECT_GE(item.a.x, g.sampleX(599 - 500));
        EXPECT_LE(item.b.x - item.a.x, 2 * kDashSamples);
    }
    EXPECT_EQ(baselineYs, std::set<int>{g.sto2Y(0.70)});
    // Episode from sample 700 to the first sample back inside, 750.
    EXPECT_EQ(bandFrom, g.sampleX(700 - 500));
    EXPECT_EQ(bandTo, g.sampleX(750 - 500));
}

TEST_F(Overlay, NothingInSensorCheckModeOrForAnEmptyRecord) {
    GraphScene scene;
    record.sensorCheck = true;
    addMonitoringOverlay(monitor, record, g, 500, {colour::kFuchsia, colour::kPurple}, scene);
    EXPECT_TRUE(scene.items.empty());
    record.sensorCheck = false;
    record.recordLength = 0;
    addMonitoringOverlay(monitor, record, g, 0, {colour::kFuchsia, colour::kPurple}, scene);
    EXPECT_TRUE(scene.items.empty());
}

} // namespace
} // namespace mirava::monitoring
