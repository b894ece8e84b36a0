/*
 * Drives a PacketDecoder with framed byte notifications and checks what reaches the
 * MeasurementRecord and which calls the sink receives. Packets are built by encoders, framed into
 * one byte vector and passed to onNotification; the tests then read rec and sink. The fixture
 * shares one record, clock and sink with the decoder, so a test must first call startRealMode or
 * startReadout, which reset the record and the receive state. Live samples are decoded while
 * measuring is true, and readout samples are decoded with it false. The sink's counters and view
 * outlive those restarts.
 */
#include "graph/ViewState.h"
#include "protocol/PacketDecoder.h"
#include "protocol/PacketEncoder.h"
#include "record/IndexTables.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

using namespace mirava;

namespace {

// Counts the repaints the display asks for on what the decoder reports, in the view it is given.
struct RecordingSink : DecoderSink {
    // Dereferenced in sampleArrived without a check, so it must be set before the first sample
    // arrives; the DecoderTest constructor does this.
    const MeasurementRecord* record = nullptr;
    ViewState view;
    int repaints = 0;
    int progress = 0;
    int hides = 0;
    // Indexed by channel without a bounds check, so channels 0 and 1 are the valid ones.
    std::string labels[2];
    // The repaint decision is left to repaintOnArrival, so the repaint counts test that function
    // and the decoder's notificationEnds flag together.
    void sampleArrived(int ch, bool notificationEnds) override {
        if (repaintOnArrival(*record, view, ch, notificationEnds)) ++repaints;
    }
    void setInfoLabel(int ch, const std::string& text) override { labels[ch] = text; }
    void hideMessagePanel() override { ++hides; }
    /// What the readout does on a progress check (it may end the readout).
    std::function<void()> onProgress;
    // Counts before running the callback, so a check that ends the readout is counted too.
    void checkProgress() override {
        ++progress;
        if (onProgress) onProgress();
    }
};

// The 400 ms part is kept in the stored sample and start times, while the info label shows whole
// seconds.
const DateTime kNow = *encodeDateTime({2021, 3, 4, 10, 20, 30, 400});

// The haemoglobin values are exact binary fractions, so their sum of 0.375 has no rounding. The
// motion values cover half scale, both ends of the 16-bit range and zero.
RawDataPacket sample(std::uint8_t counter, std::uint16_t flags = 0) {
    RawDataPacket p;
    p.counter = counter;
    p.battRaw = 1000;
    p.flags = flags;
    p.OXHb = 0.25f;
    p.DXHb = 0.125f;
    p.StO2 = 0.75f;
    p.acc = {16384, -16384, 0};
    p.gyr = {32767, -32768, 1};
    return p;
}

class DecoderTest : public ::testing::Test {
protected:
    DecoderTest() : clock(kNow), dec(rec, clock, sink) { sink.record = &rec; }

    // Can be called again within a test to start over with an empty record. Range indexes 2 and 0
    // give the 8 G and 125 dps scales that the first test expects, and rate index 0 is 50 ms per
    // sample. Measuring is switched on last, so a test that wants it off must clear it afterwards.
    void startRealMode(int channels = 1, int rate = 0, bool check = false) {
        RealModeSettings s;
        s.channelCount = channels;
        s.rateIndex = rate;
        s.accRangeIndex = 2;
        s.gyrRangeIndex = 0;
        s.thickness = {1.5, 2.0};
        s.sensorCheck = check;
        rec.resetForRealMode(s);
        rec.channelDeviceNumber = {"000123-456", "000777-001"};
        dec.resetReceive();
        dec.measuring = true;
    }
    // Leaves measuring off: readout packets are decoded because the record is in readout, not
    // because a measurement runs.
    void startReadout() {
        rec.resetForReadout();
        rec.channelDeviceNumber = {"000123-456", ""};
        dec.resetReceive();
        dec.measuring = false;
    }
    // One notification holding the given packets, each framed.
    template <typename... P> void notify(int ch, const P&... packets) {
        // The comma fold appends from left to right, so packets arrive in argument order within
        // one onNotification call. Separate notify calls make separate notifications, which
        // matters for the repaint and progress counts.
        std::vector<std::uint8_t> wire;
        (appendFramed(wire, packets), ...);
        dec.onNotification(ch, wire);
    }
    // Takes bytes that are already framed, for tests that build the wire in a loop.
    void notifyRaw(int ch, const std::vector<std::uint8_t>& wire) { dec.onNotification(ch, wire); }

    MeasurementRecord rec;
    FixedClock clock;
    RecordingSink sink;
    // Declared last because members are constructed in declaration order and the decoder is given
    // the other three.
    PacketDecoder dec;
};

} // namespace

TEST_F(DecoderTest, DataPacketFieldsAndScaling) {
    startRealMode();
    notify(0, encodeDataPacket(sample(42)));
    ASSERT_EQ(rec.sampleCount[0], 1);
    const SampleRecord& s = rec.buffer(0)[0];
    EXPECT_EQ(s.counter, 42);
    // 1000 raw counts x 0.00352 = 3.52.
    EXPECT_FLOAT_EQ(s.batt, 3.52f);
    EXPECT_FLOAT_EQ(s.OXHb, 0.25f);
    EXPECT_FLOAT_EQ(s.DXHb, 0.125f);
    // The total is not set in the packet: it is the sum 0.25 + 0.125.
    EXPECT_FLOAT_EQ(s.TOHb, 0.375f);
    EXPECT_FLOAT_EQ(s.StO2, 0.75f);
    // +-8 G: 16384 counts are 4 G, -16384 are -4 G.
    EXPECT_FLOAT_EQ(s.AccX, 4.0f);
    EXPECT_FLOAT_EQ(s.AccY, -4.0f);
    EXPECT_FLOAT_EQ(s.GyrX, 125.0f * 32767 / 32768);
    EXPECT_FLOAT_EQ(s.GyrY, -125.0f);
    EXPECT_EQ(s.time, kNow);
    EXPECT_EQ(rec.startTime[0], kNow);
    EXPECT_EQ(rec.recordDeviceNumber[0], "000123-456");
    // The label counts channels from 1, and its 50 ms and 1.5 mm come from rate index 0 and the
    // first thickness entry.
    EXPECT_EQ(sink.labels[0], "(1)S/N:000123-456 @2021/03/04 10:20:30,50[ms], 1.5[mm]");
    EXPECT_EQ(sink.hides, 1);
}

TEST_F(DecoderTest, MotionScalingAtEveryRange) {
    for (int k = 0; k < kAccRangeCount; ++k)
        for (int m = 0; m < kGyrRangeCount; ++m) {
            // Restarting for each pair empties the buffer, so index 0 is this pair's sample. The
            // range indexes must be set after it, since it puts back 2 and 0.
            startRealMode();
            rec.accRangeIndex = k;
            rec.gyrRangeIndex = m;
            RawDataPacket p = sample(0);
            // A single count shows the scale factor itself: the full range divided by 32768.
            p.acc = {1, 0, 0};
            p.gyr = {1, 0, 0};
            notify(0, encodeDataPacket(p));
            EXPECT_FLOAT_EQ(rec.buffer(0)[0].AccX, kAccRangeG[k] / 32768.0f) << k;
            EXPECT_FLOAT_EQ(rec.buffer(0)[0].GyrX, kGyrRangeDps[m] / 32768.0f) << m;
        }
}

TEST_F(DecoderTest, EveryFieldValueThatNeedsEscapingSurvives) {
    startRealMode();
    RawDataPacket p;
    p.counter = 0x7B;
    p.battRaw = 0x7C7D;
    // The event bit is masked out because the decoder clears it before storing, and the flags
    // could not compare equal below if it were sent.
    p.flags = 0x7B7C & ~flag::kSensorEvent;
    // All four bytes are framing values. They are copied into the float as raw bits and compared
    // as raw bits, so one wrongly unescaped byte shows up.
    std::uint32_t bits = 0x7B7C7D7B;
    std::memcpy(&p.OXHb, &bits, 4);
    p.acc = {0x7D7B, 0x7C7C, 0x7D7D};
    notify(0, encodeDataPacket(p));
    ASSERT_EQ(rec.sampleCount[0], 1);
    const SampleRecord& s = rec.buffer(0)[0];
    EXPECT_EQ(s.counter, 0x7B);
    EXPECT_EQ(s.flags, p.flags);
    EXPECT_FLOAT_EQ(s.batt, static_cast<float>(0x7C7D * 0.00352));
    EXPECT_EQ(std::memcmp(&s.OXHb, &bits, 4), 0);
}

TEST_F(DecoderTest, WrongLengthsAndWrongModeAreIgnoredWithoutResettingIdleTicks) {
    startRealMode();
    // A non-zero start value makes a reset visible; it has to be set again after the second
    // startRealMode.
    rec.link[0].idleTicks = 5;
    // Data packets are 29 bytes, so 28 and 30 miss by one on either side. The 7 bytes are a valid
    // check packet length, refused here because of the mode.
    std::vector<std::uint8_t> short28(28, 1), long30(30, 1), check7(7, 1);
    notify(0, short28);
    notify(0, long30);
    notify(0, check7); // a check packet outside sensor check mode
    EXPECT_EQ(rec.link[0].idleTicks, 5);
    EXPECT_EQ(rec.sampleCount[0], 0);

    startRealMode(1, 0, true);
    rec.link[0].idleTicks = 5;
    notify(0, encodeDataPacket(sample(1))); // a data packet in sensor check mode
    EXPECT_EQ(rec.link[0].idleTicks, 5);
    EXPECT_EQ(rec.sampleCount[0], 0);
}

TEST_F(DecoderTest, NothingIsDecodedWhileNotMeasuring) {
    startRealMode();
    dec.measuring = false;
    notify(0, encodeDataPacket(sample(1)));
    EXPECT_EQ(rec.sampleCount[0], 0);
    // The latest sample stays untouched as well, not just the buffer: the packet's counter was 1.
    EXPECT_EQ(rec.latest[0].counter, 0);
}

TEST_F(DecoderTest, ThreeFramesInOneNotificationRepaintOnceAtTheLast) {
    startRealMode();
    notify(0, encodeDataPacket(sample(1)), encodeDataPacket(sample(2)), encodeDataPacket(sample(3)));
    EXPECT_EQ(rec.sampleCount[0], 3);
    EXPECT_EQ(sink.repaints, 1);
}

TEST_F(DecoderTest, OnlyTheEmphasisedChannelRepaints) {
    startRealMode(2);
    // Channel 1 has to speak first, as channel 0 is dropped until it has. This packet is itself
    // dropped; it opens the way for the next two to be stored.
    notify(1, encodeDataPacket(sample(1)));
    notify(0, encodeDataPacket(sample(1)));
    const int before = sink.repaints;
    notify(1, encodeDataPacket(sample(2)));
    EXPECT_EQ(sink.repaints, before);
    rec.emphasised = 1;
    notify(1, encodeDataPacket(sample(3)));
    EXPECT_EQ(sink.repaints, before + 1);
}

TEST_F(DecoderTest, ScrollBackRepaintsAboutOncePerSecond) {
    // Samples per repaint for each rate index: at 50 ms, 20 samples make one second. At the
    // slowest rate a sample takes longer than a second, so every sample repaints.
    const int every[] = {20, 10, 5, 2, 1, 1};
    for (int rate = 0; rate < kRateCount; ++rate) {
        startRealMode(1, rate);
        sink.view.liveScrollBack = true;
        // The count carries over from the previous rate, because startRealMode leaves the sink
        // alone.
        sink.repaints = 0;
        // 40 is a multiple of every entry in the table, so the expected count divides exactly: 40
        // / 20 = 2 repaints at index 0.
        for (int i = 0; i < 40; ++i) notify(0, encodeDataPacket(sample(static_cast<std::uint8_t>(i))));
        EXPECT_EQ(sink.repaints, 40 / every[rate]) << rate;
    }
}

TEST_F(DecoderTest, TwoChannelStartAlignment) {
    startRealMode(2);
    notify(0, encodeDataPacket(sample(1))); // before channel 1 spoke: dropped
    EXPECT_EQ(rec.sampleCount[0], 0);
    EXPECT_FALSE(rec.link[0].started);
    notify(1, encodeDataPacket(sample(7))); // channel 1 first: dropped, but marks it started
    // Still dropped although channel 1 is marked started: it stores nothing until channel 0 has
    // its first sample, so both channels begin together.
    notify(1, encodeDataPacket(sample(8)));
    EXPECT_EQ(rec.sampleCount[1], 0);
    EXPECT_EQ(sink.hides, 0);
    notify(0, encodeDataPacket(sample(2))); // first stored sample
    EXPECT_EQ(rec.sampleCount[0], 1);
    EXPECT_EQ(rec.buffer(0)[0].counter, 2);
    EXPECT_EQ(sink.hides, 1);
    notify(1, encodeDataPacket(sample(9)));
    EXPECT_EQ(rec.sampleCount[1], 1);
    EXPECT_EQ(rec.buffer(1)[0].counter, 9);
    // rfind with position 0 returning 0 means the label starts with this text.
    EXPECT_EQ(sink.labels[1].rfind("(2)S/N:000777-001 @", 0), 0u);
}

TEST_F(DecoderTest, SensorEventBitMarksAndIsCleared) {
    startRealMode();
    notify(0, encodeDataPacket(sample(1)));
    notify(0, encodeDataPacket(sample(2, flag::kSensorEvent | flag::kMeasureError)));
    ASSERT_EQ(rec.sampleCount[0], 2);
    EXPECT_EQ(rec.buffer(0)[1].flags, flag::kMeasureError);
    // The event is logged as the index of the sample that carried the bit, which is the sample
    // count before it is stored.
    EXPECT_EQ(rec.sensorEvents[0][0], 1);
    EXPECT_EQ(MeasurementRecord::eventCount(rec.sensorEvents[1]), 0);
}

TEST_F(DecoderTest, FullBufferKeepsUpdatingTheLatestSampleOnly) {
    startRealMode();
    // The full state is set by hand instead of sending that many packets; count, record length and
    // capacity flag have to agree.
    rec.sampleCount[0] = kBufferCapacity;
    rec.recordLength = kBufferCapacity;
    rec.link[0].capacity = true;
    sink.repaints = 0;
    notify(0, encodeDataPacket(sample(99, flag::kSensorEvent)));
    EXPECT_EQ(rec.latest[0].counter, 99);
    EXPECT_EQ(rec.sampleCount[0], kBufferCapacity);
    EXPECT_EQ(sink.repaints, 0);
    EXPECT_EQ(rec.sensorEvents[0][0], kBufferCapacity); // logged even when full
}

TEST_F(DecoderTest, CheckPackets) {
    startRealMode(1, 2, true);
    // Counters 5 and 9 leave a jump that would count as lost packets in a normal measurement.
    notify(0, encodeCheckPacket(5, 1000, 0x1234, 0xFFFF), encodeCheckPacket(9, 1000, 1, 2));
    ASSERT_EQ(rec.sampleCount[0], 2);
    EXPECT_EQ(rec.buffer(0)[0].Raw20, 0x1234);
    EXPECT_EQ(rec.buffer(0)[0].Raw30, 0xFFFF);
    EXPECT_FALSE(rec.link[0].gap); // no gap check in sensor check mode
    EXPECT_EQ(rec.startTime[0], kNow);
    EXPECT_TRUE(sink.labels[0].empty());
    // A framed check packet is 9 bytes, so the frame before the last also leaves fewer than 10
    // bytes behind and repaints: the sensor sends one check packet per notification.
    EXPECT_EQ(sink.repaints, 2);
}

TEST(EncodeBCDdate, Cases) {
    struct Case {
        // Dates are packed as yyMMdd and times as HHmmss, one decimal digit per hex digit, and the
        // top byte is ignored: 0xAA201020 is 20 October 2020. A field out of range is replaced on
        // its own and the others are kept.
        std::uint32_t d, t;
        DateTimeParts expected;
    };
    const Case cases[] = {
        {0xAA201020, 0xBB123456, {2020, 10, 20, 12, 34, 56, 0}},
        {0x00201320, 0x00000000, {2020, 1, 20, 0, 0, 0, 0}},   // month 13 -> January
        {0x00201000, 0x00240000, {2020, 10, 1, 0, 0, 0, 0}},   // day 0 -> 1, hour 24 -> 0
        {0x00210231, 0x00006060, {2021, 2, 1, 0, 0, 0, 0}},   // 31 February -> day 1; 60 -> 0
        {0x00240229, 0x00235959, {2024, 2, 29, 23, 59, 59, 0}}, // leap day exists
        {0x00A00101, 0x00000000, {2000, 1, 1, 0, 0, 0, 0}},   // year 100 -> 2000
    };
    for (const auto& c : cases)
        EXPECT_EQ(PacketDecoder::EncodeBCDdate(c.d, c.t), *encodeDateTime(c.expected)) << std::hex << c.d;
}

namespace {
// The range indexes differ from those startRealMode uses, so a test can tell that they came from
// the header.
StoredHeader header(std::uint32_t count, std::uint16_t rate = 0) {
    StoredHeader h;
    h.rateIndex = rate;
    h.thicknessMm = 2.5f;
    h.storedCount = count;
    h.accRangeIndex = 1;
    h.gyrRangeIndex = 3;
    h.start = {2020, 10, 20, 12, 34, 56, 0};
    return h;
}
} // namespace

TEST_F(DecoderTest, ReadoutHeaderThenTimedSamples) {
    startReadout();
    notify(0, encodeStoredHeader(header(3, 0)));
    EXPECT_EQ(rec.storedCount, 3);
    EXPECT_EQ(rec.rateIndex, 0);
    EXPECT_EQ(rec.accRangeIndex, 1);
    EXPECT_EQ(rec.gyrRangeIndex, 3);
    EXPECT_DOUBLE_EQ(rec.thickness[0], 2.5);
    EXPECT_EQ(sink.progress, 1);
    clock.advanceMs(123'456); // the PC clock plays no part in readout times
    notify(0, encodeDataPacket(sample(0)), encodeDataPacket(sample(1)));
    notify(0, encodeDataPacket(sample(2)));
    ASSERT_EQ(rec.sampleCount[0], 3);
    const DateTime start = *encodeDateTime({2020, 10, 20, 12, 34, 56, 0});
    // Readout times are counted from the header's start: sample 2 lies 2 x 50 = 100 ms after it.
    for (int n = 0; n < 3; ++n) EXPECT_EQ(rec.buffer(0)[n].time, addMilliseconds(start, n * 50)) << n;
    EXPECT_EQ(sink.progress, 3); // header, end of the first notification, end of the record
    EXPECT_EQ(sink.repaints, 0);
}

TEST_F(DecoderTest, ReadoutHeaderRejectionsAndZeroCount) {
    startReadout();
    auto bad = encodeStoredHeader(header(5));
    // One byte is spoiled at a time in an otherwise good header, so each rejection has a single
    // cause. A rejected header does not trigger a progress check, but an accepted count of zero
    // does.
    bad[0] = 1;
    notify(0, bad);
    bad = encodeStoredHeader(header(5));
    bad[2] = 0x35;
    notify(0, bad);
    EXPECT_EQ(rec.storedCount, 0);
    EXPECT_EQ(sink.progress, 0);
    notify(0, encodeStoredHeader(header(0)));
    EXPECT_EQ(rec.storedCount, 0);
    EXPECT_EQ(sink.progress, 1);
    EXPECT_EQ(rec.sampleCount[0], 0);
}

TEST_F(DecoderTest, ReadoutHeaderIndexesOutsideTheirTablesAreLimited) {
    startReadout();
    // Each index lies past its table and is cut to the last entry: rate 9 to 5, accelerometer 7 to
    // 3, gyro 0xFFFF to 4.
    StoredHeader h = header(2, 9);
    h.accRangeIndex = 7;
    h.gyrRangeIndex = 0xFFFF;
    notify(0, encodeStoredHeader(h));
    EXPECT_EQ(rec.storedCount, 2);
    EXPECT_EQ(rec.rateIndex, 5);
    EXPECT_EQ(rec.accRangeIndex, 3);
    EXPECT_EQ(rec.gyrRangeIndex, 4);
    notify(0, encodeDataPacket(sample(0)), encodeDataPacket(sample(1)));
    ASSERT_EQ(rec.sampleCount[0], 2);
    // The 5000 ms spacing shows that the limited rate index is the one used for the sample times.
    EXPECT_EQ(toMilliseconds(rec.buffer(0)[1].time) - toMilliseconds(rec.buffer(0)[0].time), 5000);
}

TEST_F(DecoderTest, ReadoutGapIsFlagged) {
    startReadout();
    notify(0, encodeStoredHeader(header(3)));
    // Counter 1 is skipped, which is the gap to be flagged.
    notify(0, encodeDataPacket(sample(0)), encodeDataPacket(sample(2)));
    EXPECT_TRUE(rec.link[0].gap);
}

// The frame that ends a readout ends decoding: frames after it in the same notification are neither
// stored as readout samples nor taken as live ones.
TEST_F(DecoderTest, FramesAfterTheEndOfAReadoutInTheSameNotificationAreDropped) {
    struct Case {
        const char* name;
        int announced;     // stored count of the header
        int framesBefore;  // data frames in the notification up to the end of the readout
        int expectedCount; // samples in the record afterwards
    };
    const Case cases[] = {
        {"header announcing nothing", 0, 0, 0},
        {"last stored sample", 2, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startReadout();
        // As the readout does: a check that finds the record complete, or no count, ends it.
        sink.onProgress = [this] {
            // With 0 announced, the header's own check ends the readout. With 2 announced, that
            // check finds 0 of 2 samples and goes on, and the one after the second sample ends it.
            if (rec.storedCount == 0 || rec.recordLength >= rec.storedCount) rec.readout = false;
        };
        std::vector<std::uint8_t> wire;
        appendFramed(wire, encodeStoredHeader(header(c.announced)));
        for (int i = 0; i < c.framesBefore; ++i)
            appendFramed(wire, encodeDataPacket(sample(static_cast<std::uint8_t>(i))));
        // The surplus frame carries the next counter in sequence, so it is a valid packet that is
        // dropped because of its place after the end.
        appendFramed(wire, encodeDataPacket(sample(static_cast<std::uint8_t>(c.framesBefore))));
        notifyRaw(0, wire);
        EXPECT_FALSE(rec.readout);
        EXPECT_EQ(rec.sampleCount[0], c.expectedCount);
        EXPECT_EQ(rec.recordLength, c.expectedCount);
        EXPECT_EQ(sink.hides, 0) << "no frame was taken as a live sample";
    }
}
