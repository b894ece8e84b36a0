// Two sensors measured through silences of either one: while measuring, every sample stands at its
// moment, so both channels' newest samples are drawn at the same place, the live picture is the
// picture of the saved and reopened file, marks of every kind land on the lines of their moments
// in the CSV and its events file, and the loss figures count what was lost.
#include "tests/window/WindowFixture.h"

#include "analysis/SegmentAnalysis.h"
#include "display/GraphDisplay.h"
#include "fileformat/EventSidecar.h"
#include "files/MeasurementFileOpener.h"
#include "graph/Colours.h"
#include "graph/PanelText.h"
#include "record/LinkLoss.h"

#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <QWindow>

namespace mirava {
namespace {

using test::WindowTest;

class OneTimelineTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        form->resize(1200, 700);
        form->show();
        for (int i = 0; i < 100 && !(form->windowHandle() && form->windowHandle()->isExposed()); ++i)
            QCoreApplication::processEvents();
    }
    // Seconds of simulated time, each followed by the silence watch's tick and a paint.
    void seconds(int n) {
        for (int i = 0; i < n; ++i) {
            run(1000);
            form->Timer1Timer();
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }
    QImage graph() {
        QCoreApplication::processEvents();
        return test::control<PaintBox>(*form, "PaintBox1")->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    // The rightmost column of the upper plot holding a pixel of the colour.
    static int rightmost(const QImage& image, QRgb colour) {
        for (int x = image.width() - 1; x >= 0; --x)
            for (int y = 0; y < image.height() / 2; ++y)
                if ((image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF)) return x;
        return -1;
    }
    void stopAndSave(const char* name) {
        prompts.saveAnswer = savePath(name);
        test::control<QPushButton>(*form, "ConnectButton")->click();
        SimulatedCentral::deliverEvents();
        ASSERT_TRUE(rec().saved);
    }
    void open(const char* name) {
        prompts.openAnswer = savePath(name);
        sub().opener->O1Click();
        QCoreApplication::processEvents();
    }
    QString receivedText(int ch) {
        return test::control<QLabel>(*form, ch == 0 ? "Received1Label" : "Received2Label")->text();
    }
};

TEST_F(OneTimelineTest, BothChannelsStayInTimeAndTheLivePictureIsTheSavedFilesPicture) {
    startMeasuring({"000101-001", "000102-001"});
    seconds(10);
    sensor(0).faults().silent = true;
    seconds(33);
    EXPECT_EQ(test::control<CaptionPanel>(*form, "Data1Panel")->text(), QString::fromLatin1(PanelText::kNoSto2))
        << "a silent sensor shows no value";
    sensor(0).faults().silent = false;
    for (int k = 0; k < 10; ++k) {
        seconds(4);
        sensor(0).faults().silent = true;
        run(1000);
        sensor(0).faults().silent = false;
    }
    seconds(5);
    EXPECT_NE(test::control<CaptionPanel>(*form, "Data1Panel")->text(), QString::fromLatin1(PanelText::kNoSto2));
    // Both channels' newest samples are at the same moment, drawn at the same column.
    EXPECT_LE(std::abs(rec().sampleCount[0] - rec().sampleCount[1]), 1);
    const QImage live = graph();
    const int x0 = rightmost(live, colour::kFuchsia);
    const int x1 = rightmost(live, BrightDown(colour::kFuchsia));
    ASSERT_GT(x0, 0);
    EXPECT_LE(std::abs(x0 - x1), 2) << "CH1 ends at " << x0 << ", CH2 at " << x1;
    // 33 s and ten seconds lost on channel 1, nothing on channel 2.
    const LossFigures f0 = lossFigures(rec(), 0), f1 = lossFigures(rec(), 1);
    const int perSecond = 1000 / rec().intervalMs();
    EXPECT_NEAR(static_cast<double>(f0.lost()), (33 + 10) * perSecond, 3.0);
    EXPECT_EQ(f1.lost(), 0);
    EXPECT_NEAR(static_cast<double>(f0.longestGap), 33 * perSecond, 2.0);
    EXPECT_TRUE(receivedText(0).startsWith(QStringLiteral("受信 "))) << receivedText(0).toStdString();
    EXPECT_EQ(receivedText(1), QStringLiteral("受信 100 %"));
    const QString shown0 = receivedText(0);

    // The picture of the file, once saved and opened, at the same place.
    const int scroll = test::control<QScrollBar>(*form, "ScrollBar1")->value();
    stopAndSave("aligned.csv");
    open("aligned.csv");
    QScrollBar* bar = test::control<QScrollBar>(*form, "ScrollBar1");
    bar->setValue(bar->maximum());
    EXPECT_EQ(receivedText(0), shown0) << "the file's figure is the live one";
    const QImage reopened = graph();
    (void)scroll;
    EXPECT_EQ(rightmost(reopened, colour::kFuchsia), x0);
    EXPECT_EQ(rightmost(reopened, BrightDown(colour::kFuchsia)), x1);
    // The events file names the lost stretches.
    QFile tsv(savePath("aligned_events.tsv"));
    ASSERT_TRUE(tsv.open(QIODevice::ReadOnly));
    const QByteArray rows = tsv.readAll();
    EXPECT_EQ(rows.count("\tlink_loss\t1\t"), 11) << rows.toStdString();
    EXPECT_EQ(rows.count("\tlink_loss\t2\t"), 0);
}

TEST_F(OneTimelineTest, MarksAcrossALossLandOnTheLinesOfTheirMomentsAndComeBackWithTheFile) {
    for (const int silentSensor : {0, 1}) {
        SCOPED_TRACE(silentSensor == 0 ? "sensor 1 silent" : "sensor 2 silent");
        startMeasuring({"000101-001", "000102-001"});
        std::vector<int> moments; // the record's moment of each mark as it was made
        auto markAll = [&] {
            moments.push_back(rec().recordLength);
            QTest::keyClick(form.get(), TForm1::kEventKey);
            seconds(2);
            moments.push_back(rec().recordLength);
            test::control<QPushButton>(*form, "EventButton")->click();
            seconds(2);
            moments.push_back(rec().recordLength);
            EXPECT_EQ(session().markNamedEvent("door mark", EventSource::Remote).result, EventMarkOutcome::Result::Placed);
            seconds(2);
        };
        seconds(5);
        markAll();
        sensor(silentSensor).faults().silent = true;
        seconds(10);
        markAll(); // during the silence
        seconds(22);
        sensor(silentSensor).faults().silent = false;
        seconds(3);
        markAll();
        seconds(5);
        ASSERT_EQ(MeasurementRecord::eventCount(rec().userEvents), 9);
        const auto analysedLive = analysis::segmentsTsv(analysis::segmentFigures(rec()));
        stopAndSave("marks.csv");

        // In the CSV: an S1 on each mark's line (the data lines start after five header lines).
        QFile csv(savePath("marks.csv"));
        ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = csv.readAll().split('\n');
        std::vector<int> marked;
        for (int i = 5; i < lines.size(); ++i)
            if (lines[i].contains(",S1,")) marked.push_back(i - 5);
        EXPECT_EQ(marked, moments);
        // In the events file: the door's mark at the same onset.
        QFile tsv(savePath("marks_events.tsv"));
        ASSERT_TRUE(tsv.open(QIODevice::ReadOnly));
        const QByteArray events = tsv.readAll();
        for (std::size_t k = 2; k < moments.size(); k += 3) {
            const QByteArray onset = QByteArray::number(moments[k] * 0.05, 'f', 3) + "\t0.000\tdoor mark\t";
            EXPECT_TRUE(events.contains(onset)) << onset.toStdString() << "\n" << events.toStdString();
        }

        // Opened again: every mark and label is back and the analysis gives the same figures.
        open("marks.csv");
        EXPECT_EQ(MeasurementRecord::eventCount(rec().userEvents), 9);
        EXPECT_EQ(rec().userEventNotes.size(), 3u) << "the events file was taken back";
        for (std::size_t k = 0; k < moments.size(); ++k) EXPECT_EQ(rec().userEvents[k], moments[k]) << k;
        EXPECT_EQ(analysis::segmentsTsv(analysis::segmentFigures(rec())), analysedLive);
    }
}

} // namespace
} // namespace mirava
