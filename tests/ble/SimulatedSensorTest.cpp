/*
 * Drives a simulated Bluetooth sensor through simulated time and checks the bytes it sends and
 * advertises. A test writes commands between 0x02 and 0x03, advances the sensor's own clock, takes
 * the notifications raised meanwhile and unframes them into packets whose big-endian fields are
 * read by byte offset. No real time passes, so packet counts and counters can be stated exactly.
 * Faults are switched on the sensor in mid-run, and later packets must show them. The signal
 * generator is also sampled directly, without a sensor around it.
 */
#include "link/ble/SimulatedSensor.h"
#include "protocol/PacketEncoder.h"
#include "protocol/Unframer.h"
#include "record/IndexTables.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <vector>

using namespace mirava;

namespace {

QByteArray frame(const QByteArray& text) {
    // The markers are joined on as single characters. Inside one literal a hex escape takes in the
    // hex digits after it: "\x02CK3" would begin with 0x2C, because C is a hex digit.
    return '\x02' + text + '\x03';
}

// The packets of a run of notifications, unframed the way the program unframes them.
std::vector<std::vector<std::uint8_t>> unframe(const QList<QByteArray>& notifications) {
    // One unframer serves the whole list, so a frame cut across notifications is put together
    // again. A frame that continues in the next call's list would be lost, as each call starts
    // afresh.
    Unframer u;
    std::vector<std::vector<std::uint8_t>> out;
    for (const QByteArray& n : notifications) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(n.constData());
        u.feed(std::span(p, static_cast<std::size_t>(n.size())), true,
               [&](int) { out.emplace_back(u.data(), u.data() + u.length()); });
    }
    return out;
}

// An escaper of its own, so the framing is checked against more than the encoder it uses.
QByteArray escaped(const std::vector<std::uint8_t>& packet) {
    QByteArray out("{");
    for (std::uint8_t b : packet) {
        // The opening brace 0x7B, the escape mark 0x7C and the closing brace 0x7D may not appear
        // bare in a frame's body. Each becomes 0x7C followed by the byte with bit 5 flipped: 0x7D
        // is sent as 7C 5D.
        if (b >= 0x7B && b <= 0x7D) {
            out.append('\x7C');
            out.append(static_cast<char>(b ^ 0x20));
        } else {
            out.append(static_cast<char>(b));
        }
    }
    return out + '}';
}

// Packets are big-endian: bytes 12 34 give 0x1234. The length is not checked, so the caller must
// know that at + 1 lies within the packet; be32 and beFloat need at + 3.
std::uint16_t be16(const std::vector<std::uint8_t>& p, std::size_t at) {
    return static_cast<std::uint16_t>(p[at] << 8 | p[at + 1]);
}
std::uint32_t be32(const std::vector<std::uint8_t>& p, std::size_t at) {
    return std::uint32_t{be16(p, at)} << 16 | be16(p, at + 2);
}
float beFloat(const std::vector<std::uint8_t>& p, std::size_t at) {
    return std::bit_cast<float>(be32(p, at));
}

// The fixed default seed gives two benches the same signal, which the tests that compare sensors
// side by side depend on.
SimulatedSensorConfig config(std::uint64_t seed = 7) {
    SimulatedSensorConfig c;
    c.deviceNumber = QStringLiteral("000123-456");
    c.seed = seed;
    return c;
}

// A sensor a test drives directly: commands in, notifications out.
struct Bench {
    explicit Bench(const SimulatedSensorConfig& c = config()) : sensor(c) {}
    // Time is added to the sensor's own clock, so successive runs follow on without a gap, and
    // each returns just the notifications raised since the one before.
    QList<QByteArray> run(std::int64_t ms) {
        sensor.advanceTo(sensor.nowMs() + ms);
        return sensor.takeNotifications();
    }
    SimulatedSensor sensor;
};

} // namespace

TEST(SimulatedSensor, StartCommandsStreamFramedDataPacketsAtTheCommandedInterval) {
    struct Case {
        QByteArray command;
        int rate, acc, gyr;
    };
    // The digit after ST selects the interval, and the first digit of the two-digit field the
    // acceleration range. The cases cover commands with and without the last field.
    const Case cases[] = {
        {"ST0,035,12,000,10", 0, 1, 2}, {"ST2,110,34,000", 2, 3, 4}, {"ST5,010,00,000,60", 5, 0, 0}};
    for (const Case& c : cases) {
        Bench b;
        b.sensor.receive(frame(c.command));
        EXPECT_EQ(b.sensor.mode(), SimulatedSensor::Mode::Measuring) << c.command.constData();
        EXPECT_EQ(b.sensor.liveSettings().accRangeIndex, c.acc);
        const int interval = kIntervalMs[static_cast<std::size_t>(c.rate)];
        // Stopping 1 ms short fixes where the next run begins. At rate 0 (50 ms) the clock stands
        // at 49, then at 549, so exactly the packets at 50, 100, ..., 500 fall into the second
        // run.
        EXPECT_TRUE(b.run(interval - 1).isEmpty()) << "the first packet comes one interval after the start";
        const QList<QByteArray> out = b.run(interval * 10);
        ASSERT_EQ(out.size(), 10) << c.command.constData();
        const auto packets = unframe(out);
        ASSERT_EQ(packets.size(), 10u);
        for (std::size_t i = 0; i < packets.size(); ++i) {
            const auto& p = packets[i];
            ASSERT_EQ(p.size(), 29u);
            EXPECT_EQ(out[static_cast<qsizetype>(i)], escaped(p)) << "one whole frame per notification";
            EXPECT_EQ(p[0], i);
            // One count is 0.00352 V, so 3.05 V is about 866 counts and the tolerance is just
            // under three counts.
            EXPECT_NEAR(be16(p, 1) * 0.00352, 3.05, 0.01);
            // Bit 15 is left out because it flags a sensor event, which the signal may raise in
            // any packet.
            EXPECT_EQ(be16(p, 3) & 0x7FFF, 0);
            const float sto2 = beFloat(p, 13);
            EXPECT_GE(sto2, 0.55f);
            EXPECT_LE(sto2, 0.88f);
            EXPECT_GT(beFloat(p, 5) + beFloat(p, 9), 0.3f);
            // Gravity on z in counts of the commanded range (x 2 ^ k / 32768 G).
            const double accZ =
                static_cast<std::int16_t>(be16(p, 21)) * kAccRangeG[std::size_t(c.acc)] / 32768.0;
            EXPECT_NEAR(accZ, 1.0, 0.5);
        }
        b.sensor.receive(frame("ED"));
        EXPECT_TRUE(b.run(10'000).isEmpty());
        EXPECT_EQ(b.sensor.mode(), SimulatedSensor::Mode::Idle);
    }
}

TEST(SimulatedSensor, TimeSyncInTheSameWriteSetsTheClockBeforeTheCommand) {
    Bench b;
    // Moves the clock off its starting value and off a whole second, so the check after the sync
    // also shows that the milliseconds are set to zero.
    b.run(12'345);
    b.sensor.receive(frame("RS,201020123457") + frame("SS1,050,01,000,30"));
    EXPECT_EQ(b.sensor.clock(), *encodeDateTime({2020, 10, 20, 12, 34, 57, 0}));
    b.run(1500);
    EXPECT_EQ(b.sensor.clock(), *encodeDateTime({2020, 10, 20, 12, 34, 58, 500}));
    EXPECT_EQ(b.sensor.receivedCommands(), (QList<QByteArray>{"RS,201020123457", "SS1,050,01,000,30"}));
    EXPECT_EQ(b.sensor.storedSettings().thicknessTenthMm, 50);
    EXPECT_EQ(b.sensor.storedSettings().autoOffMinutes, 30);
}

TEST(SimulatedSensor, MalformedCommandsAreIgnored) {
    // Each write breaks one rule: rate 9, range 5, a two-digit thickness, a wrong third field,
    // check mode 7, no end marker, no start marker, a date without seconds, an unknown command.
    const QByteArray writes[] = {frame("ST9,035,12,000"),
                                 frame("ST0,035,52,000"),
                                 frame("ST0,35,12,000"),
                                 frame("ST0,035,12,001"),
                                 frame("CK7"),
                                 "\x02ST0,035,12,000",
                                 "ST0,035,12,000\x03",
                                 frame("RS,2010201234"),
                                 frame("XX")};
    for (const QByteArray& w : writes) {
        // A new sensor for each write keeps one case from hiding the effect of another.
        Bench b;
        const DateTime clock = b.sensor.clock();
        b.sensor.receive(w);
        EXPECT_EQ(b.sensor.mode(), SimulatedSensor::Mode::Idle) << w.toHex().constData();
        EXPECT_EQ(b.sensor.clock(), clock);
        EXPECT_TRUE(b.run(6000).isEmpty());
    }
}

TEST(SimulatedSensor, SensorCheckModeSendsSevenByteCheckFrames) {
    Bench b;
    b.sensor.receive(frame("RS,201020123457") + frame("CK3"));
    const auto packets = unframe(b.run(2000));
    ASSERT_EQ(packets.size(), 4u); // every 500 ms
    for (std::size_t i = 0; i < packets.size(); ++i) {
        ASSERT_EQ(packets[i].size(), 7u);
        EXPECT_EQ(packets[i][0], i);
        EXPECT_NEAR(be16(packets[i], 1) * 0.00352, 3.05, 0.01);
        EXPECT_NEAR(be16(packets[i], 3), 30'000, 2000);
        EXPECT_NEAR(be16(packets[i], 5), 18'000, 2000);
    }
}

TEST(SimulatedSensor, EscapeFaultPutsAnEscapedByteIntoEveryField) {
    Bench b;
    b.sensor.faults().escapeEveryField = true;
    b.sensor.receive(frame("ST0,035,00,000"));
    const QList<QByteArray> out = b.run(150);
    const auto packets = unframe(out);
    // Three packets are the most this check can take: the counter itself must need escaping, and
    // only 0x7B, 0x7C and 0x7D do.
    ASSERT_EQ(packets.size(), 3u);
    // Field boundaries of the data packet: counter, battery, flags, three floats, six motion values.
    const std::size_t fields[][2] = {{0, 1},   {1, 3},   {3, 5},   {5, 9},   {9, 13},  {13, 17},
                                     {17, 19}, {19, 21}, {21, 23}, {23, 25}, {25, 27}, {27, 29}};
    for (std::size_t i = 0; i < packets.size(); ++i) {
        EXPECT_EQ(out[static_cast<qsizetype>(i)], escaped(packets[i]));
        EXPECT_EQ(packets[i][0], 0x7B + i);
        for (const auto& f : fields) {
            bool needsEscape = false;
            for (std::size_t k = f[0]; k < f[1]; ++k)
                needsEscape |= packets[i][k] >= 0x7B && packets[i][k] <= 0x7D;
            EXPECT_TRUE(needsEscape) << "packet " << i << " field at byte " << f[0];
        }
        // The values stay close to the true ones: only the lowest byte is touched.
        EXPECT_GE(beFloat(packets[i], 13), 0.55f);
        // With the low byte zero, the byte to be escaped in the flags must be the high one. Its
        // value lands in bits 8 to 14, which the mask leaves out.
        EXPECT_EQ(be16(packets[i], 3) & 0x80FF, 0) << "no sensor event, no error bits";
    }
}

TEST(SimulatedSensor, StoredModeRecordsReadsOutAndClears) {
    SimulatedSensorConfig c = config();
    // Thirty samples at 200 ms are full after 5.8 s, so the 60 s run below passes the limit by
    // far.
    c.storedMaxSamples = 30;
    Bench b(c);
    b.sensor.receive(frame("RS,201020123457") + frame("SS2,045,23,000,10"));
    EXPECT_TRUE(b.sensor.recording());
    b.run(2100); // 200 ms: samples at 0, 200, ..., 2000
    EXPECT_EQ(b.sensor.storedCount(), 11);
    // Byte 3 is the high byte of a little-endian word, so 0x80 here is bit 15 of that word.
    EXPECT_EQ(b.sensor.manufacturerData()[3] & 0x80, 0x80) << "advertises measuring while recording";
    b.run(60'000);
    EXPECT_FALSE(b.sensor.recording()) << "stops by itself when full";
    EXPECT_EQ(b.sensor.storedCount(), 30);
    EXPECT_EQ(b.sensor.manufacturerData()[3] & 0x80, 0);
    EXPECT_TRUE(b.run(1000).isEmpty()) << "a stored recording sends nothing";

    // The clock is set to 13:00:00 before the readout, so the header's 12:34:57 proves that the
    // start time was kept with the record and not taken at readout.
    b.sensor.receive(frame("RS,201020130000") + frame("GS4"));
    const auto packets = unframe(b.run(5000));
    ASSERT_EQ(packets.size(), 31u);
    const auto& h = packets[0];
    ASSERT_EQ(h.size(), 29u);
    EXPECT_EQ(h[0], 0);
    // A data packet has its battery count here. Read that way, 0x1234 would be about 16.4 V, far
    // from the 3.05 V the sensor reports.
    EXPECT_EQ(be16(h, 1), 0x1234);
    EXPECT_EQ(be16(h, 3), 2);
    EXPECT_FLOAT_EQ(beFloat(h, 5), 4.5f);
    EXPECT_EQ(be32(h, 13), 30u);
    EXPECT_EQ(be16(h, 17), 2);
    EXPECT_EQ(be16(h, 19), 3);
    // Start 2020-10-20 12:34:57 in BCD, bytes 21 and 25 unused.
    EXPECT_EQ((std::vector<std::uint8_t>{h[22], h[23], h[24], h[26], h[27], h[28]}),
              (std::vector<std::uint8_t>{0x20, 0x10, 0x20, 0x12, 0x34, 0x57}));
    for (std::size_t i = 1; i < packets.size(); ++i) {
        ASSERT_EQ(packets[i].size(), 29u);
        // The header has counter 0 and does not use it up: the first sample is numbered 0 as well.
        EXPECT_EQ(packets[i][0], i - 1);
    }
    EXPECT_EQ(b.sensor.mode(), SimulatedSensor::Mode::Idle);

    // GC cuts a readout short; the record stays until @CLR.
    b.sensor.receive(frame("GS4"));
    // Within these 70 ms come the header and ten samples, so 20 of the 30 are still to be sent
    // when GC arrives.
    EXPECT_EQ(unframe(b.run(20 + 5 * 10)).size(), 11u);
    b.sensor.receive(frame("GC"));
    EXPECT_TRUE(b.run(5000).isEmpty());
    EXPECT_EQ(b.sensor.storedCount(), 30);
    b.sensor.receive(frame("@CLR"));
    EXPECT_EQ(b.sensor.storedCount(), 0);
    b.sensor.receive(frame("GS4"));
    // An empty record still answers with a header, whose count is 0.
    const auto empty = unframe(b.run(5000));
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_EQ(be32(empty[0], 13), 0u);
}

TEST(SimulatedSensor, HeaderCountZeroFaultAnnouncesNothing) {
    Bench b;
    b.sensor.receive(frame("SS0,035,12,000"));
    b.run(1000);
    b.sensor.receive(frame("ED"));
    // 1000 ms at 50 ms give 20 intervals and 21 samples, as the first is taken at time 0. The
    // fault is set afterwards, so the header hides samples that do exist.
    EXPECT_EQ(b.sensor.storedCount(), 21);
    b.sensor.faults().headerCountZero = true;
    b.sensor.receive(frame("GS4"));
    const auto packets = unframe(b.run(5000));
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(be16(packets[0], 1), 0x1234);
    EXPECT_EQ(be32(packets[0], 13), 0u);
}

TEST(SimulatedSensor, CounterFaultsSilenceBatteryAndErrorBits) {
    Bench b;
    b.sensor.receive(frame("ST0,035,12,000"));
    QList<QByteArray> out = b.run(100); // counters 0, 1
    b.sensor.repeatNextCounter();
    out += b.run(100); // 1 again, then 2
    b.sensor.dropNextPacket();
    out += b.run(100); // 3 lost on the air, then 4
    auto packets = unframe(out);
    std::vector<int> counters;
    for (const auto& p : packets)
        counters.push_back(p[0]);
    EXPECT_EQ(counters, (std::vector<int>{0, 1, 1, 2, 4}));

    b.sensor.faults().silent = true;
    EXPECT_TRUE(b.run(1000).isEmpty());
    b.sensor.faults().silent = false;
    packets = unframe(b.run(50));
    ASSERT_EQ(packets.size(), 1u);
    // Counter 4 went out at 300 ms. The silent second swallows 20 packets, 5 to 24, so the next
    // one carries 25.
    EXPECT_EQ(packets[0][0], 25) << "silence keeps counting: the program sees a gap";

    b.sensor.faults().lowBattery = true;
    b.sensor.faults().errorFlags = 0x0041;
    packets = unframe(b.run(50));
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(be16(packets[0], 1), std::lround(SimulatedSensor::kLowBatteryV / 0.00352));
    EXPECT_EQ(be16(packets[0], 3) & 0x00FF, 0x41);
    const QByteArray adv = b.sensor.manufacturerData();
    // The cast matters where char is signed: 0x81 would otherwise compare as a negative number.
    EXPECT_EQ(static_cast<std::uint8_t>(adv[4]), 0x81) << "advertised StO2 byte: not valid, NG1";
}

TEST(SimulatedSensor, ManufacturerDataLayout) {
    SimulatedSensorConfig c = config();
    c.companyId = 0x1234;
    c.storedMaxSamples = 100'000;
    Bench b(c);
    // Advertised words are little-endian, unlike those in the packets, so be16 does not fit here.
    auto u16 = [](const QByteArray& d, int at) {
        return static_cast<std::uint16_t>(static_cast<std::uint8_t>(d[at]) |
                                          static_cast<std::uint8_t>(d[at + 1]) << 8);
    };
    QByteArray d = b.sensor.manufacturerData();
    ASSERT_EQ(d.size(), 10);
    EXPECT_EQ(u16(d, 0), 0x1234) << "company identifier first, little-endian";
    EXPECT_EQ(u16(d, 2) & 0x8000, 0) << "idle";
    // The low ten bits are the battery on a scale of 3.6 V to 1024 counts: 868 counts give 3.05 V.
    EXPECT_NEAR((u16(d, 2) & 0x3FF) / 1024.0 * 3.6, 3.05, 0.01);
    const int sto2 = static_cast<std::uint8_t>(d[4]);
    EXPECT_GE(sto2, 55);
    EXPECT_LE(sto2, 88);
    EXPECT_NEAR(static_cast<std::uint8_t>(d[5]), 45, 10) << "TOHb in 0.01 mM";

    b.sensor.receive(frame("SS4,035,12,000"));
    // One millisecond less than 300 s keeps out the sample due at 300 s, which would make 301.
    b.run(299'999); // 1 s: samples at 0, 1, ..., 299 s
    d = b.sensor.manufacturerData();
    EXPECT_EQ(u16(d, 2) & 0x8000, 0x8000);
    EXPECT_EQ((u16(d, 2) >> 12) & 0x7, 4);
    EXPECT_EQ(static_cast<std::uint32_t>(u16(d, 6)) | static_cast<std::uint32_t>(u16(d, 8)) << 16, 300u);
}

TEST(SimulatedSensor, SplitFaultCutsFramesAcrossNotificationsWithoutChangingTheBytes) {
    Bench whole;
    Bench split;
    split.sensor.faults().chunkBytes = 20;
    for (Bench* b : {&whole, &split})
        b->sensor.receive(frame("ST1,035,12,000"));
    const QList<QByteArray> a = whole.run(2000);
    const QList<QByteArray> s = split.run(2000);
    EXPECT_EQ(a.size(), 20);
    // A frame is at least 31 bytes, 29 of packet and two braces, so pieces of at most 20 bytes
    // need two or more notifications each: 40 or more for 20 frames.
    EXPECT_GT(s.size(), 2 * a.size() - 1);
    for (const QByteArray& n : s)
        EXPECT_LE(n.size(), 20);
    EXPECT_EQ(a.join(), s.join());
    EXPECT_EQ(unframe(a), unframe(s));
}

TEST(SimulatedSensor, SameSeedSameBytesOtherSeedOtherSignal) {
    auto record = [](std::uint64_t seed) {
        Bench b(config(seed));
        b.sensor.receive(frame("RS,201020123457") + frame("ST0,035,12,000,10"));
        return b.run(30'000).join();
    };
    EXPECT_EQ(record(3), record(3));
    EXPECT_NE(record(3), record(4));
}

TEST(SimulatedSensor, SignalIsPlausible) {
    const SimulatedSignal signal(11);
    double sto2Min = 1, sto2Max = 0, sum = 0;
    int n = 0, events = 0, movingSamples = 0;
    // Thirty minutes in steps of 50 ms are 36,000 samples, so the limit of n / 10 below allows
    // fewer than 3,600 with movement.
    for (std::int64_t t = 0; t < 30 * 60'000; t += 50, ++n) {
        const SignalSample s = signal.at(t);
        sto2Min = std::min<double>(sto2Min, s.StO2);
        sto2Max = std::max<double>(sto2Max, s.StO2);
        sum += s.StO2;
        EXPECT_GT(s.OXHb, 0.0f);
        EXPECT_GT(s.DXHb, 0.0f);
        events += signal.sensorEventAt(t, 50);
        movingSamples += std::abs(s.gyrDps[0]) > 20.0f;
    }
    EXPECT_GE(sto2Min, 0.55);
    EXPECT_LE(sto2Max, 0.88);
    EXPECT_GT(sto2Max - sto2Min, 0.05) << "drifts";
    EXPECT_NEAR(sum / n, 0.70, 0.06);
    EXPECT_GE(events, 5) << "about one sensor event every two minutes";
    EXPECT_LE(events, 15);
    EXPECT_GT(movingSamples, 0) << "now and then a movement";
    EXPECT_LT(movingSamples, n / 10);

    // Pulse ripple: within one second OXHb swings clearly more than the noise.
    float lo = 10, hi = 0;
    for (std::int64_t t = 0; t < 1000; t += 50) {
        lo = std::min(lo, signal.at(t).OXHb);
        hi = std::max(hi, signal.at(t).OXHb);
    }
    EXPECT_GT(hi - lo, 0.003f);

    // Every event marks exactly one sample whatever the interval.
    for (int interval : kIntervalMs) {
        // The window passed to sensorEventAt is as long as the step, so neighbouring windows meet
        // without gap or overlap. A different length would miss events or count them twice.
        int count = 0;
        for (std::int64_t t = interval; t <= 30 * 60'000; t += interval)
            count += signal.sensorEventAt(t, interval);
        EXPECT_EQ(count, events) << interval;
    }
}

TEST(SimulatedSensor, DesaturatingTakesStO2DownTwentyFivePointsOverThirtySecondsAndBack) {
    // Two sensors of one signal streaming side by side; one is desaturated.
    Bench plain, low;
    for (Bench* b : {&plain, &low})
        b->sensor.receive(frame("ST4,030,00,000")); // one packet a second
    low.sensor.setDesaturating(true);
    struct Step {
        std::int64_t runMs;
        int switchTo; ///< -1: leave, 0: off, 1: on (after running)
        double points; ///< taken off by the packet sent last
    };
    // The depth moves by 25 / 30 points a second either way, from wherever it stands when
    // switched. 12 s up from 25 leave 15, and 4 s down again add 3.33 to make 18.33. It stops at
    // 25 and at 0: 31 s up would take off 25.83.
    const Step steps[] = {
        {15'000, -1, 12.5}, // half way down after 15 s
        {15'000, -1, 25.0}, // the deepest at 30 s
        {10'000, 0, 25.0},  // held at 40 s, then switched off
        {12'000, 1, 15.0},  // 12 s back up, then on again
        {4'000, -1, 18.3333}, // from 15 points down again
        {60'000, 0, 25.0},
        {31'000, -1, 0.0},  // all the way back, and no further
    };
    for (const Step& s : steps) {
        const auto a = unframe(plain.run(s.runMs));
        const auto b = unframe(low.run(s.runMs));
        ASSERT_EQ(a.size(), b.size());
        ASSERT_FALSE(a.empty());
        // StO2 drifts by itself, so only the difference from the untouched sensor shows the
        // desaturation. Run times must stay whole seconds: the last packet then falls on the end
        // of the step, and its value can be compared with the depth at nowMs().
        EXPECT_NEAR((beFloat(a.back(), 13) - beFloat(b.back(), 13)) * 100.0, s.points, 1e-3);
        EXPECT_NEAR(low.sensor.desaturationAt(low.sensor.nowMs()), s.points, 1e-3);
        if (s.switchTo >= 0) low.sensor.setDesaturating(s.switchTo == 1);
    }
}
