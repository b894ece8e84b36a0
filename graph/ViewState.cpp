#include "graph/ViewState.h"

#include "record/IndexTables.h"
#include "record/MeasurementRecord.h"

#include <algorithm>
#include <array>

namespace mirava {

namespace {
// Repaints during scroll-back or the whole view come about once a second.
constexpr std::array<int, kRateCount> kRepaintEvery = {20, 10, 5, 2, 1, 1};
} // namespace

bool repaintOnArrival(const MeasurementRecord& r, const ViewState& view, int ch, bool notificationEnds) {
    if (ch != r.emphasised) return false;
    if (!view.liveScrollBack && !view.wholeView) return notificationEnds;
    const int every = kRepaintEvery[static_cast<std::size_t>(std::clamp(r.rateIndex, 0, kRateCount - 1))];
    return r.sampleCount[static_cast<std::size_t>(ch)] % every == 0;
}

} // namespace mirava
