#include "tests/window/SampleDigest.h"
#include "tests/window/WindowFixture.h"

#include "fileformat/MeasurementFileReader.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QTest>

namespace mirava {
namespace {

using Answer = Prompts::Answer;

const QString kUnsavedQuestion = QStringLiteral("保存されていない測定データがあります。保存しますか？");

class UnsavedRecordTest : public test::WindowTest {
protected:
    QString journalFile() { return sub().journalPath(); }

    /// A two-channel measurement whose save dialog was cancelled at the stop: unsaved, journaled.
    void makeUnsavedRecord() {
        startMeasuring({"000101-001", "000102-001"});
        run(5000);
        prompts.saveAnswer.clear();
        test::control<QPushButton>(*form, "ConnectButton")->click();
        SimulatedCentral::deliverEvents();
        ASSERT_FALSE(rec().saved);
        ASSERT_EQ(rec().channelCount, 2);
        ASSERT_GT(rec().sampleCount[1], 50);
        ASSERT_TRUE(QFile::exists(journalFile()));
        n0 = rec().sampleCount[0];
        n1 = rec().sampleCount[1];
        d0 = test::sampleDigest(rec(), 0, n0);
        d1 = test::sampleDigest(rec(), 1, n1);
        last0 = rec().buffer(0)[n0 - 1].StO2;
        last1 = rec().buffer(1)[n1 - 1].StO2;
    }
    /// The record still holds exactly what makeUnsavedRecord left.
    void expectUnsavedRecordKept() {
        EXPECT_FALSE(rec().saved);
        EXPECT_EQ(rec().channelCount, 2);
        EXPECT_EQ(rec().sampleCount[0], n0);
        EXPECT_EQ(rec().sampleCount[1], n1);
        EXPECT_EQ(test::sampleDigest(rec(), 0, n0), d0);
        EXPECT_EQ(test::sampleDigest(rec(), 1, n1), d1);
        EXPECT_TRUE(QFile::exists(journalFile())) << "the journal stays until the user decided";
    }
    /// The file holds every sample of both channels.
    void expectFileHoldsTheRecord(const QString& path) {
        MeasurementRecord back;
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        ASSERT_EQ(MeasurementFileReader::read(back,
                                              [&f](char* buf, std::size_t n) {
                                                  return static_cast<std::ptrdiff_t>(
                                                      f.read(buf, static_cast<qint64>(n)));
                                              }),
                  MeasurementFileReader::Result::Loaded);
        EXPECT_EQ(back.channelCount, 2);
        EXPECT_EQ(back.recordLength, std::max(n0, n1));
        EXPECT_EQ(back.serialNumber[0], "Lx270-000101-001");
        EXPECT_EQ(back.serialNumber[1], "Lx270-000102-001");
        // The readings of the last sample of each channel made it into the file.
        EXPECT_NEAR(back.buffer(0)[n0 - 1].StO2, last0, 1e-4);
        EXPECT_NEAR(back.buffer(1)[n1 - 1].StO2, last1, 1e-4);
    }
    int askedCount() const { return static_cast<int>(prompts.shown.count(kUnsavedQuestion)); }

    int n0 = 0, n1 = 0;
    std::uint64_t d0 = 0, d1 = 0;
    float last0 = 0, last1 = 0; ///< the last readings, the record may be another by the time the file is read
};

struct ShapeCase {
    const char* name;
    bool failedStart; ///< else a settings send
};
void PrintTo(const ShapeCase& c, std::ostream* os) {
    *os << c.name;
}

class RecordShapeTest : public UnsavedRecordTest, public ::testing::WithParamInterface<ShapeCase> {};

// A settings operation or a start that fails does not touch the record: saving it afterwards (from
// the menu) writes every sample of both channels.
TEST_P(RecordShapeTest, SettingsSendOrFailedStartLeaveTheRecordWhole) {
    const ShapeCase& c = GetParam();
    {
        makeUnsavedRecord();
        EXPECT_TRUE(test::control<QAction>(*form, "S1")->isEnabled());
        scanAndDo([&](TForm3& d) {
            // Off with the measurement's two sensors, still selected from its start.
            select(d, {"000101-001", "000102-001"});
            select(d, {"000103-001"});
            if (c.failedStart) {
                sensor(2).faults().noUartService = true;
                // The start itself, without the question before it (the question has its own
                // tests).
                session().setReplaceGuard({});
                d.OkButtonClick();
                SimulatedCentral::deliverEvents();
                session().setReplaceGuard([this] { return form->mayReplaceRecord(); });
                EXPECT_EQ(d.lastFailure(), (StartFailure{0, StartFailure::Reason::NoUartService}));
            } else {
                d.SetButtonClick();
                SimulatedCentral::deliverEvents();
            }
        });
        expectUnsavedRecordKept();
        EXPECT_EQ(askedCount(), 0) << "nothing asked to replace the record";

        prompts.saveAnswer = savePath("kept.csv");
        ASSERT_TRUE(test::control<QAction>(*form, "S1")->isEnabled());
        test::control<QAction>(*form, "S1")->trigger();
        EXPECT_TRUE(rec().saved);
        EXPECT_EQ(prompts.shown.last(), QStringLiteral("kept.csvへ出力"));
        EXPECT_FALSE(QFile::exists(journalFile()));
        EXPECT_FALSE(test::control<QAction>(*form, "S1")->isEnabled());
        expectFileHoldsTheRecord(prompts.saveAnswer);
    }
}

INSTANTIATE_TEST_SUITE_P(Actions, RecordShapeTest,
                         ::testing::Values(ShapeCase{"SettingsSend", false}, ShapeCase{"FailedStart", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// "開く(&O)" over an unsaved record asks first; the record is replaced only once it was saved or
// given up, and its journal stays until then.
struct OpenCase {
    const char* name;
    Answer answer;
    bool saveDialogAnswered;
    bool opened;
    bool fileWritten;
};
void PrintTo(const OpenCase& c, std::ostream* os) {
    *os << c.name;
}

class OpenOverUnsavedTest : public UnsavedRecordTest, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(OpenOverUnsavedTest, AsksAndKeepsTheJournalUntilDecided) {
    const OpenCase& c = GetParam();
    {
        makeUnsavedRecord();
        prompts.openAnswer = QStringLiteral(MIRAVA_TEST_DATA "/files/short_layout.csv");
        prompts.askAnswers = {c.answer};
        prompts.saveAnswer = c.saveDialogAnswered ? savePath("before-open.csv") : QString();
        test::control<QAction>(*form, "O1")->trigger();
        EXPECT_EQ(askedCount(), 1);
        EXPECT_EQ(QFile::exists(savePath("before-open.csv")), c.fileWritten);
        if (c.fileWritten) expectFileHoldsTheRecord(savePath("before-open.csv"));
        if (c.opened) {
            EXPECT_EQ(rec().channelCount, 1);
            EXPECT_TRUE(
                test::control<QLabel>(*form, "Info1Label")->text().startsWith(QStringLiteral("(1)S/N:0042")));
            EXPECT_TRUE(rec().saved) << "nothing unsaved is left: closing asks nothing";
            EXPECT_FALSE(QFile::exists(journalFile()));
            EXPECT_FALSE(test::control<QAction>(*form, "S1")->isEnabled());
        } else {
            expectUnsavedRecordKept();
            EXPECT_TRUE(test::control<QAction>(*form, "S1")->isEnabled());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, OpenOverUnsavedTest,
                         ::testing::Values(OpenCase{"YesSaved", Answer::Yes, true, true, true},
                                           OpenCase{"YesSaveCancelled", Answer::Yes, false, false, false},
                                           OpenCase{"No", Answer::No, false, true, false},
                                           OpenCase{"Cancel", Answer::Cancel, true, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A file that cannot be read costs nothing: no question, the unsaved record and its journal stay.
TEST_F(UnsavedRecordTest, AFailedOpenKeepsTheUnsavedRecord) {
    makeUnsavedRecord();
    const QString garbage = savePath("garbage.csv");
    {
        QFile f(garbage);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("\x7f" "ELF not a measurement file\n");
    }
    prompts.openAnswer = garbage;
    prompts.askAnswers = {Answer::No};
    test::control<QAction>(*form, "O1")->trigger();
    EXPECT_EQ(askedCount(), 0);
    EXPECT_TRUE(prompts.shown.contains(QStringLiteral("データフォーマットが違います！！")));
    expectUnsavedRecordKept();
    EXPECT_TRUE(test::control<QAction>(*form, "S1")->isEnabled());
}

// A new measurement, a sensor check or a readout over an unsaved record: キャンセル keeps everything
// as it was (nothing is connected); いいえ gives the record up and the new one starts.
struct StartCase {
    const char* name;
    enum { Measurement, SensorCheck, Readout } what;
};
void PrintTo(const StartCase& c, std::ostream* os) {
    *os << c.name;
}

class StartOverUnsavedTest : public UnsavedRecordTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(StartOverUnsavedTest, AsksFirst) {
    const StartCase& c = GetParam();
    {
        makeUnsavedRecord();
        bool accepted = true;
        prompts.askAnswers = {Answer::Cancel};
        // The measurement's two sensors are still selected from its start.
        const auto press = [&](TForm3& d) {
            test::control<QCheckBox>(d, "CheckBox1")->setChecked(c.what == StartCase::SensorCheck);
            if (c.what != StartCase::Readout) {
                d.OkButtonClick();
                SimulatedCentral::deliverEvents();
                return;
            }
            if (d.selectedCount() == 2) select(d, {"000101-001"}); // one sensor for a readout
            d.UploadButtonClick();
            SimulatedCentral::deliverEvents();
        };
        scanAndDo([&](TForm3& d) {
            d.setResult(0);
            press(d);
            accepted = d.result() == QDialog::Accepted;
        });
        EXPECT_EQ(askedCount(), 1);
        EXPECT_FALSE(accepted) << "the dialog stays open";
        expectUnsavedRecordKept();
        EXPECT_FALSE(form->measuring());
        EXPECT_FALSE(rec().readout);
        for (int i : {0, 1})
            EXPECT_FALSE(central.isConnected(central.deviceId(i)));

        prompts.askAnswers = {Answer::No};
        scanAndDo(press);
        EXPECT_EQ(askedCount(), 2);
        EXPECT_TRUE(form->measuring() || !test::control<QFrame>(*form, "UploadPanel")->isHidden())
            << "the new acquisition runs";
        run(1000);
        EXPECT_LT(rec().sampleCount[0], n0) << "the record was replaced";
        if (form->measuring()) test::control<QPushButton>(*form, "ConnectButton")->click();
        if (!test::control<QFrame>(*form, "UploadPanel")->isHidden())
            test::control<QPushButton>(*form, "UploadOkButton")->click();
    }
}

INSTANTIATE_TEST_SUITE_P(Starts, StartOverUnsavedTest,
                         ::testing::Values(StartCase{"Measurement", StartCase::Measurement},
                                           StartCase{"SensorCheck", StartCase::SensorCheck},
                                           StartCase{"Readout", StartCase::Readout}),
                         [](const auto& info) { return std::string(info.param.name); });

// A start that fails at the second sensor lets the first one go again: after "閉じる" the next
// connection scan offers both.
TEST_F(UnsavedRecordTest, FailedTwoSensorStartLetsItsSensorsGo) {
    sensor(1).faults().noUartService = true;
    scanAndDo([&](TForm3& d) {
        select(d, {"000101-001", "000102-001"});
        d.OkButtonClick();
        SimulatedCentral::deliverEvents();
        EXPECT_NE(d.result(), QDialog::Accepted);
        EXPECT_EQ(d.lastFailure(), (StartFailure{1, StartFailure::Reason::NoUartService}));
        d.CancelButtonClick();
    });
    SimulatedCentral::deliverEvents();
    for (int i : {0, 1})
        EXPECT_FALSE(central.isConnected(central.deviceId(i))) << i;
    ASSERT_FALSE(prompts.shown.isEmpty());
    EXPECT_EQ(prompts.shown.last(), QStringLiteral("000102-001に接続出来ません！ code=3\n") +
                                        TForm3::failureAdvice(StartFailure::Reason::NoUartService));

    QStringList offered;
    scanAndDo([&](TForm3& d) {
        const QListWidget* list = test::sensorList(d);
        for (int i = 0; i < list->count(); ++i)
            offered << list->item(i)->text().mid(3);
    });
    EXPECT_TRUE(offered.contains(QStringLiteral("000101-001")));
    EXPECT_TRUE(offered.contains(QStringLiteral("000102-001")));
}

// While the start waits for the sensor's services, the user's clicks are not taken: a second OK,
// "読み出し", "閉じる" and "接続" do nothing, and one start command is sent.
TEST_F(UnsavedRecordTest, ClicksWhileTheStartWaitsDoNothing) {
    central.setServiceDiscoveryMs(400);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    bool waited = false;
    scanAndDo([&](TForm3& d) {
        select(d, {"000101-001"});
        d.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
        QTimer::singleShot(0, form.get(), [&] {
            waited = true;
            QTest::mouseClick(test::control<QPushButton>(d, "OkButton"), Qt::LeftButton);
            QTest::mouseClick(test::control<QPushButton>(d, "UploadButton"), Qt::LeftButton);
            QTest::mouseClick(test::control<QPushButton>(d, "CancelButton"), Qt::LeftButton);
            QTest::mouseClick(test::control<QPushButton>(*form, "ConnectButton"), Qt::LeftButton);
            QTest::keyClick(&d, Qt::Key_Escape);
            // The same handlers reached without the mouse.
            d.OkButtonClick();
            SimulatedCentral::deliverEvents();
            d.UploadButtonClick();
            SimulatedCentral::deliverEvents();
            d.CancelButtonClick();
            d.reject();
            EXPECT_TRUE(d.isVisible());
            run(500);
        });
        QTest::mouseClick(test::control<QPushButton>(d, "OkButton"), Qt::LeftButton);
    });
    EXPECT_TRUE(waited) << "the start waited for the services";
    EXPECT_TRUE(dialog->isHidden()) << "the start closed the dialog";
    run(2000);
    EXPECT_TRUE(form->measuring());
    EXPECT_FALSE(rec().readout);
    EXPECT_TRUE(test::control<QFrame>(*form, "UploadPanel")->isHidden());
    EXPECT_EQ(dialogShown, 1) << "no second connection scan";
    int starts = 0, getLogs = 0;
    for (const QByteArray& cmd : sensor(0).receivedCommands()) {
        starts += cmd.startsWith("ST");
        getLogs += cmd == "GS4";
    }
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(getLogs, 0);
    EXPECT_GT(rec().sampleCount[0], 20);
    prompts.saveAnswer = savePath("once.csv");
    test::control<QPushButton>(*form, "ConnectButton")->click();
    SimulatedCentral::deliverEvents();
    EXPECT_TRUE(QFile::exists(prompts.saveAnswer));
}

} // namespace
} // namespace mirava
