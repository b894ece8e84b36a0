#pragma once

#include "display/DisplayControls.h"
#include "graph/ViewState.h"

#include <QObject>

#include <QPoint>
#include <QString>

#include <functional>

class QWheelEvent;

namespace mirava {

class MeasurementRecord;

/// Moves the trend graph along the record: scroll bar, horizontal drags, live scroll-back during a
/// measurement, sample selection by click, the whole-record view toggle, and keeping the message and
/// readout panels centred on the graph. The handlers take event coordinates in paint-box pixels, so
/// they can be driven directly; install() feeds them from PaintBox1's and ScrollBar1's events.
/// The keys and the wheel over the graph move the scroll bar while it is shown (browsing, live
/// scroll-back), so its limits and the end of live scroll-back at its maximum hold for them too.
/// It owns the view state (scroll-back, whole view, selection) that the graph, the whole-record view
/// and the panels read.
class GraphNavigation : public QObject {
    Q_OBJECT
public:
    /// live: tells whether a real-mode measurement is running.
    GraphNavigation(MeasurementRecord& record, const DisplayControls& controls, std::function<bool()> live,
                    QObject* parent = nullptr);

    void PaintBox1MouseDown(Qt::MouseButton button, int x, int y);
    void PaintBox1MouseMove(Qt::MouseButtons buttons, int x, int y);
    void PaintBox1MouseUp(Qt::MouseButton button, int x, int y);
    void PaintBox1DblClick();
    /// Left/Right: one sample; PageUp/PageDown: one view; Home/End: start and end of the record.
    /// True when the key was one of these and the scroll bar is shown.
    bool PaintBox1KeyDown(int key);
    /// The wheel over the graph does what it does over the scroll bar. True when it was taken.
    bool PaintBox1MouseWheel(QWheelEvent& event);
    void ScrollBar1Change();
    void Panel1Resize();

    /// After a stop, the close of a readout or a file load: when the record is longer than the view,
    /// the scroll bar spans it, stands at its end and is shown. Returns whether it was set up.
    bool setUpScrollBar();
    /// A real-mode measurement or a readout starts: the scroll bar is hidden, live scroll-back, the
    /// whole-record view and the selection are off.
    void startMeasurement();
    /// A measurement stops: live scroll-back and the whole-record view off, then the set-up.
    void stopMeasurement();
    /// A file was opened: live scroll-back and the whole-record view off; the set-up, or the scroll
    /// bar hidden when the record fits the view. The selection is kept.
    void fileOpened();

    /// The scrolling view without live scroll-back: the whole-record view and live scroll-back end;
    /// the scroll bar and the selection stay as they are, nothing is repainted.
    void toScrollingView();

    /// What the graph shows and where it stands.
    ViewState& state() { return m_view; }
    const ViewState& state() const { return m_view; }

    /// Feeds the handlers from PaintBox1's mouse and resize events and ScrollBar1's changes.
    void install();
    bool eventFilter(QObject* watched, QEvent* event) override;
public:
    /// The full text of an event label shown at a point of the box, or empty (the tooltip).
    std::function<QString(QPoint)> eventLabelAt;
private:

private:
    bool scrollBarShown() const;
    void setSmallStep();
    void repaint();

    MeasurementRecord& m_record;
    DisplayControls m_c;
    std::function<bool()> m_live;
    ViewState m_view;
    int m_anchorX = 0;
    int m_anchorY = 0;
    int m_anchorPosition = 0;
    int m_dragAxis = -1; ///< -1 undecided, 0 horizontal, 1 vertical
    bool m_moved = false;
};

} // namespace mirava
