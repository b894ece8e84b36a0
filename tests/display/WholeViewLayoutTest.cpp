/*
 * Lays out the whole-record view without painting it and checks the resulting scene: lines, texts
 * and polylines with their pixel positions. The fixture fills a record, freezes the view's length,
 * and runs WholeViewLayout on an 836 x 399 box, where the plot starts at x 20 and is 796 pixels
 * wide. The layout reduces long traces per pixel column through a WholeViewSummary that lives on
 * between paints, so several tests grow or reset the record and compare the scene with a plain
 * reduction of every sample.
 */
#include "graph/WholeViewLayout.h"

#include "RecordFill.h"
#include "graph/PanelText.h"
#include "graph/TimeGrid.h"
#include "record/IndexTables.h"
#include "record/MeasurementRecord.h"

#include <gtest/gtest.h>

#include <limits>
#include <set>

using namespace mirava;

namespace {

// Fixed text sizes make label positions independent of installed fonts. The width counts bytes,
// not characters: a Japanese character of three UTF-8 bytes is 18 pixels wide, as is the ellipsis.
struct FixedMetrics : TextMetrics {
    int width(std::string_view t) const override { return 6 * static_cast<int>(t.size()); }
    int height() const override { return 13; }
};

class WholeView : public ::testing::Test {
protected:
    // Appends to channel 0 without clearing it, so a test that wants a new record must reset
    // first. The frozen length is given separately, because samples may go on arriving after the
    // view was entered.
    void record(int rateIndex, int length, int wholeLength, const std::function<SampleRecord(int)>& make) {
        r.rateIndex = rateIndex;
        test::fill(r, 0, length, make);
        view.wholeViewLength = wholeLength;
        view.visibleCount = 398;
        view.wholeView = true;
    }
    // Scene and layout are new for each paint; only the summary carries over. That makes a second
    // paint() in one test a check of how the summary follows the record.
    GraphScene paint() {
        GraphScene s;
        WholeViewLayout(metrics).layout(r, view, options, 836, 399, summary, s);
        return s;
    }
    // Lines starting at y 20, the top of the plot. The pointers refer into the scene's items, so
    // the scene must outlive them.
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
    ViewState view;
    WholeViewSummary summary;
};

} // namespace

TEST_F(WholeView, SpanAndSampleMapping) {
    // 4000 samples of 50 ms are 200 s.
    EXPECT_EQ(WholeViewLayout::timeSpan(4000, 796, 50), 200u);
    // 500 samples would leave part of the 796 pixels empty, so the span is that of 796 samples:
    // one pixel each, 796 s.
    EXPECT_EQ(WholeViewLayout::timeSpan(500, 796, 1000), 796u);
    // 50.5 s: the span is rounded up to whole seconds, so the last sample stays inside the frame
    // (rounded down to 50 s, sample 1009 would land at 803, past the right frame line at 796).
    EXPECT_EQ(WholeViewLayout::timeSpan(1010, 796, 50), 51u);
    // 40,158,200 / 51,000 gives 787, inside the frame.
    EXPECT_EQ(WholeViewLayout::sampleOffset(1009, 796, 50, 51), 1009 * 796 * 50 / 51'000);
    for (int i : {0, 1, 250, 499})
        EXPECT_EQ(WholeViewLayout::sampleOffset(i, 796, 1000, 796), i);
}

TEST_F(WholeView, EveryTraceSampleLiesInsideTheFrame) {
    struct Case {
        int length;
        int plotWidth;
        int intervalMs;
    };
    // Spans that are not whole seconds, longer and shorter than the plot, at every interval.
    for (const Case c : {Case{1010, 796, 50}, Case{796, 796, 50}, Case{781, 796, 50}, Case{4001, 796, 50},
                         Case{3333, 796, 100}, Case{797, 796, 200}, Case{1999, 797, 500},
                         Case{799, 796, 1000}, Case{577'000, 1500, 50}, Case{5, 796, 5000}}) {
        const std::uint32_t span = WholeViewLayout::timeSpan(c.length, c.plotWidth, c.intervalMs);
        const int last = WholeViewLayout::sampleOffset(c.length - 1, c.plotWidth, c.intervalMs, span);
        // With 577,000 samples on 1500 pixels the product of index, width and interval is about 43
        // thousand million, far past 32 bits. A wrapped product could turn up here as a negative
        // offset or below as one beyond the plot.
        EXPECT_GE(last, 0);
        EXPECT_LE(last, c.plotWidth) << c.length << " samples, " << c.plotWidth << " px, " << c.intervalMs
                                     << " ms";
    }
}

TEST_F(WholeView, TimeLinesInRoundStepsAllLabelled) {
    record(0, 4000, 4000, flat);
    r.startTime[0] = *encodeDateTime({2024, 5, 1, 9, 0, 0, 0});
    const GraphScene s = paint();
    std::vector<int> xs;
    for (const auto* l : verticalLines(s, colour::kSilver))
        xs.push_back(l->a.x - 20);
    // 200 s on 796 pixels are 3.98 pixels a second. Lines stand every 30 s, their positions cut to
    // whole pixels: 30 s at 119.4 gives 119, 180 s at 716.4 gives 716.
    EXPECT_EQ(xs, (std::vector<int>{119, 238, 358, 477, 597, 716}));
    bool elapsed = false, clock = false;
    for (const auto& i : s.items) {
        // The line at 180 s carries both the elapsed time and the clock time, 09:00 plus three
        // minutes.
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
    // An averaging choice is set on purpose: samples alternating between 0 and 1 would be
    // flattened by it, so points at the very top and bottom show that it is not applied here.
    options.aveIndex = 5;
    record(4, 500, 500, [](int i) { return test::sample(i % 2 ? 1.0f : 0.0f, 0.0f); });
    const GraphScene s = paint();
    const auto p = polylines(s);
    // Channel 1 is empty and gives no polyline; these are the two traces of channel 0.
    ASSERT_EQ(p.size(), 2u);
    ASSERT_EQ(p[0]->count, 500);
    for (int i : {0, 1, 2, 499}) {
        const ScenePoint pt = s.points[static_cast<std::size_t>(p[0]->first + i)];
        EXPECT_EQ(pt.x, 20 + i);
        // The plot runs from y 20 for a value of 1 down to y 379 for 0.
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
    // About 50 samples share a column, and each column keeps at most four points: first, top,
    // bottom and last.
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
    view.selectedSample = 200;
    const GraphScene s = paint();
    const auto p = polylines(s);
    ASSERT_FALSE(p.empty());
    const ScenePoint last = s.points[static_cast<std::size_t>(p[0]->first + p[0]->count - 1)];
    // The scale rests on the frozen 4000 samples, so the last drawn one lies at offset 795
    // although 5000 are recorded.
    EXPECT_EQ(last.x, 20 + 3999 * 796 / 4000);
    std::vector<int> xs;
    for (const auto* l : verticalLines(s, colour::kTeal))
        xs.push_back(l->a.x);
    // Sample 100 falls at 19.9, cut to 19. Sample 4500 falls at 895, right of the 836-pixel box,
    // and is still laid out.
    EXPECT_EQ(xs, (std::vector<int>{20 + 19, 20 + 895}));
    // The whole view shows no mark for the selected sample, even though sample 200 is in range.
    EXPECT_TRUE(verticalLines(s, colour::kLime).empty());
}

// Marks of one list on one pixel column give one line and one letter: the user's a teal "E", the
// sensor's an olive "S", so a user's mark and a sensor's on one column both show.
TEST_F(WholeView, MarksOnOnePixelColumnAreLaidOutOnce) {
    record(0, 4000, 4000, flat);
    // 796 pixels for 4000 samples: 101 and 102 fall on column 20, 100 on 19, 110 on 21; 4500 and
    // 4501 (entered after the view) on column 895, beyond the box.
    for (int e : {101, 102, 4500, 4501})
        MeasurementRecord::addEventMark(r.userEvents, e);
    for (int e : {100, 101, 110})
        MeasurementRecord::addEventMark(r.sensorEvents[0], e);
    const GraphScene s = paint();
    std::vector<int> lines, labels, sensorLines, sensorLabels;
    for (const auto* l : verticalLines(s, colour::kTeal))
        lines.push_back(l->a.x - 20);
    for (const auto* l : verticalLines(s, colour::kOlive))
        sensorLines.push_back(l->a.x - 20);
    for (const auto& i : s.items) {
        if (i.kind == SceneItem::Kind::Text && i.text == "E") labels.push_back(i.a.x);
        if (i.kind == SceneItem::Kind::Text && i.text == "S") sensorLabels.push_back(i.a.x);
    }
    // Four marks give three lines: the pair on column 20 is merged, the pair on column 895 is not,
    // since merging stops at the edge of the box.
    EXPECT_EQ(lines, (std::vector<int>{20, 895, 895}));
    // Merging works within one list, so the sensor's line on column 20 stands beside the user's.
    EXPECT_EQ(sensorLines, (std::vector<int>{19, 20, 21}));
    ASSERT_EQ(labels.size(), 3u);
    EXPECT_EQ(labels[2], labels[1]) << "marks beyond the box are kept as they are";
    ASSERT_EQ(sensorLabels.size(), 3u);
    // Neighbouring columns keep a letter each, although letters six pixels wide overlap at one
    // pixel's distance.
    EXPECT_EQ(std::set<int>(sensorLabels.begin(), sensorLabels.end()).size(), 3u);
}

TEST_F(WholeView, EmptyRecordDrawsTheFrameOnly) {
    view.wholeView = true;
    const GraphScene s = paint();
    EXPECT_TRUE(polylines(s).empty());
    EXPECT_EQ(s.timeLabel, "00:00:00");
}

namespace {

// Every trace the whole view should draw, built the plain way: each sample of the frozen length
// mapped to its pixel, then every pixel column reduced to first, top, bottom and last point.
std::vector<std::vector<ScenePoint>> everySampleColumns(const MeasurementRecord& r, const ViewState& view, const GraphOptions& o,
                                                        const TextMetrics& metrics) {
    // Geometry and span come from the layout's own helpers, so a difference can lie only in how
    // the samples are reduced to columns.
    const GraphGeometry g = GraphLayout(metrics).geometry(r, o, 836, 399);
    const int ms = r.intervalMs();
    // The span follows the view's length and not the channel's own count, so a shorter channel
    // keeps the common time scale and ends earlier.
    const std::uint32_t span = WholeViewLayout::timeSpan(view.wholeViewLength, g.plotWidth, ms);
    const double c = GraphGeometry::hbScale(o.ampIndex);
    std::vector<std::vector<ScenePoint>> traces;
    auto trace = [&](int ch, auto value) {
        const int n = std::min(view.wholeViewLength, r.sampleCount[static_cast<std::size_t>(ch)]);
        // A channel without samples adds no trace at all, as an empty entry would upset the
        // comparison of the two lists.
        if (n <= 0) return;
        std::vector<ScenePoint> points;
        // The inner loop does the counting. It takes at least one sample, because sample i lies on
        // its own column x, so the outer loop cannot stall.
        for (int i = 0; i < n;) {
            const int x = g.x0 + WholeViewLayout::sampleOffset(i, g.plotWidth, ms, span);
            const int first = value(r.buffer(ch)[i]);
            int top = first, bottom = first, last = first;
            for (; i < n && g.x0 + WholeViewLayout::sampleOffset(i, g.plotWidth, ms, span) == x; ++i) {
                last = value(r.buffer(ch)[i]);
                // Pixel rows grow downwards, so the top of a column is its smallest y.
                top = std::min(top, last);
                bottom = std::max(bottom, last);
            }
            points.push_back({x, first});
            for (int y : {top, bottom, last})
                if (y != points.back().y) points.push_back({x, y});
        }
        traces.push_back(std::move(points));
    };
    // The order matters, since the lists are compared entry by entry: per channel StO2 and then
    // the chosen quantity, or the two raw values in a sensor check, and after the channels the
    // three motion axes.
    for (int ch = 0; ch < r.channelCount; ++ch) {
        if (r.sensorCheck) {
            trace(ch, [&](const SampleRecord& s) { return g.rawY(s.Raw20); });
            trace(ch, [&](const SampleRecord& s) { return g.rawY(s.Raw30); });
            continue;
        }
        trace(ch, [&](const SampleRecord& s) { return g.sto2Y(s.StO2); });
        trace(ch, [&](const SampleRecord& s) { return g.hbY(s.*PanelText::hbField(o.dataIndex), c); });
    }
    if (g.motion) {
        const bool acc = o.sensorIndex == 1;
        const double range = acc ? kAccRangeG[static_cast<std::size_t>(r.accRangeIndex)]
                                 : kGyrRangeDps[static_cast<std::size_t>(r.gyrRangeIndex)];
        for (auto field : {acc ? &SampleRecord::AccX : &SampleRecord::GyrX, acc ? &SampleRecord::AccY : &SampleRecord::GyrY,
                           acc ? &SampleRecord::AccZ : &SampleRecord::GyrZ})
            trace(r.emphasised, [&](const SampleRecord& s) { return g.motionY(s.*field, range); });
    }
    return traces;
}

std::vector<std::vector<ScenePoint>> drawnTraces(const GraphScene& s) {
    std::vector<std::vector<ScenePoint>> out;
    // A polyline item owns no points; it names a run of the scene's common point list by start and
    // count.
    for (const auto& i : s.items)
        if (i.kind == SceneItem::Kind::Polyline)
            out.emplace_back(s.points.begin() + i.first, s.points.begin() + i.first + i.count);
    return out;
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Steep steps, spikes one sample wide, not-a-number and infinite values at block edges, inside
// blocks and over whole columns; every quantity varies, each in its own way.
SampleRecord rugged(int i, int salt) {
    SampleRecord s{};
    const int k = i + 37 * salt;
    // The factor scatters neighbouring samples over 0 to 0.999. The product stays within int for k
    // up to about 271,000, which the longest record here, 131,072 samples, keeps to.
    const float wave = static_cast<float>((k * 7919) % 1000) / 1000.0f;
    s.StO2 = k % 997 == 0 ? 1.5f : (k / 300) % 2 ? 0.9f : 0.1f + 0.01f * wave;
    s.OXHb = k % 16 == 15 ? kNaN : -0.2f + 0.6f * wave;
    // 800 not-a-numbers in a row cover whole columns: at 40,000 samples a column takes about 50,
    // so some 16 columns hold no number.
    s.DXHb = k % 5000 < 800 ? kNaN : (k % 401 == 0 ? -kInf : 0.05f * wave);
    s.TOHb = k % 64 == 0 ? kInf : 0.3f - 0.5f * wave;
    s.AccX = k % 1000 == 1 ? kNaN : 3.0f * (wave - 0.5f);
    s.AccY = (k / 17) % 2 ? 1.9f : -1.9f;
    s.AccZ = k % 2 ? kNaN : -1.0f;
    s.GyrX = 300.0f * (wave - 0.5f);
    s.GyrY = k % 777 == 0 ? kInf : 10.0f;
    s.GyrZ = k % 3 ? kNaN : 130.0f * wave;
    s.Raw20 = static_cast<std::uint16_t>((k * 131) % 65536);
    s.Raw30 = static_cast<std::uint16_t>(k % 100 < 50 ? 65535 : k % 61000);
    return s;
}

struct Look {
    const char* name;
    int dataIndex;
    int sensorIndex;
    int ampIndex;
    bool sensorCheck;
};

} // namespace

// The summarized columns are exactly the columns reduced from every sample, for every quantity
// and scale, with the record's lengths falling on and off the summary's block edges.
TEST_F(WholeView, SummarizedColumnsEqualEverySampleColumns) {
    const Look looks[] = {{"OXHb, acceleration, x1", 0, 1, 2, false},
                          {"DXHb, angular rate, x4", 1, 2, 4, false},
                          {"TOHb, no motion, x0.25", 2, 0, 0, false},
                          {"sensor check", 0, 0, 2, true}};
    // Below 796 samples each has a pixel to itself, 797 is just past that, and 1024 and 131,072
    // are powers of two, with 40,017 as an uneven length.
    const int lengths[] = {3, 500, 797, 1024, 40'000, 40'017, 131'072};
    for (const Look& look : looks)
        for (int length : lengths) {
            SCOPED_TRACE(std::string(look.name) + ", " + std::to_string(length) + " samples");
            // The summary is the same object in all 28 rounds, so each reset also checks that
            // nothing of the previous round's record is drawn.
            r.resetForRealMode({});
            r.sensorCheck = look.sensorCheck;
            r.accRangeIndex = 1;
            r.gyrRangeIndex = 0;
            r.emphasised = 1;
            options.dataIndex = look.dataIndex;
            options.sensorIndex = look.sensorIndex;
            options.ampIndex = look.ampIndex;
            record(0, length, length, [](int i) { return rugged(i, 0); });
            // One sample fewer than channel 0, so each channel must stop at its own count. The
            // motion traces come from this channel, being the emphasised one.
            test::fill(r, 1, length - 1, [](int i) { return rugged(i, 1); });
            EXPECT_EQ(drawnTraces(paint()), everySampleColumns(r, view, options, metrics));
        }
}

// Between paints the record grows (the view's length with it, as on re-entering the view), and
// then a new measurement replaces it: each paint matches the plain reduction of what is there.
TEST_F(WholeView, SummaryFollowsGrowthAndReset) {
    options.sensorIndex = 1;
    record(0, 10'001, 10'001, [](int i) { return rugged(i, 0); });
    EXPECT_EQ(drawnTraces(paint()), everySampleColumns(r, view, options, metrics));
    // The record grows to 10,016, a multiple of 16, then one sample past it, then by larger steps
    // to 44,113.
    for (int more : {15, 1, 4096, 30'000}) {
        test::fill(r, 0, more, [](int i) { return rugged(i, 0); });
        view.wholeViewLength = r.recordLength;
        EXPECT_EQ(drawnTraces(paint()), everySampleColumns(r, view, options, metrics)) << r.recordLength;
    }
    // Frozen length: samples after entering the view change nothing drawn.
    const auto frozen = drawnTraces(paint());
    // The view's length is left as it was, so these samples must stay out of the picture even
    // though the record now holds them.
    test::fill(r, 0, 5000, [](int i) { return rugged(i, 3); });
    EXPECT_EQ(drawnTraces(paint()), frozen);

    // A new measurement with other values and more samples than were summarized before.
    const int before = r.recordLength;
    r.resetForRealMode({});
    // Longer than the old record, so a summary that looked at the length alone would take this for
    // growth and keep the old values.
    record(0, before + 20'000, before + 20'000, [](int i) { return rugged(i, 5); });
    EXPECT_EQ(drawnTraces(paint()), everySampleColumns(r, view, options, metrics));
    r.resetInitial();
    // This time the new record is much shorter than what was summarized.
    record(0, 9000, 9000, [](int i) { return rugged(i, 2); });
    EXPECT_EQ(drawnTraces(paint()), everySampleColumns(r, view, options, metrics));
}

TEST(WholeViewSummaryTest, RangeCountsNotANumberAboveEveryNumber) {
    MeasurementRecord r;
    WholeViewSummary summary;
    const float values[] = {0.5f, kNaN, -2.0f, 7.0f};
    test::fill(r, 0, 64, [&](int i) {
        SampleRecord s{};
        // Samples 0 to 31 are not-a-number; from 32 on the pattern 0.5, not-a-number, -2, 7
        // repeats.
        s.OXHb = i < 32 ? kNaN : values[i % 4];
        return s;
    });
    struct Case {
        int first, last;
        float low, high;
    };
    // The end is exclusive: 32 to 33 sees just 0.5. A not-a-number raises the high end to infinity
    // and leaves the low end alone, unless the range holds nothing else, when both are infinity.
    // Starts such as 30 and 16 join the two halves.
    for (const Case& c : {Case{0, 32, kInf, kInf}, Case{0, 64, -2.0f, kInf}, Case{32, 33, 0.5f, 0.5f},
                          Case{34, 36, -2.0f, 7.0f}, Case{30, 64, -2.0f, kInf}, Case{16, 48, -2.0f, kInf}}) {
        const ValueRange v = summary.range(r, 0, TraceQuantity::OXHb, c.first, c.last);
        EXPECT_EQ(v.low, c.low) << c.first << ".." << c.last;
        EXPECT_EQ(v.high, c.high) << c.first << ".." << c.last;
    }
}

TEST_F(WholeView, EventLabelsBesideTheirMarksKeepOffTheTimeLabels) {
    record(2, 6000, 6000, flat);
    // At 796 pixels for 6000 samples these fall on offsets 66, 119, 396 and 530. The 25 letters of
    // the first note need 150 pixels but the next mark is 53 away, while "drug" needs 24 and has
    // 134.
    for (int e : {500, 900, 2990, 4000})
        MeasurementRecord::addEventMark(r.userEvents, e);
    ASSERT_TRUE(addEventNote(r, {500, "cuff inflation, right arm", EventSource::Key, 0}));
    ASSERT_TRUE(addEventNote(r, {2990, "drug", EventSource::Remote, 1}));
    ASSERT_TRUE(addEventNote(r, {4000, "運動開始", EventSource::Button, 0}));
    const GraphScene s = paint();
    std::vector<const SceneItem*> names, others;
    for (const auto& i : s.items)
        if (i.kind == SceneItem::Kind::Text)
            (i.colour == colour::kTeal && i.text != "E" ? names : others).push_back(&i);
    ASSERT_EQ(names.size(), s.eventLabels.size());
    ASSERT_FALSE(names.empty());
    const auto box = [this](const SceneItem* t) {
        // Left, top, right and bottom edge of the text.
        return std::array{t->a.x, t->a.y, t->a.x + metrics.width(t->text), t->a.y + metrics.height()};
    };
    for (std::size_t k = 0; k < names.size(); ++k) {
        EXPECT_EQ(s.eventLabels[k].left, names[k]->a.x);
        // A shortened label keeps its full text in eventLabels only; the drawn one ends in an
        // ellipsis.
        EXPECT_TRUE(names[k]->text == s.eventLabels[k].text || names[k]->text.ends_with("\u2026"));
        const auto a = box(names[k]);
        for (const SceneItem* o : others) {
            const auto b = box(o);
            // Two boxes overlap when each starts before the other ends in both directions; with
            // strict comparisons, boxes that just touch are allowed.
            EXPECT_FALSE(a[0] < b[2] && b[0] < a[2] && a[1] < b[3] && b[1] < a[3])
                << names[k]->text << " over " << o->text;
        }
    }
    std::string drawn;
    for (const auto* t : names)
        drawn += t->text + " ";
    EXPECT_TRUE(std::any_of(names.begin(), names.end(), [](const SceneItem* t) { return t->text == "drug"; }))
        << drawn;
    EXPECT_TRUE(std::any_of(names.begin(), names.end(), [](const SceneItem* t) { return t->text.ends_with("\u2026"); }))
        << "the label before the close next mark is shortened: " << drawn;
}
