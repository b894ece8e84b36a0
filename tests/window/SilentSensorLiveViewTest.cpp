// A two-channel measurement on simulated sensors whose emphasised sensor falls silent for 33 s and
// comes back: the live view must keep going on the other sensor's samples (graph, elapsed time,
// its digits), and follow the emphasised sensor again at once when it resumes.
#include "tests/window/WindowFixture.h"

#include "display/GraphDisplay.h"
#include "graph/PanelText.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QWindow>

namespace mirava {
namespace {

using test::WindowTest;

// Counts the paints of a widget.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }
};

class SilentSensorLiveView : public WindowTest {
protected:
    QLabel* label(const char* name) { return test::control<QLabel>(*form, name); }
    GraphDisplay& display() { return *sub().display; }
    QString timeLabel() { return label("TimeLabel")->text(); }
    // Channel 2's digits as its latest sample gives them.
    QString expectedSecondDigits() {
        return QString::fromStdString(PanelText::sto2Text(rec().latest[1].StO2)) + QLatin1Char('/') +
               QString::fromStdString(PanelText::hbText(rec().latest[1].OXHb));
    }
    QString secondDigits() {
        return test::control<CaptionPanel>(*form, "Data12Panel")->text() + QLatin1Char('/') +
               test::control<CaptionPanel>(*form, "Data22Panel")->text();
    }
    // One second of simulated time, then the silence watch's tick; the paints of that second.
    int second() {
        const int before = counter.paints;
        run(1000);
        form->Timer1Timer();
        QCoreApplication::sendPostedEvents();
        return counter.paints - before;
    }
    static int seconds(const QString& hhmmss) {
        const QStringList p = hhmmss.split(QLatin1Char(':'));
        return p.size() == 3 ? p[0].toInt() * 3600 + p[1].toInt() * 60 + p[2].toInt() : -1;
    }

    PaintCounter counter;
};

TEST_F(SilentSensorLiveView, OtherSensorKeepsTheViewGoingAndTheEmphasisedTakesOverAgainAtOnce) {
    startMeasuring({"000101-001", "000102-001"});
    form->show();
    for (int i = 0; i < 100 && !(form->windowHandle() && form->windowHandle()->isExposed()); ++i)
        QCoreApplication::processEvents();
    ASSERT_TRUE(form->windowHandle() && form->windowHandle()->isExposed());
    test::control<QWidget>(*form, "PaintBox1")->installEventFilter(&counter);
    ASSERT_EQ(rec().emphasised, 0);

    // Both stream: the emphasised sensor's notifications (20 a second) repaint.
    for (int i = 0; i < 3; ++i)
        EXPECT_GE(second(), 15) << "streaming, second " << i;
    const int streamingPaints = second();
    EXPECT_LE(streamingPaints, 25);

    sensor(0).faults().silent = true;
    const int silentFrom = rec().sampleCount[0];
    int previousClock = seconds(timeLabel());
    const int firstTick = display().tickRepaints();
    for (int s = 1; s <= 33; ++s) {
        const int paints = second();
        // The first second still waits for the emphasised sensor; from then on sensor 2 drives.
        if (s >= 2) {
            EXPECT_GE(paints, 15) << "silent second " << s;
            EXPECT_LE(paints, 25) << "silent second " << s;
        }
        const int clock = seconds(timeLabel());
        EXPECT_GE(clock, previousClock + (s >= 2 ? 1 : 0)) << "clock at silent second " << s;
        previousClock = clock;
        EXPECT_EQ(secondDigits(), expectedSecondDigits()) << "sensor 2's digits at silent second " << s;
    }
    EXPECT_EQ(rec().sampleCount[0], silentFrom);
    EXPECT_TRUE(rec().link[0].lost);
    EXPECT_EQ(test::control<CaptionPanel>(*form, "MsgPanel")->text(), QStringLiteral("(1)通信途絶"));
    // Sensor 2 streamed all along: no tick had to stand in.
    EXPECT_EQ(display().tickRepaints(), firstTick);

    // Sensor 1 is back: its notifications repaint at once, sensor 2's no longer (before the next
    // tick clears the lost flag, and ever after).
    sensor(0).faults().silent = false;
    const int before = counter.paints;
    run(500);
    QCoreApplication::sendPostedEvents();
    EXPECT_GT(rec().sampleCount[0], silentFrom);
    const int back = counter.paints - before;
    EXPECT_GE(back, 7);
    EXPECT_LE(back, 13);
    for (int i = 0; i < 3; ++i) {
        const int paints = second();
        EXPECT_GE(paints, 15) << "resumed, second " << i;
        EXPECT_LE(paints, 25) << "resumed, second " << i;
    }
    EXPECT_FALSE(rec().link[0].lost);
}

TEST_F(SilentSensorLiveView, BothSilentTheTickKeepsTheClockGoing) {
    startMeasuring({"000101-001", "000102-001"});
    form->show();
    for (int i = 0; i < 100 && !(form->windowHandle() && form->windowHandle()->isExposed()); ++i)
        QCoreApplication::processEvents();
    test::control<QWidget>(*form, "PaintBox1")->installEventFilter(&counter);
    second();
    second();
    sensor(0).faults().silent = true;
    sensor(1).faults().silent = true;
    second(); // the last samples may still be on their way
    int previousClock = seconds(timeLabel());
    const int ticks = display().tickRepaints();
    for (int s = 1; s <= 15; ++s) {
        EXPECT_GE(second(), 1) << "silent second " << s;
        const int clock = seconds(timeLabel());
        EXPECT_EQ(clock, previousClock + 1) << "clock at silent second " << s;
        previousClock = clock;
    }
    EXPECT_GE(display().tickRepaints() - ticks, 14);
    EXPECT_EQ(test::control<CaptionPanel>(*form, "MsgPanel")->text(), QStringLiteral("(1)通信途絶"));
    // Stopped, the clock reads the record's length again, not the last tick.
    prompts.saveAnswer = savePath("silent.csv");
    test::control<QPushButton>(*form, "ConnectButton")->click();
    SimulatedCentral::deliverEvents();
    QCoreApplication::processEvents();
    EXPECT_LE(seconds(timeLabel()), previousClock - 10);
}

} // namespace
} // namespace mirava
