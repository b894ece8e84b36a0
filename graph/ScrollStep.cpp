#include "graph/ScrollStep.h"

#include "graph/GraphGeometry.h"

#include <algorithm>
#include <climits>
#include <cstddef>

namespace mirava {

std::optional<ScrollStep> scrollStep(int start, int shownStart, const std::array<int, kMaxChannels>& counts,
                                     const std::array<int, kMaxChannels>& shownCounts, int channelCount,
                                     int reach, int width) {
    const int k = start - shownStart;
    if (k < 0) return std::nullopt;
    // The oldest end of the traces that grew since: every sample after it is new. A trace that did
    // not grow only moves with the view.
    int oldLast = INT_MAX;
    for (int ch = 0; ch < std::min(channelCount, kMaxChannels); ++ch) {
        const auto c = static_cast<std::size_t>(ch);
        if (counts[c] < shownCounts[c]) return std::nullopt;
        if (counts[c] > shownCounts[c]) oldLast = std::min(oldLast, shownCounts[c] - 1);
    }
    if (oldLast == INT_MAX || oldLast < start) return std::nullopt;
    // What lies within reach of a sample that left the view or of a new one is drawn afresh.
    ScrollStep step;
    step.shift = GraphGeometry::kPixelsPerSample * k;
    step.left = GraphGeometry::kMargin + reach;
    step.right = GraphGeometry::kMargin + GraphGeometry::kPixelsPerSample * (oldLast - start) - reach;
    if (step.right <= step.left || step.right + step.shift > width) return std::nullopt;
    return step;
}

} // namespace mirava
