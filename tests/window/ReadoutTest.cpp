/*
 * Drives the stored-mode readout through the main window against a simulated sensor and checks how
 * each way of ending it shows in the three upload labels, the record, the saved file and the
 * commands the sensor received. A shared helper records on the sensor and starts the readout from
 * the scan dialog; each test then advances time with run() and injects a fault, presses the button
 * or just waits. The answer to the save prompt has to be in place before the step that ends the
 * readout, because the prompt is answered from it during that step. The rule behind most checks is
 * that "@CLR" goes out only after a complete readout whose file was written, while a readout ended
 * early sends "GC" and leaves the sensor's record alone.
 */
#include "tests/window/WindowFixture.h"

#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QTabWidget>

namespace mirava {
namespace {

class ReadoutTest : public test::WindowTest {
protected:
    /// Sensor 0 records kStoredSamples samples at 50 ms in stored mode, then a readout starts.
    void recordThenStartReadout() {
        // First visit to the scan dialog: SetButtonClick() starts the recording on the sensor. The
        // upload needs a second visit once the recording is over.
        scanAndDo([&](TForm3& d) {
            choose(d, {"000101-001"});
            d.SetButtonClick();
            SimulatedCentral::deliverEvents();
        });
        ASSERT_TRUE(sensor(0).recording());
        // 1200 samples at 50 ms take 60,000 ms; the extra 2,000 ms let the sensor finish on its
        // own, which the next two assertions rely on.
        run(kStoredSamples * 50 + 2000, 500);
        ASSERT_FALSE(sensor(0).recording());
        ASSERT_EQ(sensor(0).storedCount(), kStoredSamples);
        scanAndDo([&](TForm3& d) {
            choose(d, {"000101-001"});
            d.UploadButtonClick();
            SimulatedCentral::deliverEvents();
        });
        // The readout started in the dialog; the scan's remaining time has already run on it.
        ASSERT_FALSE(test::control<QFrame>(*form, "UploadPanel")->isHidden());
    }
    // Keeps the order in which the sensor received the commands, so last() and contains() on the
    // result can check sequence as well as presence.
    QStringList commands() {
        QStringList out;
        for (const QByteArray& c : sensor(0).receivedCommands())
            out << QString::fromLatin1(c);
        return out;
    }
    // Any number other than 1 or 2 reads the third label.
    QString label(int i) const {
        return (i == 1   ? test::control<QLabel>(*form, "UploadLabel1")
                : i == 2 ? test::control<QLabel>(*form, "UploadLabel2")
                         : test::control<QLabel>(*form, "UploadLabel3"))
            ->text();
    }
};

TEST_F(ReadoutTest, CompleteReadoutIsSavedThenCleared) {
    recordThenStartReadout();
    EXPECT_EQ(label(1), QStringLiteral("蓄積モードデータ読み出し中"));
    EXPECT_EQ(test::control<QPushButton>(*form, "UploadOkButton")->text(), QStringLiteral("キャンセル"));
    // Set before time advances: the save is asked for inside run(), as soon as the last sample is
    // in.
    prompts.saveAnswer = savePath("stored.csv");
    // Long enough for the header, which brings the announced total, but not for the samples; the
    // button still reads as cancel until the end.
    run(500);
    EXPECT_EQ(rec().storedCount, kStoredSamples);
    EXPECT_TRUE(label(2).endsWith(QStringLiteral("受信済み")));
    // At 5 ms a sample, the pace the capacity test below allows for, 1200 samples need about 6,000
    // ms, so this covers the rest with a margin.
    run(8000);
    EXPECT_FALSE(rec().readout);
    EXPECT_EQ(rec().recordLength, kStoredSamples);
    EXPECT_EQ(label(1), QStringLiteral("蓄積モードデータ読み出し完了"));
    EXPECT_EQ(label(2), QStringLiteral("1200/1200  100% 受信済み"));
    EXPECT_EQ(label(3), QStringLiteral("stored.csvへ出力"));
    EXPECT_EQ(test::control<QPushButton>(*form, "UploadOkButton")->text(), QStringLiteral("ＯＫ"));
    EXPECT_TRUE(QFile::exists(prompts.saveAnswer));
    EXPECT_TRUE(rec().saved);
    // Samples are timed from the header's start, one interval apart, whatever the PC clock did.
    for (int n : {0, 1, 599, 1199})
        EXPECT_EQ(toMilliseconds(rec().buffer(0)[n].time) - toMilliseconds(rec().startTime[0]), n * 50LL)
            << n;
    // "@CLR" only after the file was written, and last.
    const QStringList sent = commands();
    EXPECT_EQ(sent.last(), QStringLiteral("@CLR"));
    EXPECT_TRUE(sent.contains(QStringLiteral("GS4")));

    // The same button that cancels a running readout closes the panel once it has ended; closing
    // also gives back the controls and drops the sensor's connection.
    test::control<QPushButton>(*form, "UploadOkButton")->click();
    SimulatedCentral::deliverEvents();
    EXPECT_TRUE(test::control<QFrame>(*form, "UploadPanel")->isHidden());
    EXPECT_TRUE(test::control<QPushButton>(*form, "ConnectButton")->isEnabled());
    EXPECT_TRUE(test::control<QTabWidget>(*form, "PageControl1")->isTabVisible(1));
    EXPECT_FALSE(central.isConnected(central.deviceId(0)));
}

TEST_F(ReadoutTest, DeclinedSaveKeepsTheSensorRecord) {
    recordThenStartReadout();
    // An empty path stands for a cancelled save dialog. The readout still counts as complete, but
    // with no file written the sensor must not be cleared.
    prompts.saveAnswer.clear();
    run(9000);
    EXPECT_EQ(label(1), QStringLiteral("蓄積モードデータ読み出し完了"));
    EXPECT_TRUE(label(3).isEmpty());
    EXPECT_FALSE(commands().contains(QStringLiteral("@CLR")));
    EXPECT_FALSE(rec().saved);
}

// The parameter tells whether the user gives a path in the save dialog (true) or cancels it
// (false).
class ReadoutCancelTest : public ReadoutTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ReadoutCancelTest, CancelOffersWhatArrivedAndNeverClears) {
    const bool answerSave = GetParam();
    {
        recordThenStartReadout();
        run(3000);
        // Taken before the cancel and compared again after two more seconds, to show that late
        // packets no longer reach the record.
        const int part = rec().recordLength;
        ASSERT_GT(part, 0);
        ASSERT_LT(part, kStoredSamples);
        prompts.saveAnswer = answerSave ? savePath("part.csv") : QString();
        test::control<QPushButton>(*form, "UploadOkButton")->click();
        SimulatedCentral::deliverEvents();
        EXPECT_EQ(label(1), QStringLiteral("蓄積モードデータ読み出し中止"));
        EXPECT_TRUE(label(2).endsWith(QStringLiteral("受信で中止")));
        EXPECT_TRUE(commands().contains(QStringLiteral("GC")));
        EXPECT_FALSE(commands().contains(QStringLiteral("@CLR")));
        EXPECT_TRUE(rec().saved) << "the saved flag is set whatever the user answered";
        // The third label names the output file, so it is filled exactly when a path was given:
        // with true, isEmpty() must be false.
        EXPECT_EQ(label(3).isEmpty(), !answerSave);
        // Nothing decoded after the cancel.
        run(2000);
        EXPECT_EQ(rec().recordLength, part);
    }
}

INSTANTIATE_TEST_SUITE_P(SaveOrNot, ReadoutCancelTest, ::testing::Bool());

TEST_F(ReadoutTest, LostPacketAbortsAndSavesNothing) {
    recordThenStartReadout();
    // A usable path is offered on purpose: if the abort did save, the file would exist and the
    // check below would fail.
    prompts.saveAnswer = savePath("never.csv");
    run(1500);
    sensor(0).dropNextPacket();
    run(8000);
    EXPECT_EQ(label(1), QStringLiteral("通信不良により中止しました"));
    EXPECT_TRUE(label(2).endsWith(QStringLiteral("受信で中止")));
    EXPECT_TRUE(commands().contains(QStringLiteral("GC")));
    EXPECT_FALSE(commands().contains(QStringLiteral("@CLR")));
    EXPECT_FALSE(QFile::exists(prompts.saveAnswer));
    EXPECT_FALSE(rec().readout);
}

// A sensor that falls silent (out of range, battery gone) ends the readout after the silence
// watch's time as a lost packet does; what arrived is offered for saving and the sensor keeps its
// record.
TEST_F(ReadoutTest, SilentSensorEndsTheReadoutAndOffersWhatArrived) {
    // The two cases differ in whether any sample arrived, which decides between the message that
    // nothing was recorded and a saved partial file.
    const struct {
        const char* name;
        int msBeforeSilence;
    } cases[] = {{"silent from the start", 0}, {"silent after some samples", 1500}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The shared helper cannot serve here, since it starts the readout itself; the sensor has
        // to record normally first and fall silent before the upload is requested.
        if (c.msBeforeSilence == 0) {
            scanAndDo([&](TForm3& d) {
                select(d, {"000101-001"});
                d.SetButtonClick();
                SimulatedCentral::deliverEvents();
            });
            run(kStoredSamples * 50 + 2000, 500);
            sensor(0).faults().silent = true;
            scanAndDo([&](TForm3& d) {
                choose(d, {"000101-001"});
                d.UploadButtonClick();
                SimulatedCentral::deliverEvents();
            });
        } else {
            recordThenStartReadout();
            run(c.msBeforeSilence);
            sensor(0).faults().silent = true;
        }
        run(500);
        const int part = rec().recordLength;
        prompts.saveAnswer = savePath("silent.csv");
        // The silence watch is ticked by hand, one call per second of silence: ten ticks leave the
        // readout running and the eleventh ends it.
        for (int tick = 0; tick < 10; ++tick)
            session().readoutSilenceTick();
        EXPECT_TRUE(rec().readout) << "10 silent seconds are not yet a loss";
        EXPECT_EQ(label(1), QStringLiteral("蓄積モードデータ読み出し中"));
        session().readoutSilenceTick();
        EXPECT_FALSE(rec().readout);
        EXPECT_EQ(label(1), QStringLiteral("通信不良により中止しました"));
        EXPECT_EQ(test::control<QPushButton>(*form, "UploadOkButton")->text(), QStringLiteral("ＯＫ"));
        EXPECT_TRUE(test::control<QPushButton>(*form, "UploadOkButton")->isEnabled());
        EXPECT_TRUE(commands().contains(QStringLiteral("GC")));
        EXPECT_FALSE(commands().contains(QStringLiteral("@CLR")));
        if (part > 0) {
            EXPECT_TRUE(label(2).endsWith(QStringLiteral("受信で中止")));
            EXPECT_EQ(label(3), QStringLiteral("silent.csvへ出力"));
            EXPECT_TRUE(QFile::exists(prompts.saveAnswer));
            EXPECT_TRUE(rec().saved);
        } else {
            EXPECT_EQ(label(2), QStringLiteral("データは記録されていません"));
            EXPECT_FALSE(QFile::exists(prompts.saveAnswer));
        }
        // Puts things back for the next case: the panel closed, the sensor answering again so that
        // it can record, and no file left over.
        test::control<QPushButton>(*form, "UploadOkButton")->click();
        SimulatedCentral::deliverEvents();
        sensor(0).faults().silent = false;
        QFile::remove(prompts.saveAnswer);
    }
}

// A sensor holding more than the record can take: the readout stops at the capacity, saves, tells
// the user that the rest stayed on the sensor and does not clear it.
TEST_F(ReadoutTest, OverLongHeaderEndsAtCapacityAndSaves) {
    const int announced = kBufferCapacity + 100;
    // Makes the header announce 576,100 samples, 100 more than the record holds, without recording
    // them: 1200 real ones plus 574,900 extra.
    sensor(0).faults().extraStoredSamples = announced - kStoredSamples;
    recordThenStartReadout();
    prompts.saveAnswer = savePath("full.csv");
    // 576,100 samples at 5 ms plus 2,000 ms come to 2,882,500 ms, about 48 minutes of simulated
    // time.
    run(static_cast<qint64>(announced) * 5 + 2000, 2000);
    EXPECT_FALSE(rec().readout);
    EXPECT_EQ(rec().recordLength, kBufferCapacity);
    EXPECT_EQ(rec().storedCount, announced);
    EXPECT_EQ(label(1), QStringLiteral("記録容量に達したため読み出しを終了しました（残りはセンサー内）"));
    // 576,000 of 576,100 is 99.98 %, shown rounded down, so the label does not claim 100 % while
    // samples remain on the sensor.
    EXPECT_EQ(label(2), QStringLiteral("576000/576100  99% 受信済み"));
    EXPECT_EQ(label(3), QStringLiteral("full.csvへ出力"));
    EXPECT_TRUE(QFile::exists(prompts.saveAnswer));
    EXPECT_TRUE(rec().saved);
    EXPECT_TRUE(commands().contains(QStringLiteral("GC")));
    EXPECT_FALSE(commands().contains(QStringLiteral("@CLR"))) << "the rest stays on the sensor";
}

TEST_F(ReadoutTest, CancelBeforeAnyHeaderReportsNothingRecorded) {
    // The sensor takes the command but never answers.
    scanAndDo([&](TForm3& d) {
        select(d, {"000101-001"});
        d.SetButtonClick();
        SimulatedCentral::deliverEvents();
    });
    run(kStoredSamples * 50 + 2000, 500);
    sensor(0).faults().silent = true;
    scanAndDo([&](TForm3& d) {
        choose(d, {"000101-001"});
        d.UploadButtonClick();
        SimulatedCentral::deliverEvents();
    });
    // The readout counts as running from the request on, before a header has given it a total.
    ASSERT_TRUE(rec().readout);
    ASSERT_EQ(rec().storedCount, 0);
    test::control<QPushButton>(*form, "UploadOkButton")->click();
    SimulatedCentral::deliverEvents();
    EXPECT_EQ(label(2), QStringLiteral("データは記録されていません"));
    // With nothing received, a cancel ends under the completed title, not the aborted one that a
    // cancel with partial data gets.
    EXPECT_EQ(label(1), QStringLiteral("蓄積モードデータ読み出し完了"));
    EXPECT_EQ(test::control<QPushButton>(*form, "UploadOkButton")->text(), QStringLiteral("ＯＫ"));
}

TEST_F(ReadoutTest, HeaderWithNoSamplesEndsTheReadout) {
    // Only the header reports zero; the sensor itself still holds its 1200 samples, as the helper
    // asserts. The readout must then end by itself, without waiting for samples or a button press.
    sensor(0).faults().headerCountZero = true;
    recordThenStartReadout();
    run(1000);
    EXPECT_FALSE(rec().readout);
    EXPECT_EQ(label(2), QStringLiteral("データは記録されていません"));
}

} // namespace
} // namespace mirava
