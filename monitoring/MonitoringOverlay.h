#pragma once

#include "graph/Colours.h"
#include "graph/GraphGeometry.h"
#include "graph/GraphScene.h"
#include "monitoring/Monitor.h"

#include <array>

namespace mirava::monitoring {

/// The colour of a crossed alarm limit: the StO2 digits, the message and the episode bands.
inline constexpr Rgb kAlarmColour = colour::kRed;
/// Samples of one dash of the baseline line and of the gap after it.
inline constexpr int kDashSamples = 4;

/// Pixel rows of the episode band of channel ch: a pen of this width, its centre this far above the
/// bottom of the upper plot.
inline constexpr int kBandPen = 4;
inline int bandY(const GraphGeometry& g, int ch) {
    return g.y1 - 3 - 6 * ch;
}

/// What watching adds to the scrolling view of the samples from `start`: each channel's baseline
/// as a dashed line in the colour of its StO2 trace from the sample it was set at, and each alarm
/// episode as a band along the time axis. Dashes and bands sit on sample columns (a dash begins at
/// every 2 x kDashSamples-th sample of the channel), so the picture scrolls with the traces.
/// The bands go in right after the frame's items (out.frameItems), so the traces, the time and
/// event labels laid out before are drawn over them; the dashes are appended.
void addMonitoringOverlay(const Monitor& monitor, const MeasurementRecord& record, const GraphGeometry& g,
                          int start, const std::array<Rgb, 2>& sto2Colours, GraphScene& out);

/// The alarm episodes of each channel as bands in the whole-record view of the first `length`
/// samples (at the view's time scale, WholeViewLayout), appended to out: at bandY, a band of at
/// least one pixel however short the episode.
void addWholeViewBands(const Monitor& monitor, const MeasurementRecord& record, const GraphGeometry& g,
                       int length, GraphScene& out);

} // namespace mirava::monitoring
