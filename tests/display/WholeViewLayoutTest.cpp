#include "display/WholeViewLayout.h"

#include "RecordFill.h"
#include "display/TimeGrid.h"
#include "record/MeasurementRecord.h"

#include <gtest/gtest.h>

#include <set>

using namespace mirava;

namespace {

struct FixedMetrics : TextMetrics {
    int width(std::string_view t) const override { return 6 * static_cast<int>(t.size()); }
    int height() const override { return 13; }
};

class WholeView : public ::testing::Test {
protected:
    void record(int rateIndex, int length, int wholeLength, const std::function<SampleRecord(int)>& make) {
        r.rateIndex = rateIndex;
        test::fill(r, 0, length, make);
        r.display.wholeViewLength = wholeLength;
        r.display.visibleCount = 398;
        r.display.wholeView = true;
    }
    GraphScene paint() {
        GraphScene s;
        WholeViewLayout(metrics).layout(r, options, 836, 399, s);
        return s;
    }
    std::vector<const SceneItem*> verticalLines(const GraphScene& s, Rgb c) {
        std::vector<const SceneItem*> out;
        for (const auto& i : s.items)
            if (i.kind == SceneItem::Kind::Line && i.colour == c && i.a.x == i.b.x && i.a.y == 20)
                out.push_back(&i);
        return out;
    }
    std::vector<const SceneItem*> polylines(const GraphScene& s) {
        std::vector<const SceneItem*> out;
        for (const auto& i : s.items)
            if (i.kind == SceneItem::Kind::Polyline) out.push_back(&i);
        return out;
    }
    static SampleRecord flat(int) { return test::sample(0.5f, 0.0f); }

    FixedMetrics metrics;
    MeasurementRecord r;
    GraphOptions options;
};

} // namespace

TEST_F(WholeView, SpanAndSampleMapping) {
    EXPECT_EQ(WholeViewLayout::timeSpan(4000, 796, 50), 200u);
    EXPECT_EQ(WholeViewLayout::timeSpan(500, 796, 1000), 796u);
    EXPECT_EQ(WholeViewLayout::timeSpan(1010, 796, 50), 50u);
    for (int i : {0, 1, 250, 499})
        EXPECT_EQ(WholeViewLayout::sampleOffset(i, 796, 1000, 796), i);
    // The whole-second span puts the last of 1010 samples past the right frame.
    EXPECT_EQ(WholeViewLayout::sampleOffset(1009, 796, 50, 50), 803);
}

TEST_F(WholeView, TimeLinesInRoundStepsAllLabelled) {
    record(0, 4000, 4000, flat);
    r.startTime[0] = *encodeDateTime({2024, 5, 1, 9, 0, 0, 0});
    const GraphScene s = paint();
    std::vector<int> xs;
    for (const auto* l : verticalLines(s, colour::kSilver))
        xs.push_back(l->a.x - 20);
    EXPECT_EQ(xs, (std::vector<int>{119, 238, 358, 477, 597, 716}));
    bool elapsed = false, clock = false;
    for (const auto& i : s.items) {
        elapsed = elapsed || i.text == "00:03:00";
        clock = clock || i.text == "09:03:00";
    }
    EXPECT_TRUE(elapsed);
    EXPECT_TRUE(clock);
}

TEST_F(WholeView, MiddleGridLineIsDark) {
    const GraphScene s = paint();
    int dark = 0;
    for (const auto& i : s.items)
        if (i.kind == SceneItem::Kind::Line && i.a.y == i.b.y && i.colour == colour::kDarkGrey) ++dark;
    EXPECT_EQ(dark, 3);
}

TEST_F(WholeView, ShortRecordTakesAPixelPerSampleWithoutAveraging) {
    options.aveIndex = 5;
    record(4, 500, 500, [](int i) { return test::sample(i % 2 ? 1.0f : 0.0f, 0.0f); });
    const GraphScene s = paint();
    const auto p = polylines(s);
    ASSERT_EQ(p.size(), 2u);
    ASSERT_EQ(p[0]->count, 500);
    for (int i : {0, 1, 2, 499}) {
        const ScenePoint pt = s.points[static_cast<std::size_t>(p[0]->first + i)];
        EXPECT_EQ(pt.x, 20 + i);
        EXPECT_EQ(pt.y, i % 2 ? 20 : 379);
    }
}

TEST_F(WholeView, LongRecordIsReducedPerColumn) {
    record(0, 40'000, 40'000, [](int i) { return test::sample(i % 2 ? 1.0f : 0.0f, 0.0f); });
    const GraphScene s = paint();
    const auto p = polylines(s);
    ASSERT_EQ(p.size(), 2u);
    std::set<int> columns;
    for (int k = 0; k < p[0]->count; ++k)
        columns.insert(s.points[static_cast<std::size_t>(p[0]->first + k)].x);
    EXPECT_EQ(columns.size(), 796u);
    EXPECT_LE(p[0]->count, 4 * 796);
    // Each column spans both extremes.
    int top = 0, bottom = 0;
    for (int k = 0; k < p[0]->count; ++k) {
        const int y = s.points[static_cast<std::size_t>(p[0]->first + k)].y;
        top += y == 20;
        bottom += y == 379;
    }
    EXPECT_GE(top, 796);
    EXPECT_GE(bottom, 796);
}

TEST_F(WholeView, SamplesAfterEnteringAreNotDrawnButTheirEventsAre) {
    record(0, 5000, 4000, flat);
    MeasurementRecord::addEventMark(r.userEvents, 100);
    MeasurementRecord::addEventMark(r.userEvents, 4500);
    r.display.selectedSample = 200;
    const GraphScene s = paint();
    const auto p = polylines(s);
    ASSERT_FALSE(p.empty());
    const ScenePoint last = s.points[static_cast<std::size_t>(p[0]->first + p[0]->count - 1)];
    EXPECT_EQ(last.x, 20 + 3999 * 796 / 4000);
    std::vector<int> xs;
    for (const auto* l : verticalLines(s, colour::kTeal))
        xs.push_back(l->a.x);
    EXPECT_EQ(xs, (std::vector<int>{20 + 19, 20 + 895}));
    EXPECT_TRUE(verticalLines(s, colour::kLime).empty());
}

TEST_F(WholeView, EmptyRecordDrawsTheFrameOnly) {
    r.display.wholeView = true;
    const GraphScene s = paint();
    EXPECT_TRUE(polylines(s).empty());
    EXPECT_EQ(s.timeLabel, "00:00:00");
}
