#include "tests/window/WindowFixture.h"
#include "record/MissingSample.h"

#include "fileformat/MeasurementFileReader.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include "display/WindowPrinter.h"

#include <QPrinterInfo>
#include <QTabWidget>

namespace mirava {
namespace {

using test::WindowTest;

MeasurementFileReader::Result readFile(const QString& path, MeasurementRecord& rec) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return MeasurementFileReader::Result::NotRead;
    return MeasurementFileReader::read(rec, [&f](char* buf, std::size_t n) {
        return static_cast<std::ptrdiff_t>(f.read(buf, static_cast<qint64>(n)));
    });
}

QStringList commandsOf(SimulatedSensor& s) {
    QStringList out;
    for (const QByteArray& c : s.receivedCommands())
        out << QString::fromLatin1(c);
    return out;
}

TEST_F(WindowTest, ConnectionScanOffersTheSensorsHeardSorted) {
    QStringList lines;
    scanAndDo([&](TForm3& d) {
        const QListWidget* list = test::sensorList(d);
        for (int i = 0; i < list->count(); ++i)
            lines << list->item(i)->text();
    });
    EXPECT_EQ(dialogShown, 1);
    EXPECT_EQ(lines, (QStringList{"   000101-001", "   000102-001", "   000103-001"}));
    EXPECT_TRUE(test::control<QPushButton>(*form, "ConnectButton")->isEnabled());
    EXPECT_EQ(sub().scan->scanDeviceList().size(), 3);
}

TEST_F(WindowTest, OneSensorMeasuresStopsAndSaves) {
    prompts.saveAnswer = savePath("one.csv");
    startMeasuring({"000102-001"});
    EXPECT_TRUE(form->measuring());
    EXPECT_EQ(test::control<QPushButton>(*form, "ConnectButton")->text(), QStringLiteral("切断"));
    EXPECT_TRUE(test::control<QPushButton>(*form, "EventButton")->isEnabled());
    EXPECT_FALSE(test::control<QPushButton>(*form, "CHselButton")->isEnabled());
    EXPECT_FALSE(test::control<QAction>(*form, "O1")->isEnabled());
    run(10'000);
    EXPECT_GE(rec().sampleCount[0], 190);
    EXPECT_EQ(rec().recordDeviceNumber[0], "000102-001");
    EXPECT_TRUE(test::control<CaptionPanel>(*form, "MsgPanel")->isHidden());
    EXPECT_TRUE(test::control<QLabel>(*form, "Info1Label")
                    ->text()
                    .startsWith(QStringLiteral("(1)S/N:000102-001 @2025/03/04 9:00:")));
    // Time sync, then the start command in one write.
    const QStringList sent = commandsOf(sensor(1));
    ASSERT_GE(sent.size(), 2);
    EXPECT_TRUE(sent[0].startsWith(QStringLiteral("RS,250304090")));
    EXPECT_TRUE(sent[1].startsWith(QStringLiteral("ST0,030,00,000")));

    test::control<QPushButton>(*form, "EventButton")->click();
    run(1000);
    test::control<QPushButton>(*form, "ConnectButton")->click();
    SimulatedCentral::deliverEvents();
    EXPECT_EQ(commandsOf(sensor(1)).last(), QStringLiteral("ED"));
    EXPECT_TRUE(rec().saved);
    EXPECT_EQ(prompts.shown.last(), QStringLiteral("one.csvへ出力"));
    EXPECT_FALSE(form->measuring());
    EXPECT_EQ(test::control<QPushButton>(*form, "ConnectButton")->text(), QStringLiteral("接続"));
    EXPECT_TRUE(test::control<QAction>(*form, "O1")->isEnabled());
    EXPECT_FALSE(central.isConnected(central.deviceId(1)));
    ASSERT_TRUE(QFile::exists(prompts.saveAnswer));

    // The file holds what the record held.
    MeasurementRecord back;
    const int stored = rec().sampleCount[0];
    ASSERT_EQ(readFile(prompts.saveAnswer, back), MeasurementFileReader::Result::Loaded);
    EXPECT_EQ(back.recordLength, stored);
    EXPECT_EQ(back.userEvents[0], rec().userEvents[0]);
    EXPECT_EQ(back.serialNumber[0], "Lx270-000102-001");
}

TEST_F(WindowTest, TwoSensorsStartAlignedAndBothFill) {
    prompts.saveAnswer = savePath("two.csv");
    startMeasuring({"000101-001", "000103-001"});
    EXPECT_TRUE(test::control<QPushButton>(*form, "CHselButton")->isEnabled());
    EXPECT_FALSE(test::control<CaptionPanel>(*form, "BattPanel2")->isHidden());
    run(20'000);
    EXPECT_EQ(rec().channelCount, 2);
    EXPECT_GE(rec().sampleCount[0], 390);
    EXPECT_LE(std::abs(rec().sampleCount[0] - rec().sampleCount[1]), 1);
    // Both buffers start together: the first stored samples are at most one interval apart.
    EXPECT_LT(std::abs(toMilliseconds(rec().startTime[0]) - toMilliseconds(rec().startTime[1])), 100);
    EXPECT_FALSE(rec().link[0].gap || rec().link[1].gap);
    test::control<QPushButton>(*form, "ConnectButton")->click();
    SimulatedCentral::deliverEvents();
    for (int i : {0, 2})
        EXPECT_EQ(commandsOf(sensor(i)).last(), QStringLiteral("ED"));
}

TEST_F(WindowTest, SilentChannelIsLostAfterElevenTicksAndRecovers) {
    startMeasuring({"000101-001", "000102-001"});
    run(2000);
    sensor(1).faults().silent = true;
    auto tick = [this] {
        run(1000);
        form->Timer1Timer();
    };
    for (int i = 1; i <= 10; ++i)
        tick();
    EXPECT_FALSE(rec().link[1].lost);
    tick();
    EXPECT_TRUE(rec().link[1].lost);
    EXPECT_FALSE(rec().link[0].lost);
    test::control<PaintBox>(*form, "PaintBox1")->grab();
    EXPECT_EQ(test::control<CaptionPanel>(*form, "MsgPanel")->text(), QStringLiteral("(2)通信途絶"));

    sensor(1).faults().silent = false;
    run(200);
    form->Timer1Timer();
    EXPECT_FALSE(rec().link[1].lost);

    // A stop sends no "ED" to a channel that is lost.
    sensor(1).faults().silent = true;
    for (int i = 0; i < 11; ++i)
        tick();
    prompts.saveAnswer = savePath("lost.csv");
    const int before = static_cast<int>(sensor(1).receivedCommands().size());
    test::control<QPushButton>(*form, "ConnectButton")->click();
    SimulatedCentral::deliverEvents();
    EXPECT_EQ(sensor(1).receivedCommands().size(), before);
    EXPECT_EQ(commandsOf(sensor(0)).last(), QStringLiteral("ED"));
    EXPECT_FALSE(central.isConnected(central.deviceId(1)));
}

// Sensor 1 (CH1) is silent for 33 s and comes back while sensor 2 keeps sending; the sensor keeps
// counting while silent, so its counter lost more than two whole turns. The saved file shows the
// silence at its length, both channels' lines of one moment agree, and both ends meet the stop.
TEST_F(WindowTest, LongSilenceOfOneSensorIsSavedAtItsLength) {
    prompts.saveAnswer = savePath("silence.csv");
    startMeasuring({"000101-001", "000103-001"});
    run(5000);
    sensor(0).faults().silent = true;
    run(33'000);
    sensor(0).faults().silent = false;
    run(10'000);
    test::control<QPushButton>(*form, "ConnectButton")->click();
    SimulatedCentral::deliverEvents();
    ASSERT_TRUE(QFile::exists(prompts.saveAnswer));

    // The stretch of lines where CH1 has no block, in the file as read back.
    MeasurementRecord back;
    ASSERT_EQ(readFile(prompts.saveAnswer, back), MeasurementFileReader::Result::Loaded);
    const int interval = back.intervalMs();
    int longest = 0;
    for (int k = 0, run = 0; k < back.sampleCount[0]; ++k) {
        run = back.buffer(0)[k].batt == 0.0f ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    const int gapMs = longest * interval;
    EXPECT_LE(std::abs(gapMs - 33'000), interval) << gapMs;
    RecordProperty("gapMs", gapMs);
    EXPECT_LE(std::abs(toMilliseconds(back.endTime[0]) - toMilliseconds(back.endTime[1])), 1000);

    // In the record as saved: the samples of both channels on one line arrived at the same moment
    // (within an interval and the step the simulation delivers in), before and after the silence.
    const MeasurementRecord& r = rec();
    std::int64_t worst = 0;
    int paired = 0;
    for (int i = 0, j = 0; i < r.sampleCount[0] && j < r.sampleCount[1];) {
        const SampleRecord& a = r.buffer(0)[i];
        const SampleRecord& b = r.buffer(1)[j];
        if (a.seq < b.seq) {
            ++i;
        } else if (b.seq < a.seq) {
            ++j;
        } else {
            // A moment one channel lost is an empty block there: no arrival to compare.
            if (!isEmptyBlock(a) && !isEmptyBlock(b)) {
                worst = std::max(worst, std::abs(toMilliseconds(a.time) - toMilliseconds(b.time)));
                ++paired;
            }
            ++i;
            ++j;
        }
    }
    EXPECT_GT(paired, 250);
    EXPECT_LE(worst, 2 * interval);
    RecordProperty("worstPairMs", static_cast<int>(worst));
    // Both ends agree with the stop: the last samples arrived within an interval of each other.
    const std::int64_t stopMs = toMilliseconds(clock.now());
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_LE(std::abs(stopMs - toMilliseconds(r.endTime[ch])), 2 * interval) << ch;
}

TEST_F(WindowTest, SensorCheckModeStopsWithoutSaving) {
    startMeasuring({"000101-001"}, true);
    EXPECT_TRUE(test::control<QPushButton>(*form, "EventButton")->isHidden());
    run(3000);
    EXPECT_GT(rec().sampleCount[0], 50);
    EXPECT_TRUE(commandsOf(sensor(0))[1].startsWith(QStringLiteral("CK0")));
    const int shownBefore = static_cast<int>(prompts.shown.size());
    test::control<QPushButton>(*form, "ConnectButton")->click();
    SimulatedCentral::deliverEvents();
    EXPECT_TRUE(rec().saved);
    EXPECT_EQ(prompts.shown.size(), shownBefore);
}

TEST_F(WindowTest, SettingsOperationWritesToBothSensors) {
    scanAndDo([&](TForm3& d) {
        select(d, {"000101-001", "000102-001"});
        test::control<QComboBox>(d, "ComboBox4")->setCurrentIndex(0); // "無効"
        d.SetButtonClick();
        SimulatedCentral::deliverEvents();
    });
    run(500);
    for (int i : {0, 1}) {
        const QStringList sent = commandsOf(sensor(i));
        ASSERT_GE(sent.size(), 2) << i;
        EXPECT_TRUE(sent[sent.size() - 1].startsWith(QStringLiteral("SS0,030,00,000")))
            << sent.join('|').toStdString();
        EXPECT_FALSE(central.isConnected(central.deviceId(i)));
    }
    EXPECT_EQ(prompts.shown.last(), QStringLiteral("000101-001,000102-001を設定しました"));
    EXPECT_EQ(rec().channelCount, 0);
    EXPECT_FALSE(form->measuring());
}

TEST_F(WindowTest, FailedStartLeavesTheDialogOpenWithItsCode) {
    sensor(1).faults().noUartService = true;
    bool accepted = true;
    scanAndDo([&](TForm3& d) {
        select(d, {"000101-001", "000102-001"});
        d.OkButtonClick();
        SimulatedCentral::deliverEvents();
        accepted = d.result() == QDialog::Accepted;
    });
    EXPECT_FALSE(accepted);
    EXPECT_EQ(dialog->lastFailure(), (StartFailure{1, StartFailure::Reason::NoUartService}));
    EXPECT_FALSE(form->measuring());
    EXPECT_EQ(rec().channelCount, 0);
    ASSERT_FALSE(prompts.shown.isEmpty());
    EXPECT_TRUE(prompts.shown.last().contains(QStringLiteral("000102-001")));
}

TEST_F(WindowTest, SecondSensorMissingFromTheScanReportsNotFound) {
    scanAndDo([&](TForm3& d) {
        // The second sensor the list offers is gone before the start.
        d.setSensorLines({QStringLiteral("   000101-001"), QStringLiteral("   009999-001")});
        select(d, {"000101-001", "009999-001"});
        d.OkButtonClick();
        SimulatedCentral::deliverEvents();
        EXPECT_NE(d.result(), QDialog::Accepted);
        EXPECT_EQ(d.lastFailure(), (StartFailure{1, StartFailure::Reason::NotFound}));
    });
}

// While the sensors' services are being discovered the dialog waits with its controls disabled;
// the answers continue the start, and the dialog closes once the measurement runs.
TEST_F(WindowTest, DialogWaitsDisabledWhileTheDiscoveryRuns) {
    central.setServiceDiscoveryMs(2000);
    bool enabledWhileWaiting = true;
    bool acceptedWhileWaiting = true;
    scanAndDo([&](TForm3& d) {
        select(d, {"000101-001", "000102-001"});
        d.OkButtonClick();
        SimulatedCentral::deliverEvents();
        enabledWhileWaiting = test::control<QPushButton>(d, "OkButton")->isEnabled() &&
                              test::control<QPushButton>(d, "CancelButton")->isEnabled() &&
                              test::sensorList(d)->isEnabled();
        acceptedWhileWaiting = d.result() == QDialog::Accepted;
        d.CancelButtonClick(); // ignored while the start runs
        d.UploadButtonClick();
    });
    EXPECT_FALSE(enabledWhileWaiting);
    EXPECT_FALSE(acceptedWhileWaiting);
    run(5000); // both discoveries end
    EXPECT_EQ(form->sessionState(), SessionState::Measuring);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_TRUE(test::control<QPushButton>(*dialog, "OkButton")->isEnabled());
    EXPECT_EQ(rec().channelCount, 2);
    EXPECT_FALSE(rec().readout);
    prompts.saveAnswer = savePath("waited.csv");
    test::control<QPushButton>(*form, "ConnectButton")->click();
    SimulatedCentral::deliverEvents();
    EXPECT_FALSE(form->measuring());
}

TEST_F(WindowTest, ClosingIsRefusedWhileMeasuring) {
    startMeasuring({"000101-001"});
    EXPECT_FALSE(form->close());
    EXPECT_EQ(prompts.shown.last(), QStringLiteral("センサーと接続中は終了出来ません！！"));
    prompts.saveAnswer = savePath("close.csv");
    test::control<QPushButton>(*form, "ConnectButton")->click();
    SimulatedCentral::deliverEvents();
    EXPECT_TRUE(form->close());
}

} // namespace
} // namespace mirava

namespace mirava {
namespace {

// No print system on this machine: printing tells the user instead of failing silently or hanging.
// Without a printer the print goes to a PDF file the user names: cancelling prints nothing and says
// nothing; a file that cannot be written is reported as a failed print.
TEST_F(WindowTest, PrintingWithoutAPrinterAsksForAFileAndReportsAFailure) {
    sub().printer->defaultPrinter = [] { return QString(); };
    test::control<QAction>(*form, "P1")->trigger();
    ASSERT_EQ(prompts.saveDialogs.size(), 1u);
    EXPECT_EQ(prompts.saveDialogs[0].title, QStringLiteral("PDFファイルに印刷"));
    EXPECT_TRUE(prompts.shown.isEmpty()) << "cancelled: nothing to report";
    prompts.saveAnswer = savePath("missing/folder/page.pdf");
    test::control<QAction>(*form, "P1")->trigger();
    ASSERT_FALSE(prompts.shown.isEmpty());
    EXPECT_EQ(prompts.shown.last(), QStringLiteral("印刷できませんでした。プリンターを確認して下さい。"));
}

} // namespace
} // namespace mirava
