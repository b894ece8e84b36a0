/*
 * Lays out the scrolling view without a painter and inspects the resulting scene: a list of texts,
 * lines and polylines whose points lie in one shared array. Tests change the fixture's record,
 * options and view, call paint() for a fresh scene, and pick items out by text, colour or kind.
 * Fixed text metrics make label positions exact numbers. Polylines are looked up by index, so the
 * order in which traces are emitted is part of what is tested: the channels' traces first, then
 * the motion axes.
 */
#include "graph/GraphLayout.h"

#include "RecordFill.h"
#include "graph/TimeGrid.h"
#include "record/MeasurementRecord.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

using namespace mirava;

namespace {

// Fixed-pitch metrics: 6 pixels per byte, 13 pixels high.
struct FixedMetrics : TextMetrics {
    // Counts UTF-8 bytes, not characters: the four Japanese characters used below are 12 bytes and
    // so 72 pixels wide, and an ellipsis is 18.
    int width(std::string_view t) const override { return 6 * static_cast<int>(t.size()); }
    int height() const override { return 13; }
};

// Matches the whole text, not a part, and gives the first hit or null. The pointer leads into the
// scene's own items, so the scene must outlive it.
const SceneItem* findText(const GraphScene& s, std::string_view text) {
    for (const auto& i : s.items)
        if (i.kind == SceneItem::Kind::Text && i.text == text) return &i;
    return nullptr;
}

// Keeps the scene's order, which the event mark test relies on when it compares whole lists of x
// values.
std::vector<const SceneItem*> lines(const GraphScene& s, Rgb c) {
    std::vector<const SceneItem*> out;
    for (const auto& i : s.items)
        if (i.kind == SceneItem::Kind::Line && i.colour == c) out.push_back(&i);
    return out;
}

std::vector<const SceneItem*> polylines(const GraphScene& s) {
    std::vector<const SceneItem*> out;
    for (const auto& i : s.items)
        if (i.kind == SceneItem::Kind::Polyline) out.push_back(&i);
    return out;
}

class GraphLayoutTest : public ::testing::Test {
protected:
    // Reads the record, options and view as they stand at the call, so a test can alter one field
    // and paint again to see the effect of that field alone.
    GraphScene paint(int w = 836, int h = 399) {
        GraphScene s;
        layout.layoutScrollingView(r, options, view, w, h, s);
        return s;
    }
    // Declared before the layout because members are initialised in declaration order and the
    // layout is constructed from it.
    FixedMetrics metrics;
    GraphLayout layout{metrics};
    MeasurementRecord r;
    GraphOptions options;
    GraphView view;
};

} // namespace

// The labels name the first and second grid lines, 0.2 and 0.1 times the scale factor: index 0 has
// factor 4, hence 0.8 and 0.4. The two finest scales need three decimals, since 0.025 would not
// show in one.
TEST_F(GraphLayoutTest, ScaleLabelsPerAmplifier) {
    struct Case {
        int amp;
        const char* top;
        const char* mid;
    } cases[] = {{0, "0.8", "0.4"}, {2, "0.2", "0.1"}, {3, "0.100", "0.050"}, {4, "0.050", "0.025"}};
    for (const auto& c : cases) {
        options.ampIndex = c.amp;
        const GraphScene s = paint();
        const auto* top = findText(s, c.top);
        const auto* mid = findText(s, c.mid);
        ASSERT_TRUE(top && mid) << c.amp;
        const int th = 13;
        // Text stands one pixel above its grid line: the line at 20 + 89 = 109 puts the top of a
        // 13 pixel text at 95.
        EXPECT_EQ(top->a.y, 20 + 359 / 4 - th - 1);
        EXPECT_EQ(mid->a.y, 20 + 359 / 2 - th - 1);
        // Right-aligned with 5 pixels to spare, so the longer "0.100" starts further left (781)
        // than "0.2" (793).
        EXPECT_EQ(top->a.x, 816 - 6 * static_cast<int>(std::string_view(c.top).size()) - 5);
        ASSERT_TRUE(findText(s, "0.0"));
    }
}

TEST_F(GraphLayoutTest, TitlesAndLeftLabels) {
    options.hbTitle = "DXHb[mM]";
    options.hbTitleColour = colour::kBlue;
    const GraphScene s = paint();
    const auto* hb = findText(s, "DXHb[mM]");
    ASSERT_TRUE(hb);
    EXPECT_EQ(hb->colour, colour::kBlue);
    // Eight characters take 48 pixels, so the title ends exactly at the plot's right edge; the
    // left title starts at the left edge.
    EXPECT_EQ(hb->a.x, 816 - 48);
    EXPECT_EQ(hb->a.y, 20 - 13 - 1);
    const auto* sto2 = findText(s, "STO2[%]");
    ASSERT_TRUE(sto2);
    EXPECT_EQ(sto2->colour, colour::kFuchsia);
    EXPECT_EQ(sto2->a.x, 20);
    EXPECT_EQ(findText(s, "75")->a.x, 25);
    EXPECT_EQ(s.timeLabel, "00:00:00");
    EXPECT_EQ(s.visibleCount, 398);
    EXPECT_TRUE(polylines(s).empty()); // an empty record draws the frame only
}

TEST_F(GraphLayoutTest, SensorCheckTitles) {
    r.sensorCheck = true;
    options.sensorIndex = 1; // no motion plot in sensor check mode whatever the list says
    const GraphScene s = paint();
    EXPECT_EQ(findText(s, "20mm")->colour, colour::kRed);
    // The second title follows the first: left edge 20, four characters of 6 pixels, then a space
    // of 10.
    EXPECT_EQ(findText(s, "30mm")->a.x, 20 + 24 + 10);
    EXPECT_TRUE(findText(s, "45000"));
    EXPECT_FALSE(findText(s, "STO2[%]"));
    EXPECT_FALSE(findText(s, "[X]"));
}

// The labels belong to the lines a quarter of the height from the plot's edges, halfway between
// centre and limit, so they show half the range: with limits of 2 the text is 1.
TEST_F(GraphLayoutTest, MotionLabels) {
    struct Case {
        int sensor;
        int acc;
        int gyr;
        const char* plus;
        const char* minus;
        const char* unit;
    } cases[] = {{1, 0, 0, "+1", "-1", "[G]"},
                 {1, 3, 0, "+8", "-8", "[G]"},
                 {2, 0, 0, "+62.5", "-62.5", "[deg/s]"},
                 {2, 0, 4, "+1000", "-1000", "[deg/s]"}};
    for (const auto& c : cases) {
        options.sensorIndex = c.sensor;
        r.accRangeIndex = c.acc;
        r.gyrRangeIndex = c.gyr;
        const GraphScene s = paint();
        const auto* plus = findText(s, c.plus);
        const auto* minus = findText(s, c.minus);
        ASSERT_TRUE(plus && minus) << c.plus;
        // The motion plot runs from 266 to 379 and 113 / 4 is 28, so the lines are at 294 and 351;
        // the texts stand 14 higher, at 280 and 337.
        EXPECT_EQ(plus->a.y, 266 + 113 / 4 - 14);
        EXPECT_EQ(minus->a.y, 379 - 113 / 4 - 14);
        const auto* unit = findText(s, c.unit);
        ASSERT_TRUE(unit);
        EXPECT_EQ(unit->a.x, 816 - 6 * static_cast<int>(std::string_view(c.unit).size()));
        // One three-character title, 18 pixels, to the right of the left edge at 20.
        EXPECT_EQ(findText(s, "[Y]")->a.x, 38);
        EXPECT_EQ(findText(s, "[Z]")->colour, colour::kGreen);
        EXPECT_EQ(findText(s, "[Z]")->a.y, 380);
    }
}

// Sample 300 is labelled 15 seconds, which makes 20 samples a second and a time line every 5
// seconds. The line that would fall on the view start, sample 200, is left out, and sample 600
// would be at x = 820, past the right edge.
TEST_F(GraphLayoutTest, TimeLinesAfterTheViewStartLabelledWhenBrowsing) {
    r.rateIndex = 0;
    test::fill(r, 0, 1000, [](int) { return test::sample(0.7f, 0.1f); });
    r.startTime[0] = *encodeDateTime({2024, 5, 1, 10, 0, 0, 0});
    view.scrollBarVisible = true;
    view.scrollBarPosition = 200;
    const GraphScene s = paint();
    EXPECT_EQ(s.viewStart, 200);
    const auto silver = lines(s, colour::kSilver);
    // Five grid lines then the time lines at samples 300, 400, 500 (x = 220, 420, 620).
    std::vector<int> xs;
    // Horizontal grid lines share the silver colour; equal x at both ends picks out the vertical
    // time lines.
    for (const auto* l : silver)
        if (l->a.x == l->b.x) xs.push_back(l->a.x);
    EXPECT_EQ(xs, (std::vector<int>{220, 420, 620}));
    const auto* elapsed = findText(s, "00:00:15");
    ASSERT_TRUE(elapsed);
    // Eight characters are 48 pixels, so half of that centres the label on its line.
    EXPECT_EQ(elapsed->a.x, 220 - 24);
    EXPECT_EQ(elapsed->a.y, 380);
    const auto* clock = findText(s, "10:00:15");
    ASSERT_TRUE(clock);
    // The clock time stands above the plot, on the same row as the titles, which is why the two
    // can collide.
    EXPECT_EQ(clock->a.y, 6);
}

TEST_F(GraphLayoutTest, ClockLabelKeepsClearOfTheTitles) {
    r.rateIndex = 0;
    test::fill(r, 0, 1000, [](int) { return test::sample(0.7f, 0.1f); });
    r.startTime[0] = *encodeDateTime({2024, 5, 1, 10, 0, 0, 0});
    view.scrollBarVisible = true;
    // The centred label would cover x 28 to 76, while "STO2[%]" takes 20 to 62 on the same row.
    // Only the clock label gives way; the elapsed time below the plot has nothing in its path.
    view.scrollBarPosition = 84; // first line at sample 100, x = 52: room below, not beside "STO2[%]"
    const GraphScene s = paint();
    EXPECT_TRUE(findText(s, "00:00:05"));
    EXPECT_FALSE(findText(s, "10:00:05"));
}

// Both paints start at sample 602, so the time line of sample 700 is in view each time and only
// the mode decides whether it gets its label.
TEST_F(GraphLayoutTest, FollowingDrawsUnlabelledTimeLinesScrollBackLabelsThem) {
    test::fill(r, 0, 1000, [](int) { return test::sample(0.7f, 0.1f); });
    view.live = true;
    GraphScene s = paint();
    EXPECT_EQ(s.viewStart, 1000 - 398);
    EXPECT_FALSE(findText(s, "00:00:35")); // sample 700
    view.liveScrollBack = true;
    view.scrollBarVisible = true;
    view.scrollBarPosition = 602;
    s = paint();
    EXPECT_TRUE(findText(s, "00:00:35"));
}

TEST_F(GraphLayoutTest, TracesVisitOnlyTheView) {
    // Averaging looks at neighbouring samples, but must not change the number of points: a trace
    // still has one for each visible sample.
    options.aveIndex = 5;
    test::fill(r, 0, 5000, [](int) { return test::sample(0.5f, 0.0f); });
    test::fill(r, 1, 4500, [](int) { return test::sample(0.5f, 0.0f); });
    view.scrollBarVisible = true;
    view.scrollBarPosition = 4200;
    const GraphScene s = paint();
    const auto p = polylines(s);
    // Two channels with two traces each. The checks below index into this list, so a wrong count
    // has to stop the test here.
    ASSERT_EQ(p.size(), 4u);
    EXPECT_EQ(p[0]->count, 398); // channel 0: StO2, then haemoglobin
    EXPECT_EQ(p[1]->count, 398);
    EXPECT_EQ(p[2]->count, 300); // channel 1 ends at 4500
    EXPECT_EQ(p[0]->colour, colour::kFuchsia);
    EXPECT_EQ(p[1]->colour, colour::kRed);
    EXPECT_EQ(p[2]->colour, colour::kPurple);
    EXPECT_EQ(p[3]->colour, colour::kMaroon);
    // A polyline stores only its start and length in the scene's shared point array; point k of a
    // trace is at first + k.
    const ScenePoint first = s.points[static_cast<std::size_t>(p[0]->first)];
    EXPECT_EQ(first.x, 20);
    EXPECT_EQ(first.y, static_cast<int>(379 - 0.5 * 359));
    const ScenePoint hb = s.points[static_cast<std::size_t>(p[1]->first + 397)];
    EXPECT_EQ(hb.x, 814);
    // Haemoglobin zero is three quarters down the axis, at 20 + 269 = 289.
    EXPECT_EQ(hb.y, 20 + (359 * 3) / 4);
}

TEST_F(GraphLayoutTest, MotionTracesOfTheEmphasisedChannel) {
    options.sensorIndex = 1;
    r.accRangeIndex = 0;
    test::fill(r, 0, 10, [](int) { return test::sample(0.5f, 0.0f); });
    test::fill(r, 1, 20, [](int) {
        SampleRecord s = test::sample(0.5f, 0.0f);
        s.AccX = 1.0f;
        // Beyond the limit of 2 that range index 0 sets, to check that the trace is held at the
        // plot's lower edge instead of leaving it.
        s.AccZ = -9.0f;
        return s;
    });
    r.emphasised = 1;
    const GraphScene s = paint();
    const auto p = polylines(s);
    // Four traces for the two channels, then X, Y and Z of one channel. The length of 20 shows
    // that they come from channel 1, since channel 0 has only 10 samples.
    ASSERT_EQ(p.size(), 7u);
    EXPECT_EQ(p[4]->count, 20);
    EXPECT_EQ(p[4]->colour, colour::kRed);
    // The centre is (266 + 379) / 2 = 322, and a value of 1 out of 2 rises by half of the 56.5
    // pixels above it, to 293.
    EXPECT_EQ(s.points[static_cast<std::size_t>(p[4]->first)].y, static_cast<int>(322 - 56.5 / 2));
    EXPECT_EQ(s.points[static_cast<std::size_t>(p[5]->first)].y, 322);
    EXPECT_EQ(s.points[static_cast<std::size_t>(p[6]->first)].y, 379);
}

// Each channel gives two raw traces. The emphasised channel takes red and blue, the other one
// maroon and navy, though its traces still come first in the list.
TEST_F(GraphLayoutTest, SensorCheckTraces) {
    r.sensorCheck = true;
    test::fill(r, 0, 10, [](int) {
        SampleRecord s{};
        s.Raw20 = 60000;
        s.Raw30 = 0;
        return s;
    });
    test::fill(r, 1, 10, [](int) { return SampleRecord{}; });
    r.emphasised = 1;
    const GraphScene s = paint();
    const auto p = polylines(s);
    ASSERT_EQ(p.size(), 4u);
    EXPECT_EQ(p[0]->colour, colour::kMaroon);
    EXPECT_EQ(p[1]->colour, colour::kNavy);
    EXPECT_EQ(p[2]->colour, colour::kRed);
    EXPECT_EQ(p[3]->colour, colour::kBlue);
    // 60000 is the top of the raw scale and 0 its bottom, so the two readings land on the plot's
    // edges.
    EXPECT_EQ(s.points[static_cast<std::size_t>(p[0]->first)].y, 20);
    EXPECT_EQ(s.points[static_cast<std::size_t>(p[1]->first)].y, 379);
}

struct TextBox {
    int x, y, w, h;
    // The comparisons are strict, so boxes that only share an edge do not intersect: one ending at
    // x = 10 and one starting there are apart.
    bool intersects(const TextBox& o) const {
        return x < o.x + o.w && o.x < x + w && y < o.y + o.h && o.y < y + h;
    }
};

/// Texts of the scene drawn in colour c with their boxes (FixedMetrics: 6 pixels a character, 13 high).
std::vector<TextBox> textBoxes(const GraphScene& s, Rgb c) {
    std::vector<TextBox> out;
    for (const auto& i : s.items)
        if (i.kind == SceneItem::Kind::Text && i.colour == c)
            out.push_back({i.a.x, i.a.y, 6 * static_cast<int>(i.text.size()), 13});
    return out;
}

/// No box of a touches a box of b: a free pixel at least between them.
void expectApart(const std::vector<TextBox>& a, const std::vector<TextBox>& b) {
    // Growing one box by a pixel on each side turns the overlap test into a distance test: after a
    // box ending at 10, the next may start at 11 but not at 10.
    for (const TextBox& p : a)
        for (const TextBox& q : b)
            EXPECT_FALSE((TextBox{p.x - 1, p.y - 1, p.w + 2, p.h + 2}).intersects(q))
                << p.x << "," << p.y << " and " << q.x << "," << q.y;
}

TEST_F(GraphLayoutTest, EventLabelsNeverCoverTheTimeLabels) {
    test::fill(r, 0, 3000, [](int) { return test::sample(0.5f, 0.0f); });
    // A mark on every sample around the time lines of 1100 and 1200, and a few far from them.
    for (int e = 1080; e <= 1220; ++e)
        MeasurementRecord::addEventMark(r.userEvents, e);
    for (int e : {1300, 1350})
        MeasurementRecord::addEventMark(r.sensorEvents[0], e);
    view.scrollBarVisible = true;
    view.scrollBarPosition = 1000;
    // The motion plot moves the lower edge of the upper plot from 379 to 246, so label placement
    // has to hold for both layouts.
    for (bool motion : {false, true}) {
        options.sensorIndex = motion ? 1 : 0;
        const GraphScene s = paint();
        std::vector<TextBox> marks = textBoxes(s, colour::kTeal);
        const std::vector<TextBox> sensorMarks = textBoxes(s, colour::kOlive);
        // 1080 to 1220 inclusive are 141 marks. Counting them guards against avoiding the time
        // labels by simply dropping an "E".
        EXPECT_EQ(marks.size(), 141u) << "every mark keeps its E";
        EXPECT_EQ(sensorMarks.size(), 2u) << "and every sensor mark its S";
        marks.insert(marks.end(), sensorMarks.begin(), sensorMarks.end());
        const std::vector<TextBox> times = textBoxes(s, colour::kSilver);
        ASSERT_FALSE(times.empty());
        expectApart(marks, times);
    }
}

TEST_F(GraphLayoutTest, EventMarksAndSelection) {
    test::fill(r, 0, 2000, [](int) { return test::sample(0.5f, 0.0f); });
    test::fill(r, 1, 2000, [](int) { return test::sample(0.5f, 0.0f); });
    // In a view from 500 these give x = 20 for 500, 40 for 510 and 814 for 897. Sample 898 would
    // fall on the right edge at 816, yet is already outside the 398 visible samples.
    for (int e : {100, 500, 510, 897, 898})
        MeasurementRecord::addEventMark(r.userEvents, e);
    MeasurementRecord::addEventMark(r.sensorEvents[0], 600);
    MeasurementRecord::addEventMark(r.sensorEvents[1], 700);
    view.scrollBarVisible = true;
    view.scrollBarPosition = 500;
    view.selectedSample = 500;
    GraphScene s = paint();
    std::vector<int> xs;
    for (const auto* l : lines(s, colour::kTeal))
        xs.push_back(l->a.x);
    // 100 is before the view, 898 beyond its last sample (897); channel 1's 700 is not emphasised.
    // The sensor's mark is its own colour, so it is not taken for one of the user's.
    EXPECT_EQ(xs, (std::vector<int>{20, 40, 814}));
    xs.clear();
    for (const auto* l : lines(s, colour::kOlive))
        xs.push_back(l->a.x);
    EXPECT_EQ(xs, (std::vector<int>{220}));
    EXPECT_TRUE(lines(s, colour::kLime).empty()); // the selection sits at the view start
    // "E" below the plot, centred on its line; the one on the time line of sample 600 (x 220)
    // would cover that line's "00:00:30", so it stands just inside the plot instead, right of its
    // line so that the line does not strike it through.
    std::vector<std::pair<int, int>> eTexts, sTexts;
    for (const auto& i : s.items) {
        if (i.kind == SceneItem::Kind::Text && i.text == "E") eTexts.emplace_back(i.a.x, i.a.y);
        if (i.kind == SceneItem::Kind::Text && i.text == "S") sTexts.emplace_back(i.a.x, i.a.y);
    }
    // "E" is 6 pixels wide, so it starts 3 to the left of its line: 20 - 3 = 17.
    EXPECT_EQ(eTexts, (std::vector<std::pair<int, int>>{{17, 380}, {37, 380}, {811, 380}}));
    EXPECT_EQ(sTexts, (std::vector<std::pair<int, int>>{{220 + 2, 379 - 13 - 1}}));

    r.emphasised = 1;
    view.selectedSample = 501;
    s = paint();
    xs.clear();
    for (const auto* l : lines(s, colour::kTeal))
        xs.push_back(l->a.x);
    for (const auto* l : lines(s, colour::kOlive))
        xs.push_back(l->a.x);
    // The user's marks are the same for both channels and stay; the sensor mark now comes from
    // channel 1, at 20 + 2 * (700 - 500) = 420, and the mark of channel 0 at 220 is gone.
    EXPECT_EQ(xs, (std::vector<int>{20, 40, 814, 420}));
    const auto sel = lines(s, colour::kLime);
    ASSERT_EQ(sel.size(), 1u);
    EXPECT_EQ(sel[0]->a.x, 22);
    EXPECT_EQ(sel[0]->a.y, 20);
    EXPECT_EQ(sel[0]->b.y, 379);

    view.live = true; // no selection line during a measurement
    view.liveScrollBack = true;
    // Position 500 still applies in scroll-back, so sample 501 remains in view and the missing
    // line is due to the live flag alone.
    EXPECT_TRUE(lines(paint(), colour::kLime).empty());
}

// An index beyond a list acts like the nearest valid one: -1 draws the scale of amplifier 0, and
// sensor 3 the units of sensor 2.
TEST_F(GraphLayoutTest, OutOfRangeListIndexesStillDraw) {
    options.aveIndex = 9;
    options.ampIndex = -1;
    options.dataIndex = 7;
    options.sensorIndex = 3;
    test::fill(r, 0, 50, [](int) { return test::sample(0.5f, 0.0f); });
    const GraphScene s = paint();
    EXPECT_TRUE(findText(s, "0.8")); // x0.25
    EXPECT_TRUE(findText(s, "[deg/s]"));
    // Two traces of the one channel that has samples, plus three motion axes; the empty channel
    // adds none.
    EXPECT_EQ(polylines(s).size(), 5u);
}

namespace {

// The teal texts that are not "E": the events' labels as drawn.
std::vector<const SceneItem*> labelTexts(const GraphScene& s) {
    // A label consisting of just "E" could not be told from a mark, so the tests use other texts.
    std::vector<const SceneItem*> out;
    for (const auto& i : s.items)
        if (i.kind == SceneItem::Kind::Text && i.colour == colour::kTeal && i.text != "E") out.push_back(&i);
    return out;
}

} // namespace

TEST_F(GraphLayoutTest, EventLabelsStandBesideTheirMarksShortenedAndApartFromOtherTexts) {
    test::fill(r, 0, 3000, [](int) { return test::sample(0.5f, 0.0f); });
    // Sample 1040 follows 1010 closely, 1098 stands just before the time line of 1100, 1215 has
    // room, a sensor mark at 1350 limits the label of 1330.
    for (int e : {1010, 1040, 1098, 1215, 1330})
        MeasurementRecord::addEventMark(r.userEvents, e);
    MeasurementRecord::addEventMark(r.sensorEvents[0], 1350);
    // 33 characters, or 198 pixels. The mark at 1010 has only 60 pixels before the next one and
    // the mark at 1330 only 40, so neither can show it whole.
    const std::string longLabel = "cuff inflation at rest, right arm";
    ASSERT_TRUE(addEventNote(r, {1010, longLabel, EventSource::Key, 0}));
    ASSERT_TRUE(addEventNote(r, {1098, "drug", EventSource::Remote, 1}));
    ASSERT_TRUE(addEventNote(r, {1215, "運動開始", EventSource::Button, 0}));
    ASSERT_TRUE(addEventNote(r, {1330, longLabel, EventSource::Key, 0}));
    view.scrollBarVisible = true;
    view.scrollBarPosition = 1000;
    for (bool motion : {false, true}) {
        options.sensorIndex = motion ? 1 : 0;
        const GraphScene s = paint();
        const std::vector<const SceneItem*> labels = labelTexts(s);
        // The drawn texts and the label entries are compared pairwise by index below, which needs
        // equal numbers and the same order.
        ASSERT_EQ(labels.size(), s.eventLabels.size());
        std::string drawn;
        for (const auto* t : labels) drawn += t->text + "@" + std::to_string(t->a.x) + "," + std::to_string(t->a.y) + " ";
        // There are four notes, but one may find no room and be left out; the text built above
        // shows what was drawn if the test fails.
        ASSERT_GE(labels.size(), 3u) << drawn;
        bool cut = false;
        for (std::size_t k = 0; k < labels.size(); ++k) {
            const SceneItem& t = *labels[k];
            const auto& span = s.eventLabels[k];
            EXPECT_EQ(std::pair(t.a.x, t.a.y), std::pair(span.left, span.top));
            EXPECT_EQ(span.right - span.left, metrics.width(t.text));
            // Drawn whole, or its start with "…"; the tooltip has the whole text.
            if (t.text != span.text) {
                cut = true;
                ASSERT_TRUE(t.text.ends_with("\u2026")) << t.text;
                // The ellipsis takes three bytes in UTF-8. Cutting them off leaves the part that
                // was drawn, which must be the beginning of the full text.
                EXPECT_TRUE(span.text.starts_with(t.text.substr(0, t.text.size() - 3))) << t.text;
            }
        }
        EXPECT_TRUE(cut) << "the long label before the next mark is shortened";
        EXPECT_NE(findText(s, "運動開始"), nullptr) << "a short label with room is whole";
        // Apart from the time labels, the marks' "E"s and each other.
        std::vector<TextBox> names, others;
        for (const auto* t : labels)
            names.push_back({t->a.x, t->a.y, metrics.width(t->text), 13});
        for (const auto& i : s.items)
            if (i.kind == SceneItem::Kind::Text && (i.colour != colour::kTeal || i.text == "E"))
                others.push_back({i.a.x, i.a.y, metrics.width(i.text), 13});
        expectApart(names, others);
        // Labels may stand directly next to each other, so only real overlap counts here, without
        // the extra pixel asked of the other texts.
        for (std::size_t a = 0; a < names.size(); ++a)
            for (std::size_t b = a + 1; b < names.size(); ++b)
                EXPECT_FALSE(names[a].intersects(names[b]));
    }
    // Without labels the scene is what it was.
    r.userEventNotes.clear();
    EXPECT_TRUE(paint().eventLabels.empty());
    EXPECT_TRUE(labelTexts(paint()).empty());
}
