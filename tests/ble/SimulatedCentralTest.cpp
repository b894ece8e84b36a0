/*
 * Tests the simulated BLE central together with the packet decoder and the measurement record, in
 * simulated time. A test adds sensors, opens them as channels, writes framed commands, and then
 * alternates between advancing the simulated time and delivering the queued events. Notifications
 * pass through the fixture's connection to the decoder, which fills the record and calls the sink;
 * the tests read their results from there. Advancing time alone delivers nothing, so signals are
 * seen only after deliverEvents or, in the real-time test, from the running event loop.
 */
#include "link/ble/SimulatedCentral.h"
#include "protocol/PacketDecoder.h"
#include "graph/ViewState.h"
#include "record/IndexTables.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <utility>
#include <vector>

using namespace mirava;

namespace {

// Puts a command between the bytes 02 and 03. ED becomes the four bytes 02 45 44 03.
QByteArray frame(const QByteArray& text) {
    return '\x02' + text + '\x03';
}

// Counts the repaints the display would ask for, in the view that follows the newest samples.
struct Sink : DecoderSink {
    // Borrowed from the fixture, whose constructor sets it. It must be set before the first sample
    // arrives, as sampleArrived dereferences it unchecked.
    const MeasurementRecord* record = nullptr;
    int repaints = 0;
    int progress = 0;
    void sampleArrived(int ch, bool notificationEnds) override {
        if (repaintOnArrival(*record, ViewState{}, ch, notificationEnds)) ++repaints;
    }
    void setInfoLabel(int, const std::string&) override {}
    void hideMessagePanel() override {}
    void checkProgress() override { ++progress; }
};

// 700 ms into second 56. The time sync command that send can put in front names second 57, the
// next full one.
const DateTime kNow = *encodeDateTime({2020, 10, 20, 12, 34, 56, 700});

using Answers = std::vector<std::pair<BleDeviceId, bool>>;

// Decides at the first UART service. contains compares whole characteristics, so those belonging
// to another device do not count; without a UART service the result is false.
bool hasUart(const QList<BleService>& services, const BleDeviceId& device) {
    for (const BleService& s : services)
        if (s.uuid == kUartService)
            return s.characteristics.contains(SimulatedCentral::writeCharacteristic(device)) &&
                   s.characteristics.contains(SimulatedCentral::notifyCharacteristic(device));
    return false;
}

// The program's side in miniature: a central with sensors, the record and the decoder, with
// notifications routed by device to the channel, as the link layer does.
class SimulatedCentralTest : public ::testing::Test {
protected:
    // The members are built in the order of their declaration, so record, clock and sink must stay
    // declared before the decoder that is handed them.
    SimulatedCentralTest() : clock(kNow), decoder(record, clock, sink) {
        sink.record = &record;
        QObject::connect(&central, &BleCentral::characteristicChanged,
                         [this](const BleCharacteristic& c, const QByteArray& v, int status) {
                             // Counted before the filter, so notifications of devices that were
                             // not opened as a channel count too. The link fault test relies on
                             // this.
                             ++notifications;
                             if (status != 0 || c.uuid != kUartNotify) return;
                             // The position in channels is the channel number. A device that is
                             // not in the list is passed over without reaching the decoder.
                             for (int ch = 0; ch < int(channels.size()); ++ch)
                                 if (channels[std::size_t(ch)] == c.device)
                                     decoder.onNotification(
                                         ch, std::span(reinterpret_cast<const std::uint8_t*>(v.constData()),
                                                       std::size_t(v.size())));
                         });
    }

    // Discovers, connects and subscribes like a start does; returns when the sensor is connected.
    void open(int index) {
        // A failed assertion in here leaves only this helper, not the test that called it; the
        // failure is recorded all the same.
        const BleDeviceId id = central.deviceId(index);
        ASSERT_TRUE(discover(id));
        int connects = 0;
        auto c = QObject::connect(&central, &BleCentral::connected,
                                  [&](const BleDeviceId& d) { connects += d == id; });
        ASSERT_TRUE(central.connectDevice(id));
        EXPECT_EQ(connects, 0) << "reported from the event loop, never inside the call";
        SimulatedCentral::deliverEvents();
        // The lambda refers to a local variable, so the connection must end before the function
        // does.
        QObject::disconnect(c);
        ASSERT_EQ(connects, 1);
        ASSERT_TRUE(central.setNotify(SimulatedCentral::notifyCharacteristic(id), true));
        // Calls of open number the channels: the first opened sensor is channel 0, the next one
        // channel 1.
        channels.push_back(id);
    }
    // With tsync the time sync frame and the command travel in a single write: 17 bytes for the
    // sync and, for ST0,035,12,000,10, another 19. The channel must have been opened before.
    void send(int ch, const QByteArray& text, bool tsync) {
        const QByteArray value = (tsync ? frame("RS,201020123457") : QByteArray()) + frame(text);
        ASSERT_TRUE(
            central.writeValue(SimulatedCentral::writeCharacteristic(channels[std::size_t(ch)]), value));
    }
    void run(qint64 ms) {
        // Small steps, as a running program delivers events between timer ticks.
        for (qint64 t = 0; t < ms; t += 100) {
            // The last step is shortened to land exactly on ms: run(59'999) makes 599 steps of 100
            // and one of 99.
            central.advance(std::min<qint64>(100, ms - t));
            SimulatedCentral::deliverEvents();
        }
    }
    // Prepares record and decoder for a live measurement. The settings must agree with the command
    // the test sends: rate 0 goes with ST0 and 1 with ST1, while 035 and 12 in the command stand
    // for thickness 3.5 and range indexes 1 and 2. Channel ch takes the device number of sensor
    // ch, so the sensors must have been opened in their own order.
    void startRealMode(int count, int rate) {
        RealModeSettings s;
        s.channelCount = count;
        s.rateIndex = rate;
        s.accRangeIndex = 1;
        s.gyrRangeIndex = 2;
        s.thickness = {3.5, 3.5};
        record.resetForRealMode(s);
        for (int ch = 0; ch < count; ++ch)
            record.channelDeviceNumber[std::size_t(ch)] =
                central.sensor(ch).config().deviceNumber.toStdString();
        decoder.resetReceive();
        decoder.measuring = true;
    }

    // Asks for the services and delivers what is due: the answer, false when refused or none came.
    bool discover(const BleDeviceId& id) {
        std::optional<bool> answer;
        auto c = QObject::connect(&central, &BleCentral::servicesDiscovered,
                                  [&](const BleDeviceId& d, bool ok) { if (d == id) answer = ok; });
        const bool asked = central.requestServices(id);
        SimulatedCentral::deliverEvents();
        QObject::disconnect(c);
        return asked && answer.value_or(false);
    }

    // Collects the answers of requestServices and counts the connected events.
    void watchServices() {
        QObject::connect(&central, &BleCentral::servicesDiscovered,
                         [this](const BleDeviceId& d, bool ok) { answers.emplace_back(d, ok); });
        QObject::connect(&central, &BleCentral::connected, [this](const BleDeviceId&) { ++connects; });
    }

    SimulatedCentral central;
    Answers answers;
    int connects = 0;
    MeasurementRecord record;
    FixedClock clock;
    Sink sink;
    PacketDecoder decoder;
    std::vector<BleDeviceId> channels;
    int notifications = 0;
};

} // namespace

TEST_F(SimulatedCentralTest, DiscoveryReportsSensorsQueuedAndEndsWithTheirList) {
    central.addDemoSensors(3);
    std::vector<std::pair<QString, QByteArray>> reports;
    QList<BleDeviceInfo> ended;
    int ends = 0;
    QObject::connect(&central, &BleCentral::deviceDiscovered,
                     [&](const BleDeviceId&, const QString& name, const QByteArray& mfr) {
                         reports.emplace_back(name, mfr);
                     });
    QObject::connect(&central, &BleCentral::discoveryEnded, [&](const QList<BleDeviceInfo>& l) {
        ended = l;
        ++ends;
    });
    ASSERT_TRUE(central.discoverDevices(5000));
    // The refused call must leave the running discovery alone: its end is still expected at 5000
    // ms from the first call.
    EXPECT_FALSE(central.discoverDevices(5000)) << "one discovery at a time";
    central.advance(4999);
    EXPECT_TRUE(reports.empty()) << "nothing is delivered before the event loop runs";
    SimulatedCentral::deliverEvents();
    // Each sensor gets ten turns within the 4999 ms, and 3 x 10 = 30.
    EXPECT_EQ(reports.size(), 30u) << "three sensors advertising every 500 ms";
    EXPECT_EQ(ends, 0);
    // 4999 + 1 reaches the 5000 ms asked for, so the end falls due exactly here.
    central.advance(1);
    SimulatedCentral::deliverEvents();
    ASSERT_EQ(ends, 1);
    ASSERT_EQ(ended.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(ended[i].name, QStringLiteral("Lx270-000101-00%1").arg(i + 1));
        EXPECT_EQ(ended[i].id, central.deviceId(i));
    }
    EXPECT_EQ(central.deviceList(), ended);
    // Two bytes of company id and eight of payload.
    EXPECT_EQ(reports[0].second.size(), 10);
    EXPECT_EQ(reports[0].second.left(2), QByteArray::fromHex("ffff"));

    // Cancel: a running discovery ends at once with what it heard; with none running the ended
    // event comes anyway, with the last list.
    ASSERT_TRUE(central.discoverDevices(5000));
    central.advance(1);
    central.cancelDiscovery();
    SimulatedCentral::deliverEvents();
    EXPECT_EQ(ends, 2);
    // After 1 ms no sensor has advertised yet, so the cancelled discovery ends with an empty list
    // and not with that of the one before.
    EXPECT_TRUE(ended.isEmpty());
    central.cancelDiscovery();
    // Passes the time at which the cancelled discovery would have ended by itself; the count of 3
    // shows that only the second cancel added an event.
    central.advance(10'000);
    SimulatedCentral::deliverEvents();
    EXPECT_EQ(ends, 3);

    central.setAdapterAvailable(false);
    EXPECT_FALSE(central.discoverDevices(5000));
    EXPECT_FALSE(central.connectDevice(central.deviceId(0)));
    EXPECT_FALSE(discover(central.deviceId(0)));
}

TEST_F(SimulatedCentralTest, ConnectedSensorsAreNotAdvertising) {
    central.addDemoSensors(2);
    open(0);
    ASSERT_TRUE(central.discoverDevices(2000));
    // 2000 ms cover several advertising turns of the free sensor, so the connected one is missing
    // from the list for no lack of time.
    run(2000);
    ASSERT_EQ(central.deviceList().size(), 1);
    EXPECT_EQ(central.deviceList()[0].id, central.deviceId(1));
}

TEST_F(SimulatedCentralTest, TwoChannelMeasurementDecodesWholeThroughThePacketDecoder) {
    // The second argument must equal the one given to SimulatedSignal further down, or the
    // expected events would belong to another signal.
    central.addDemoSensors(2, 5);
    open(0);
    open(1);
    const auto services = central.services(channels[0]);
    ASSERT_EQ(services.size(), 2);
    EXPECT_EQ(services[1].uuid, kUartService);
    startRealMode(2, 1);
    send(0, "ST1,035,12,000,10", true);
    send(1, "ST1,035,12,000,10", true);
    // At rate index 1 a packet comes every 100 ms, so 240 s hold 2400 of them.
    run(240'000);
    send(0, "ED", false);
    send(1, "ED", false);
    // Time for packets still on their way after the stop command; the counts below are those of
    // the ended measurement.
    run(5000);

    // The two sensors interleave, so start alignment costs channel 0 one packet at most.
    EXPECT_GE(record.sampleCount[0], 2399);
    EXPECT_EQ(record.sampleCount[0], record.sampleCount[1]);
    EXPECT_EQ(record.recordLength, record.sampleCount[0]);
    for (int ch = 0; ch < 2; ++ch) {
        EXPECT_FALSE(record.link[std::size_t(ch)].gap);
        EXPECT_EQ(record.recordDeviceNumber[std::size_t(ch)], ch == 0 ? "000101-001" : "000101-002");
        for (const SampleRecord& s : record.samples(ch)) {
            ASSERT_GE(s.StO2, 0.55f);
            ASSERT_LE(s.StO2, 0.88f);
            // Total is the sum of the oxygenated and deoxygenated parts, for each stored sample.
            ASSERT_FLOAT_EQ(s.TOHb, s.OXHb + s.DXHb);
            ASSERT_NEAR(s.AccZ, 1.0f, 0.5f);
            ASSERT_GT(s.batt, 2.9f);
            // The event bit is taken out of the stored flags, as the event lives on as a mark in
            // sensorEvents.
            ASSERT_EQ(s.flags & flag::kSensorEvent, 0);
        }
    }
    // Sensor events (flags bit 15) of the stored packets became event marks.
    const SimulatedSignal signal(5);
    int expectedEvents = 0;
    // Packets are numbered 1 to 2400 and the stored ones are the last of them. With 2399 stored, k
    // starts at 2, leaving out the event of the packet lost to alignment.
    for (int k = 2400 - record.sampleCount[0] + 1; k <= 2400; ++k)
        expectedEvents += signal.sensorEventAt(k * 100, 100);
    // Guards the comparison that follows: with no events in the signal it would hold for 0 = 0 and
    // prove nothing.
    EXPECT_GT(expectedEvents, 0);
    EXPECT_EQ(MeasurementRecord::eventCount(record.sensorEvents[0]), expectedEvents);
    // Both channels stored this many samples, yet the count is that of one channel: the two
    // arrivals of a pair share a repaint.
    EXPECT_EQ(sink.repaints, record.sampleCount[0]) << "one frame per notification: one repaint each";
}

TEST_F(SimulatedCentralTest, FaultsShowUpInTheRecord) {
    central.addDemoSensors(1, 9);
    open(0);
    SimulatedSensor& sensor = central.sensor(0);
    startRealMode(1, 0);
    // faults() gives access to the sensor's live settings, so a change applies to what it sends
    // from then on.
    sensor.faults().chunkBytes = 20;
    sensor.faults().errorFlags = flag::kMeasureError | flag::kNG3;
    send(0, "ST0,035,12,000,10", true);
    run(1000);
    // Rate index 0 means 50 ms per sample, so 1000 ms give 20.
    ASSERT_EQ(record.sampleCount[0], 20) << "frames split across notifications decode whole";
    EXPECT_GE(notifications, 2 * 20) << "no frame fits into 20 bytes";
    EXPECT_EQ(record.latest[0].flags & 0x00FF, flag::kMeasureError | flag::kNG3);
    EXPECT_FALSE(record.link[0].gap);

    sensor.faults().lowBattery = true;
    // One skipped packet is enough for the decoder to mark the link with a gap, which the run
    // before had left unset.
    sensor.dropNextPacket();
    run(1000);
    EXPECT_TRUE(record.link[0].gap);
    // The voltage comes back in whole steps of 0.00352, so the expected value is rounded the same
    // way. For example 3.0 / 0.00352 is about 852.27, which rounds to 852 and gives 2.99904.
    EXPECT_FLOAT_EQ(record.latest[0].batt,
                    static_cast<float>(std::lround(SimulatedSensor::kLowBatteryV / 0.00352) * 0.00352));

    const int before = record.sampleCount[0];
    sensor.faults().silent = true;
    // At 50 ms per sample these 3 s would have added 60 samples.
    run(3000);
    EXPECT_EQ(record.sampleCount[0], before);
}

TEST_F(SimulatedCentralTest, StoredModeReadoutFillsTheRecord) {
    SimulatedSensorConfig c;
    c.deviceNumber = QStringLiteral("000200-001");
    central.addSensor(c);
    open(0);
    send(0, "SS0,035,12,000,10", true); // recording starts at 2020-10-20 12:34:57
    // Recording goes on without a link. The id stays in channels, so the same channel number
    // serves after the reconnect.
    central.disconnectDevice(channels[0]);
    // Stopping 1 ms short of 60 s keeps the sample due at 60 000 ms out, leaving samples 0 to
    // 1199.
    run(60'000 - 1); // 1200 samples at 50 ms
    EXPECT_FALSE(central.isConnected(channels[0]));
    EXPECT_EQ(central.sensor(0).storedCount(), 1200);

    // Not done through open, which would append the device as a second channel. The subscription
    // is accepted right after the call, before the connected event has been delivered.
    ASSERT_TRUE(central.connectDevice(channels[0]));
    ASSERT_TRUE(central.setNotify(SimulatedCentral::notifyCharacteristic(channels[0]), true));
    record.resetForReadout();
    record.channelDeviceNumber[0] = "000200-001";
    decoder.resetReceive();
    // Off for a readout, where startRealMode turns it on. The record has been reset for readout
    // before the command goes out.
    decoder.measuring = false;
    send(0, "GS4", true);
    run(10'000);

    EXPECT_EQ(record.storedCount, 1200);
    // Asserted because sample 1199 is read below.
    ASSERT_EQ(record.recordLength, 1200);
    EXPECT_FALSE(record.link[0].gap);
    const DateTime start = *encodeDateTime({2020, 10, 20, 12, 34, 57, 0});
    EXPECT_EQ(record.startTime[0], start);
    // The last sample lies 1199 x 50 = 59 950 ms after the start, at 12:35:56.950.
    EXPECT_EQ(record.buffer(0)[1199].time, addMilliseconds(start, 1199 * 50));
    // The test has not put thickness and ranges into the record; they come back from the sensor,
    // which got them with the SS0 command as 035 and 12.
    EXPECT_EQ(record.thickness[0], 3.5);
    EXPECT_EQ(record.accRangeIndex, 1);
    EXPECT_EQ(record.gyrRangeIndex, 2);
    EXPECT_GT(sink.progress, 1);

    send(0, "@CLR", false);
    // No events are delivered in between: the clear command takes effect within the write itself.
    EXPECT_EQ(central.sensor(0).storedCount(), 0);
}

TEST_F(SimulatedCentralTest, LinkFaultsAndDisconnects) {
    central.addDemoSensors(2);
    const BleDeviceId a = central.deviceId(0);
    const BleDeviceId b = central.deviceId(1);
    central.sensor(0).faults().refuseConnect = true;
    EXPECT_FALSE(discover(a));
    EXPECT_FALSE(central.connectDevice(a));
    central.sensor(0).faults().refuseConnect = false;
    central.sensor(0).faults().noUartService = true;
    // A missing UART service is no failed discovery: the answer is true and the service is simply
    // not in the list.
    ASSERT_TRUE(discover(a));
    for (const BleService& s : central.services(a))
        EXPECT_NE(s.uuid, kUartService);
    EXPECT_FALSE(central.setNotify(SimulatedCentral::notifyCharacteristic(a), true));

    // Unsubscribed: the sensor talks to nobody.
    ASSERT_TRUE(discover(b));
    ASSERT_TRUE(central.writeValue(SimulatedCentral::writeCharacteristic(b), frame("ST0,035,12,000")));
    run(1000);
    EXPECT_EQ(notifications, 0);
    ASSERT_TRUE(central.setNotify(SimulatedCentral::notifyCharacteristic(b), true));
    run(1000);
    // Only the second after the subscription counts, 1000 / 50 = 20. What was measured before it
    // is not sent later.
    EXPECT_EQ(notifications, 20);

    std::vector<BleDeviceId> gone;
    QObject::connect(&central, &BleCentral::disconnected, [&](const BleDeviceId& d) { gone.push_back(d); });
    central.dropLink(b);
    EXPECT_TRUE(gone.empty());
    SimulatedCentral::deliverEvents();
    EXPECT_EQ(gone, std::vector<BleDeviceId>{b});
    run(1000);
    EXPECT_EQ(notifications, 20);
    EXPECT_FALSE(central.writeValue(SimulatedCentral::writeCharacteristic(b), frame("ED")));
}

// Here the central moves its own simulated time from a timer, so the test just runs the real event
// loop and does not call advance. The 20 s deadline only stops a test that gets nothing.
TEST_F(SimulatedCentralTest, RealTimeModeRunsOnTimers) {
    central.addDemoSensors(1);
    open(0);
    send(0, "ST0,035,12,000", true);
    central.startRealTime(20.0, 10);
    QDeadlineTimer deadline(20'000);
    while (notifications < 40 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    central.stopRealTime();
    EXPECT_GE(notifications, 40);
    // 40 notifications at 50 ms apart need at least 40 x 50 = 2000 ms of simulated time.
    EXPECT_GE(central.nowMs(), 2000);
}

TEST_F(SimulatedCentralTest, RequestServicesIsAnsweredOnTheNextEventDelivery) {
    central.addDemoSensors(2);
    watchServices();
    const BleDeviceId a = central.deviceId(0);
    ASSERT_TRUE(central.requestServices(a));
    ASSERT_TRUE(central.requestServices(a)) << "joins the running discovery";
    EXPECT_TRUE(answers.empty()) << "never from inside the call";
    EXPECT_TRUE(central.services(a).isEmpty());
    SimulatedCentral::deliverEvents();
    // Two requests, one answer. The extra parentheses keep the preprocessor from splitting the
    // braces at their comma.
    EXPECT_EQ(answers, (Answers{{a, true}}));
    EXPECT_TRUE(hasUart(central.services(a), a));
    EXPECT_TRUE(central.isConnected(a));
    EXPECT_EQ(connects, 0) << "the connection of a service discovery is not reported";

    // Known and connected: answered again at once, still from the event loop.
    ASSERT_TRUE(central.requestServices(a));
    EXPECT_EQ(answers.size(), 1u);
    SimulatedCentral::deliverEvents();
    EXPECT_EQ(answers, (Answers{{a, true}, {a, true}}));

    // No such device, no adapter: refused, and no answer follows.
    EXPECT_FALSE(central.requestServices(QStringLiteral("5A:C0:00:00:FF:FF")));
    central.setAdapterAvailable(false);
    EXPECT_FALSE(central.requestServices(central.deviceId(1)));
    // Gives a wrongly accepted request time to answer; the count must stay at the two answers from
    // before.
    central.advance(1000);
    SimulatedCentral::deliverEvents();
    EXPECT_EQ(answers.size(), 2u);
    EXPECT_FALSE(central.isConnected(central.deviceId(1)));
}

TEST_F(SimulatedCentralTest, TimedServiceDiscoveryIsAnsweredWhenSimulatedTimeHasMovedOn) {
    central.addDemoSensors(2);
    central.setServiceDiscoveryMs(400);
    watchServices();
    const BleDeviceId a = central.deviceId(0);
    const BleDeviceId b = central.deviceId(1);
    ASSERT_TRUE(central.requestServices(a));
    central.advance(399);
    SimulatedCentral::deliverEvents();
    EXPECT_TRUE(answers.empty());
    EXPECT_TRUE(central.services(a).isEmpty());
    // Had this call restarted the 400 ms, the answer would be due at 799 ms and not with the next
    // millisecond.
    ASSERT_TRUE(central.requestServices(a)) << "joins without starting the time again";
    central.advance(1);
    EXPECT_TRUE(answers.empty()) << "delivered from the event loop";
    SimulatedCentral::deliverEvents();
    EXPECT_EQ(answers, (Answers{{a, true}}));
    EXPECT_TRUE(hasUart(central.services(a), a));

    // The link drops while the services are being found: the answer is a failure.
    ASSERT_TRUE(central.requestServices(b));
    // Half of the 400 ms, so the link drops while the search is still going on.
    central.advance(200);
    central.dropLink(b);
    EXPECT_EQ(answers.size(), 1u);
    SimulatedCentral::deliverEvents();
    EXPECT_EQ(answers, (Answers{{a, true}, {b, false}}));
    EXPECT_TRUE(central.services(b).isEmpty());
    // Passes the moment at which the dropped discovery would have succeeded, to show that no
    // second answer follows the failure.
    central.advance(1000);
    SimulatedCentral::deliverEvents();
    EXPECT_EQ(answers.size(), 2u);
    // A new request takes the whole time again.
    ASSERT_TRUE(central.requestServices(b));
    // 399 ms bring nothing and one more brings the answer, so the 200 ms spent before the drop are
    // not credited.
    central.advance(399);
    SimulatedCentral::deliverEvents();
    EXPECT_EQ(answers.size(), 2u);
    central.advance(1);
    SimulatedCentral::deliverEvents();
    EXPECT_EQ(answers.back(), std::make_pair(b, true));
    EXPECT_EQ(connects, 0);
}

TEST_F(SimulatedCentralTest, RefusedConnectIsAFailedAnswer) {
    central.addDemoSensors(1);
    watchServices();
    const BleDeviceId a = central.deviceId(0);
    central.sensor(0).faults().refuseConnect = true;
    // Accepted although the sensor will refuse: the refusal shows only in the answer, unlike an
    // unknown device or a missing adapter, which fail the call itself.
    ASSERT_TRUE(central.requestServices(a));
    EXPECT_TRUE(answers.empty());
    SimulatedCentral::deliverEvents();
    EXPECT_EQ(answers, (Answers{{a, false}}));
    EXPECT_FALSE(central.isConnected(a));
    EXPECT_TRUE(central.services(a).isEmpty());
    EXPECT_FALSE(discover(a));
}

