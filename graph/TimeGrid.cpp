/*
 * Works out where time lines fall and what the clock texts say. The scrolling view steps in
 * samples, the whole-record view in seconds, with a step taken from fixed tables so that lines
 * land on round times. Nothing here keeps state: the record is only read, and results depend on
 * the arguments alone.
 */
#include "graph/TimeGrid.h"

#include "record/IndexTables.h"
#include "record/MeasurementRecord.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>

namespace mirava {

namespace timegrid {

// At 200 ms, 100 samples make 20 s; at 500 ms, 120 samples make 60 s.
int gridStepSamples(int rateIndex) {
    return rateIndex <= 2 ? 100 : 120;
}

// With step 100, both 200 and 250 give 300. The step must not be 0.
int firstGridSample(int viewStart, int step) {
    return (viewStart / step + 1) * step;
}

std::int64_t elapsedSecondsAt(int rateIndex, std::int64_t n) {
    return intervalMs(rateIndex) * n / 1000;
}

std::string elapsedText(std::int64_t seconds) {
    if (seconds < 0) seconds = 0;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02lld:%02d:%02d", static_cast<long long>(seconds / 3600),
                  static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
    return buf;
}

std::string clockText(DateTime t) {
    const DateTimeParts p = decodeDateTime(t);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", p.hour, p.minute, p.second);
    return buf;
}

std::string timeLabelText(const MeasurementRecord& record, DateTime liveTick) {
    if (record.recordLength == 0) return "00:00:00";
    std::optional<std::int64_t> first;
    std::optional<std::int64_t> last;
    for (std::size_t ch = 0; ch < kMaxChannels; ++ch) {
        if (record.sampleCount[ch] == 0) continue;
        const std::int64_t start = toMilliseconds(record.startTime[ch]);
        const std::int64_t latest = toMilliseconds(record.latest[ch].time);
        first = first ? std::min(*first, start) : start;
        last = last ? std::max(*last, latest) : latest;
    }
    if (!first) return "00:00:00";
    // A tick older than the newest sample cannot shorten the time; last is set whenever first is.
    if (liveTick != 0.0) last = std::max(*last, toMilliseconds(liveTick));
    return elapsedText((*last - *first) / 1000);
}

} // namespace timegrid

std::uint32_t CalcTimeGrid(std::uint32_t tmax, int visibleCount) {
    static constexpr std::array<std::uint32_t, 5> kSeconds = {1, 5, 10, 20, 30};
    static constexpr std::array<std::uint32_t, 5> kMinutes = {60, 300, 600, 1200, 1800};
    static constexpr std::array<std::uint32_t, 7> kHours = {3600, 7200, 10800, 14400, 21600, 43200, 86400};
    // ViewState starts with a count of 0, which would divide by zero below.
    if (visibleCount <= 0) return kHours.back();
    // 64-bit: tmax x 100 leaves 32 bits for spans beyond about 500 days.
    const auto a = static_cast<std::uint64_t>(tmax) * 100 / (2 * static_cast<std::uint64_t>(visibleCount));
    // a is the seconds that 100 pixels cover: 600 s over 400 samples give 75, so the step is 300
    // s.
    auto firstAtLeast = [a](const auto& steps) {
        for (std::uint32_t s : steps)
            if (s >= a) return s;
        return steps.back();
    };
    if (a <= 30) return firstAtLeast(kSeconds);
    if (a <= 1800) return firstAtLeast(kMinutes);
    if (a <= 86400) return firstAtLeast(kHours);
    return kHours.back();
}

} // namespace mirava
