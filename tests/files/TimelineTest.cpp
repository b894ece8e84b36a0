// The running record is numbered as its packets arrive: for the same packet streams its samples
// stand where the saved file puts them, sample for sample, and the measurement file is byte for
// byte what numbering the stored arrivals afterwards gives (the earlier way of saving), so a live
// view equals the saved and reopened file. Loss figures, the events file's loss rows and the
// journal's recovery read the same numbering.
#include "fileformat/EventSidecar.h"
#include "fileformat/MeasurementFileEncoder.h"
#include "record/IndexTables.h"
#include "record/LinkLoss.h"
#include "record/MeasurementRecord.h"
#include "record/MissingSample.h"
#include "record/SequenceUnwrap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <vector>

using namespace mirava;

namespace {

const DateTime kStart = *encodeDateTime({2025, 3, 4, 9, 0, 0, 0});

// A packet as the program receives it: the sensor's count, and when it arrived (ms after kStart).
struct Packet {
    std::int32_t sent;
    std::int64_t ms;
};

struct Stream {
    std::string name;
    int rate; // rate index: 0 = 50 ms, 4 = 1000 ms
    std::array<std::vector<Packet>, 2> packets;
};

SampleRecord sampleOf(int ch, const Packet& p) {
    SampleRecord s{};
    s.counter = static_cast<std::uint8_t>(p.sent + 40 * ch);
    s.time = addMilliseconds(kStart, p.ms);
    s.batt = 3.6f;
    s.StO2 = 0.6f + 0.0001f * static_cast<float>(p.sent % 1000);
    s.OXHb = 0.05f + 0.00001f * static_cast<float>(p.sent % 500);
    s.DXHb = 0.02f;
    s.TOHb = s.OXHb + s.DXHb;
    s.AccZ = 1.0f;
    s.flags = p.sent % 97 == 5 ? flag::kMeasureError : 0;
    return s;
}

// Packets `from`..`to` (exclusive) of a sensor with latencies of 20..79 ms.
std::vector<Packet> run(int interval, std::int32_t from, std::int32_t to, std::int64_t shift = 0) {
    std::vector<Packet> out;
    for (std::int32_t j = from; j < to; ++j) out.push_back({j, j * std::int64_t{interval} + 20 + (j * 7919LL) % 60 + shift});
    return out;
}

std::vector<Packet> operator+(std::vector<Packet> a, const std::vector<Packet>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<Stream> streams() {
    std::vector<Stream> s;
    for (const int rate : {0, 4}) {
        const int iv = intervalMs(rate);
        const std::string at = rate == 0 ? " at 50 ms" : " at 1 s";
        s.push_back({"short losses" + at, rate,
                     {run(iv, 0, 10) + run(iv, 12, 100) + run(iv, 103, 300), run(iv, 0, 150) + run(iv, 151, 300)}});
        // Silences of 33 s and of exactly two turns of the counter (no counter skipped).
        const std::int32_t s33 = 33'000 / iv;
        s.push_back({"a 33 s silence" + at, rate,
                     {run(iv, 0, 100) + run(iv, 100 + s33, 400 + s33), run(iv, 0, 400 + s33)}});
        s.push_back({"a silence of two whole turns" + at, rate,
                     {run(iv, 0, 100), run(iv, 0, 100) + run(iv, 612, 900)}});
    }
    {
        auto a = run(50, 0, 40);
        std::swap(a[10].sent, a[11].sent);
        a[11].ms += 60;
        auto b = run(50, 0, 40);
        b.insert(b.begin() + 20, b[19]); // a repeated counter
        s.push_back({"a swap and a repeat", 0, {a, b}});
    }
    {
        // Counters that jump by garbage at one moment, then normal packets.
        auto a = run(50, 0, 50);
        for (int k = 0; k < 300; ++k) a.push_back({50 + ((k * 37) % 200), a.back().ms});
        s.push_back({"hostile jumps", 0, {a, run(50, 0, 60)}});
    }
    {
        // The PC clock set an hour ahead in the middle.
        s.push_back({"the clock set ahead", 0, {run(50, 0, 200) + run(50, 200, 400, 3'600'000), run(50, 0, 400)}});
    }
    return s;
}

// The earlier way: samples stored in their order of arrival, numbered once the measurement ended
// by the same rule and sorted (stable) into a record that the encoder writes.
std::string savedAfterwards(const Stream& k) {
    MeasurementRecord arrived;
    RealModeSettings settings;
    settings.channelCount = 2;
    settings.rateIndex = k.rate;
    arrived.resetForRealMode(settings);
    arrived.arrivalTimes = false; // stored as they come
    MeasurementRecord sorted;
    sorted.resetForRealMode(settings);
    sorted.arrivalTimes = false;
    for (int ch = 0; ch < 2; ++ch) {
        std::vector<SampleRecord> samples;
        for (const Packet& p : k.packets[static_cast<std::size_t>(ch)]) samples.push_back(sampleOf(ch, p));
        std::vector<std::int32_t> numbers = unwrapSequenceNumbers(samples, intervalMs(k.rate), true);
        std::vector<std::size_t> order(samples.size());
        std::iota(order.begin(), order.end(), std::size_t{0});
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return numbers[a] < numbers[b]; });
        for (const std::size_t i : order) {
            sorted.latest[static_cast<std::size_t>(ch)] = samples[i];
            sorted.append(ch);
            sorted.buffer(ch)[sorted.sampleCount[static_cast<std::size_t>(ch)] - 1].seq = numbers[i];
        }
        const auto c = static_cast<std::size_t>(ch);
        sorted.startTime[c] = samples.front().time;
        sorted.endTime[c] = addMilliseconds(sorted.startTime[c], std::int64_t{sorted.buffer(ch)[sorted.sampleCount[c] - 1].seq} * intervalMs(k.rate));
    }
    sorted.buildSerialNumbers();
    std::string text;
    EXPECT_TRUE(MeasurementFileEncoder::encode(sorted, [&](std::string_view b) { text += b; return true; }));
    return text;
}

} // namespace

TEST(Timeline, TheRunningRecordIsNumberedAsTheSavedFileAndWritesTheSameBytes) {
    for (const Stream& k : streams()) {
        SCOPED_TRACE(k.name);
        MeasurementRecord live;
        RealModeSettings settings;
        settings.channelCount = 2;
        settings.rateIndex = k.rate;
        live.resetForRealMode(settings);
        // The two sensors' packets interleaved by arrival, as the program receives them.
        std::array<std::size_t, 2> next{};
        while (next[0] < k.packets[0].size() || next[1] < k.packets[1].size()) {
            int ch = next[0] < k.packets[0].size() ? 0 : 1;
            if (ch == 0 && next[1] < k.packets[1].size() && k.packets[1][next[1]].ms < k.packets[0][next[0]].ms) ch = 1;
            const auto c = static_cast<std::size_t>(ch);
            live.latest[c] = sampleOf(ch, k.packets[c][next[c]++]);
            live.append(ch);
        }
        for (int ch = 0; ch < 2; ++ch) {
            // Sample for sample: what the saved numbering puts at a number stands at that index.
            std::vector<SampleRecord> samples;
            for (const Packet& p : k.packets[static_cast<std::size_t>(ch)]) samples.push_back(sampleOf(ch, p));
            const auto numbers = unwrapSequenceNumbers(samples, intervalMs(k.rate), true);
            std::vector<bool> taken(static_cast<std::size_t>(live.sampleCount[static_cast<std::size_t>(ch)]), false);
            int wrong = 0;
            for (std::size_t i = 0; i < samples.size(); ++i) {
                const auto n = static_cast<std::size_t>(numbers[i]);
                if (n >= taken.size()) { ++wrong; continue; }
                if (taken[n]) continue; // a repeated number keeps its first sample
                taken[n] = true;
                const SampleRecord& s = live.buffer(ch)[n];
                if (s.counter != samples[i].counter || s.time != samples[i].time) ++wrong;
            }
            EXPECT_EQ(wrong, 0) << "channel " << ch;
            for (std::size_t n = 0; n < taken.size(); ++n) {
                if (!taken[n]) {
                    EXPECT_TRUE(isEmptyBlock(live.buffer(ch)[n])) << "channel " << ch << " moment " << n;
                }
            }
            // The loss figures: the lines without a sample are the moments nothing was stored.
            const LossFigures loss = lossFigures(live, ch);
            const LossFigures quick = liveLoss(live, ch);
            EXPECT_EQ(loss.expected, live.recordLength);
            EXPECT_EQ(loss.received, std::count(taken.begin(), taken.end(), true));
            EXPECT_EQ(std::tie(quick.expected, quick.received), std::tie(loss.expected, loss.received));
        }
        live.buildSerialNumbers();
        live.finishForSaving();
        std::string text;
        ASSERT_TRUE(MeasurementFileEncoder::encode(live, [&](std::string_view b) { text += b; return true; }));
        EXPECT_EQ(text, savedAfterwards(k));
    }
}

TEST(Timeline, LostStretchesOfASecondOrMoreBecomeLossRows) {
    // Channel 1: 33 s silent, then ten silences of one second; channel 2 loses single packets only.
    MeasurementRecord r;
    RealModeSettings settings;
    settings.channelCount = 2;
    r.resetForRealMode(settings);
    std::vector<Packet> a = run(50, 0, 200);
    std::int32_t j = 200 + 660;
    a = a + run(50, j, j + 100);
    j += 100;
    for (int k = 0; k < 10; ++k) {
        j += 20; // one second lost
        a = a + run(50, j, j + 100);
        j += 100;
    }
    std::vector<Packet> b;
    for (const Packet& p : run(50, 0, j))
        if (p.sent % 50 != 7) b.push_back(p);
    for (const auto& [ch, packets] : {std::pair{0, a}, std::pair{1, b}})
        for (const Packet& p : packets) {
            r.latest[static_cast<std::size_t>(ch)] = sampleOf(ch, p);
            r.append(ch);
        }
    const LossFigures f0 = lossFigures(r, 0), f1 = lossFigures(r, 1);
    EXPECT_EQ(f0.lost(), 660 + 10 * 20);
    EXPECT_EQ(f0.longestGap, 660);
    EXPECT_EQ(f1.lost(), j / 50 + (j % 50 > 7 ? 1 : 0));
    EXPECT_EQ(f1.longestGap, 1);
    const auto rows = sidecar::linkLossRows(r);
    ASSERT_EQ(rows.size(), 11u) << "single lost packets are no stretch of a second";
    EXPECT_EQ(rows[0].onset, 200 * 0.05);
    EXPECT_DOUBLE_EQ(rows[0].duration, 33.0);
    for (std::size_t k = 1; k < rows.size(); ++k) {
        EXPECT_DOUBLE_EQ(rows[k].duration, 1.0) << k;
        EXPECT_EQ(rows[k].trialType, "link_loss");
        EXPECT_EQ(rows[k].value, "1");
        EXPECT_EQ(rows[k].sample, static_cast<std::int64_t>(std::lround(rows[k].onset / 0.05)));
    }
}
