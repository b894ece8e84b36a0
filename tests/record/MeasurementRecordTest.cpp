#include "record/IndexTables.h"
#include "record/MeasurementRecord.h"
#include "record/MissingSample.h"

#include <gtest/gtest.h>

#include <array>

#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <vector>

using namespace mirava;

namespace {

const DateTime kStart = *encodeDateTime({2020, 10, 20, 12, 0, 0, 0});

bool isEmptyBlockOf(const SampleRecord& s) { return isEmptyBlock(s); }

class RecordTest : public ::testing::Test {
protected:
    void startRealMode(int channels = 1, int rate = 0) {
        RealModeSettings s;
        s.channelCount = channels;
        s.rateIndex = rate;
        rec.resetForRealMode(s);
    }
    // Stores one sample with the given counter at t = kStart + i x interval.
    bool push(int ch, std::uint8_t counter, std::uint16_t flags = 0) {
        auto& s = rec.latest[static_cast<std::size_t>(ch)];
        s.counter = counter;
        s.batt = 3.7f;
        s.flags = flags;
        s.time = addMilliseconds(kStart, static_cast<std::int64_t>(rec.sampleCount[static_cast<std::size_t>(ch)]) *
                                             rec.intervalMs());
        return rec.append(ch) >= 0;
    }
    // Stores one sample with the given counter that arrived `ms` after kStart.
    bool pushAt(int ch, std::uint8_t counter, std::int64_t ms) {
        auto& s = rec.latest[static_cast<std::size_t>(ch)];
        s.counter = counter;
        s.batt = 3.7f;
        s.flags = 0;
        s.time = addMilliseconds(kStart, ms);
        return rec.append(ch) >= 0;
    }
    MeasurementRecord rec;
};

} // namespace

TEST_F(RecordTest, InitialState) {
    EXPECT_EQ(rec.channelCount, 0);
    EXPECT_TRUE(rec.saved);
    EXPECT_FALSE(rec.readout);
    EXPECT_EQ(rec.recordLength, 0);
    for (int ch = 0; ch < kMaxChannels; ++ch) {
        EXPECT_EQ(rec.sampleCount[ch], 0);
        EXPECT_FALSE(rec.link[ch].lost || rec.link[ch].gap || rec.link[ch].capacity || rec.link[ch].started);
        EXPECT_EQ(MeasurementRecord::eventCount(rec.sensorEvents[ch]), 0);
    }
    EXPECT_EQ(MeasurementRecord::eventCount(rec.userEvents), 0);
}

TEST_F(RecordTest, BuffersAreAllocatedOnceAndKeptAcrossResets) {
    const SampleRecord* b0 = rec.buffer(0);
    const SampleRecord* b1 = rec.buffer(1);
    ASSERT_NE(b0, nullptr);
    startRealMode(2);
    push(0, 1);
    rec.resetForReadout();
    rec.resetInitial();
    EXPECT_EQ(rec.buffer(0), b0);
    EXPECT_EQ(rec.buffer(1), b1);
}

// The sample buffers lie on 2 MiB boundaries (where huge pages can back them) and stay untouched
// until samples are stored: a record never filled costs no memory, and storing the first samples
// of a channel makes resident only the start of that channel's buffer.
TEST_F(RecordTest, BuffersStayUntouchedUntilSamplesAreStored) {
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t bytes = MeasurementRecord::bufferBytes();
    ASSERT_GE(bytes, sizeof(SampleRecord) * kBufferCapacity);
    const auto residentBytes = [&](const SampleRecord* buffer) {
        std::vector<unsigned char> pages((bytes + page - 1) / page);
        void* start = const_cast<SampleRecord*>(buffer);
        if (mincore(start, bytes, pages.data()) != 0) return std::size_t{~0u};
        return page * static_cast<std::size_t>(std::count_if(pages.begin(), pages.end(),
                                                             [](unsigned char p) { return p & 1; }));
    };
    MeasurementRecord fresh;
    for (int ch = 0; ch < kMaxChannels; ++ch) {
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(fresh.buffer(ch)) % (std::size_t{2} << 20), 0u);
        EXPECT_EQ(residentBytes(fresh.buffer(ch)), 0u) << "channel " << ch;
    }
    RealModeSettings s;
    s.channelCount = 2;
    fresh.resetForRealMode(s);
    fresh.latest[0].time = kStart;
    fresh.latest[0].batt = 3.7f;
    ASSERT_EQ(fresh.append(0), 0);
    EXPECT_GT(residentBytes(fresh.buffer(0)), 0u);
    EXPECT_LE(residentBytes(fresh.buffer(0)), std::size_t{2} << 20); // one huge page at most
    EXPECT_EQ(residentBytes(fresh.buffer(1)), 0u);
    EXPECT_EQ(fresh.samples(0)[0].time, kStart);
}

TEST_F(RecordTest, AppendSetsTimesCountsAndRecordLength) {
    startRealMode(2);
    push(0, 7);
    push(0, 8);
    push(1, 3);
    EXPECT_EQ(rec.sampleCount[0], 2);
    EXPECT_EQ(rec.sampleCount[1], 1);
    EXPECT_EQ(rec.recordLength, 2);
    EXPECT_EQ(rec.startTime[0], kStart);
    EXPECT_EQ(rec.endTime[0], addMilliseconds(kStart, 50));
    EXPECT_EQ(rec.buffer(0)[1].counter, 8);
}

TEST_F(RecordTest, GapFlagFollowsCounterSteps) {
    // The samples stand at their numbers as they arrive: a lost packet leaves an empty block at its
    // moment, a repeated counter keeps the first sample.
    struct Case {
        std::vector<int> counters;
        bool gap;
        int moments;
    };
    const Case cases[] = {{{254, 255, 0, 1}, false, 4}, {{10, 12}, true, 3}, {{10, 10}, false, 1},
                          {{255, 1}, true, 3},         {{0, 255}, true, 256}};
    for (const auto& c : cases) {
        startRealMode();
        rec.link[0].gap = false;
        for (int v : c.counters) push(0, static_cast<std::uint8_t>(v));
        EXPECT_EQ(rec.link[0].gap, c.gap) << c.counters.front() << ".." << c.counters.back();
        EXPECT_EQ(rec.sampleCount[0], c.moments) << c.counters.front() << ".." << c.counters.back();
        EXPECT_EQ(rec.buffer(0)[c.moments - 1].counter, static_cast<std::uint8_t>(c.counters.back()));
        for (int i = 0; i < c.moments; ++i) EXPECT_EQ(rec.buffer(0)[i].seq, i);
    }
}

TEST_F(RecordTest, SensorCheckModeDoesNotCheckGaps) {
    RealModeSettings s;
    s.sensorCheck = true;
    rec.resetForRealMode(s);
    push(0, 10);
    push(0, 40);
    EXPECT_FALSE(rec.link[0].gap);
}

TEST_F(RecordTest, CapacityBoundary) {
    startRealMode();
    for (int i = 0; i < kBufferCapacity - 1; ++i) push(0, static_cast<std::uint8_t>(i));
    EXPECT_FALSE(rec.link[0].capacity);
    EXPECT_TRUE(push(0, static_cast<std::uint8_t>(kBufferCapacity - 1)));
    EXPECT_TRUE(rec.link[0].capacity);
    EXPECT_EQ(rec.sampleCount[0], kBufferCapacity);
    const DateTime end = rec.endTime[0];
    // The 576,001st packet is refused: counts, end time and buffer stay.
    rec.latest[0].time = end + 1.0;
    EXPECT_LT(rec.append(0), 0);
    EXPECT_EQ(rec.sampleCount[0], kBufferCapacity);
    EXPECT_EQ(rec.recordLength, kBufferCapacity);
    EXPECT_EQ(rec.endTime[0], end);
    // A new measurement clears the flag and reuses the buffer.
    startRealMode();
    EXPECT_FALSE(rec.link[0].capacity);
    EXPECT_EQ(rec.sampleCount[0], 0);
}

TEST_F(RecordTest, EventMarksAreUniqueOrderedAndCapped) {
    EventList list;
    list.fill(-1);
    MeasurementRecord::addEventMark(list, 5);
    MeasurementRecord::addEventMark(list, 5);
    MeasurementRecord::addEventMark(list, 9);
    EXPECT_EQ(MeasurementRecord::eventCount(list), 2);
    EXPECT_EQ(list[0], 5);
    EXPECT_EQ(list[1], 9);
    for (int i = 10; MeasurementRecord::eventCount(list) < kEventListSize; ++i) MeasurementRecord::addEventMark(list, i);
    const EventList full = list;
    MeasurementRecord::addEventMark(list, 5'000'000);
    EXPECT_EQ(list, full);
}

TEST_F(RecordTest, UserEventUsesNextIndexAndNothingWhileEmpty) {
    startRealMode();
    rec.markUserEvent();
    EXPECT_EQ(MeasurementRecord::eventCount(rec.userEvents), 0);
    push(0, 0);
    push(0, 1);
    rec.markUserEvent();
    rec.markUserEvent(); // twice before the next sample: one mark
    EXPECT_EQ(MeasurementRecord::eventCount(rec.userEvents), 1);
    EXPECT_EQ(rec.userEvents[0], 2);
}

TEST_F(RecordTest, SamplesStandAtTheirNumbersFromTheFirstPacket) {
    startRealMode(1, 0);
    for (int c : {250, 255, 3, 3, 4}) push(0, static_cast<std::uint8_t>(c));
    // 0, 5, 9 (and its repeat, which keeps the first), 10: the moments between are empty blocks.
    ASSERT_EQ(rec.sampleCount[0], 11);
    for (int i = 0; i < 11; ++i) {
        const bool present = i == 0 || i == 5 || i == 9 || i == 10;
        EXPECT_EQ(!isEmptyBlockOf(rec.buffer(0)[i]), present) << i;
        EXPECT_EQ(rec.buffer(0)[i].seq, i) << i;
        EXPECT_EQ(rec.buffer(0)[i].counter, static_cast<std::uint8_t>(250 + i)) << i;
    }
    rec.finishForSaving();
    for (int i = 0; i < 11; ++i) EXPECT_EQ(rec.buffer(0)[i].seq, i) << i;
    EXPECT_EQ(rec.endTime[0], addMilliseconds(kStart, 10 * 50));
    EXPECT_EQ(rec.sequenceNumbers(0), (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
}

TEST_F(RecordTest, FinishEndTimeBeyondOneDay) {
    startRealMode(1, 4); // 1000 ms
    for (int i = 0; i < 100'000; ++i) push(0, static_cast<std::uint8_t>(i));
    rec.finishForSaving();
    EXPECT_EQ(rec.buffer(0)[99'999].seq, 99'999);
    EXPECT_EQ(rec.endTime[0], addMilliseconds(kStart, 99'999'000LL));
    EXPECT_GT(rec.endTime[0] - rec.startTime[0], 1.0);
}

TEST_F(RecordTest, ASwappedPacketFillsItsOwnPlaceWhenItArrives) {
    startRealMode(1, 0);
    // Counters 0..9, the packets of 5 and 6 swapped on the way.
    const int order[] = {0, 1, 2, 3, 4, 6, 5, 7, 8, 9};
    const int moments[] = {1, 2, 3, 4, 5, 7, 7, 8, 9, 10};
    std::uint64_t generation = rec.generation;
    for (int i = 0; i < 10; ++i) {
        pushAt(0, static_cast<std::uint8_t>(order[i]), 40 + order[i] * 50 + (i == 6 ? 60 : 0));
        EXPECT_EQ(rec.sampleCount[0], moments[i]) << i;
        // Filling a place behind the newest changes a sample already shown: the generation moves on.
        EXPECT_EQ(rec.generation != generation, i == 6) << i;
        generation = rec.generation;
    }
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(rec.buffer(0)[i].counter, i) << i;
        EXPECT_EQ(rec.buffer(0)[i].seq, i) << i;
    }
    rec.finishForSaving();
    EXPECT_EQ(rec.endTime[0], addMilliseconds(rec.startTime[0], 9 * 50));
}

TEST_F(RecordTest, FinishMeasuresALongSilenceByTheArrivalClock) {
    // Two channels at 50 ms; channel 1 is silent for 33 s (660 packets it keeps counting) and both
    // stop together 10 s later.
    startRealMode(2, 0);
    for (int k = 0; k < 1460; ++k) {
        pushAt(0, static_cast<std::uint8_t>(k + 3), k * 50 + 20);
        if (k < 400 || k >= 1060) pushAt(1, static_cast<std::uint8_t>(k + 200), k * 50 + 45);
    }
    // While measuring, channel 1's samples after the silence stand at their moments.
    ASSERT_EQ(rec.sampleCount[1], 1460);
    EXPECT_EQ(rec.buffer(1)[399].counter, static_cast<std::uint8_t>(599));
    EXPECT_TRUE(isEmptyBlockOf(rec.buffer(1)[400]));
    EXPECT_TRUE(isEmptyBlockOf(rec.buffer(1)[1059]));
    EXPECT_EQ(rec.buffer(1)[1060].counter, static_cast<std::uint8_t>(1260));
    rec.finishForSaving();
    EXPECT_EQ(rec.buffer(1)[1459].seq, 1459);
    EXPECT_LE(std::abs(toMilliseconds(rec.endTime[0]) - toMilliseconds(rec.endTime[1])), 50);
    EXPECT_EQ(rec.endTime[1], addMilliseconds(rec.startTime[1], 1459 * 50));

    // A readout's times are computed, not measured: its counters alone number the samples, so the
    // same counters lose the silence's whole turns.
    rec.resetForReadout();
    for (int k = 0; k < 1460; ++k)
        if (k < 400 || k >= 1060) pushAt(0, static_cast<std::uint8_t>(k + 200), rec.sampleCount[0] * 50);
    rec.finishForSaving();
    EXPECT_EQ(rec.buffer(0)[400].seq, 400 + (660 - 512));
}

TEST_F(RecordTest, FinishNumbersTwoLongChannelsAtOnceEachByItsOwnClock) {
    // Two channels long enough to be numbered side by side, each with its own silence (660 packets)
    // and its own swapped pair, at places where the other has neither.
    struct Channel {
        int silenceAt, swapAt, counterOffset, latency;
    };
    const Channel channels[] = {{10'000, 20'000, 3, 20}, {25'000, 5'000, 200, 45}};
    constexpr int kTotal = 32'000;
    startRealMode(2, 0);
    std::array<std::vector<int>, 2> expected;
    for (int k = 0; k < kTotal; ++k)
        for (int ch = 0; ch < 2; ++ch) {
            const Channel& c = channels[ch];
            if (k >= c.silenceAt && k < c.silenceAt + 660) continue;
            // The pair at swapAt arrives the wrong way round, the first of it a little late.
            const int sent = k == c.swapAt ? k + 1 : k == c.swapAt + 1 ? k - 1 : k;
            pushAt(ch, static_cast<std::uint8_t>(sent + c.counterOffset), std::int64_t{k} * 50 + c.latency + (k == c.swapAt + 1 ? 60 : 0));
            expected[static_cast<std::size_t>(ch)].push_back(k);
        }
    rec.finishForSaving();
    for (int ch = 0; ch < 2; ++ch) {
        const auto& want = expected[static_cast<std::size_t>(ch)];
        ASSERT_EQ(rec.sampleCount[static_cast<std::size_t>(ch)], kTotal);
        int wrong = 0;
        for (const int k : want) {
            const SampleRecord& x = rec.buffer(ch)[k];
            if (x.seq != k || x.counter != static_cast<std::uint8_t>(k + channels[ch].counterOffset)) ++wrong;
        }
        EXPECT_EQ(wrong, 0) << "channel " << ch;
        EXPECT_EQ(rec.endTime[static_cast<std::size_t>(ch)], addMilliseconds(rec.startTime[static_cast<std::size_t>(ch)], std::int64_t{kTotal - 1} * 50));
    }
}

TEST_F(RecordTest, FinishEmptyChannelTakesTheOtherChannelsStart) {
    startRealMode(2);
    rec.startTime[1] = 1234.5; // stale from an earlier measurement
    push(0, 1);
    rec.finishForSaving();
    EXPECT_EQ(rec.startTime[1], kStart);
    EXPECT_EQ(rec.endTime[1], kStart);
    EXPECT_EQ(rec.endTime[0], kStart);
}

TEST_F(RecordTest, ResetsKeepWhatTheyShould) {
    startRealMode(2, 3);
    push(0, 1);
    rec.link[0].gap = true;
    rec.link[0].lost = true;
    rec.link[0].started = true;
    rec.recordDeviceNumber[0] = "000123-456";
    rec.saved = false;
    MeasurementRecord::addEventMark(rec.userEvents, 0);

    rec.resetForReadout();
    EXPECT_EQ(rec.channelCount, 1);
    EXPECT_TRUE(rec.readout);
    EXPECT_TRUE(rec.saved);
    EXPECT_EQ(rec.storedCount, 0);
    EXPECT_EQ(rec.sampleCount[0], 0);
    EXPECT_TRUE(rec.recordDeviceNumber[0].empty());
    EXPECT_EQ(MeasurementRecord::eventCount(rec.userEvents), 0);
    // Gap and lost flags belong to the connect step, not to the resets.
    EXPECT_TRUE(rec.link[0].gap);
    EXPECT_TRUE(rec.link[0].lost);

    RealModeSettings s;
    s.channelCount = 2;
    s.thickness = {1.5, 2.5};
    rec.resetForRealMode(s);
    EXPECT_FALSE(rec.link[0].started);
    EXPECT_EQ(rec.thickness[1], 2.5);
}

TEST(IndexTables, IntervalOutsideTheTableReadsAsItsEnd) {
    EXPECT_EQ(intervalMs(0), 50);
    EXPECT_EQ(intervalMs(5), 5000);
    EXPECT_EQ(intervalMs(9), 5000);
    EXPECT_EQ(intervalMs(-1), 50);
}
