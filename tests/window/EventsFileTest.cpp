// The events file beside a saved measurement is read back fully when the file is opened: the
// marks' labels and durations, and the baselines watching set, which show again as the dashed
// baselines and the "Δ" figures.
#include "WindowFixture.h"

#include "app/MonitoringControls.h"
#include "display/GraphDisplay.h"
#include "monitoring/Monitor.h"

#include <QAction>
#include <QLabel>
#include <QTest>

#include <cmath>

namespace mirava::test {
namespace {

class EventsFileTest : public WindowTest {
protected:
    MonitoringControls& watch() { return *form->monitoring(); }
    const monitoring::Monitor& monitor() { return watch().monitor(); }
    QString delta(int ch) {
        test::control<PaintBox>(*form, "PaintBox1")->grab(); // refreshes the panels as the screen would
        return test::control<QLabel>(*form, ch == 0 ? "Delta1Label" : "Delta2Label")->text();
    }
};

} // namespace

TEST_F(EventsFileTest, LabelsDurationsAndBaselinesComeBackWhenTheSavedFileIsOpened) {
    prompts.saveAnswer = savePath("watched.csv");
    startMeasuring({"000101-001", "000102-001"});
    run(35'000);
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    // Two marks, a baseline set, cleared and set again, and a third mark.
    QTest::keyClick(form.get(), TForm1::kEventKey);
    run(2'000);
    watch().setBaselineClick();
    run(5'000);
    QTest::keyClick(form.get(), TForm1::kEventKey);
    watch().clearBaselineClick();
    run(5'000);
    watch().setBaselineClick();
    run(3'000);
    QTest::keyClick(form.get(), TForm1::kEventKey);
    run(2'000);
    ASSERT_EQ(MeasurementRecord::eventCount(rec().userEvents), 3);
    // The first lasted five minutes and is named; the second has a duration and no label.
    EventNote cuff{rec().userEvents[0], "カフ加圧", EventSource::Key, 0};
    cuff.durationSeconds = 300.0;
    EventNote unnamed{rec().userEvents[1], "", EventSource::Key, 0};
    unnamed.durationSeconds = 12.5;
    ASSERT_TRUE(addEventNote(rec(), cuff));
    ASSERT_TRUE(addEventNote(rec(), unnamed));
    const std::vector<EventNote> notes = rec().userEventNotes;
    const std::vector<std::int32_t> marks(rec().userEvents.begin(), rec().userEvents.begin() + 3);
    const auto baselines = std::array{monitor().baselineMarks(0), monitor().baselineMarks(1)};
    ASSERT_EQ(baselines[1].size(), 3u);
    EXPECT_FALSE(baselines[1][1].percent.has_value()) << "the second is the clearing";

    // Stopped, the record is saved through the window's writer; then the file is opened again.
    test::control<QPushButton>(*form, "ConnectButton")->click();
    SimulatedCentral::deliverEvents();
    ASSERT_TRUE(rec().saved);
    prompts.shown.clear();
    prompts.openAnswer = prompts.saveAnswer;
    test::control<QAction>(*form, "O1")->trigger();
    ASSERT_GT(rec().sampleCount[1], 0) << "the file opened";
    EXPECT_TRUE(prompts.shown.isEmpty()) << "nothing to tell: " << prompts.shown.join('|').toStdString();

    EXPECT_EQ(std::vector<std::int32_t>(rec().userEvents.begin(), rec().userEvents.begin() + 3), marks);
    EXPECT_EQ(MeasurementRecord::eventCount(rec().userEvents), 3);
    EXPECT_EQ(rec().userEventNotes, notes);
    for (int ch = 0; ch < 2; ++ch) {
        SCOPED_TRACE(ch);
        const auto& restored = monitor().baselineMarks(ch);
        const auto& saved = baselines[static_cast<std::size_t>(ch)];
        ASSERT_EQ(restored.size(), saved.size());
        for (std::size_t k = 0; k < saved.size(); ++k) {
            EXPECT_EQ(restored[k].sample, saved[k].sample);
            ASSERT_EQ(restored[k].percent.has_value(), saved[k].percent.has_value());
            if (saved[k].percent) {
                EXPECT_NEAR(*restored[k].percent, *saved[k].percent, 0.005) << "two decimals kept";
            }
        }
    }
    // A sample chosen on the graph after the last baseline: its "Δ" against that baseline again.
    PaintBox* box = test::control<PaintBox>(*form, "PaintBox1");
    GraphNavigation& navigation = sub().display->navigation;
    navigation.PaintBox1MouseDown(Qt::LeftButton, box->width() * 9 / 10, box->height() / 2);
    navigation.PaintBox1MouseUp(Qt::LeftButton, box->width() * 9 / 10, box->height() / 2);
    const int selected = sub().display->navigation.state().selectedSample;
    ASSERT_GT(selected, baselines[1].back().sample) << "a sample after the last baseline";
    for (int ch = 0; ch < 2; ++ch) {
        const auto change = monitoring::relativeChange(
            monitoring::usableSto2Percent(rec().samples(ch)[static_cast<std::size_t>(selected)]),
            baselines[static_cast<std::size_t>(ch)].back().percent);
        ASSERT_TRUE(change.has_value());
        EXPECT_EQ(delta(ch).remove(QStringLiteral("−")).remove(u'+'),
                  QStringLiteral("Δ %1 %").arg(std::abs(std::lround(*change))));
    }
}

} // namespace mirava::test
