#pragma once

#include "record/DateTime.h"

namespace mirava {

class MeasurementRecord;

/// What the graph is showing and where it stands: kept by the display (the navigation owns it), not
/// by the record, which holds the measurement only.
struct ViewState {
    bool liveScrollBack = false; ///< user looks back during a live measurement
    bool wholeView = false;      ///< whole-record view instead of the scrolling view
    int wholeViewLength = 0;     ///< record length frozen for the whole view during a measurement
    int selectedSample = -1;     ///< -1 for none
    int visibleCount = 0;        ///< samples the scrolling view shows across its width
    /// PC time of the last one-second tick of the running measurement, 0 when none: the elapsed
    /// time goes on with it while no channel sends.
    DateTime liveTick = 0.0;
};

/// Whether channel ch counts as silent at `now` (the PC time): it is not a channel of the
/// measurement, or nothing of it arrived for more than a second, by the PC clock (its latest
/// packet's time) or by the one-second ticks that are counted while it is silent (so a PC clock that
/// jumped back does not keep a silent channel streaming). A lost channel is silent by both; its
/// first packet back makes it stream at once, before the next tick clears its lost flag.
bool channelSilent(const MeasurementRecord& record, int ch, DateTime now);

/// Whether a sample of channel ch, stored during a live measurement, calls for a repaint of the
/// graph (whose paint refreshes the panels and the elapsed time). The emphasised channel repaints;
/// the other one only while the emphasised channel is silent (channelSilent at this sample's
/// arrival), so that a silent sensor freezes neither the clock nor the other sensor's digits.
/// While the graph follows the newest samples once per notification (at its last frame), during
/// live scroll-back or in the whole-record view about once a second of data.
bool repaintOnArrival(const MeasurementRecord& record, const ViewState& view, int ch, bool notificationEnds);

/// Whether the one-second tick of a live measurement at `now` repaints: when every channel is
/// silent, so that no arrival does.
bool repaintOnTick(const MeasurementRecord& record, DateTime now);

} // namespace mirava
