#include "record/SequenceUnwrap.h"

#include "record/DateTime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

using namespace mirava;

namespace {

// One packet as the program receives it: what the sensor counted (its true number) and when it
// arrived on the PC clock.
struct Arrival {
    std::int32_t trueSeq;
    std::int64_t ms;
};

constexpr std::int64_t kT0 = 3'900'000'000'000LL; // some ms since 1899, as the record's times are

// Latency 20..79 ms, varying from packet to packet, and arrivals bundled at a 30 ms connection
// interval as notifications bring them; never earlier than the packet before.
std::vector<Arrival> stream(const std::vector<std::int32_t>& sent, int intervalMs, double ppm = 0.0) {
    std::vector<Arrival> out;
    std::int64_t last = 0;
    for (const std::int32_t j : sent) {
        const auto emitted = kT0 + static_cast<std::int64_t>(j * static_cast<double>(intervalMs) * (1.0 + ppm * 1e-6));
        std::int64_t at = emitted + 20 + (j * 7919LL) % 60;
        at = (at + 29) / 30 * 30;
        at = std::max(at, last);
        last = at;
        out.push_back({j, at});
    }
    return out;
}

std::vector<std::int32_t> range(std::int32_t from, std::int32_t to) {
    std::vector<std::int32_t> v;
    for (std::int32_t j = from; j < to; ++j) v.push_back(j);
    return v;
}

std::vector<std::int32_t> operator+(std::vector<std::int32_t> a, const std::vector<std::int32_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<std::int32_t> unwrap(const std::vector<Arrival>& in, int intervalMs, bool useClock = true,
                                 std::uint8_t firstCounter = 17) {
    SequenceUnwrapper u(intervalMs, useClock);
    std::vector<std::int32_t> out;
    for (const Arrival& a : in) {
        out.push_back(u.next(static_cast<std::uint8_t>(firstCounter + a.trueSeq), a.ms));
        // A provisional step taken back numbers the samples since it again.
        const auto changed = u.renumbered();
        for (std::size_t k = 0; k < changed.size(); ++k) {
            std::int32_t& n = out[out.size() - 1 - changed.size() + k];
            EXPECT_EQ(n, changed[k].from);
            n = changed[k].to;
        }
    }
    return out;
}

// The arrivals as stored samples (counters from 17, times on the record's clock).
std::vector<SampleRecord> samplesOf(const std::vector<Arrival>& in, int) {
    std::vector<SampleRecord> out;
    for (const Arrival& a : in) {
        SampleRecord s{};
        s.counter = static_cast<std::uint8_t>(17 + a.trueSeq);
        s.time = fromMilliseconds(a.ms);
        out.push_back(s);
    }
    return out;
}

std::vector<std::int32_t> truth(const std::vector<Arrival>& in) {
    std::vector<std::int32_t> out;
    for (const Arrival& a : in) out.push_back(a.trueSeq - in.front().trueSeq);
    return out;
}

struct Case {
    std::string name;
    int intervalMs;
    std::vector<Arrival> arrivals;
};

std::vector<Case> cases() {
    std::vector<Case> c;
    // Silences of half a turn to five turns of the counter: the sensor keeps counting.
    for (const int interval : {50, 1000})
        for (const double turns : {0.5, 1.0, 2.0, 5.0}) {
            const auto silent = static_cast<std::int32_t>(turns * 256);
            c.push_back({"silence of " + std::to_string(turns) + " turns at " + std::to_string(interval) + " ms",
                         interval, stream(range(0, 300) + range(300 + silent, 600 + silent), interval)});
        }
    // Lost packets here and there, a short gap of 40 and one of 200: the counters' own numbering.
    c.push_back({"short gaps", 50,
                 stream(range(0, 10) + range(12, 20) + range(60, 70) + range(270, 300) + range(301, 310), 50)});
    // Two packets swapped on the way: each lands at its own number.
    {
        auto a = stream(range(0, 20), 50);
        std::swap(a[7].trueSeq, a[8].trueSeq);
        c.push_back({"swap", 50, a});
    }
    // Swapped over a lost packet and at the counter's wrap.
    {
        auto a = stream(range(0, 5) + range(250, 262), 100);
        std::swap(a[10].trueSeq, a[11].trueSeq);
        c.push_back({"swap across the wrap", 100, a});
    }
    // A counter sent twice keeps its number twice.
    {
        auto sent = range(0, 10);
        sent.insert(sent.begin() + 5, 4);
        c.push_back({"repeated counter", 50, stream(sent, 50)});
    }
    // After a silence the sensor flushes what it kept of the silence (late, in a burst), then the
    // live packets follow.
    for (const int interval : {50, 200}) {
        auto a = stream(range(0, 200), interval);
        const std::int64_t back = a.back().ms + 33'000;
        const std::int32_t now = 200 + 33'000 / interval;
        for (std::int32_t j = now - 15; j < now; ++j) a.push_back({j, back}); // the backlog, at once
        auto live = stream(range(now, now + 200), interval);
        a.insert(a.end(), live.begin(), live.end());
        c.push_back({"backlog burst after a silence at " + std::to_string(interval) + " ms", interval, a});
    }
    // Clock drift of the sensor against the PC clock over 8 hours at 50 ms, with a long silence
    // near the end.
    for (const double ppm : {50.0, -50.0})
        c.push_back({"drift " + std::to_string(ppm) + " ppm", 50,
                     stream(range(0, 570'000) + range(570'000 + 700, 576'000), 50, ppm)});
    return c;
}

} // namespace

TEST(SequenceUnwrap, PlacesEverySampleAtItsOwnNumber) {
    for (const Case& k : cases()) {
        const auto got = unwrap(k.arrivals, k.intervalMs);
        const auto want = truth(k.arrivals);
        ASSERT_EQ(got.size(), want.size()) << k.name;
        std::size_t wrong = 0;
        while (wrong < got.size() && got[wrong] == want[wrong]) ++wrong;
        EXPECT_EQ(wrong, got.size()) << k.name << ": sample " << wrong << " is " << got[wrong] << ", not "
                                     << want[wrong];
    }
}

TEST(SequenceUnwrap, WithoutArrivalTimesTheCountersAloneDecide) {
    // A silence of two turns is lost without the clock (a readout, a loaded file), and a swap reads
    // as a step of 255.
    auto a = stream(range(0, 10) + range(525, 540), 50);
    EXPECT_EQ(unwrap(a, 50, false), (range(0, 10) + range(13, 28)));
    auto s = stream(range(0, 4), 50);
    std::swap(s[1].trueSeq, s[2].trueSeq);
    EXPECT_EQ(unwrap(s, 50, false), (std::vector<std::int32_t>{0, 2, 257, 259}));
}

TEST(SequenceUnwrap, TheExampleCountersKeepTheirNumbers) {
    // Counters 250, 255, 3: with times that fit, with every time 0, and without the clock.
    for (const int interval : {50, 1000, 5000})
        for (const int timing : {0, 1, 2}) {
            SequenceUnwrapper u(interval, timing != 2);
            std::vector<std::int32_t> got;
            const int seqs[] = {0, 5, 9};
            const int counters[] = {250, 255, 3};
            for (int i = 0; i < 3; ++i)
                got.push_back(u.next(static_cast<std::uint8_t>(counters[i]),
                                     timing == 0 ? kT0 + seqs[i] * interval : 0));
            EXPECT_EQ(got, (std::vector<std::int32_t>{0, 5, 9})) << interval << " ms, timing " << timing;
        }
}

TEST(SequenceUnwrap, PcClockSteppedByAnHourLetsTheCountersDecide) {
    for (const int interval : {50, 100, 200, 500, 1000, 5000})
        for (const std::int64_t step : {3'600'000LL, -3'600'000LL}) {
            // Lost packets around the step; a silence of two turns long after it is still measured
            // by the clock.
            const std::int32_t later = 400 + static_cast<std::int32_t>(60'000 / interval);
            auto a = stream(range(0, 200) + range(203, later) + range(later + 512 + 9, later + 600), interval);
            for (Arrival& x : a)
                if (x.trueSeq >= 203) x.ms += step;
            const auto got = unwrap(a, interval);
            const auto want = truth(a);
            std::size_t i = 0;
            while (i < got.size() && got[i] == want[i]) ++i;
            EXPECT_EQ(i, got.size()) << interval << " ms, clock stepped " << step << " ms: sample " << i;
        }
}

TEST(SequenceUnwrap, CountersRunningWithoutTimeCannotGrowTheNumbers) {
    // 250,000 packets of random counters that all arrive at one moment, and a run of steps of 40:
    // only a counter that is the next one after its predecessor is the next sample.
    std::mt19937 random(26);
    for (const int interval : {50, 5000}) {
        SequenceUnwrapper u(interval, true);
        std::int32_t highest = 0;
        std::int32_t consecutive = 0;
        std::uint8_t previous = 0;
        for (int i = 0; i < 250'000; ++i) {
            const auto counter = static_cast<std::uint8_t>(random());
            if (i > 0 && counter == static_cast<std::uint8_t>(previous + 1)) ++consecutive;
            previous = counter;
            highest = std::max(highest, u.next(counter, kT0));
        }
        // Never later than the arrival allows beyond the tolerance and a turn, plus the first
        // sample's late arrival the reference may take back once, plus the next packets.
        const std::int32_t reach = 2 * SequenceUnwrapper::toleranceMs(interval) / interval + 256 + 1;
        EXPECT_LE(highest, reach + consecutive) << interval;

        SequenceUnwrapper steps(interval, true);
        std::int32_t last = 0;
        for (int i = 0; i < 10'000; ++i) last = steps.next(static_cast<std::uint8_t>(i * 40), kT0);
        EXPECT_LE(last, reach) << interval;
    }
}

TEST(SequenceUnwrap, ConsecutiveCountersAreConsecutiveSamplesWheneverTheyArrive) {
    // 100,000 counters one after the other that reach the program at one instant.
    for (const int interval : {50, 1000}) {
        SequenceUnwrapper u(interval, true);
        std::int32_t last = -1;
        for (int i = 0; i < 100'000; ++i) last = u.next(static_cast<std::uint8_t>(i + 9), kT0);
        EXPECT_EQ(last, 99'999) << interval;
    }
}

TEST(SequenceUnwrap, ABacklogAfterAStallIsNumberedWithoutHoles) {
    // The program could not read the link for a while: normal packets for 10 s, a stall, then every
    // packet of the stall at once (each counter one more than the last, none lost), then 10 s more.
    // Numbered by the unwrapper, and by the record as the packets arrive.
    for (const int interval : {50, 1000})
        for (const int stallSeconds : {1, 5, 12, 13, 20, 30, 60, 300}) {
            const std::int32_t before = 10'000 / interval, stalled = stallSeconds * 1000 / interval;
            auto a = stream(range(0, before), interval);
            const std::int64_t released = a.back().ms + std::int64_t{stallSeconds} * 1000;
            for (std::int32_t j = before; j < before + stalled; ++j) a.push_back({j, released});
            auto after = stream(range(before + stalled, 2 * before + stalled), interval);
            for (Arrival& x : after) x.ms = std::max(x.ms, released);
            a.insert(a.end(), after.begin(), after.end());
            const std::string name = std::to_string(stallSeconds) + " s at " + std::to_string(interval) + " ms";
            const auto got = unwrap(a, interval);
            std::size_t wrong = 0;
            while (wrong < got.size() && got[wrong] == static_cast<std::int32_t>(wrong)) ++wrong;
            EXPECT_EQ(wrong, got.size()) << name << ": sample " << wrong << " is "
                                         << (wrong < got.size() ? got[wrong] : -1);
            EXPECT_EQ(unwrapSequenceNumbers(samplesOf(a, interval), interval, true), got) << name;
        }
}

TEST(SequenceUnwrap, GarbageTimesKeepEveryStepBounded) {
    // Random counters at random times anywhere in the years 1900 to 9999: no step beyond the
    // longest silence the clock may measure, no number beyond the cap, never below 0.
    std::mt19937_64 random(7);
    for (const int interval : {50, 5000}) {
        SequenceUnwrapper u(interval, true);
        std::int32_t last = 0;
        for (int i = 0; i < 100'000; ++i) {
            const auto ms = static_cast<std::int64_t>(random() % 255'000'000'000'000ULL);
            const std::int32_t seq = u.next(static_cast<std::uint8_t>(random()), ms);
            ASSERT_GE(seq, 0);
            ASSERT_LE(seq, SequenceUnwrapper::kMaxSequence);
            ASSERT_LE(seq - last, SequenceUnwrapper::maxStep(interval)) << i;
            last = seq;
        }
    }
}

TEST(SequenceUnwrap, ABacklogTooLateToPlaceLeavesTheLivePacketsRight) {
    // The backlog arrives 10 s after it was measured, too late for the clock to tell its turns: it
    // takes the counters' step, never a place after its arrival, and the live packets that follow
    // land where they belong.
    const int interval = 50;
    auto a = stream(range(0, 200), interval);
    const std::int64_t back = a.back().ms + 40'000;
    const std::int32_t now = 200 + 40'000 / interval;
    for (std::int32_t j = now - 200; j < now - 190; ++j) a.push_back({j, back});
    const std::size_t liveFrom = a.size();
    auto live = stream(range(now, now + 100), interval);
    a.insert(a.end(), live.begin(), live.end());
    const auto got = unwrap(a, interval);
    const auto want = truth(a);
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_LE((got[i] - want[i]) * interval, SequenceUnwrapper::toleranceMs(interval)) << i;
        if (i >= liveFrom) EXPECT_EQ(got[i], want[i]) << i;
    }
}

TEST(SequenceUnwrap, ToleranceFollowsTheInterval) {
    EXPECT_EQ(SequenceUnwrapper::toleranceMs(50), 2000);
    EXPECT_EQ(SequenceUnwrapper::toleranceMs(500), 2000);
    EXPECT_EQ(SequenceUnwrapper::toleranceMs(1000), 3000);
    EXPECT_EQ(SequenceUnwrapper::toleranceMs(5000), 15'000);
}
