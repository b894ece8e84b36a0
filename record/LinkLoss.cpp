#include "record/LinkLoss.h"

#include "record/MeasurementRecord.h"
#include "record/MissingSample.h"

#include <algorithm>

namespace mirava {

namespace {

// Calls `gap(first, length)` for every run of lines in [from, to) without a sample of the channel,
// and returns the lines that hold one.
template <typename Gap>
std::int64_t walk(const MeasurementRecord& rec, int ch, const std::vector<std::int32_t>& numbers, std::int64_t from,
                  std::int64_t to, Gap gap) {
    if (ch < 0 || ch >= rec.channelCount || ch >= kMaxChannels || to <= from) return 0;
    const auto samples = rec.samples(ch);
    std::size_t i = 0;
    // Where the numbers rise (every record but a readout not yet finished) the span is found.
    const bool rising = std::is_sorted(numbers.begin(), numbers.end());
    if (rising) i = static_cast<std::size_t>(std::lower_bound(numbers.begin(), numbers.end(), from) - numbers.begin());
    std::int64_t next = from; // the first line not yet accounted for
    std::int64_t received = 0;
    for (; i < samples.size() && i < numbers.size(); ++i) {
        const std::int64_t line = numbers[i];
        if (rising && line >= to) break;
        // A repeated counter's second sample, an empty block, or a line outside the span.
        if (line < next || line >= to || isEmptyBlock(samples[i])) continue;
        if (line > next) gap(next, line - next);
        ++received;
        next = line + 1;
    }
    if (to > next) gap(next, to - next);
    return received;
}

} // namespace

bool latestValuesCurrent(const MeasurementRecord& rec, int ch) {
    // Three ticks without a packet are more than two seconds of silence; a slow rate may leave a
    // tick per second of its interval without one.
    constexpr int kSilentTicks = 3;
    const auto c = static_cast<std::size_t>(ch);
    return rec.sampleCount[c] > 0 && rec.link[c].idleTicks < kSilentTicks + rec.intervalMs() / 1000;
}

std::int64_t recordLines(const MeasurementRecord& rec) {
    if (rec.arrivalTimes) return rec.recordLength;
    std::int64_t lines = 0;
    for (int ch = 0; ch < rec.channelCount && ch < kMaxChannels; ++ch) {
        const std::vector<std::int32_t> numbers = rec.sequenceNumbers(ch);
        if (!numbers.empty()) lines = std::max<std::int64_t>(lines, *std::max_element(numbers.begin(), numbers.end()) + 1);
    }
    return lines;
}

LossFigures lossFigures(const MeasurementRecord& rec, int ch, std::int64_t from, std::int64_t to) {
    const std::vector<std::int32_t> numbers =
        ch >= 0 && ch < rec.channelCount && ch < kMaxChannels ? rec.sequenceNumbers(ch) : std::vector<std::int32_t>{};
    return lossFigures(rec, ch, numbers, recordLines(rec), from, to);
}

LossFigures lossFigures(const MeasurementRecord& rec, int ch, const std::vector<std::int32_t>& numbers,
                        std::int64_t lines, std::int64_t from, std::int64_t to) {
    if (to < 0 || to > lines) to = lines;
    from = std::clamp<std::int64_t>(from, 0, std::max<std::int64_t>(to, 0));
    LossFigures f;
    f.expected = std::max<std::int64_t>(0, to - from);
    f.received = walk(rec, ch, numbers, from, to, [&f](std::int64_t, std::int64_t length) {
        f.longestGap = std::max(f.longestGap, length);
    });
    if (ch < 0 || ch >= rec.channelCount) f.longestGap = f.expected;
    return f;
}

std::vector<LostStretch> lostStretches(const MeasurementRecord& rec, int ch, std::int64_t minLines) {
    std::vector<LostStretch> out;
    if (ch < 0 || ch >= rec.channelCount || ch >= kMaxChannels) return out;
    walk(rec, ch, rec.sequenceNumbers(ch), 0, recordLines(rec), [&](std::int64_t first, std::int64_t length) {
        if (length >= std::max<std::int64_t>(1, minLines)) out.push_back({first, length});
    });
    return out;
}

std::int64_t linesOfOneSecond(int intervalMs) {
    const std::int64_t interval = std::max(1, intervalMs);
    return (1000 + interval - 1) / interval;
}

LossFigures liveLoss(const MeasurementRecord& rec, int ch) {
    if (!rec.timeIndexed() || ch < 0 || ch >= rec.channelCount || ch >= kMaxChannels) return lossFigures(rec, ch);
    LossFigures f;
    f.expected = rec.recordLength;
    f.received = rec.receivedSamples(ch);
    return f;
}

} // namespace mirava
