#include "graph/ViewState.h"

#include "record/IndexTables.h"
#include "record/MeasurementRecord.h"

#include <algorithm>
#include <array>

namespace mirava {

namespace {
// Repaints during scroll-back or the whole view come about once a second.
constexpr std::array<int, kRateCount> kRepaintEvery = {20, 10, 5, 2, 1, 1};
// A channel that sent nothing for longer than this is silent.
constexpr std::int64_t kSilentMs = 1000;
// Ticks counted since its latest packet: from two on, it has been silent for more than a second.
constexpr int kSilentTicks = 2;
} // namespace

bool channelSilent(const MeasurementRecord& r, int ch, DateTime now) {
    if (ch < 0 || ch >= std::min(r.channelCount, kMaxChannels)) return true;
    const auto c = static_cast<std::size_t>(ch);
    if (r.link[c].idleTicks >= kSilentTicks) return true;
    return toMilliseconds(now) - toMilliseconds(r.latest[c].time) > kSilentMs;
}

bool repaintOnArrival(const MeasurementRecord& r, const ViewState& view, int ch, bool notificationEnds) {
    if (ch < 0 || ch >= kMaxChannels) return false;
    if (ch != r.emphasised && !channelSilent(r, r.emphasised, r.latest[static_cast<std::size_t>(ch)].time))
        return false;
    if (!view.liveScrollBack && !view.wholeView) return notificationEnds;
    const int every = kRepaintEvery[static_cast<std::size_t>(std::clamp(r.rateIndex, 0, kRateCount - 1))];
    return r.sampleCount[static_cast<std::size_t>(ch)] % every == 0;
}

bool repaintOnTick(const MeasurementRecord& r, DateTime now) {
    for (int ch = 0; ch < std::min(r.channelCount, kMaxChannels); ++ch)
        if (!channelSilent(r, ch, now)) return false;
    return true;
}

} // namespace mirava
