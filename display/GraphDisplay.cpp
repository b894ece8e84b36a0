/*
 * Joins navigation, panels, the scrolling graph and the whole-record view around one view state
 * owned by the navigation. Arriving samples and clock ticks pass through here and lead to a
 * repaint only when the repaint rules ask for one. Drawing and label lookup choose between the two
 * views by the state's wholeView flag.
 */
#include "display/GraphDisplay.h"

#include "record/MeasurementRecord.h"

#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <QWidget>

namespace mirava {

GraphDisplay::GraphDisplay(MeasurementRecord& record, const DisplayControls& controls,
                           std::function<bool()> live)
    : navigation(record, controls, live), panels(record, controls, navigation.state(), live),
      graph(record, controls, panels, navigation.state(), live),
      wholeView(record, controls, panels, graph, navigation.state()), options(record, controls, panels),
      m_record(record), m_c(controls), m_live(std::move(live)) {
    graph.setEntireDisplay([this](QPainter& painter, QSize size) { wholeView.EntireDisplay(painter, size); });
}

void GraphDisplay::install() {
    // Looks in the scene of the view on screen. Right and bottom edges are exclusive, so a point
    // on the border of two adjoining labels belongs to one of them.
    navigation.eventLabelAt = [this](QPoint p) {
        const GraphScene& scene = navigation.state().wholeView ? wholeView.scene() : graph.scene();
        for (const auto& l : scene.eventLabels)
            if (p.x() >= l.left && p.x() < l.right && p.y() >= l.top && p.y() < l.bottom)
                return QString::fromStdString(l.text);
        return QString();
    };
    graph.install();
    navigation.install();
    options.install();
}

void GraphDisplay::repaint() {
    m_c.PaintBox1->update();
}

void GraphDisplay::sampleArrived(int ch, bool notificationEnds) {
    if (repaintOnArrival(m_record, navigation.state(), ch, notificationEnds)) graph.samplesArrived();
}

void GraphDisplay::linkTick(DateTime now) {
    if (!m_live()) return;
    // The tick is stored even when no repaint follows, so the next paint, whatever causes it,
    // finds the latest time.
    navigation.state().liveTick = now;
    if (repaintOnTick(m_record, now)) {
        ++m_tickRepaints;
        repaint();
    }
}

void GraphDisplay::drawPicture(QPainter& painter, QSize size) {
    painter.fillRect(QRect(QPoint(0, 0), size), Qt::white);
    // A record in readout leaves the picture plain white.
    if (m_record.readout) return;
    if (navigation.state().wholeView)
        wholeView.paintScene(painter, size);
    else
        graph.drawPicture(painter, size);
}

void GraphDisplay::highlightSpan(int first, int end) {
    graph.setHighlight(first, end);
    const ViewState& v = navigation.state();
    // Scrolls only when the span's first sample is out of view: with a start of 100 and 50 visible
    // samples, 149 stays and 150 scrolls. Clearing with -1 never moves the graph.
    if (first >= 0 && !v.wholeView && m_c.ScrollBar1->isVisible() &&
        (first < graph.scene().viewStart || first >= graph.scene().viewStart + v.visibleCount))
        m_c.ScrollBar1->setValue(std::clamp(first, m_c.ScrollBar1->minimum(), m_c.ScrollBar1->maximum()));
    repaint();
}

} // namespace mirava
