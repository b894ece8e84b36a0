/*
 * Drives QtBleCentral against a mock BlueZ on a private bus and checks what it reports through its
 * signals. A test starts the mock with JSON parameters, attaches signal spies before it triggers
 * anything, calls the central and runs the event loop until the spies or the mock show the result.
 * Several tests also look at the spy right after the call, to prove that the event comes from the
 * loop and not from inside the call. The bus is shared by the whole program, while the mock and
 * then the central are made anew for a test and taken down in reverse order. Where the bus cannot
 * start, the tests are skipped.
 */
#include "MockBluez.h"
#include "ServiceWait.h"

#include "link/ble/QtBleCentral.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace mirava;

namespace {

// The mock's device address doubles as the central's device id: tests pass it to both sides and
// compare it with the ids in the reports.
const QString kSensor = QStringLiteral("C0:FF:EE:00:00:01");
const QString kBeacon = QStringLiteral("C0:FF:EE:00:00:02");
const QString kSensorName = QStringLiteral("Lx270-000123-456");
// Company 0xFFFF, status word 0x8123, StO2 72, TOHb 45, stored count 1200.
const QByteArray kSensorMfr = QByteArray::fromHex("2381482db0040000");

// The company id is given apart from the payload, so these eight payload bytes come back from the
// central as ten, with ff ff in front. The nus entry decides whether the device offers the UART
// service; tests that need a device without it set it to false.
QJsonObject sensorDevice() {
    return {{"address", kSensor},
            {"name", kSensorName},
            {"rssi", -50},
            {"manufacturer_id", 0xFFFF},
            {"manufacturer_data", QString::fromLatin1(kSensorMfr.toHex())},
            {"nus", true},
            {"advertise_uuids", QJsonArray{}}};
}

// A second device that the tests hear but do not connect to. The two bytes of its company id
// differ, which makes the byte order of the reported field visible; the sensor's 0xFFFF could not
// show it.
QJsonObject beaconDevice() {
    return {{"address", kBeacon},        {"name", "Other-Beacon"},          {"rssi", -80},
            {"manufacturer_id", 0x004C}, {"manufacturer_data", "0215aabb"}, {"nus", false}};
}

// Base parameters for the mock, changed by whole top-level entries. With an extra mtu entry the
// six defaults stay and mtu is added; with an extra devices entry the default list is replaced, so
// the beacon is gone too unless the caller lists it again.
QJsonObject params(QJsonObject extra = {}) {
    QJsonObject p{{"devices", QJsonArray{sensorDevice(), beaconDevice()}},
                  {"appear_delay_ms", 100},
                  {"adv_interval_ms", 300},
                  {"connect_delay_ms", 50},
                  {"resolve_delay_ms", 50},
                  {"echo", false}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        p[it.key()] = it.value();
    return p;
}

// Runs the event loop until the condition holds. The deadline only keeps a broken test from
// hanging; nothing asserts how fast things happen.
bool waitUntil(const std::function<bool()>& done, int maxMs = 15000) {
    QDeadlineTimer deadline(maxMs);
    // The condition is tested before the deadline, so one that already holds succeeds without
    // running an event. It is evaluated again on each round, which matters where it has an effect
    // of its own, as the polls of mock.notify do.
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Runs the event loop for a while, to show that something does NOT happen.
void runFor(int ms) {
    // Uses up the whole time even when nothing is pending, so an event that comes late still falls
    // inside the window.
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Looks only inside UART services. When nothing matches, the result is a default-constructed
// characteristic, so callers tell a miss by comparing its uuid with the one they asked for.
BleCharacteristic findCharacteristic(const QList<BleService>& services, const QBluetoothUuid& uuid) {
    for (const BleService& s : services)
        if (s.uuid == kUartService)
            for (const BleCharacteristic& c : s.characteristics)
                if (c.uuid == uuid) return c;
    return {};
}

// One private bus for the whole program: Qt keeps its first system-bus connection until exit.
class BusEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // The signal arguments must be known to Qt's meta-type system before QSignalSpy can record
        // them or a queued connection can copy them, so this comes before the first test creates a
        // spy.
        qRegisterMetaType<BleDeviceId>("mirava::BleDeviceId");
        qRegisterMetaType<BleCharacteristic>();
        qRegisterMetaType<QList<BleDeviceInfo>>();
        // A bus that fails to start is no test failure here: the flag stays false, the reason is
        // kept, and START_MOCK turns both into a skip.
        s_busUp = MockBluez::startBus(&s_why);
    }
    void TearDown() override { MockBluez::stopBus(); }

    static inline bool s_busUp = false;
    static inline QString s_why;
};

// Registered during static initialization, so it is in place before the tests run. GoogleTest owns
// and deletes the object; the pointer exists only to give the call a place at namespace scope.
[[maybe_unused]] ::testing::Environment* const kBus = ::testing::AddGlobalTestEnvironment(new BusEnvironment);

// Owns the mock and the central of one test. The central is still null until startMock has
// succeeded, so helpers that use it may be called only after START_MOCK.
class QtBleCentralTest : public ::testing::Test {
protected:
    // Starts the mock BlueZ; the test is skipped when this machine cannot run it.
    bool startMock(const QJsonObject& p) {
        if (!s_busUp) return false;
        QString why;
        // A mock that fails on a working bus is a real failure, unlike a missing bus. The reason
        // is recorded here, and the false result then makes START_MOCK leave the test.
        if (!mock.start(p, &why)) {
            ADD_FAILURE() << why.toStdString();
            return false;
        }
        central = std::make_unique<QtBleCentral>();
        // Shorter than the 15000 ms of waitUntil, so an operation that hangs ends with the
        // central's own time-out and its signal before the test's wait gives up.
        central->setOperationTimeout(8000);
        return true;
    }

    // A short discovery that hears the sensor.
    bool discover() {
        // The spy exists before the discovery starts, so the end cannot be missed. The result says
        // only that the discovery ended, not which devices it heard.
        QSignalSpy ended(central.get(), &BleCentral::discoveryEnded);
        // With the default parameters the mock's devices appear after 100 ms and advertise every
        // 300 ms, so 1200 ms leaves room for several advertisements: 100 + 3 x 300 = 1000.
        if (!central->discoverDevices(1200)) return false;
        return waitUntil([&] { return ended.count() > 0; });
    }

    // Finds the services first and connects second. The first step already makes the link but
    // emits no connected event; only connectDevice does, so that is what the spy waits for.
    bool connectSensor() {
        QSignalSpy connectedSpy(central.get(), &BleCentral::connected);
        if (!requestServicesAndWait(*central, kSensor) || !central->connectDevice(kSensor)) return false;
        return waitUntil([&] { return connectedSpy.count() > 0; });
    }

    void TearDown() override {
        // The central goes first, while the mock can still answer whatever its destructor asks of
        // BlueZ. After a skipped test the pointer is null and the reset does nothing.
        central.reset();
        mock.stop();
    }

    // References rather than copies: the environment fills in the values after static
    // initialization, and a copy made here would keep the initial false.
    static inline const bool& s_busUp = BusEnvironment::s_busUp;
    static inline const QString& s_why = BusEnvironment::s_why;
    MockBluez mock;
    std::unique_ptr<QtBleCentral> central;
};

// A macro because GTEST_SKIP and ASSERT_TRUE return from the function they stand in, which has to
// be the test body itself. Commas in the argument must sit inside parentheses, as in the params
// calls, or the preprocessor would split it.
#define START_MOCK(p)                                                                                        \
    do {                                                                                                     \
        if (!s_busUp) GTEST_SKIP() << "mock BlueZ cannot run here: " << s_why.toStdString();                 \
        ASSERT_TRUE(startMock(p));                                                                           \
    } while (0)

} // namespace

TEST_F(QtBleCentralTest, DiscoveryReportsNamesAndManufacturerFieldWithCompanyId) {
    START_MOCK(params());
    QSignalSpy found(central.get(), &BleCentral::deviceDiscovered);
    QSignalSpy ended(central.get(), &BleCentral::discoveryEnded);
    ASSERT_TRUE(central->discoverDevices(1200));
    ASSERT_TRUE(waitUntil([&] { return ended.count() > 0; }));

    bool sawSensor = false;
    bool sawBeacon = false;
    // One entry per deviceDiscovered signal, holding its arguments in order: id, name,
    // manufacturer field. The same device turns up several times, and the checks apply to each of
    // its reports.
    for (const QList<QVariant>& report : found) {
        const QString id = report[0].toString();
        if (id == kSensor) {
            sawSensor = true;
            EXPECT_EQ(report[1].toString(), kSensorName);
            EXPECT_EQ(report[2].toByteArray(), QByteArray::fromHex("ffff") + kSensorMfr);
        } else if (id == kBeacon) {
            sawBeacon = true;
            // The company id goes in front with its low byte first: 0x004C becomes 4c 00, followed
            // by the payload 02 15 aa bb.
            EXPECT_EQ(report[2].toByteArray(), QByteArray::fromHex("4c000215aabb"));
        }
    }
    EXPECT_TRUE(sawSensor);
    EXPECT_TRUE(sawBeacon);
    // Advertising goes on during the discovery: the sensor is reported more than once.
    EXPECT_GT(
        std::count_if(found.begin(), found.end(), [](const QList<QVariant>& r) { return r[0] == kSensor; }),
        1);

    // The final list names a device once however often it was reported, hence two entries for
    // sensor and beacon.
    const auto list = ended.at(0).at(0).value<QList<BleDeviceInfo>>();
    EXPECT_EQ(list.size(), 2);
    EXPECT_TRUE(list.contains(BleDeviceInfo{kSensor, kSensorName}));
    EXPECT_EQ(central->deviceList(), list);
}

TEST_F(QtBleCentralTest, CancelAlwaysEndsTheDiscoveryExactlyOnce) {
    START_MOCK(params());
    ASSERT_TRUE(discover());
    // Gives the central a list to remember; the idle cancel below must hand out this same list.
    const QList<BleDeviceInfo> first = central->deviceList();

    QSignalSpy ended(central.get(), &BleCentral::discoveryEnded);
    // Nothing running: the ended event still comes, from the event loop, with the last list.
    central->cancelDiscovery();
    EXPECT_EQ(ended.count(), 0);
    ASSERT_TRUE(waitUntil([&] { return ended.count() == 1; }));
    EXPECT_EQ(ended.at(0).at(0).value<QList<BleDeviceInfo>>(), first);

    // Running: cut short, and its own time-out later adds no second end.
    ASSERT_TRUE(central->discoverDevices(800));
    central->cancelDiscovery();
    ASSERT_TRUE(waitUntil([&] { return ended.count() == 2; }));
    // 1500 ms lies well beyond the 800 ms the cancelled discovery had asked for, so a time-out
    // still armed would show up as a third event.
    runFor(1500);
    EXPECT_EQ(ended.count(), 2);
    // A new discovery can start at once.
    ASSERT_TRUE(central->discoverDevices(500));
    ASSERT_TRUE(waitUntil([&] { return ended.count() == 3; }));
}

TEST_F(QtBleCentralTest, ConnectFindsUartServiceAndNotificationsArriveInOrder) {
    START_MOCK(params());
    ASSERT_TRUE(discover());

    ASSERT_TRUE(requestServicesAndWait(*central, kSensor));
    const QList<BleService> services = central->services(kSensor);
    const BleCharacteristic tx = findCharacteristic(services, kUartNotify);
    const BleCharacteristic rx = findCharacteristic(services, kUartWrite);
    // findCharacteristic gives an empty result on a miss, so these two checks stop the test before
    // it works with a characteristic that was not found.
    ASSERT_EQ(tx.uuid, kUartNotify);
    ASSERT_EQ(rx.uuid, kUartWrite);
    EXPECT_EQ(tx.device, kSensor);
    EXPECT_NE(tx, rx);

    // Already connected by the service discovery: the report still comes, queued.
    QSignalSpy connectedSpy(central.get(), &BleCentral::connected);
    ASSERT_TRUE(central->connectDevice(kSensor));
    EXPECT_EQ(connectedSpy.count(), 0);
    ASSERT_TRUE(waitUntil([&] { return connectedSpy.count() == 1; }));
    EXPECT_EQ(connectedSpy.at(0).at(0).toString(), kSensor);

    QSignalSpy changed(central.get(), &BleCentral::characteristicChanged);
    ASSERT_TRUE(central->setNotify(tx, true));
    // The subscription reaches the mock some time after setNotify returns, so notify is repeated
    // until the mock accepts it. The accepted call delivers a real notification, which becomes
    // entry 0 of the spy.
    ASSERT_TRUE(waitUntil([&] { return mock.notify(kSensor, QByteArray(1, '\0')); }));
    constexpr int kCount = 40;
    for (int i = 1; i <= kCount; ++i)
        ASSERT_TRUE(mock.notify(kSensor, QByteArray::fromHex("7b") + QByteArray(1, char(i))));
    // 40 numbered notifications and the one from the poll above make 41. That is why the loop
    // below starts at index 1, where index and payload number agree.
    ASSERT_TRUE(waitUntil([&] { return changed.count() == kCount + 1; }));
    for (int i = 1; i <= kCount; ++i) {
        EXPECT_EQ(changed.at(i).at(0).value<BleCharacteristic>(), tx);
        EXPECT_EQ(changed.at(i).at(1).toByteArray(), QByteArray::fromHex("7b") + QByteArray(1, char(i)));
        EXPECT_EQ(changed.at(i).at(2).toInt(), 0);
    }

    // Notifications off: the mock refuses to notify once BlueZ has stopped.
    ASSERT_TRUE(central->setNotify(tx, false));
    EXPECT_TRUE(waitUntil([&] { return !mock.notify(kSensor, QByteArray(1, '\0')); }));
}

// At an MTU of 23 a single ATT packet carries 23 - 3 = 20 bytes of a write, so 36 bytes do not
// fit. The central must still hand the value over in one piece, without cutting it up itself.
TEST_F(QtBleCentralTest, LongCommandArrivesWholeInOneWriteAtTheSmallestMtu) {
    START_MOCK(params({{"mtu", 23}}));
    ASSERT_TRUE(discover());
    ASSERT_TRUE(connectSensor());
    const BleCharacteristic rx = findCharacteristic(central->services(kSensor), kUartWrite);

    // Time sync followed by a long start command: 17 + 19 bytes.
    const QByteArray value = QByteArray("\x02RS,201020123457\x03\x02ST0,035,12,000,10\x03");
    ASSERT_EQ(value.size(), 36);
    ASSERT_TRUE(central->writeValue(rx, value));
    ASSERT_TRUE(waitUntil([&] { return !mock.writes(kSensor).isEmpty(); }));
    const auto writes = mock.writes(kSensor);
    // Asserted, not just expected, because the next lines read element 0.
    ASSERT_EQ(writes.size(), 1);
    EXPECT_EQ(writes[0].type, QStringLiteral("request"));
    EXPECT_EQ(writes[0].value, value);
}

TEST_F(QtBleCentralTest, DeviceThatNeverResolvesItsServicesTimesOutAndIsLetGo) {
    START_MOCK(params({{"never_resolve", QJsonArray{kSensor}}}));
    ASSERT_TRUE(discover());
    // Lowered only after the scan, so that the two time-outs below pass quickly.
    central->setOperationTimeout(1500);

    EXPECT_FALSE(requestServicesAndWait(*central, kSensor));
    EXPECT_FALSE(central->lastError().isEmpty());
    // Polled because the mock sees the link go only after the central's request has travelled over
    // the bus.
    EXPECT_TRUE(waitUntil([&] { return !mock.deviceConnected(kSensor); }));

    // A connect request ends the same way: no connected event, a disconnected one instead.
    QSignalSpy connectedSpy(central.get(), &BleCentral::connected);
    QSignalSpy disconnectedSpy(central.get(), &BleCentral::disconnected);
    // Accepted although it will fail: the outcome is known only when the time-out passes, and then
    // arrives as a disconnected event.
    ASSERT_TRUE(central->connectDevice(kSensor));
    ASSERT_TRUE(waitUntil([&] { return disconnectedSpy.count() == 1; }));
    EXPECT_EQ(connectedSpy.count(), 0);
}

TEST_F(QtBleCentralTest, RemoteDisconnectIsReportedAndTheLinkCanBeMadeAgain) {
    START_MOCK(params());
    ASSERT_TRUE(discover());
    ASSERT_TRUE(connectSensor());
    // Both values are taken before the link drops and used again after the reconnect, which shows
    // that they identify the characteristic without being tied to one connection.
    const BleCharacteristic tx = findCharacteristic(central->services(kSensor), kUartNotify);
    const BleCharacteristic rx = findCharacteristic(central->services(kSensor), kUartWrite);

    QSignalSpy disconnectedSpy(central.get(), &BleCentral::disconnected);
    mock.simulateDisconnect(kSensor);
    ASSERT_TRUE(waitUntil([&] { return disconnectedSpy.count() == 1; }));
    EXPECT_EQ(disconnectedSpy.at(0).at(0).toString(), kSensor);
    // The literal is split because E and D are hexadecimal digits: written in one piece, the
    // escape would swallow them instead of ending after 02.
    EXPECT_FALSE(central->writeValue(rx, "\x02"
                                         "ED\x03"));
    EXPECT_FALSE(central->setNotify(tx, true));

    // Connecting again finds the service anew, so the same characteristics work again.
    QSignalSpy connectedSpy(central.get(), &BleCentral::connected);
    ASSERT_TRUE(central->connectDevice(kSensor));
    ASSERT_TRUE(waitUntil([&] { return connectedSpy.count() == 1; }));
    QSignalSpy changed(central.get(), &BleCentral::characteristicChanged);
    ASSERT_TRUE(central->setNotify(tx, true));
    // As before, refused attempts are repeated until the subscription is active; the one accepted
    // attempt is the single change expected next.
    ASSERT_TRUE(waitUntil([&] { return mock.notify(kSensor, "{x}"); }));
    ASSERT_TRUE(waitUntil([&] { return changed.count() == 1; }));

    // A local disconnect is reported too, from the event loop.
    central->disconnectDevice(kSensor);
    // Still the remote disconnect from above: the local one must not be reported from inside the
    // call.
    EXPECT_EQ(disconnectedSpy.count(), 1);
    ASSERT_TRUE(waitUntil([&] { return disconnectedSpy.count() == 2; }));
    EXPECT_TRUE(waitUntil([&] { return !mock.deviceConnected(kSensor); }));
}

// One way for the adapter to be unusable. The name becomes the last part of the test's name, so it
// must be unique and made of letters, digits or underscores.
struct AdapterCase {
    const char* name;
    QJsonObject extra;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the name, where it would
// otherwise dump the bytes of the struct.
void PrintTo(const AdapterCase& c, std::ostream* os) {
    *os << c.name;
}

// The base fixture is no parameterized one, so the parameter comes in through WithParamInterface.
class QtBleCentralAdapterTest : public QtBleCentralTest, public ::testing::WithParamInterface<AdapterCase> {};

TEST_P(QtBleCentralAdapterTest, UnusableAdapterRefusesDiscoveryWithoutEndedEvent) {
    START_MOCK(params(GetParam().extra));
    QSignalSpy ended(central.get(), &BleCentral::discoveryEnded);
    QSignalSpy answers(central.get(), &BleCentral::servicesDiscovered);
    EXPECT_FALSE(central->adapterReady());
    EXPECT_FALSE(central->discoverDevices(1000));
    EXPECT_FALSE(central->lastError().isEmpty());
    EXPECT_FALSE(central->connectDevice(kSensor));
    EXPECT_FALSE(requestServicesAndWait(*central, kSensor));
    // The helper above returns false for a refusal and for a failed answer alike. The bare call
    // shows that it is a refusal, after which no answer may follow.
    EXPECT_FALSE(central->requestServices(kSensor));
    // Time for a wrongly queued event to arrive before the counts are compared with zero.
    runFor(300);
    EXPECT_EQ(ended.count(), 0);
    EXPECT_EQ(answers.count(), 0);
}

// The last argument takes the name from the case, giving tests that end in PoweredOff and Missing
// instead of 0 and 1.
INSTANTIATE_TEST_SUITE_P(Adapters, QtBleCentralAdapterTest,
                         ::testing::Values(AdapterCase{"PoweredOff", {{"powered", false}}},
                                           AdapterCase{"Missing", {{"adapter_present", false}}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(QtBleCentralTest, RefusedConnectEndsTheOperation) {
    START_MOCK(params({{"connect_fail", QJsonArray{kSensor}}}));
    ASSERT_TRUE(discover());
    EXPECT_FALSE(requestServicesAndWait(*central, kSensor));
    EXPECT_FALSE(central->lastError().isEmpty());
    QSignalSpy disconnectedSpy(central.get(), &BleCentral::disconnected);
    QSignalSpy connectedSpy(central.get(), &BleCentral::connected);
    // Refused inside the call or later: either way no connected event, and a later one says so.
    if (central->connectDevice(kSensor)) {
        ASSERT_TRUE(waitUntil([&] { return disconnectedSpy.count() == 1; }));
    }
    EXPECT_EQ(connectedSpy.count(), 0);
}

TEST_F(QtBleCentralTest, DeviceForgottenByBlueZIsLookedForAgainVanishedOneFails) {
    START_MOCK(params());
    // Removes the device on BlueZ's side only; the central still has it in its list from the scan.
    ASSERT_TRUE(discover());
    // BlueZ forgets scanned devices some 30 s after the scan; the sensor still advertises.
    ASSERT_TRUE(mock.removeDevice(kSensor));
    ASSERT_TRUE(requestServicesAndWait(*central, kSensor));
    EXPECT_EQ(findCharacteristic(central->services(kSensor), kUartNotify).uuid, kUartNotify);
    central->disconnectDevice(kSensor);
    // The link must be down before the device vanishes, so that the next request has to look for
    // it instead of using the existing connection.
    ASSERT_TRUE(waitUntil([&] { return !mock.deviceConnected(kSensor); }));

    // Switched off or out of range: looked for until the deadline, then given up.
    central->setOperationTimeout(1500);
    mock.vanish(kSensor);
    EXPECT_FALSE(requestServicesAndWait(*central, kSensor));
    EXPECT_FALSE(central->lastError().isEmpty());
    // The central is usable again at once.
    QSignalSpy ended(central.get(), &BleCentral::discoveryEnded);
    ASSERT_TRUE(central->discoverDevices(500));
    ASSERT_TRUE(waitUntil([&] { return ended.count() == 1; }));
}

TEST_F(QtBleCentralTest, DeviceWithoutUartServiceIsDiscoveredWithoutIt) {
    QJsonObject withoutUart = sensorDevice();
    withoutUart["nus"] = false;
    // The devices entry replaces the default list, so this sensor is the only device on the air.
    START_MOCK(params({{"devices", QJsonArray{withoutUart}}}));
    ASSERT_TRUE(discover());
    ASSERT_TRUE(requestServicesAndWait(*central, kSensor));
    EXPECT_FALSE(central->services(kSensor).isEmpty());
    // A null uuid is how findCharacteristic reports a miss. The service list itself is not empty,
    // so the discovery succeeded and only the UART service is absent.
    EXPECT_EQ(findCharacteristic(central->services(kSensor), kUartNotify).uuid, QBluetoothUuid());
    // The characteristic is put together by hand, since services() has none to give; the central
    // has to refuse it by what it found on the device.
    EXPECT_FALSE(central->setNotify(BleCharacteristic{kSensor, kUartService, kUartNotify, 2}, true));
}

// ---------------------------------------------------------------- service discovery without waiting

struct RequestCase {
    const char* name;
    QJsonObject extra;                       ///< mock parameters
    std::function<void(MockBluez&)> before;  ///< after the scan, before the request
    bool ok;                                 ///< the answer
    bool uart;                               ///< the answer's services hold the UART service
};

void PrintTo(const RequestCase& c, std::ostream* os) {
    *os << c.name;
}

class QtBleCentralRequestTest : public QtBleCentralTest, public ::testing::WithParamInterface<RequestCase> {};

TEST_P(QtBleCentralRequestTest, RequestIsAnsweredOnceFromTheEventLoop) {
    const RequestCase& c = GetParam();
    START_MOCK(params(c.extra));
    ASSERT_TRUE(discover());
    // Cases that end by the deadline would otherwise take 8 s each; successful ones keep the
    // longer time so that a slow machine does not fail them.
    central->setOperationTimeout(c.ok ? 8000 : 1500);
    // Cases without a hook hold an empty function, which tests as false. An assertion that fails
    // inside a hook leaves only the hook, not this test.
    if (c.before) c.before(mock);

    QSignalSpy answers(central.get(), &BleCentral::servicesDiscovered);
    QSignalSpy connectedSpy(central.get(), &BleCentral::connected);
    QSignalSpy disconnectedSpy(central.get(), &BleCentral::disconnected);
    ASSERT_TRUE(central->requestServices(kSensor));
    EXPECT_EQ(answers.count(), 0) << "never from inside the call";
    ASSERT_TRUE(waitUntil([&] { return answers.count() > 0; }));
    // The wait above ends at the first answer; this extra time lets a second one show itself
    // before the count is fixed at one.
    runFor(300);
    ASSERT_EQ(answers.count(), 1);
    EXPECT_EQ(answers.at(0).at(0).toString(), kSensor);
    EXPECT_EQ(answers.at(0).at(1).toBool(), c.ok);
    // Only connectDevice reports a connection, so a start command is never sent twice.
    EXPECT_EQ(connectedSpy.count(), 0);
    EXPECT_EQ(disconnectedSpy.count(), 0);

    const BleCharacteristic tx = findCharacteristic(central->services(kSensor), kUartNotify);
    if (c.ok) {
        EXPECT_FALSE(central->services(kSensor).isEmpty());
        // Compares two booleans: without the UART service tx is empty, so its uuid differs and
        // both sides are false.
        EXPECT_EQ(tx.uuid == kUartNotify, c.uart);
        if (c.uart) {
            EXPECT_TRUE(central->setNotify(tx, true));
        }
    } else {
        EXPECT_FALSE(central->lastError().isEmpty());
        EXPECT_TRUE(central->services(kSensor).isEmpty());
        EXPECT_TRUE(waitUntil([&] { return !mock.deviceConnected(kSensor); })) << "BlueZ's link let go";
    }
}

QJsonObject sensorWithoutUart() {
    QJsonObject d = sensorDevice();
    d["nus"] = false;
    return d;
}

INSTANTIATE_TEST_SUITE_P(
    Requests, QtBleCentralRequestTest,
    ::testing::Values(
        RequestCase{"Sensor", {}, nullptr, true, true},
        // Missing UART service: a successful discovery without it.
        RequestCase{"WithoutUart", {{"devices", QJsonArray{sensorWithoutUart()}}}, nullptr, true, false},
        // BlueZ forgot the scanned device; the short discovery hears it again.
        RequestCase{"ForgottenByBlueZ", {}, [](MockBluez& m) { ASSERT_TRUE(m.removeDevice(kSensor)); }, true,
                    true},
        // Switched off or out of reach: looked for until the deadline.
        RequestCase{"Vanished", {}, [](MockBluez& m) { m.vanish(kSensor); }, false, false},
        // Connects but never resolves its services: the deadline ends it.
        RequestCase{"NeverResolves", {{"never_resolve", QJsonArray{kSensor}}}, nullptr, false, false},
        RequestCase{"ConnectRefused", {{"connect_fail", QJsonArray{kSensor}}}, nullptr, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(QtBleCentralTest, RequestsJoinTheRunningDiscoveryAndAConnectWaitsForIt) {
    START_MOCK(params());
    ASSERT_TRUE(discover());
    QSignalSpy answers(central.get(), &BleCentral::servicesDiscovered);
    QSignalSpy connectedSpy(central.get(), &BleCentral::connected);
    ASSERT_TRUE(central->requestServices(kSensor));
    ASSERT_TRUE(central->requestServices(kSensor));
    ASSERT_TRUE(central->connectDevice(kSensor));
    // Waits for both signals because the test does not depend on which of them comes first.
    ASSERT_TRUE(waitUntil([&] { return answers.count() > 0 && connectedSpy.count() > 0; }));
    runFor(300);
    ASSERT_EQ(answers.count(), 1) << "one discovery, one answer for both requests";
    EXPECT_TRUE(answers.at(0).at(1).toBool());
    EXPECT_EQ(connectedSpy.count(), 1);

    // Services known and connected: answered at once, still from the event loop.
    ASSERT_TRUE(central->requestServices(kSensor));
    EXPECT_EQ(answers.count(), 1);
    ASSERT_TRUE(waitUntil([&] { return answers.count() == 2; }));
    EXPECT_TRUE(answers.at(1).at(1).toBool());
    // Goes through the helper once more, which adds a third answer to the spy; the counts above
    // are therefore checked before it.
    EXPECT_TRUE(requestServicesAndWait(*central, kSensor));
    EXPECT_EQ(findCharacteristic(central->services(kSensor), kUartWrite).uuid, kUartWrite);
}

TEST_F(QtBleCentralTest, DisconnectDuringServiceDiscoveryAnswersFalse) {
    // Services that do not resolve keep the discovery open for as long as the test needs to
    // disconnect in the middle of it.
    START_MOCK(params({{"never_resolve", QJsonArray{kSensor}}}));
    ASSERT_TRUE(discover());
    // Far beyond the test's waits: only the disconnects can end these discoveries.
    central->setOperationTimeout(120'000);
    QSignalSpy answers(central.get(), &BleCentral::servicesDiscovered);
    QSignalSpy disconnectedSpy(central.get(), &BleCentral::disconnected);

    // The sensor drops the link.
    ASSERT_TRUE(central->requestServices(kSensor));
    // The link must exist on the mock's side first. Disconnecting earlier would hit the connection
    // attempt and not the search for services.
    ASSERT_TRUE(waitUntil([&] { return mock.deviceConnected(kSensor); }));
    mock.simulateDisconnect(kSensor);
    ASSERT_TRUE(waitUntil([&] { return answers.count() == 1; }));
    EXPECT_FALSE(answers.at(0).at(1).toBool());
    EXPECT_FALSE(central->lastError().isEmpty());

    // We let it go: answered from the event loop, not inside disconnectDevice.
    ASSERT_TRUE(central->requestServices(kSensor));
    ASSERT_TRUE(waitUntil([&] { return mock.deviceConnected(kSensor); }));
    central->disconnectDevice(kSensor);
    // Unchanged from the first half, where the dropped link gave the one answer so far.
    EXPECT_EQ(answers.count(), 1);
    ASSERT_TRUE(waitUntil([&] { return answers.count() == 2; }));
    EXPECT_FALSE(answers.at(1).at(1).toBool());
    EXPECT_TRUE(waitUntil([&] { return !mock.deviceConnected(kSensor); }));
    runFor(300);
    EXPECT_EQ(answers.count(), 2);
    EXPECT_EQ(disconnectedSpy.count(), 0) << "a connection never reported is not reported ended";
}

TEST_F(QtBleCentralTest, AdapterSwitchedOffRefusesTheRequestWithoutAnswer) {
    START_MOCK(params());
    ASSERT_TRUE(discover());
    QSignalSpy answers(central.get(), &BleCentral::servicesDiscovered);
    ASSERT_TRUE(mock.setPowered(false));
    // The power change reaches the central as a bus event, so the loop has to run before
    // adapterReady can turn false.
    ASSERT_TRUE(waitUntil([&] { return !central->adapterReady(); }));
    EXPECT_FALSE(central->requestServices(kSensor));
    EXPECT_FALSE(central->lastError().isEmpty());
    EXPECT_FALSE(requestServicesAndWait(*central, kSensor));
    runFor(300);
    EXPECT_EQ(answers.count(), 0);

    // Switched on again: the same device is reached.
    ASSERT_TRUE(mock.setPowered(true));
    ASSERT_TRUE(waitUntil([&] { return central->adapterReady(); }));
    // No new scan is made: the device known from the discovery before the switch-off is enough.
    ASSERT_TRUE(central->requestServices(kSensor));
    ASSERT_TRUE(waitUntil([&] { return answers.count() == 1; }));
    EXPECT_TRUE(answers.at(0).at(1).toBool());
}

TEST_F(QtBleCentralTest, CentralDestroyedWhileADiscoveryRunsEndsItQuietly) {
    START_MOCK(params({{"never_resolve", QJsonArray{kSensor}}}));
    ASSERT_TRUE(discover());
    central->setOperationTimeout(120'000);
    // The timer empties the unique_ptr during the wait, so the reference for the helper comes from
    // a plain pointer taken before. It must not be used once the helper has returned.
    QtBleCentral* raw = central.get();
    // Fires inside the helper's own event loop. The helper watches the central's destroyed signal,
    // leaves its loop and returns false without touching the dead object.
    QTimer::singleShot(300, [this] { central.reset(); });
    EXPECT_FALSE(requestServicesAndWait(*raw, kSensor));
    EXPECT_EQ(central, nullptr);
}
