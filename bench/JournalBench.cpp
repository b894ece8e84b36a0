// Cost of the crash-recovery journal on the live path: one entry per stored sample, a flush to the
// operating system every 40 samples (one second at 2 x 20 samples per second) and a background
// sync every ten seconds, as the program does.
#include "record/RecoveryJournal.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <unistd.h>

using namespace mirava;

namespace {

void journalSample(benchmark::State& state) {
    const std::string path =
        (std::filesystem::temp_directory_path() / ("mirava-bench-journal-" + std::to_string(::getpid()))).string();
    RecoveryJournal j;
    MeasurementRecord rec;
    rec.channelCount = 2;
    j.open(path, JournalKind::RealMode, 0.0);
    j.writeSettings(rec);
    SampleRecord s{};
    long long n = 0;
    for (auto _ : state) {
        s.counter = static_cast<std::uint8_t>(n);
        s.time = static_cast<double>(n);
        j.writeSample(static_cast<int>(n & 1), s);
        ++n;
        if (n % 40 == 0) j.flush();
        if (n % 400 == 0) j.requestSync();
        // Keep the file bounded on long runs: start over as a new measurement would.
        if (n % 2'000'000 == 0) {
            j.open(path, JournalKind::RealMode, 0.0);
            j.writeSettings(rec);
        }
    }
    state.SetItemsProcessed(n);
    // Seconds of work per second of measurement at 2 x 20 samples per second (a share of one core).
    state.counters["cpu_share_at_40sps"] = benchmark::Counter(
        static_cast<double>(n) / 40.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    j.remove();
}

} // namespace

BENCHMARK(journalSample)->UseRealTime();

BENCHMARK_MAIN();
