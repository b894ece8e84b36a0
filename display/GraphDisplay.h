#pragma once

#include "display/DisplayControls.h"
#include "display/DisplayOptions.h"
#include "display/GraphNavigation.h"
#include "display/Panels.h"
#include "display/TrendGraph.h"
#include "display/WholeRecordView.h"

#include <functional>

namespace mirava {

class MeasurementRecord;

/// The display subsystem in one piece for the main window: panels, trend graph with its whole-record
/// view, navigation and options, sharing the record and the controls. The main window fills DisplayControls,
/// constructs this, calls install() and forwards the few calls other subsystems make (SetDataPanel, the
/// scroll bar set-up on stop, readout close and file load, a repaint).
class GraphDisplay {
public:
    /// live: tells whether a real-mode measurement is running (the connect button reads "切断").
    GraphDisplay(MeasurementRecord& record, const DisplayControls& controls, std::function<bool()> live);

    /// Wires every control's event to its handler.
    void install();
    /// Requests a repaint of the graph (its paint also refreshes the panels).
    void repaint();
    /// A sample of channel ch was stored during a measurement; notificationEnds: it came in the last
    /// frame of its notification. Repaints when the view calls for it (repaintOnArrival); a live view
    /// that only moved on scrolls its pixels and paints the new strips.
    void sampleArrived(int ch, bool notificationEnds);
    /// The one-second tick of a running measurement at PC time now, after the links were watched:
    /// the elapsed time goes on with it, and while every channel is silent (repaintOnTick) it
    /// repaints the graph and so refreshes the panels and the clock.
    void linkTick(DateTime now);
    /// Repaints requested by linkTick (for tests).
    int tickRepaints() const { return m_tickRepaints; }
    /// The graph as it is shown (scrolling or whole-record view, nothing during a readout) on a white
    /// canvas of any size, through the same scene the screen and the printer draw; for pictures.
    void drawPicture(QPainter& painter, QSize size);
    /// Marks samples [first, end) as a light band in the graph (the analysis' chosen segment) and,
    /// in the scrolling view, scrolls to its start when it is out of sight; first < 0 for none.
    void highlightSpan(int first, int end);

    GraphNavigation navigation; ///< first: it owns the view state the others read
    Panels panels;
    TrendGraph graph;
    WholeRecordView wholeView;
    DisplayOptions options;

private:
    MeasurementRecord& m_record;
    DisplayControls m_c;
    std::function<bool()> m_live;
    int m_tickRepaints = 0;
};

} // namespace mirava
