/*
 * Turns the episodes the monitor has found into lines for display: episodeLines() gathers them
 * from the channels and looks up the lowest StO2 in the record's samples, and episodeTexts()
 * formats one line.
 */
#include "monitoring/EpisodeList.h"

#include "record/Translatable.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace mirava::monitoring {

std::vector<EpisodeLine> episodeLines(const Monitor& monitor, const MeasurementRecord& record) {
    std::vector<EpisodeLine> lines;
    for (int ch = 0; ch < record.channelCount && ch < kMaxChannels; ++ch) {
        const ChannelMonitor& c = monitor.channel(ch);
        const SampleRecord* samples = record.buffer(ch);
        const int count = record.sampleCount[static_cast<std::size_t>(ch)];
        for (const Episode& e : c.episodes()) {
            EpisodeLine l;
            l.channel = ch;
            l.kind = e.kind;
            l.onsetSeconds = e.onsetSeconds;
            l.open = e.open;
            l.endSeconds = e.open ? std::max(e.onsetSeconds, c.lastSeconds()) : e.endSeconds;
            l.limitPercent = e.limitPercent;
            // The end sample is already back inside and is left out: onset 10 and end 14 search
            // samples 10 to 13. The lowest value stays empty if none of them is usable.
            const int last = e.open ? count - 1 : std::min(e.endSample - 1, count - 1);
            for (int i = std::max(0, e.onsetSample); i <= last; ++i)
                if (const std::optional<double> v = usableSto2Percent(samples[i]))
                    l.lowestPercent = l.lowestPercent ? std::min(*l.lowestPercent, *v) : *v;
            lines.push_back(l);
        }
    }
    // Lines were added channel by channel, so a stable sort keeps the lower channel first at equal
    // onsets.
    std::stable_sort(lines.begin(), lines.end(),
                     [](const EpisodeLine& a, const EpisodeLine& b) { return a.onsetSeconds < b.onsetSeconds; });
    return lines;
}

namespace {

std::string elapsedText(double seconds) {
    // Rounding to tenths before splitting carries into the minutes: 59.96 s becomes 600 tenths and
    // prints "1:00.0", not "0:60.0".
    const auto tenths = static_cast<long long>(std::llround(std::max(seconds, 0.0) * 10.0));
    const long long s = tenths / 10;
    char buf[48];
    if (s >= 3600)
        std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld.%lld", s / 3600, s / 60 % 60, s % 60, tenths % 10);
    else
        std::snprintf(buf, sizeof buf, "%lld:%02lld.%lld", s / 60, s % 60, tenths % 10);
    return buf;
}

std::string tenthsText(double v) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.1f", v);
    return buf;
}

} // namespace

EpisodeTexts episodeTexts(const EpisodeLine& l) {
    // The length comes from the unrounded times and can differ by a tenth from the printed ones:
    // 10.04 s to 12.06 s prints 0:10.0, 0:12.1 and 2.0.
    return {elapsedText(l.onsetSeconds), l.open ? std::string() : elapsedText(l.endSeconds), tenthsText(l.seconds()),
            l.lowestPercent ? tenthsText(*l.lowestPercent) : std::string("--"), tenthsText(l.limitPercent)};
}

const char* limitKindCaption(LimitKind kind) {
    switch (kind) {
    case LimitKind::Low: return MIRAVA_TR_NOOP("EpisodeList", "下限");
    case LimitKind::Relative: return MIRAVA_TR_NOOP("EpisodeList", "低下率");
    case LimitKind::High: return MIRAVA_TR_NOOP("EpisodeList", "上限");
    }
    // Reached only by a value outside the three kinds.
    return MIRAVA_TR_NOOP("EpisodeList", "下限");
}

} // namespace mirava::monitoring
