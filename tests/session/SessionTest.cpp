// The acquisition session on simulated sensors, without any window: it is asked through its
// functions and observed through its signals, as the windows do.
#include "session/Session.h"

#include "fileformat/MeasurementFileReader.h"
#include "files/MeasurementFileWriter.h"
#include "link/DeviceScan.h"
#include "link/SensorLink.h"
#include "link/ble/SimulatedCentral.h"
#include "link/ble/SimulatedSensor.h"
#include "tests/ble/SimulatedSensors.h"
#include "protocol/PacketDecoder.h"
#include "record/Clock.h"
#include "record/RecoveryJournal.h"
#include "tests/app/ScriptedPrompts.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>

namespace mirava {
namespace {

class SessionTest : public ::testing::Test, private DecoderSink {
protected:
    /// A stored-mode recording stops by itself after this many samples.
    static constexpr int kStoredSamples = 1200;

    QTemporaryDir dir;
    SimulatedCentral central;
    test::ScriptedPrompts prompts;
    FixedClock clock{*encodeDateTime({2025, 3, 4, 9, 0, 0, 0})};
    MeasurementRecord record;
    PacketDecoder decoder{record, clock, *this};
    RecoveryJournal journal;
    SensorLink link{central, record, clock, decoder};
    QTimer scanWatchdog;
    QTimer linkWatch;
    DeviceScan scan{central, scanWatchdog};
    // The writer keeps a reference to the data folder: it must outlive the writer.
    const QString dataFolder = dir.path();
    MeasurementFileWriter writer{record, prompts, dataFolder};
    Session session{record, clock, central, link, scan, decoder, writer, journal, linkWatch};

    // What the session told.
    std::vector<SessionState> states;
    QStringList offered;
    std::vector<Operation> started;
    std::vector<StartFailure> failures;
    QStringList information;
    ReadoutView view;
    int asked = 0; ///< questions before replacing the record
    bool replace = true;

    SessionTest() {
        test::addSimulatedSensors(central, 3, kStoredSamples);
        record.resetInitial();
        QObject::connect(&scan, &DeviceScan::sensorsOffered, &session, &Session::offerSensors);
        link.setJournal(&journal);
        session.setJournalPath(journalPath());
        session.setReplaceGuard([this] {
            ++asked;
            return replace;
        });
        QObject::connect(&session, &Session::stateChanged, [this](SessionState s) { states.push_back(s); });
        QObject::connect(&session, &Session::sensorsFound,
                         [this](const QStringList& lines) { offered = lines; });
        QObject::connect(&session, &Session::started, [this](Operation o) { started.push_back(o); });
        QObject::connect(&session, &Session::startFailed,
                         [this](const StartFailure& f) { failures.push_back(f); });
        QObject::connect(&session, &Session::information, [this](const QString& t) { information << t; });
        QObject::connect(&session, &Session::readoutChanged, [this](const ReadoutView& v) { view = v; });
    }

    QString journalPath() const { return dir.filePath(QStringLiteral("session.journal")); }
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    SimulatedSensor& sensor(int i) { return central.sensor(i); }
    bool connected(int i) { return central.isConnected(central.deviceId(i)); }
    QStringList commandsOf(int i) {
        QStringList out;
        for (const QByteArray& c : sensor(i).receivedCommands())
            out << QString::fromLatin1(c);
        return out;
    }

    /// Runs simulated time and the program's clock together, delivering events as they come.
    void run(qint64 ms, qint64 step = 50) { test::runSimulated(central, clock, ms, step); }
    /// A connection scan to its end; the sensors heard are offered.
    void connectionScan() {
        offered.clear();
        session.connectOrStop();
        ASSERT_EQ(session.state(), SessionState::Scanning);
        run(6500, 100);
        // The watchdog runs on the wall clock; here it fires on simulated time.
        if (scanWatchdog.isActive()) {
            scan.Timer2Timer();
            SimulatedCentral::deliverEvents();
        }
        ASSERT_EQ(session.state(), SessionState::Idle);
        ASSERT_FALSE(offered.isEmpty());
    }
    static StartRequest request(Operation operation, std::vector<QString> sensors) {
        StartRequest r;
        r.operation = operation;
        r.sensors = std::move(sensors);
        return r;
    }
    /// Starts a measurement of the given sensors; the silence watch is then ticked by the test.
    void startMeasuring(std::vector<QString> sensors) {
        connectionScan();
        session.start(request(Operation::Measure, std::move(sensors)));
        SimulatedCentral::deliverEvents(); // the answers of the service discoveries
        linkWatch.stop();
    }
    /// The stop: the buttons show it at once, the rest runs as the next step of the event loop.
    void stop() {
        ASSERT_TRUE(session.measuring());
        session.connectOrStop();
        ASSERT_EQ(session.state(), SessionState::Stopping);
        SimulatedCentral::deliverEvents();
    }
    bool wentThrough(std::initializer_list<SessionState> sequence) const {
        return std::search(states.begin(), states.end(), sequence.begin(), sequence.end()) != states.end();
    }

private:
    void sampleArrived(int, bool) override {}
    void setInfoLabel(int, const std::string&) override {}
    void hideMessagePanel() override {}
    void checkProgress() override { session.readoutProgress(); }
};

MeasurementFileReader::Result readFile(const QString& path, MeasurementRecord& rec) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return MeasurementFileReader::Result::NotRead;
    return MeasurementFileReader::read(rec, [&f](char* buf, std::size_t n) {
        return static_cast<std::ptrdiff_t>(f.read(buf, static_cast<qint64>(n)));
    });
}

TEST_F(SessionTest, OneSensorMeasuresFromStartToStopAndSaves) {
    connectionScan();
    EXPECT_EQ(offered, (QStringList{"   000101-001", "   000102-001", "   000103-001"}));
    session.start(request(Operation::Measure, {QStringLiteral("000102-001")}));
    SimulatedCentral::deliverEvents(); // the answers of the service discoveries
    linkWatch.stop();
    EXPECT_TRUE(wentThrough({SessionState::Starting, SessionState::Measuring}));
    EXPECT_EQ(started, std::vector<Operation>{Operation::Measure});
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(record.channelCount, 1);
    EXPECT_FALSE(session.canSave()) << "nothing is saved while measuring";
    EXPECT_TRUE(QFile::exists(journalPath()));
    run(10'000);
    EXPECT_GE(record.sampleCount[0], 190);
    EXPECT_EQ(record.recordDeviceNumber[0], "000102-001");
    ASSERT_GE(commandsOf(1).size(), 2);
    EXPECT_TRUE(commandsOf(1)[1].startsWith(QStringLiteral("ST0,030,00,000")));

    session.markEvent();
    run(1000);
    prompts.saveAnswer = path("one.csv");
    stop();
    EXPECT_TRUE(wentThrough({SessionState::Measuring, SessionState::Stopping, SessionState::Idle}));
    EXPECT_EQ(commandsOf(1).last(), QStringLiteral("ED"));
    EXPECT_FALSE(connected(1));
    EXPECT_TRUE(record.saved);
    EXPECT_EQ(information, QStringList{QStringLiteral("one.csvへ出力")});
    EXPECT_FALSE(QFile::exists(journalPath())) << "a saved record leaves no journal";

    MeasurementRecord back;
    ASSERT_EQ(readFile(prompts.saveAnswer, back), MeasurementFileReader::Result::Loaded);
    EXPECT_EQ(back.recordLength, record.recordLength);
    EXPECT_EQ(back.userEvents[0], record.userEvents[0]);
}

// Two sensors start together and both fill; a declined save keeps the record and its journal,
// and the record can be saved afterwards.
TEST_F(SessionTest, TwoSensorsMeasureTogetherAndAnUnsavedStopKeepsEverything) {
    std::vector<bool> saveable;
    QObject::connect(&session, &Session::saveableChanged, [&](bool b) { saveable.push_back(b); });
    startMeasuring({QStringLiteral("000101-001"), QStringLiteral("000103-001")});
    ASSERT_EQ(session.state(), SessionState::Measuring);
    run(20'000);
    EXPECT_EQ(record.channelCount, 2);
    EXPECT_GE(record.sampleCount[0], 390);
    EXPECT_LE(std::abs(record.sampleCount[0] - record.sampleCount[1]), 1);

    // Channel 2 falls silent: the silence watch marks it lost after more than ten seconds.
    std::vector<int> lost;
    QObject::connect(&session, &Session::linkLost, [&](int ch) { lost.push_back(ch); });
    sensor(2).faults().silent = true;
    for (int i = 0; i < 11; ++i) {
        run(1000);
        session.watchLinks();
    }
    EXPECT_EQ(lost, std::vector<int>{1});

    prompts.saveAnswer.clear(); // the save dialog is cancelled
    stop();
    EXPECT_EQ(session.state(), SessionState::Idle);
    EXPECT_EQ(commandsOf(0).last(), QStringLiteral("ED"));
    EXPECT_FALSE(connected(0));
    EXPECT_FALSE(connected(2));
    EXPECT_FALSE(record.saved);
    EXPECT_TRUE(information.isEmpty());
    EXPECT_TRUE(QFile::exists(journalPath())) << "the unsaved record stays recoverable";
    ASSERT_FALSE(saveable.empty());
    EXPECT_TRUE(saveable.back());

    prompts.saveAnswer = path("later.csv");
    session.saveOnRequest();
    EXPECT_TRUE(record.saved);
    EXPECT_EQ(information, QStringList{QStringLiteral("later.csvへ出力")});
    EXPECT_FALSE(QFile::exists(journalPath()));
    EXPECT_FALSE(saveable.back());
}

struct FailureCase {
    const char* name;
    std::vector<QString> sensors;
    void (*fault)(SimulatedCentral&);
    StartFailure expected;
};

class SessionFailureTest : public SessionTest, public ::testing::WithParamInterface<FailureCase> {};

// A start that fails names the sensor and the reason, lets go whatever it connected and leaves the
// record as it was.
TEST_P(SessionFailureTest, FailedStartIsTypedAndDisconnects) {
    const FailureCase& c = GetParam();
    connectionScan();
    c.fault(central);
    session.start(request(Operation::Measure, c.sensors));
    SimulatedCentral::deliverEvents();
    EXPECT_EQ(failures, std::vector<StartFailure>{c.expected});
    EXPECT_TRUE(started.empty());
    EXPECT_TRUE(wentThrough({SessionState::Starting, SessionState::Idle}));
    EXPECT_EQ(session.state(), SessionState::Idle);
    EXPECT_FALSE(decoder.measuring);
    EXPECT_EQ(record.channelCount, 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(connected(i)) << i;
    EXPECT_FALSE(QFile::exists(journalPath()));
}

INSTANTIATE_TEST_SUITE_P(
    Reasons, SessionFailureTest,
    ::testing::Values(FailureCase{"SecondMissingFromTheScan",
                                  {QStringLiteral("000101-001"), QStringLiteral("009999-001")},
                                  [](SimulatedCentral&) {},
                                  {1, StartFailure::Reason::NotFound}},
                      FailureCase{"DiscoveryFails",
                                  {QStringLiteral("000102-001")},
                                  [](SimulatedCentral& c) { c.sensor(1).faults().refuseConnect = true; },
                                  {0, StartFailure::Reason::DiscoveryFailed}},
                      FailureCase{"SecondHasNoUartService",
                                  {QStringLiteral("000101-001"), QStringLiteral("000102-001")},
                                  [](SimulatedCentral& c) { c.sensor(1).faults().noUartService = true; },
                                  {1, StartFailure::Reason::NoUartService}}),
    [](const auto& info) { return std::string(info.param.name); });

// The stored-mode settings go to the sensor, which records by itself; the readout brings every
// sample in, saves them, clears the sensor and closes back to idle.
TEST_F(SessionTest, ReadoutOfStoredDataToTheEndWithSave) {
    connectionScan();
    session.start(request(Operation::Settings, {QStringLiteral("000101-001")}));
    SimulatedCentral::deliverEvents(); // the answers of the service discoveries
    EXPECT_EQ(started, std::vector<Operation>{Operation::Settings});
    EXPECT_TRUE(wentThrough({SessionState::Starting, SessionState::Setting, SessionState::Idle}));
    EXPECT_EQ(asked, 0) << "settings replace no record";
    EXPECT_FALSE(connected(0));
    ASSERT_TRUE(sensor(0).recording());
    run(kStoredSamples * 50 + 2000, 500);
    ASSERT_EQ(sensor(0).storedCount(), kStoredSamples);

    connectionScan();
    states.clear();
    session.start(request(Operation::Readout, {QStringLiteral("000101-001")}));
    SimulatedCentral::deliverEvents(); // the answers of the service discoveries
    EXPECT_EQ(session.state(), SessionState::ReadingOut);
    EXPECT_EQ(view.headline, QStringLiteral("蓄積モードデータ読み出し中"));
    EXPECT_TRUE(record.readout);
    prompts.saveAnswer = path("stored.csv");
    run(static_cast<qint64>(kStoredSamples) * 5 + 2000, 500);
    EXPECT_EQ(session.state(), SessionState::ReadoutFinished);
    EXPECT_FALSE(record.readout);
    EXPECT_EQ(record.recordLength, kStoredSamples);
    EXPECT_EQ(view.headline, QStringLiteral("蓄積モードデータ読み出し完了"));
    EXPECT_EQ(view.progress, QStringLiteral("1200/1200  100% 受信済み"));
    EXPECT_EQ(view.written, QStringLiteral("stored.csvへ出力"));
    EXPECT_TRUE(view.buttonEnabled);
    EXPECT_TRUE(record.saved);
    EXPECT_TRUE(commandsOf(0).contains(QStringLiteral("@CLR")));
    EXPECT_FALSE(QFile::exists(journalPath()));

    bool closed = false;
    QObject::connect(&session, &Session::readoutClosed, [&] { closed = true; });
    session.cancelOrCloseReadout();
    SimulatedCentral::deliverEvents();
    EXPECT_TRUE(closed);
    EXPECT_EQ(session.state(), SessionState::Idle);
    EXPECT_FALSE(connected(0));

    MeasurementRecord back;
    ASSERT_EQ(readFile(prompts.saveAnswer, back), MeasurementFileReader::Result::Loaded);
    EXPECT_EQ(back.recordLength, kStoredSamples);
}

// A measurement or readout asks before it replaces the record; declined, nothing happens at all.
TEST_F(SessionTest, DeclinedReplacementStartsNothing) {
    connectionScan();
    replace = false;
    states.clear();
    for (Operation o : {Operation::Measure, Operation::Readout})
        session.start(request(o, {QStringLiteral("000101-001")}));
    SimulatedCentral::deliverEvents(); // the answers of the service discoveries
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(states.empty());
    EXPECT_TRUE(started.empty());
    EXPECT_TRUE(failures.empty());
    EXPECT_FALSE(connected(0));
}

// Each sensor's services are discovered as a step of its own: the start waits for the answer (the
// discovery's own deadline bounds it) and only then goes on to the next sensor.
TEST_F(SessionTest, StartWaitsForEachDiscoveryWithoutBlocking) {
    central.setServiceDiscoveryMs(2000);
    connectionScan();
    session.start(request(Operation::Measure, {QStringLiteral("000101-001"), QStringLiteral("000102-001")}));
    EXPECT_EQ(session.state(), SessionState::Starting) << "returns at once";
    run(1000);
    EXPECT_EQ(session.state(), SessionState::Starting);
    session.connectOrStop();
    session.start(request(Operation::Settings, {QStringLiteral("000103-001")}));
    EXPECT_EQ(session.state(), SessionState::Starting) << "nothing else starts meanwhile";
    run(1500);
    EXPECT_EQ(session.state(), SessionState::Starting) << "the second sensor's discovery runs";
    run(2000);
    linkWatch.stop();
    EXPECT_EQ(session.state(), SessionState::Measuring);
    EXPECT_EQ(started, std::vector<Operation>{Operation::Measure});
    EXPECT_EQ(record.channelCount, 2);
    EXPECT_FALSE(connected(2));
    prompts.saveAnswer = path("waited.csv");
    stop();
}

// Nothing starts twice: a start or a scan asked for while another step runs is ignored.
TEST_F(SessionTest, NoReEntryWhileMeasuring) {
    startMeasuring({QStringLiteral("000101-001")});
    ASSERT_EQ(session.state(), SessionState::Measuring);
    session.start(request(Operation::Measure, {QStringLiteral("000102-001")}));
    SimulatedCentral::deliverEvents(); // the answers of the service discoveries
    EXPECT_EQ(started.size(), 1u);
    EXPECT_FALSE(connected(1));
    EXPECT_EQ(record.channelCount, 1);
    prompts.saveAnswer = path("once.csv");
    stop();
    EXPECT_EQ(session.state(), SessionState::Idle);
}

} // namespace
} // namespace mirava
