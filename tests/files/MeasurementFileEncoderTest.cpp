#include "SampleBuilder.h"

#include "fileformat/MeasurementFileEncoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <mutex>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace mirava;
using namespace mirava::test;

namespace {

const DateTime kStart = *encodeDateTime({2020, 10, 20, 9, 5, 7, 250});

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t pos = 0;
    for (std::size_t e; (e = text.find("\r\n", pos)) != std::string::npos; pos = e + 2)
        lines.push_back(text.substr(pos, e - pos));
    EXPECT_EQ(pos, text.size()) << "every line ends with CR LF";
    return lines;
}

std::string fixture(const char* name) {
    std::ifstream in(std::string(MIRAVA_TEST_DATA) + "/files/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// One channel whose samples carry exactly the given sequence numbers (ascending, steps of at most
// 255 between neighbours), so that line k of the file can be looked at.
void pushSequences(MeasurementRecord& rec, int ch, const std::vector<int>& seqs) {
    for (const int s : seqs)
        push(rec, ch, static_cast<std::uint8_t>(s));
}

// The text as encodeAt places it on `threads` threads: every byte handed over exactly once.
std::string encodePlaced(const MeasurementRecord& rec, int threads) {
    std::mutex mutex;
    std::vector<std::pair<std::uint64_t, std::string>> blocks;
    EXPECT_TRUE(MeasurementFileEncoder::encodeAt(
        rec,
        [&](std::uint64_t at, std::string_view b) {
            const std::lock_guard lock(mutex);
            blocks.emplace_back(at, std::string(b));
            return true;
        },
        {}, threads));
    std::sort(blocks.begin(), blocks.end());
    std::string out;
    for (const auto& [at, text] : blocks) {
        EXPECT_EQ(at, out.size()) << "a gap or an overlap";
        out += text;
    }
    return out;
}

} // namespace

TEST(MeasurementFileEncoder, TwoChannelExampleByteForByte) {
    MeasurementRecord rec;
    startRecord(rec, 2, 1, kStart, 5.0, 10.5, 1, 2);
    // Channel 0: sequence 0, a lost packet at 1, then up to 18000 (30 min at 100 ms).
    push(rec, 0, 0, {});
    for (int s = 2; s <= 18000; ++s)
        push(rec, 0, static_cast<std::uint8_t>(s));
    // Channel 1: stops at 17990, a second earlier.
    push(rec, 1, 0,
         {3.8f, 0.0388f, 0.0199f, 0.0587f, 0.6610f, 0.020f, -0.015f, 1.001f, -2.0f, 0.4f, 0.0f,
          flag::kMeasureError});
    push(rec, 1, 1, {3.8f, 0.0390f, 0.0201f, 0.0591f, 0.6599f, 0.018f, -0.013f, 1.000f, -1.8f, 0.5f, 0.1f});
    for (int s = 2; s <= 17990; ++s)
        push(rec, 1, static_cast<std::uint8_t>(s));
    MeasurementRecord::addEventMark(rec.userEvents, 0);

    const std::string text = encodeToString(rec);
    const std::string head = fixture("two_channel_head.csv");
    ASSERT_FALSE(head.empty());
    EXPECT_EQ(text.substr(0, head.size()), head);

    const auto lines = splitLines(text);
    ASSERT_EQ(lines.size(), 5u + 18001u);
    EXPECT_EQ(lines.back().substr(0, 15), "00:30:00,18000,");
    // After channel 1's last sample its block is empty, TIME and SEQ go on.
    EXPECT_EQ(lines[5 + 17991].substr(lines[5 + 17991].size() - 13), std::string(13, ','));
}

TEST(MeasurementFileEncoder, OneChannelWithALostPacket) {
    MeasurementRecord rec;
    startRecord(rec, 1, 1, kStart, 11.0);
    push(rec, 0, 250, {3.7f, 0.1f, 0.2f, 0.3f, 0.6543f, 0, 0, 0, 0, 0, 0});
    push(rec, 0, 251);
    push(rec, 0, 253);
    const auto lines = splitLines(encodeToString(rec));
    const std::vector<std::string> expected = {
        "S/N,Lx270-0001,RATE,100,TH,11.0,RANGE,4,500",
        "START 2020/10/20 09:05:07",
        "END   2020/10/20 09:05:07",
        ",,CH1",
        "TIME,SEQ,BATT[V],EVENT,ERROR,OXHb[mM],DXHb[mM],TOHb[mM],Sto2[%],AccX[G],AccY[G],AccZ[G],GyrX[deg/s],"
        "GyrY[deg/s],GyrZ[deg/s]",
        "00:00:00,0,3.7,,, 0.1000, 0.2000, 0.3000, 65.43,  0.000,  0.000,  0.000,    0.0,    0.0,    0.0",
        "00:00:00,1,3.7,,, 0.0412, 0.0203, 0.0615, 67.01, -0.012,  0.004,  0.998,    1.3,   -0.6,    0.1",
        "00:00:00,2,,,,,,,,,,,,,",
        "00:00:00,3,3.7,,, 0.0412, 0.0203, 0.0615, 67.01, -0.012,  0.004,  0.998,    1.3,   -0.6,    0.1",
    };
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(toMilliseconds(rec.endTime[0]), toMilliseconds(kStart) + 300);
}

TEST(MeasurementFileEncoder, ElapsedTimeOfASequenceNumber) {
    struct Case {
        int rate;
        std::vector<int> seqs;
        int k;
        const char* time;
    } const cases[] = {
        {5, {0, 1}, 1, "00:00:05"},          {5, {0, 240, 480, 720}, 720, "01:00:00"},
        {0, {0, 19, 20}, 19, "00:00:00"},    {0, {0, 19, 20}, 20, "00:00:01"},
        {4, {0, 255, 510}, 510, "00:08:30"},
    };
    MeasurementRecord rec;
    for (const auto& c : cases) {
        startRecord(rec, 1, c.rate, kStart);
        pushSequences(rec, 0, c.seqs);
        const auto lines = splitLines(encodeToString(rec));
        ASSERT_GT(lines.size(), static_cast<std::size_t>(5 + c.k));
        EXPECT_EQ(lines[static_cast<std::size_t>(5 + c.k)].substr(
                      0, lines[static_cast<std::size_t>(5 + c.k)].find(',')),
                  c.time)
            << "rate " << c.rate << " k " << c.k;
    }
}

TEST(MeasurementFileEncoder, RecordBeyondADayAndHundredHours) {
    // 1 s interval, sequence 100000: 27:46:40 elapsed; the end falls on the next day.
    MeasurementRecord rec;
    startRecord(rec, 1, 4, kStart);
    for (int s = 0; s <= 100000; s += 250)
        push(rec, 0, static_cast<std::uint8_t>(s));
    auto lines = splitLines(encodeToString(rec));
    EXPECT_EQ(lines[2], "END   2020/10/21 12:51:47");
    EXPECT_EQ(lines.back().substr(0, 15), "27:46:40,100000");

    // 5 s interval, sequence 80000: 111:06:40.
    startRecord(rec, 1, 5, kStart);
    for (int s = 0; s <= 80000; s += 250)
        push(rec, 0, static_cast<std::uint8_t>(s));
    lines = splitLines(encodeToString(rec));
    EXPECT_EQ(lines.back().substr(0, 15), "111:06:40,80000");
    EXPECT_EQ(lines[2], "END   2020/10/25 00:11:47");
}

TEST(MeasurementFileEncoder, EventAndErrorMarks) {
    MeasurementRecord rec;
    startRecord(rec, 2, 0, kStart);
    Values err;
    err.flags = flag::kMeasureError | flag::kNG2;
    // Channel 0: counters 10, 10, 11, 12: the repeated counter gives two samples sequence 0.
    push(rec, 0, 10);
    push(rec, 0, 10, err);
    push(rec, 0, 11, err);
    push(rec, 0, 12);
    for (int i = 0; i < 4; ++i)
        push(rec, 1, static_cast<std::uint8_t>(i));
    MeasurementRecord::addEventMark(rec.userEvents, 1);      // second sample of sequence 0: S1 at k = 0
    MeasurementRecord::addEventMark(rec.userEvents, 3);      // S1 wins over S2 at k = 2
    MeasurementRecord::addEventMark(rec.userEvents, 9);      // beyond channel 0: names nothing
    MeasurementRecord::addEventMark(rec.sensorEvents[0], 2); // k = 1
    MeasurementRecord::addEventMark(rec.sensorEvents[0], 3);
    MeasurementRecord::addEventMark(rec.sensorEvents[1], 3); // channel 1 gets S2, never S1
    const auto lines = splitLines(encodeToString(rec));
    ASSERT_EQ(lines.size(), 5u + 4u);
    auto block = [&](int k, int ch) {
        // BATT, EVENT and ERROR of a channel's block.
        std::vector<std::string> f;
        std::stringstream ss(lines[static_cast<std::size_t>(5 + k)]);
        for (std::string x; std::getline(ss, x, ',');)
            f.push_back(x);
        const auto b = static_cast<std::size_t>(2 + 13 * ch);
        return f[b] + "|" + f[b + 1] + "|" + f[b + 2];
    };
    EXPECT_EQ(block(0, 0), "3.7|S1|"); // the first sample of sequence 0 is written
    EXPECT_EQ(block(1, 0), "3.7|S2|E");
    EXPECT_EQ(block(2, 0), "3.7|S1|");
    EXPECT_EQ(block(3, 0), "||"); // only 3 sequence numbers in channel 0
    EXPECT_EQ(block(3, 1), "3.7|S2|");
    EXPECT_EQ(block(2, 1), "3.7||");
}

TEST(MeasurementFileEncoder, NonAsciiSerialNumberAndOddThickness) {
    MeasurementRecord rec;
    startRecord(rec, 2, 2, kStart, 0.25, 123.45, 3, 4);
    rec.serialNumber = {"Lx270-\xC3\xA4"
                        "b",
                        "Lx270-\xE6\xB8\xAC"};
    push(rec, 0, 0);
    const auto lines = splitLines(encodeToString(rec));
    EXPECT_EQ(lines[0], "S/N,Lx270-?b,RATE,200,TH, 0.2,RANGE,16,2000,,,,,,,S/N,Lx270-?,TH,123.5");
    // Channel 1 holds nothing: it spans no time at channel 0's start.
    EXPECT_EQ(lines[1], "START 2020/10/20 09:05:07,,,,,,,,,,,,,,,START 2020/10/20 09:05:07");
    EXPECT_EQ(lines[5],
              "00:00:00,0,3.7,,, 0.0412, 0.0203, 0.0615, 67.01, -0.012,  0.004,  0.998,    1.3,   -0.6,"
              "    0.1,,,,,,,,,,,,,");
}

TEST(MeasurementFileEncoder, BlocksStopAtARefusedWrite) {
    MeasurementRecord rec;
    startRecord(rec, 2, 0, kStart);
    for (int i = 0; i < 20000; ++i) {
        push(rec, 0, static_cast<std::uint8_t>(i));
        push(rec, 1, static_cast<std::uint8_t>(i));
    }
    rec.finishForSaving();
    std::string all;
    int blocks = 0;
    int between = 0;
    ASSERT_TRUE(MeasurementFileEncoder::encode(
        rec,
        [&](std::string_view b) {
            ++blocks;
            EXPECT_LE(b.size(), MeasurementFileEncoder::kBlockSize + 4096);
            all += b;
            return true;
        },
        [&] { ++between; }));
    EXPECT_GE(blocks, 4);
    EXPECT_EQ(between, blocks);
    EXPECT_EQ(splitLines(all).size(), 5u + 20000u);

    int calls = 0;
    EXPECT_FALSE(MeasurementFileEncoder::encode(rec, [&](std::string_view) { return ++calls < 2; }));
    EXPECT_EQ(calls, 2);
}

TEST(MeasurementFileEncoder, PlacedBlocksStopAtARefusedWriteOrAThrow) {
    MeasurementRecord rec;
    startRecord(rec, 2, 0, kStart);
    for (int i = 0; i < 60000; ++i) {
        push(rec, 0, static_cast<std::uint8_t>(i));
        push(rec, 1, static_cast<std::uint8_t>(i));
    }
    rec.finishForSaving();
    for (const int threads : {1, 2, 4}) {
        SCOPED_TRACE(threads);
        // The third block is refused: encoding fails, and the other threads stop after the block they
        // are at, so not much more is handed over.
        std::atomic<int> calls = 0;
        std::atomic<int> between = 0;
        EXPECT_FALSE(MeasurementFileEncoder::encodeAt(
            rec, [&](std::uint64_t, std::string_view) { return ++calls != 3; }, [&] { ++between; }, threads));
        EXPECT_GE(calls.load(), 3);
        EXPECT_LE(calls.load(), 3 + 2 * threads);
        EXPECT_LT(between.load(), calls.load());

        // A sink that throws on whichever thread: the exception reaches the caller once all threads
        // stopped.
        calls = 0;
        EXPECT_THROW(MeasurementFileEncoder::encodeAt(
                         rec,
                         [&](std::uint64_t, std::string_view) {
                             if (++calls == 4) throw std::runtime_error("disk gone");
                             return true;
                         },
                         {}, threads),
                     std::runtime_error);
        EXPECT_LE(calls.load(), 4 + 2 * threads);
    }
}

TEST(MeasurementFileEncoder, DataLinesMatchPrintf) {
    // Random bit patterns in every value field: each line equals the same line built with snprintf.
    MeasurementRecord rec;
    startRecord(rec, 2, 0, kStart);
    std::mt19937 gen(99);
    std::uniform_int_distribution<std::uint32_t> bits;
    std::uniform_real_distribution<float> plausible(-5.0f, 5.0f);
    auto value = [&](int i) { return i % 2 ? std::bit_cast<float>(bits(gen)) : plausible(gen); };
    for (int i = 0; i < 3000; ++i)
        for (int ch = 0; ch < 2; ++ch)
            push(rec, ch, static_cast<std::uint8_t>(i),
                 {value(i), value(i), value(i), value(i), value(i), value(i), value(i), value(i), value(i),
                  value(i), value(i), static_cast<std::uint16_t>(bits(gen) & 0x7FFF)});
    const auto lines = splitLines(encodeToString(rec));
    ASSERT_EQ(lines.size(), 5u + 3000u);
    for (int k = 0; k < 3000; ++k) {
        char expected[2048];
        int n = std::snprintf(expected, sizeof expected, "%.2d:%.2d:%.2d,%d", k / 20 / 3600,
                              k / 20 % 3600 / 60, k / 20 % 60, k);
        for (int ch = 0; ch < 2; ++ch) {
            const SampleRecord& s = rec.buffer(ch)[k];
            n += std::snprintf(expected + n, sizeof expected - static_cast<std::size_t>(n),
                               ",%3.1f,,%s,%7.4f,%7.4f,%7.4f,%6.2f,%7.3f,%7.3f,%7.3f,%7.1f,%7.1f,%7.1f",
                               s.batt, (s.flags & flag::kMeasureError) ? "E" : "", s.OXHb, s.DXHb, s.TOHb,
                               s.StO2 * 100.0f, s.AccX, s.AccY, s.AccZ, s.GyrX, s.GyrY, s.GyrZ);
        }
        ASSERT_EQ(lines[static_cast<std::size_t>(5 + k)], expected) << "k " << k;
    }
}

TEST(MeasurementFileEncoder, TwoThreadsWriteWhatOneWrites) {
    // Random records of one and two channels, with lost packets, repeated counters, event marks and a
    // channel that stops early, long enough for many stretches of lines: the text formatted on two
    // threads is the text of one thread, byte for byte, however the blocks fall.
    std::mt19937 gen(4711);
    auto upTo = [&](int n) { return std::uniform_int_distribution<int>(0, n)(gen); };
    std::uniform_real_distribution<float> value(-40.0f, 40.0f);
    auto encodeWith = [](const MeasurementRecord& rec, int threads) {
        std::string out;
        EXPECT_TRUE(MeasurementFileEncoder::encode(
            rec,
            [&](std::string_view b) {
                EXPECT_LE(b.size(), MeasurementFileEncoder::kBlockSize);
                out += b;
                return true;
            },
            {}, threads));
        return out;
    };
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        const int channels = 1 + round % 2;
        MeasurementRecord rec;
        startRecord(rec, channels, upTo(5), kStart);
        for (int ch = 0; ch < channels; ++ch) {
            int counter = 0;
            const int count = 5000 + upTo(25000);
            for (int i = 0; i < count; ++i) {
                if (upTo(200) == 0) counter += upTo(255); // lost packets
                if (upTo(500) != 0) ++counter;            // now and then a repeated counter
                Values v{
                    value(gen),         value(gen),
                    value(gen),         value(gen),
                    value(gen) / 40.0f, value(gen),
                    value(gen),         value(gen),
                    value(gen) * 50.0f, value(gen),
                    value(gen),         static_cast<std::uint16_t>(upTo(9) == 0 ? flag::kMeasureError : 0)};
                push(rec, ch, static_cast<std::uint8_t>(counter), v);
            }
        }
        for (int k = 0; k < 400; ++k) {
            MeasurementRecord::addEventMark(rec.userEvents, upTo(30000));
            MeasurementRecord::addEventMark(rec.sensorEvents[static_cast<std::size_t>(upTo(channels - 1))],
                                            upTo(30000));
        }
        rec.finishForSaving();
        const std::string one = encodeWith(rec, 1);
        EXPECT_EQ(encodeWith(rec, 2), one);
        for (const int threads : {1, 2, 3, 5})
            EXPECT_EQ(encodePlaced(rec, threads), one) << threads << " threads placing their blocks";
        if (round == 0) {
            // Sequence numbers that fall (no record finished for saving has them) are written as one
            // thread writes them too.
            rec.buffer(0)[3000].seq = 10;
            const std::string fallen = encodeWith(rec, 1);
            EXPECT_EQ(encodeWith(rec, 2), fallen);
            EXPECT_EQ(encodePlaced(rec, 3), fallen);
        }
    }
}

TEST(MeasurementFileEncoder, TimeAndSequenceOfEveryLineMatchPrintf) {
    // Sequence numbers of one to seven digits, hours of two and of more digits.
    for (const int rate : {0, 5}) {
        MeasurementRecord rec;
        startRecord(rec, 1, rate, kStart);
        for (int s = 0; s <= 1'100'000; s += 250)
            push(rec, 0, static_cast<std::uint8_t>(s));
        const std::string text = encodeToString(rec);
        std::size_t pos = 0;
        for (int line = 0; line < 5; ++line)
            pos = text.find("\r\n", pos) + 2;
        const long long interval = rec.intervalMs();
        for (long long k = 0; k <= 1'100'000; ++k) {
            const long long s = k * interval / 1000;
            char expected[64];
            const int n = std::snprintf(expected, sizeof expected, "%.2lld:%.2lld:%.2lld,%lld,", s / 3600,
                                        s % 3600 / 60, s % 60, k);
            ASSERT_EQ(text.compare(pos, static_cast<std::size_t>(n), expected), 0)
                << "rate " << rate << " k " << k;
            pos = text.find("\r\n", pos) + 2;
        }
        EXPECT_EQ(pos, text.size());
    }
}

// A device number taken from an advertised name may hold anything: every byte outside printable
// ASCII and every comma is written as "?", so the header keeps its fields and lines and the
// program's own reader takes the file back.
TEST(MeasurementFileEncoder, SerialNumbersCannotBreakTheFile) {
    const struct {
        std::string serial, written;
    } cases[] = {
        {"Lx270-12,34", "Lx270-12?34"},
        {"Lx270-1\r2\n3", "Lx270-1?2?3"},
        {"Lx270-\t\x7F\x01x", "Lx270-???x"},
        {std::string("Lx270-a\0b", 9), "Lx270-a?b"},
        {"Lx270-\xC3\xA4\x80" "b", "Lx270-??b"}, // a character, then a stray continuation byte
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        MeasurementRecord rec;
        startRecord(rec, 2, 1, kStart);
        rec.serialNumber = {c.serial, c.serial};
        for (int i = 0; i < 3; ++i) {
            push(rec, 0, static_cast<std::uint8_t>(i));
            push(rec, 1, static_cast<std::uint8_t>(i));
        }
        const std::string text = encodeToString(rec);
        const auto lines = splitLines(text);
        ASSERT_EQ(lines.size(), 5u + 3u);
        EXPECT_EQ(lines[0].substr(0, 4 + c.written.size() + 1), "S/N," + c.written + ",");
        MeasurementRecord back;
        ASSERT_EQ(readFromString(back, text), MeasurementFileReader::Result::Loaded);
        EXPECT_EQ(back.serialNumber[0], c.written);
        EXPECT_EQ(back.serialNumber[1], c.written);
        EXPECT_EQ(back.recordLength, 3);
    }
}
