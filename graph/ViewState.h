#pragma once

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
};

/// Whether a sample of channel ch, stored during a live measurement, calls for a repaint of the
/// graph. Only the emphasised channel repaints: while the graph follows the newest samples once per
/// notification (at its last frame), during live scroll-back or in the whole-record view about
/// once a second of data.
bool repaintOnArrival(const MeasurementRecord& record, const ViewState& view, int ch, bool notificationEnds);

} // namespace mirava
