#pragma once

#include "record/MeasurementRecord.h"

#include <array>
#include <optional>

namespace mirava {

/// How the scrolling view that follows a live measurement goes from the picture it shows to the
/// next one when it only gained samples: its pixels move `shift` to the left, and the columns left
/// of `left` and from `right` on are drawn again (between them every pixel is the moved picture's).
struct ScrollStep {
    int shift = 0;
    int left = 0;
    int right = 0;

    friend bool operator==(const ScrollStep&, const ScrollStep&) = default;
};

/// The step from the picture of view start shownStart with shownCounts samples per channel to the
/// one of view start `start` with `counts`, on a box `width` pixels wide, where an event's label
/// or a trace's pen reaches `reach` pixels past its sample. None when a count fell, no channel
/// grew, the view went back, or the strips would leave nothing to move.
std::optional<ScrollStep> scrollStep(int start, int shownStart, const std::array<int, kMaxChannels>& counts,
                                     const std::array<int, kMaxChannels>& shownCounts, int channelCount,
                                     int reach, int width);

} // namespace mirava
