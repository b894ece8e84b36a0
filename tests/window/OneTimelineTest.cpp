// Two sensors measured through silences of either one: while measuring, every sample stands at its
// moment, so both channels' newest samples are drawn at the same place, the live picture is the
// picture of the saved and reopened file, marks of every kind land on the lines of their moments
// in the CSV and its events file, and the loss figures count what was lost.
#include "tests/window/WindowFixture.h"

#include "analysis/SegmentAnalysis.h"
#include "app/MonitoringControls.h"
#include "display/AnalysisWindow.h"
#include "monitoring/WatchingExport.h"
#include "tests/common/RunCommand.h"
#include "display/GraphDisplay.h"
#include "fileformat/EventSidecar.h"
#include "files/MeasurementFileOpener.h"
#include "graph/Colours.h"
#include "graph/PanelText.h"
#include "record/LinkLoss.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QProcess>
#include <QRegularExpression>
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


// One record, every figure, every path: the analysis window of the finished record and of its
// reopened file, `mirava --segments` of the file, the summary under the graph, the events file's
// dictionary, the SNIRF export's tags and the report read back by pdftotext all give the same
// digits, after a 12 s silence of sensor 2 with a low limit crossed on both channels.
TEST_F(OneTimelineTest, EveryPathGivesEveryFigureOfTheRecordToTheLastPrintedDigit) {
    startMeasuring({"000101-001", "000102-001"});
    monitoring::AlarmSettings alarms;
    alarms.delaySeconds = 0;
    for (auto& c : alarms.channel) {
        c.lowOn = true;
        c.lowPercent = 75.0;
    }
    form->monitoring()->applySettings(alarms);
    const auto mark = [this] { test::control<QPushButton>(*form, "EventButton")->click(); };
    seconds(15);
    mark();
    sensor(1).faults().silent = true;
    seconds(12);
    sensor(1).faults().silent = false;
    seconds(10);
    mark();
    seconds(15);
    stopAndSave("one.csv");

    const auto analysisTable = [this] {
        emit test::control<QMenu>(*form, "F1")->aboutToShow();
        test::control<QAction>(*form, "AnalysisAction")->trigger();
        sub().analysisWindow->refresh();
        return sub().analysisWindow->tableText();
    };
    const auto summary = [this] { return test::control<QLabel>(*form, "MonitorSummaryLabel")->text(); };
    const auto reportText = [this](const char* name) {
        prompts.saveAnswer = savePath(name);
        EXPECT_TRUE(sub().analysisWindow->saveReport());
        const test::CommandOutput r = test::runCommand("pdftotext -layout '" + savePath(name).toStdString() + "' -");
        EXPECT_EQ(r.status, 0);
        // Everything but the footer's time of making.
        QStringList lines = QString::fromStdString(r.out).normalized(QString::NormalizationForm_KC).split(u'\n');
        lines.removeIf([](const QString& l) { return l.contains(QStringLiteral("で作成")); });
        return lines.join(u'\n');
    };
    const QString finished = analysisTable();
    const QString finishedSummary = summary();
    const QString finishedReport = reportText("finished.pdf");
    prompts.saveAnswer = savePath("one.snirf");
    test::control<QAction>(*form, "E1")->trigger();
    ASSERT_TRUE(QFile::exists(savePath("one.snirf")));
    const std::vector<analysis::SegmentFigures> segments = sub().analysisWindow->segments();

    // The reopened file: the same table to the last digit, the same summary, the same report.
    open("one.csv");
    ASSERT_GT(rec().sampleCount[1], 0);
    EXPECT_EQ(analysisTable(), finished);
    EXPECT_EQ(summary(), finishedSummary);
    EXPECT_EQ(reportText("reopened.pdf"), finishedReport);

    // The batch table of the saved file, with the same limit.
    const test::CommandOutput batch = test::runCommand(std::string("'" MIRAVA_TEST_BINARY_DIR "/mirava' --segments '") +
                                                       savePath("one.csv").toStdString() + "' --low-limit 75 2>/dev/null");
    ASSERT_EQ(batch.status, 0);
    EXPECT_EQ(QString::fromStdString(batch.out), finished);

    // Each channel's whole-record time and area below the limit, as every other place prints them.
    const QStringList lines = finished.split(u'\n', Qt::SkipEmptyParts);
    const QStringList header = lines[0].split(u'\t');
    const qsizetype timeColumn = header.indexOf(QStringLiteral("BELOW_TIME[s]"));
    const qsizetype areaColumn = header.indexOf(QStringLiteral("BELOW_AREA[%min]"));
    ASSERT_GE(timeColumn, 0);
    ASSERT_GE(areaColumn, 0);
    QFile json(savePath("one_events.json"));
    ASSERT_TRUE(json.open(QIODevice::ReadOnly));
    const QByteArray jsonText = json.readAll();
    const QJsonObject dictionary = QJsonDocument::fromJson(jsonText).object();
    const test::CommandOutput tags = test::runCommand(
        std::string(MIRAVA_PYTHON) + " -c \"import h5py,sys\nf=h5py.File(sys.argv[1],'r')\nfor k,v in f['nirs/metaDataTags'].items(): print(k+'='+(v[()].decode() if isinstance(v[()],bytes) else str(v[()])))\" '" +
        savePath("one.snirf").toStdString() + "'");
    ASSERT_EQ(tags.status, 0) << tags.out;
    int checked = 0;
    for (const QString& line : lines.mid(1)) {
        const QStringList cells = line.split(u'\t');
        if (cells[1] != QStringLiteral("0")) continue;
        const QString n = cells[0]; // "CH1"
        const double time = cells[timeColumn].toDouble(), area = cells[areaColumn].toDouble();
        EXPECT_GT(time, 0.0) << n.toStdString() << ": the limit was crossed";
        // The figure as the file writes it, and as a JSON reader reads it.
        const auto value = [&](const char* key) {
            const QString name = QString::fromLatin1(key) + n;
            EXPECT_EQ(dictionary.value(name).toObject().value(QStringLiteral("Value")).toDouble(-1.0),
                      QString::fromLatin1(key).startsWith(QStringLiteral("Time")) ? time : area)
                << name.toStdString();
            return QRegularExpression(QStringLiteral("\"%1\": \\{[^}]*\"Value\": ([^}\\s]+)\\}").arg(name))
                .match(QString::fromUtf8(jsonText))
                .captured(1);
        };
        EXPECT_EQ(value("TimeBelowLowLimitSeconds").toDouble(), time) << n.toStdString();
        EXPECT_EQ(value("AreaBelowLowLimitPercentMinutes").toDouble(), area) << n.toStdString();
        EXPECT_TRUE(QString::fromStdString(tags.out).contains(
            QStringLiteral("TimeBelowLowLimitSeconds%1=%2").arg(n, value("TimeBelowLowLimitSeconds"))))
            << tags.out;
        // The summary's whole seconds and tenths of %·min; the report's tenths of a second and
        // hundredths of %·min on the channel's whole-record row.
        const long long whole = static_cast<long long>(time);
        EXPECT_TRUE(finishedSummary.contains(QStringLiteral("(%1)下限以下 %2:%3  %4 %·min")
                                                 .arg(n.mid(2))
                                                 .arg(whole / 60)
                                                 .arg(whole % 60, 2, 10, QLatin1Char('0'))
                                                 .arg(area, 0, 'f', 1)))
            << finishedSummary.toStdString();
        EXPECT_TRUE(finishedReport.contains(QRegularExpression(QStringLiteral("%1\\s.*75 %\\s+%2\\s+%3\\s*$")
                                                                   .arg(n, QString::number(time, 'f', 1), QString::number(area, 'f', 2)),
                                                               QRegularExpression::MultilineOption)))
            << finishedReport.toStdString();
        ++checked;
    }
    EXPECT_EQ(checked, 2);
    // Every segment row of the report carries the table's figures at its own precision.
    for (const analysis::SegmentFigures& f : segments) {
        const auto& sto2 = f.q[analysis::kStO2];
        if (!sto2.mean) continue;
        EXPECT_TRUE(finishedReport.contains(QRegularExpression(
            QStringLiteral("^\\s*CH%1\\s+%2\\s.*\\s%3\\s+%4\\s+%5\\s")
                .arg(f.channel + 1)
                .arg(f.number)
                .arg(QString::number(*sto2.mean, 'f', 2), QString::number(*sto2.min, 'f', 2), QString::number(*sto2.max, 'f', 2)),
            QRegularExpression::MultilineOption)))
            << "CH" << f.channel + 1 << " segment " << f.number;
    }
}

} // namespace
} // namespace mirava
