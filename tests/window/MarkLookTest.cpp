// A sensor's own event marks and the user's marks on simulated sensors: the sensor's are an olive
// "S", the user's a teal "E", in the scrolling view and in the whole view, so neither is taken for
// the other.
#include "display/GraphDisplay.h"
#include "graph/GraphLayout.h"
#include "tests/window/WindowFixture.h"

namespace mirava {
namespace {

class MarkLookTest : public test::WindowTest {
protected:
    void paint() { test::control<PaintBox>(*form, "PaintBox1")->grab(); }
    static int count(const GraphScene& s, const char* letter, Rgb colour) {
        return static_cast<int>(std::count_if(s.items.begin(), s.items.end(), [&](const SceneItem& i) {
            return i.kind == SceneItem::Kind::Text && i.text == letter && i.colour == colour;
        }));
    }
    static std::vector<int> lineXs(const GraphScene& s, Rgb colour) {
        std::vector<int> xs;
        for (const SceneItem& i : s.items)
            if (i.kind == SceneItem::Kind::Line && i.colour == colour && i.a.x == i.b.x) xs.push_back(i.a.x);
        return xs;
    }
};

TEST_F(MarkLookTest, SensorMarksAreAnOliveSAndTheUsersATealE) {
    startMeasuring({"000101-001"});
    // The simulated sensor marks an event about every two minutes; the user marks once between.
    for (int k = 0; k < 10 && rec().sensorEvents[0][0] == -1; ++k)
        run(30'000);
    ASSERT_NE(rec().sensorEvents[0][0], -1) << "the simulated sensor marked an event";
    test::control<QPushButton>(*form, "EventButton")->click();
    run(1'000);
    ASSERT_NE(rec().userEvents[0], -1);
    const int sensorMarks = static_cast<int>(
        std::find(rec().sensorEvents[0].begin(), rec().sensorEvents[0].end(), -1) - rec().sensorEvents[0].begin());

    // The scrolling view, scrolled back to the start so that every mark shows.
    ViewState& view = sub().display->navigation.state();
    view.liveScrollBack = true;
    view.wholeView = true;
    view.wholeViewLength = rec().recordLength;
    paint();
    const GraphScene& whole = sub().display->wholeView.scene();
    EXPECT_EQ(count(whole, "S", colour::kOlive), sensorMarks);
    EXPECT_EQ(count(whole, "E", colour::kTeal), 1);
    EXPECT_EQ(count(whole, "E", colour::kOlive) + count(whole, "S", colour::kTeal), 0);
    EXPECT_EQ(static_cast<int>(lineXs(whole, colour::kOlive).size()), sensorMarks);
    EXPECT_EQ(lineXs(whole, colour::kTeal).size(), 1u);

    // The live view: the latest samples, with the user's mark and the sensor's last one in them
    // when it is recent; each keeps its look.
    view.wholeView = false;
    view.liveScrollBack = false;
    paint();
    const GraphScene& live = sub().display->graph.scene();
    EXPECT_EQ(count(live, "E", colour::kTeal), 1);
    EXPECT_EQ(count(live, "E", colour::kOlive) + count(live, "S", colour::kTeal), 0);
    const int last = rec().sensorEvents[0][static_cast<std::size_t>(sensorMarks - 1)];
    const bool lastShown = last >= live.viewStart && last < live.viewStart + live.visibleCount;
    EXPECT_EQ(count(live, "S", colour::kOlive), lastShown ? 1 : 0);
}

} // namespace
} // namespace mirava
