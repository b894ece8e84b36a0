// The live intake path: notification bytes -> unframer -> decoder -> record, for one and two
// channels. Every heap allocation in the process is counted, so the allocs/packet counter shows
// that the path stays allocation-free.
#include "protocol/PacketDecoder.h"
#include "protocol/PacketEncoder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <cstdlib>
#include <new>
#include <vector>

namespace {
std::atomic<long long> g_allocations{0};
}

// g++ pairs the inlined replacement new with free() and warns; the pair is malloc/free throughout.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t n) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

using namespace mirava;

namespace {

struct NullSink : DecoderSink {
    long long repaints = 0;
    void sampleArrived(int, bool notificationEnds) override { repaints += notificationEnds ? 1 : 0; }
    void setInfoLabel(int, const std::string&) override {}
    void hideMessagePanel() override {}
    void checkProgress() override {}
};

// 256 notifications per channel, one frame each, counters 0..255, with values that need escaping.
std::vector<std::vector<std::uint8_t>> makeNotifications() {
    std::vector<std::vector<std::uint8_t>> out(256);
    for (int i = 0; i < 256; ++i) {
        RawDataPacket p;
        p.counter = static_cast<std::uint8_t>(i);
        p.battRaw = static_cast<std::uint16_t>(1000 + i);
        p.OXHb = 0.3f + i * 1e-4f;
        p.DXHb = 0.12f;
        p.StO2 = 0.7f;
        p.acc = {static_cast<std::int16_t>(i * 40), 0x7B7D, -2048};
        p.gyr = {12, static_cast<std::int16_t>(-i), 0x7C7C};
        appendFramed(out[static_cast<std::size_t>(i)], encodeDataPacket(p));
    }
    return out;
}

void intake(benchmark::State& state) {
    const int channels = static_cast<int>(state.range(0));
    static MeasurementRecord rec; // 2 x 576,000 samples, allocated once as in the program
    FixedClock clock(44000.5);
    NullSink sink;
    PacketDecoder dec(rec, clock, sink);
    const auto notifications = makeNotifications();
    RealModeSettings s;
    s.channelCount = channels;
    s.accRangeIndex = 2;
    auto restart = [&] {
        rec.resetForRealMode(s);
        dec.resetReceive();
        dec.measuring = true;
    };
    restart();
    std::size_t i = 0;
    long long packets = 0;
    const long long allocsBefore = g_allocations.load();
    for (auto _ : state) {
        const auto& n = notifications[i++ & 255];
        for (int ch = 0; ch < channels; ++ch) dec.onNotification(ch, n);
        packets += channels;
        if (rec.sampleCount[0] >= kBufferCapacity) restart();
    }
    const long long allocs = g_allocations.load() - allocsBefore;
    state.SetItemsProcessed(packets);
    state.counters["packets/s"] = benchmark::Counter(static_cast<double>(packets), benchmark::Counter::kIsRate);
    // The information label text is built once per channel at the first sample of a measurement;
    // everything else is allocation-free.
    state.counters["allocs/packet"] = packets ? static_cast<double>(allocs) / static_cast<double>(packets) : 0.0;
    benchmark::DoNotOptimize(sink.repaints);
}

// The first packet after an hour of silence at 50 ms: the record writes 72,000 empty blocks at the
// moments the silence skipped (and the unwrapper measures the silence by the clock). Against a
// memset of the same bytes into memory touched before, interleaved; min and median of both and of
// their ratio per round.
void silenceOfAnHour(benchmark::State& state) {
    static MeasurementRecord rec;
    constexpr int kBefore = 1000;
    constexpr std::int64_t kSilentMs = 3'600'000;
    constexpr int kSkipped = static_cast<int>(kSilentMs / 50);
    static std::vector<SampleRecord> reference(static_cast<std::size_t>(kSkipped) + 1);
    std::vector<double> fill, set, ratio;
    RealModeSettings s;
    s.channelCount = 1;
    const DateTime t0 = 45000.0;
    for (auto _ : state) {
        rec.resetForRealMode(s);
        SampleRecord& l = rec.latest[0];
        l = SampleRecord{};
        l.batt = 3.7f;
        for (int i = 0; i < kBefore; ++i) {
            l.counter = static_cast<std::uint8_t>(i);
            l.time = addMilliseconds(t0, i * 50LL + 30);
            rec.append(0);
        }
        l.counter = static_cast<std::uint8_t>(kBefore + kSkipped);
        l.time = addMilliseconds(t0, (kBefore + kSkipped) * 50LL + 30);
        const auto a = std::chrono::steady_clock::now();
        rec.append(0);
        const auto b = std::chrono::steady_clock::now();
        std::memset(static_cast<void*>(reference.data()), 0, reference.size() * sizeof(SampleRecord));
        benchmark::ClobberMemory();
        const auto c = std::chrono::steady_clock::now();
        fill.push_back(std::chrono::duration<double, std::milli>(b - a).count());
        set.push_back(std::chrono::duration<double, std::milli>(c - b).count());
        ratio.push_back(fill.back() / std::max(set.back(), 1e-6));
        if (rec.sampleCount[0] != kBefore + kSkipped + 1) state.SkipWithError("the silence was not measured");
    }
    const auto minMedian = [](std::vector<double> v, const char* name, benchmark::State& st) {
        std::sort(v.begin(), v.end());
        st.counters[std::string(name) + "_min"] = v.front();
        st.counters[std::string(name) + "_median"] = v[v.size() / 2];
    };
    minMedian(fill, "arrival_ms", state);
    minMedian(set, "memset_ms", state);
    minMedian(ratio, "ratio", state);
}

} // namespace

BENCHMARK(intake)->Arg(1)->Arg(2)->ArgName("channels");
BENCHMARK(silenceOfAnHour)->Iterations(15)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
