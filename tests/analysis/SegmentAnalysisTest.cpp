#include "analysis/SegmentAnalysis.h"
#include "monitoring/Monitor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mirava::analysis {
namespace {

constexpr int kOneSecond = 4; // rate index of 1000 ms: a sample's time is its sequence number in s

/// One sample of a synthetic record: time in whole seconds (its sequence number; a time left out
/// is a lost packet), StO2 in %, and how it is spoilt.
struct Pt {
    int t = 0;
    double sto2 = 0.0;
    enum Kind { Good, Error, Empty, OffScale } kind = Good;
};

/// HbO 0.04 mM throughout, HbR 0.02 + 0.001 t mM, HbT their sum: the haemoglobin figures follow t.
void push(MeasurementRecord& r, int ch, const Pt& p) {
    SampleRecord s{};
    s.counter = static_cast<std::uint8_t>(p.t);
    if (p.kind != Pt::Empty) {
        s.batt = 3.7f;
        s.StO2 = static_cast<float>(p.sto2 / 100.0);
        s.OXHb = 0.04f;
        s.DXHb = static_cast<float>(0.02 + 0.001 * p.t);
        s.TOHb = s.OXHb + s.DXHb;
        s.AccZ = 1.0f;
    }
    if (p.kind == Pt::Error) s.flags = flag::kMeasureError;
    if (p.kind == Pt::OffScale) s.StO2 = 1.5f;
    r.latest[static_cast<std::size_t>(ch)] = s;
    r.append(ch);
}

std::unique_ptr<MeasurementRecord> makeRecord(const std::vector<Pt>& points, int channels = 1) {
    auto r = std::make_unique<MeasurementRecord>();
    RealModeSettings settings;
    settings.channelCount = channels;
    settings.rateIndex = kOneSecond;
    r->resetForRealMode(settings);
    for (int ch = 0; ch < channels; ++ch)
        for (const Pt& p : points) push(*r, ch, p);
    return r;
}

/// StO2 = a + b t at every second of [from, to).
std::vector<Pt> line(int from, int to, double a, double b) {
    std::vector<Pt> out;
    for (int t = from; t < to; ++t) out.push_back({t, a + b * t});
    return out;
}

constexpr double kEps = 1e-6;

void expectNear(const std::optional<double>& actual, std::optional<double> expected, const std::string& what) {
    ASSERT_EQ(actual.has_value(), expected.has_value()) << what;
    if (expected) {
        EXPECT_NEAR(*actual, *expected, 1e-3) << what;
    }
}

/// What a segment should show, computed by hand.
struct Expected {
    std::string from, to;
    int first = 0, end = 0;
    double start = 0.0, stop = 0.0;
    int samples = 0, valid = 0, gaps = 0, errors = 0, offScale = 0;
    std::optional<double> mean, min, max, last, change, slope;
};

struct Case {
    std::string name;
    std::vector<Pt> points;
    std::vector<int> userMarks, sensorMarks;
    std::vector<Expected> segments; ///< the whole record first
};

class SegmentTable : public ::testing::TestWithParam<Case> {};

TEST_P(SegmentTable, FiguresMatchHandComputedValues) {
    const Case& c = GetParam();
    auto r = makeRecord(c.points);
    for (int v : c.userMarks) MeasurementRecord::addEventMark(r->userEvents, v);
    for (int v : c.sensorMarks) MeasurementRecord::addEventMark(r->sensorEvents[0], v);
    const auto got = segmentFigures(*r);
    ASSERT_EQ(got.size(), c.segments.size());
    for (std::size_t k = 0; k < got.size(); ++k) {
        const SegmentFigures& f = got[k];
        const Expected& e = c.segments[k];
        const std::string at = c.name + " segment " + std::to_string(k);
        EXPECT_EQ(f.number, static_cast<int>(k)) << at;
        EXPECT_EQ(f.from, e.from) << at;
        EXPECT_EQ(f.to, e.to) << at;
        EXPECT_EQ(f.firstIndex, e.first) << at;
        EXPECT_EQ(f.endIndex, e.end) << at;
        EXPECT_NEAR(f.start, e.start, kEps) << at;
        EXPECT_NEAR(f.end, e.stop, kEps) << at;
        EXPECT_EQ(f.samples, e.samples) << at;
        EXPECT_EQ(f.valid, e.valid) << at;
        EXPECT_EQ(f.gaps, e.gaps) << at;
        EXPECT_EQ(f.errors, e.errors) << at;
        EXPECT_EQ(f.offScale, e.offScale) << at;
        expectNear(f.q[kStO2].mean, e.mean, at + " mean");
        expectNear(f.q[kStO2].min, e.min, at + " min");
        expectNear(f.q[kStO2].max, e.max, at + " max");
        expectNear(f.q[kStO2].end, e.last, at + " end");
        expectNear(f.q[kStO2].change, e.change, at + " change");
        expectNear(f.sto2Slope, e.slope, at + " slope");
    }
}

std::vector<Pt> spoilt() {
    // 50 + 2t at the valid times 0, 1, 3, 7, 8; an error at 2, an empty block at 4, an off-scale
    // value at 5 and packets lost at 6 (the counter jumps from 5 to 7): the record holds an empty
    // block at that moment, as the file's line for it.
    return {{0, 50}, {1, 52}, {2, 99, Pt::Error}, {3, 56}, {4, 0, Pt::Empty}, {5, 0, Pt::OffScale}, {7, 64}, {8, 66}};
}

std::vector<Pt> ramp40() { return line(0, 40, 50.0, 0.5); }

INSTANTIATE_TEST_SUITE_P(
    Segments, SegmentTable,
    ::testing::Values(
        // Mean of 50, 52, 56, 64, 66 = 57.6; the line's slope 2 %/s whatever is left out.
        Case{"gaps_and_errors", spoilt(), {}, {},
             {{"START", "END", 0, 9, 0, 8, 9, 5, 2, 1, 1, 57.6, 50, 66, 66, std::nullopt, 120.0}}},
        // No marks: the whole record is the one segment. Its change: mean of t 30..39 (67.25)
        // minus mean of t 0..9 (52.25).
        Case{"no_events", ramp40(), {}, {},
             {{"START", "END", 0, 40, 0, 39, 40, 40, 0, 0, 0, 59.75, 50, 69.5, 69.5, 15.0, 30.0}}},
        // A mark at t 5: the first segment lasts 5 s (no change: its windows would overlap); the
        // second runs from 5 to 39: change = mean of t 30..39 (67.25) - mean of t 5..14 (54.75).
        Case{"short_segment", ramp40(), {5}, {},
             {{"START", "END", 0, 40, 0, 39, 40, 40, 0, 0, 0, 59.75, 50, 69.5, 69.5, 15.0, 30.0},
              {"START", "S1#1", 0, 5, 0, 5, 5, 5, 0, 0, 0, 51.0, 50, 52, 52, std::nullopt, 30.0},
              {"S1#1", "END", 5, 40, 5, 39, 35, 35, 0, 0, 0, 61.0, 52.5, 69.5, 69.5, 12.5, 30.0}}},
        // Marks at the first and the last sample: no empty segment before the first, a segment of
        // one sample (no duration, no slope) after the last.
        Case{"events_at_first_and_last_sample", ramp40(), {0}, {39},
             {{"START", "END", 0, 40, 0, 39, 40, 40, 0, 0, 0, 59.75, 50, 69.5, 69.5, 15.0, 30.0},
              {"S1#1", "S2#1", 0, 39, 0, 39, 39, 39, 0, 0, 0, 59.5, 50, 69, 69, 14.5, 30.0},
              {"S2#1", "END", 39, 40, 39, 39, 1, 1, 0, 0, 0, 69.5, 69.5, 69.5, 69.5, std::nullopt, std::nullopt}}},
        // A user and a sensor mark on one sample make one boundary named by both.
        Case{"two_events_on_one_sample", ramp40(), {20}, {20},
             {{"START", "END", 0, 40, 0, 39, 40, 40, 0, 0, 0, 59.75, 50, 69.5, 69.5, 15.0, 30.0},
              {"START", "S1#1/S2#1", 0, 20, 0, 20, 20, 20, 0, 0, 0, 54.75, 50, 59.5, 59.5, 5.0, 30.0},
              {"S1#1/S2#1", "END", 20, 40, 20, 39, 20, 20, 0, 0, 0, 64.75, 60, 69.5, 69.5, std::nullopt, 30.0}}}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

TEST(SegmentAnalysis, HaemoglobinFollowsTheSameValidSamples) {
    auto r = makeRecord(spoilt());
    const auto f = segmentFigures(*r);
    ASSERT_EQ(f.size(), 1u);
    // HbR = 0.02 + 0.001 t at t 0, 1, 3, 7, 8: mean 0.0238.
    EXPECT_NEAR(*f[0].q[kHbO].mean, 0.04, 1e-6);
    EXPECT_NEAR(*f[0].q[kHbR].mean, 0.0238, 1e-6);
    EXPECT_NEAR(*f[0].q[kHbT].mean, 0.0638, 1e-6);
    EXPECT_NEAR(*f[0].q[kHbR].min, 0.020, 1e-6);
    EXPECT_NEAR(*f[0].q[kHbR].max, 0.028, 1e-6);
}

TEST(SegmentAnalysis, TheWholeRecordIsTheSameWithOrWithoutMarks) {
    // The whole record's figures are merged from its segments: they must not depend on the marks.
    std::vector<Pt> points = spoilt();
    for (int t = 9; t < 60; ++t) points.push_back({t, 40.0 + 0.1 * t * t});
    auto plain = makeRecord(points);
    auto marked = makeRecord(points);
    for (int v : {3, 7, 20}) MeasurementRecord::addEventMark(marked->userEvents, v);
    AnalysisOptions options;
    options.lowSto2Limit = 55.0;
    const SegmentFigures a = segmentFigures(*plain, options)[0];
    const auto all = segmentFigures(*marked, options);
    ASSERT_EQ(all.size(), 5u);
    const SegmentFigures& b = all[0];
    EXPECT_EQ(b.samples, a.samples);
    EXPECT_EQ(b.valid, a.valid);
    EXPECT_EQ(b.gaps, a.gaps);
    EXPECT_EQ(b.errors, a.errors);
    EXPECT_EQ(b.offScale, a.offScale);
    for (int q = 0; q < kQuantityCount; ++q) {
        EXPECT_NEAR(*b.q[q].mean, *a.q[q].mean, 1e-9) << q;
        EXPECT_EQ(*b.q[q].min, *a.q[q].min) << q;
        EXPECT_EQ(*b.q[q].max, *a.q[q].max) << q;
        EXPECT_EQ(*b.q[q].end, *a.q[q].end) << q;
        EXPECT_NEAR(*b.q[q].change, *a.q[q].change, 1e-9) << q;
    }
    EXPECT_NEAR(*b.sto2Slope, *a.sto2Slope, 1e-9);
    EXPECT_NEAR(*b.timeBelow, *a.timeBelow, 1e-9);
    EXPECT_NEAR(*b.areaBelow, *a.areaBelow, 1e-9);
    // Time and area below are watching's figures, to the last bit, and the segments' pieces add up
    // to the whole record's.
    monitoring::Monitor watching;
    monitoring::AlarmSettings alarms;
    alarms.channel[0].lowOn = true;
    alarms.channel[0].lowPercent = 55.0;
    watching.setSettings(alarms, *marked);
    EXPECT_EQ(*b.timeBelow, watching.channel(0).belowLow().seconds());
    EXPECT_EQ(*b.areaBelow, watching.channel(0).belowLow().percentMinutes());
    EXPECT_GT(*b.timeBelow, 4.0);
    double below = 0.0, area = 0.0;
    for (std::size_t k = 1; k < all.size(); ++k) {
        below += *all[k].timeBelow;
        area += *all[k].areaBelow;
    }
    EXPECT_NEAR(below, *b.timeBelow, 1e-9);
    EXPECT_NEAR(area, *b.areaBelow, 1e-9);
    // The lost packet at t 6 lies before the mark at t 7: it is the gap of the segment that ends
    // there, so the segments' gaps add up to the whole record's.
    int gaps = 0;
    for (std::size_t k = 1; k < all.size(); ++k) gaps += all[k].gaps;
    EXPECT_EQ(gaps, b.gaps);
    EXPECT_EQ(all[2].gaps, 2) << "the empty block at t 4 and the lost t 6";
}

TEST(SegmentAnalysis, TimeAndAreaBelowTheLowLimit) {
    auto r = makeRecord(spoilt());
    AnalysisOptions options;
    EXPECT_FALSE(segmentFigures(*r, options)[0].timeBelow) << "no limit, no figure";
    options.lowSto2Limit = 55.0;
    const auto f = segmentFigures(*r, options)[0];
    // Watching's geometry: the trace from 50 (t 0) to 52 (t 1) lies below 55, a trapezoid of 1 s
    // and (5 + 3) / 2 %·s; the error at t 2 breaks the trace, and 56 (t 3) stands alone between
    // the error and the empty block: nothing more below.
    EXPECT_NEAR(*f.timeBelow, 1.0, kEps);
    EXPECT_NEAR(*f.areaBelow, 4.0 / 60.0, 1e-5); // %·min; StO2 is a float

    // A channel's own limit (the alarm limit of watching) counts for that channel only.
    auto two = makeRecord(spoilt(), 2);
    AnalysisOptions own;
    own.channelLowSto2Limit[1] = 55.0;
    const auto g = segmentFigures(*two, own);
    ASSERT_EQ(g.size(), 2u);
    EXPECT_FALSE(g[0].timeBelow) << "channel 1 has no limit";
    ASSERT_TRUE(g[1].timeBelow);
    EXPECT_NEAR(*g[1].timeBelow, 1.0, kEps);
    EXPECT_NEAR(*g[1].areaBelow, 4.0 / 60.0, 1e-5);
}

TEST(SegmentAnalysis, LabelsNameUserMarksAndTheTableKeepsItsShape) {
    auto r = makeRecord(ramp40(), 2);
    MeasurementRecord::addEventMark(r->userEvents, 10);
    MeasurementRecord::addEventMark(r->userEvents, 30);
    MeasurementRecord::addEventMark(r->sensorEvents[1], 25);
    AnalysisOptions options;
    options.userEventLabels = {"安静\tA", ""};
    const auto f = segmentFigures(*r, options);
    // CH1: whole + 3 segments; CH2 has its own sensor mark too: whole + 4.
    ASSERT_EQ(f.size(), 9u);
    EXPECT_EQ(f[1].to, "安静 A");
    EXPECT_EQ(f[2].from, "安静 A");
    EXPECT_EQ(f[2].to, "S1#2");
    EXPECT_EQ(f[4].channel, 1);
    EXPECT_EQ(f[7].from, "S2#1");

    const std::string tsv = segmentsTsv(f);
    std::vector<std::string> lines;
    for (std::size_t at = 0, next; (next = tsv.find('\n', at)) != std::string::npos; at = next + 1)
        lines.push_back(tsv.substr(at, next - at));
    ASSERT_EQ(lines.size(), f.size() + 1);
    const auto tabs = [](const std::string& s) { return std::count(s.begin(), s.end(), '\t'); };
    for (const auto& l : lines) EXPECT_EQ(tabs(l), tabs(lines[0])) << l;
    EXPECT_EQ(lines[1].substr(0, 21), "CH1\t0\tSTART\tEND\t0.000");
}

// A named event carries its label in the record; a measurement's long silence (more than a turn of
// the sample counter) lasts as long as the arrival clock says, as in the saved file.
TEST(SegmentAnalysis, RecordLabelsAndTheClocksNumbering) {
    auto r = makeRecord(ramp40());
    MeasurementRecord::addEventMark(r->userEvents, 10);
    MeasurementRecord::addEventMark(r->userEvents, 20);
    r->userEventNotes.push_back(EventNote{20, "カフ加圧", EventSource::Key, 0});
    const auto f = segmentFigures(*r);
    ASSERT_EQ(f.size(), 4u);
    EXPECT_EQ(f[1].to, "S1#1");
    EXPECT_EQ(f[2].to, "カフ加圧");
    EXPECT_EQ(f[3].from, "カフ加圧");

    // 10 samples a second apart, then 600 s of silence (2.3 turns at 1000 ms), then 10 more.
    auto silent = std::make_unique<MeasurementRecord>();
    RealModeSettings settings;
    settings.rateIndex = kOneSecond;
    silent->resetForRealMode(settings);
    for (int t : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 610, 611, 612, 613, 614, 615, 616, 617, 618, 619}) {
        SampleRecord s{};
        s.counter = static_cast<std::uint8_t>(t);
        s.time = addMilliseconds(45'000.0, static_cast<std::int64_t>(t) * 1000);
        s.batt = 3.7f;
        s.StO2 = 0.7f;
        s.OXHb = 0.04f;
        s.DXHb = 0.02f;
        s.TOHb = 0.06f;
        silent->latest[0] = s;
        silent->append(0);
    }
    const auto whole = segmentFigures(*silent);
    ASSERT_FALSE(whole.empty());
    EXPECT_NEAR(whole[0].duration(), 619.0, 1.0);
}

TEST(SegmentAnalysis, SensorCheckAndEmptyRecordsGiveNothing) {
    auto r = makeRecord(ramp40());
    r->sensorCheck = true;
    EXPECT_TRUE(segmentFigures(*r).empty());
    auto empty = makeRecord({});
    EXPECT_TRUE(segmentFigures(*empty).empty());
}

/// Baseline 70 % for 60 s; cuff inflated at 60 s: -10 %/min for 180 s down to 40 % at release
/// (240 s); then +3 %/s for 15 s to a peak of 85 %, -0.5 %/s back to 70 % and flat.
std::vector<Pt> occlusionCurve(bool recovers) {
    std::vector<Pt> out;
    for (int t = 0; t < 500; ++t) {
        double v = 70.0;
        if (t >= 60 && t <= 240) v = 70.0 - (t - 60) / 6.0;
        if (t > 240) {
            const int s = t - 240;
            if (recovers)
                v = s <= 15 ? 40.0 + 3.0 * s : std::max(70.0, 85.0 - 0.5 * (s - 15));
            else
                v = s <= 10 ? 40.0 + 1.0 * s : 50.0;
        }
        out.push_back({t, v});
    }
    return out;
}

TEST(Occlusion, KnownCurve) {
    auto r = makeRecord(occlusionCurve(true));
    const auto f = occlusionFigures(*r, 0, 60, 240);
    ASSERT_TRUE(f);
    EXPECT_NEAR(f->inflation, 60.0, kEps);
    EXPECT_NEAR(f->release, 240.0, kEps);
    expectNear(f->baseline, 70.0, "baseline");
    expectNear(f->desaturationSlope, -10.0, "desaturation slope, first 60 s");
    expectNear(f->desaturationSlopeWhole, -10.0, "desaturation slope, whole");
    expectNear(f->minimum, 40.0, "minimum");
    expectNear(f->minimumTime, 180.0, "minimum after inflation");
    expectNear(f->reperfusionSlope, 180.0, "reperfusion slope");
    expectNear(f->peak, 85.0, "peak");
    expectNear(f->timeToPeak, 15.0, "time to peak");
    // Half recovery: 40 + (70 - 40) / 2 = 55, reached 5 s after release; 70 after 10 s.
    expectNear(f->timeToHalfRecovery, 5.0, "half recovery");
    expectNear(f->timeToBaseline, 10.0, "baseline reached");
    // Above 70: 0, 3, ..., 15 on the way up (45) and 14.5, 14, ..., 0 on the way down (217.5).
    expectNear(f->hyperaemicArea, 262.5, "hyperaemic area");
}

TEST(Occlusion, NeverRecoveringTissueIsNotReached) {
    auto r = makeRecord(occlusionCurve(false));
    const auto f = occlusionFigures(*r, 0, 60, 240);
    ASSERT_TRUE(f);
    expectNear(f->peak, 50.0, "peak");
    expectNear(f->timeToPeak, 10.0, "time to peak");
    EXPECT_FALSE(f->timeToHalfRecovery) << "55 % is never reached";
    EXPECT_FALSE(f->timeToBaseline) << "70 % is never reached";
    expectNear(f->hyperaemicArea, 0.0, "nothing above the baseline");
    const std::string tsv = occlusionTsv(*f);
    EXPECT_NE(tsv.find("CH1\tTIME_TO_HALF_RECOVERY[s]\t\n"), std::string::npos) << tsv;
}

TEST(Occlusion, ErrorsAndTheRecordsEdges) {
    auto curve = occlusionCurve(true);
    // The baseline window keeps what the record has before inflation: only 30 s here, one of them
    // an error at 99 % which must not lift it.
    curve.erase(curve.begin(), curve.begin() + 30);
    curve[5].kind = Pt::Error;
    curve[5].sto2 = 99.0;
    auto r = makeRecord(curve);
    const auto f = occlusionFigures(*r, 0, 30, 210); // sample indexes: t 60 and 240
    ASSERT_TRUE(f);
    expectNear(f->baseline, 70.0, "baseline from 29 valid seconds");
    expectNear(f->minimum, 40.0, "minimum");

    // Inflation at the first sample: no baseline, so nothing measured against it.
    const auto noBase = occlusionFigures(*r, 0, 0, 210);
    ASSERT_TRUE(noBase);
    EXPECT_FALSE(noBase->baseline);
    EXPECT_FALSE(noBase->timeToBaseline);
    EXPECT_FALSE(noBase->timeToHalfRecovery);
    EXPECT_FALSE(noBase->hyperaemicArea);
    EXPECT_TRUE(noBase->peak);

    EXPECT_FALSE(occlusionFigures(*r, 0, 210, 30)) << "release before inflation";
    EXPECT_FALSE(occlusionFigures(*r, 0, 30, 30)) << "one sample";
    EXPECT_FALSE(occlusionFigures(*r, 0, 30, 100000)) << "beyond the record";
    EXPECT_FALSE(occlusionFigures(*r, 1, 30, 210)) << "no such channel";
}

} // namespace
} // namespace mirava::analysis
