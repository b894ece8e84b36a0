/*
 * Turns the paint box's mouse, key, wheel and resize events into changes of the view state and the
 * scroll bar. install() connects the inputs: events arrive in eventFilter(), value changes of the
 * bar in ScrollBar1Change(). A left press stores an anchor from which the following moves and the
 * release are judged. While the bar is shown, drags, keys and the wheel act through its value, and
 * the change handler drops the selection and requests the repaint. Code that sets the value while
 * the bar is hidden bypasses that handler and must repaint itself.
 */
#include "display/GraphNavigation.h"

#include <QHelpEvent>
#include <QToolTip>

#include "graph/GraphGeometry.h"
#include "record/MeasurementRecord.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>
#include <cstdlib>

namespace mirava {

namespace {
// A press must move further than this before it counts as a drag.
constexpr int kDragThreshold = 5;
constexpr int kAxisHorizontal = 0;
constexpr int kAxisVertical = 1;
} // namespace

GraphNavigation::GraphNavigation(MeasurementRecord& record, const DisplayControls& controls,
                                 std::function<bool()> live, QObject* parent)
    : QObject(parent), m_record(record), m_c(controls), m_live(std::move(live)) {}

bool GraphNavigation::scrollBarShown() const {
    return !m_c.ScrollBar1->isHidden();
}

void GraphNavigation::repaint() {
    m_c.PaintBox1->update();
}

void GraphNavigation::setSmallStep() {
    const int max = m_c.ScrollBar1->maximum();
    // Reads the maximum, so callers set that first: 19 gives steps of 1, 20 to 199 steps of 10,
    // 200 and more steps of 50. The page step stays at least 1 even when no sample fits the view.
    m_c.ScrollBar1->setSingleStep(max < 20 ? 1 : max < 200 ? 10 : 50);
    m_c.ScrollBar1->setPageStep(std::max(1, m_view.visibleCount));
}

void GraphNavigation::PaintBox1MouseDown(Qt::MouseButton button, int x, int y) {
    if (button != Qt::LeftButton) {
        if (m_view.selectedSample != -1) {
            m_view.selectedSample = -1;
            repaint();
        }
        return;
    }
    m_anchorX = x;
    m_anchorY = y;
    m_anchorPosition = m_c.ScrollBar1->value();
    m_dragAxis = -1;
    m_moved = false;
}

void GraphNavigation::PaintBox1MouseMove(Qt::MouseButtons buttons, int x, int y) {
    const int dx = x - m_anchorX;
    const int dy = y - m_anchorY;
    if (dx == 0 && dy == 0 && m_dragAxis == -1) return;
    // The axis is decided once per anchor and a tie goes to vertical: dx 6, dy 4 is horizontal, dx
    // 6, dy 6 vertical, dx 5, dy 5 still undecided. A vertical drag moves nothing, but m_moved
    // keeps its release from selecting a sample.
    if (m_dragAxis == -1 && (std::abs(dx) > kDragThreshold || std::abs(dy) > kDragThreshold)) {
        m_moved = true;
        m_dragAxis = std::abs(dy) >= std::abs(dx) ? kAxisVertical : kAxisHorizontal;
    }
    if (!(buttons & Qt::LeftButton) || m_dragAxis != kAxisHorizontal) return;
    const int s = dx / GraphGeometry::kPixelsPerSample;
    ViewState& d = m_view;
    QScrollBar* bar = m_c.ScrollBar1;

    if (scrollBarShown()) {
        // Dragging right goes back in the record: from position 100, a drag of 30 samples to the
        // right gives 70. Counting from the anchor, not from the last move, keeps rounding from
        // adding up.
        int p = std::max(0, m_anchorPosition - s);
        if (p > bar->maximum()) {
            p = bar->maximum();
            if (d.liveScrollBack) {
                // Dragged past the newest sample: follow it again.
                m_anchorX = x;
                m_anchorY = y;
                m_dragAxis = -1;
                d.liveScrollBack = false;
                // Hidden before the setValue() below, so ScrollBar1Change() ignores that change;
                // the repaint is therefore requested here.
                bar->hide();
                repaint();
            }
        }
        if (p != bar->value()) bar->setValue(p);
        return;
    }

    // With the bar hidden, only a drag to the right in a followed live view goes on: there is
    // nothing newer to drag towards.
    if (!m_live() || d.liveScrollBack || d.wholeView || dx <= 0) return;
    if (m_record.recordLength > d.visibleCount) {
        m_anchorX = x;
        m_anchorY = y;
        m_dragAxis = -1;
        d.liveScrollBack = true;
        const int max = m_record.recordLength - d.visibleCount;
        // With 1000 samples and 600 in view the maximum is 400, and a drag of 6 samples starts at
        // 394. The range is set before the value, which the bar would otherwise clamp to the old
        // one, and both while the bar is hidden, so ScrollBar1Change() stays out.
        bar->setMaximum(max);
        bar->setValue(s < max ? max - s : 0);
        m_anchorPosition = bar->value();
        bar->show();
        setSmallStep();
    }
    repaint();
}

void GraphNavigation::PaintBox1MouseUp(Qt::MouseButton button, int /*x*/, int /*y*/) {
    ViewState& d = m_view;
    if (m_live() || d.wholeView || button != Qt::LeftButton || m_moved) return;
    // The press position picks the sample: a click is judged where it began.
    const int start = scrollBarShown() ? m_c.ScrollBar1->value() : 0;
    // With the bar at 100, a press one sample width right of the left margin gives 101. A press in
    // a margin gives -1 and keeps the selection; one beyond the last sample clears it.
    int index = GraphGeometry::sampleAtX(m_anchorX, m_c.PaintBox1->width(), start);
    if (index == -1) return;
    if (index >= m_record.recordLength) index = -1;
    if (index != d.selectedSample) {
        d.selectedSample = index;
        repaint();
    }
}

void GraphNavigation::PaintBox1DblClick() {
    ViewState& d = m_view;
    if (m_record.recordLength <= d.visibleCount) return;
    d.selectedSample = -1;
    d.wholeView = !d.wholeView;
    if (d.wholeView) {
        d.wholeViewLength = m_record.recordLength;
        m_c.ScrollBar1->hide();
    } else if (!m_live() || d.liveScrollBack) {
        // Hiding kept the bar's value, so the view returns to where it stood. A live view that
        // follows the newest sample gets no bar.
        m_c.ScrollBar1->show();
    }
    repaint();
}

// Works out a target position and lets the bar's change handler do the rest; End during live
// scroll-back therefore reaches the maximum and resumes following. False lets the key go on to the
// paint box.
bool GraphNavigation::PaintBox1KeyDown(int key) {
    if (!scrollBarShown()) return false;
    QScrollBar* bar = m_c.ScrollBar1;
    const int view = std::max(1, m_view.visibleCount);
    int p = bar->value();
    switch (key) {
    case Qt::Key_Left:
        p -= 1;
        break;
    case Qt::Key_Right:
        p += 1;
        break;
    case Qt::Key_PageUp:
        p -= view;
        break;
    case Qt::Key_PageDown:
        p += view;
        break;
    case Qt::Key_Home:
        p = bar->minimum();
        break;
    case Qt::Key_End:
        p = bar->maximum();
        break;
    default:
        return false;
    }
    // Held within the bar's range, as the bar's own arrows and trough are.
    bar->setValue(std::clamp(p, bar->minimum(), bar->maximum()));
    return true;
}

bool GraphNavigation::PaintBox1MouseWheel(QWheelEvent& event) {
    if (!scrollBarShown()) return false;
    QCoreApplication::sendEvent(m_c.ScrollBar1, &event);
    return true;
}

void GraphNavigation::ScrollBar1Change() {
    // Changes made while the bar is hidden only prepare it, and must neither end live scroll-back
    // nor clear the selection.
    if (!scrollBarShown()) return;
    ViewState& d = m_view;
    // Reaching the maximum by key, wheel or the bar itself ends live scroll-back; the graph
    // follows the newest sample again.
    if (d.liveScrollBack && m_c.ScrollBar1->value() == m_c.ScrollBar1->maximum()) {
        d.liveScrollBack = false;
        m_c.ScrollBar1->hide();
    }
    d.selectedSample = -1;
    repaint();
}

void GraphNavigation::Panel1Resize() {
    const QSize box = m_c.PaintBox1->size();
    for (QWidget* panel : {static_cast<QWidget*>(m_c.MsgPanel), m_c.UploadPanel}) {
        if (panel == nullptr) continue;
        panel->move((box.width() - panel->width()) / 2, (box.height() - panel->height()) / 2);
    }
}

bool GraphNavigation::setUpScrollBar() {
    // The view's width as the next paint will find it: a record recovered at start-up is set up
    // before the graph was ever painted.
    if (m_c.PaintBox1->isVisible())
        m_view.visibleCount =
            GraphGeometry(m_c.PaintBox1->width(), m_c.PaintBox1->height(), 0, false).visibleCount;
    const int visible = m_view.visibleCount;
    if (m_record.recordLength <= visible) return false;
    QScrollBar* bar = m_c.ScrollBar1;
    const int max = m_record.recordLength - visible;
    bar->setMaximum(max);
    bar->setValue(max);
    bar->show();
    setSmallStep();
    return true;
}

void GraphNavigation::startMeasurement() {
    m_c.ScrollBar1->hide();
    m_view.liveTick = 0.0;
    m_view.liveScrollBack = false;
    m_view.wholeView = false;
    m_view.selectedSample = -1;
    repaint();
}

void GraphNavigation::toScrollingView() {
    m_view.liveTick = 0.0;
    m_view.liveScrollBack = false;
    m_view.wholeView = false;
}

void GraphNavigation::stopMeasurement() {
    m_view.liveTick = 0.0;
    m_view.liveScrollBack = false;
    m_view.wholeView = false;
    setUpScrollBar();
    repaint();
}

void GraphNavigation::fileOpened() {
    m_view.liveTick = 0.0;
    m_view.liveScrollBack = false;
    m_view.wholeView = false;
    // An earlier record may have left the bar shown, and setUpScrollBar() does not touch it when
    // it returns false.
    if (!setUpScrollBar()) m_c.ScrollBar1->hide();
    // The keys move the opened record at once.
    m_c.PaintBox1->setFocus();
    repaint();
}

void GraphNavigation::install() {
    m_c.PaintBox1->setMouseTracking(true);
    // Clicked or reached with Tab, the graph takes the keys that move it.
    m_c.PaintBox1->setFocusPolicy(Qt::StrongFocus);
    m_c.PaintBox1->installEventFilter(this);
    m_c.ScrollBar1->setMinimum(0);
    connect(m_c.ScrollBar1, &QScrollBar::valueChanged, this, [this] { ScrollBar1Change(); });
}

// Mouse and resize events are handled and then passed on to the paint box; tooltips, and keys and
// wheel turns that a handler took, end here with true.
bool GraphNavigation::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_c.PaintBox1) return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto* e = static_cast<QMouseEvent*>(event);
        PaintBox1MouseDown(e->button(), e->position().toPoint().x(), e->position().toPoint().y());
        break;
    }
    case QEvent::MouseButtonDblClick: {
        // The second press of a double click: the double click first, then the press, as the
        // graph's handlers expect.
        const auto* e = static_cast<QMouseEvent*>(event);
        if (e->button() == Qt::LeftButton) PaintBox1DblClick();
        PaintBox1MouseDown(e->button(), e->position().toPoint().x(), e->position().toPoint().y());
        break;
    }
    case QEvent::MouseMove: {
        const auto* e = static_cast<QMouseEvent*>(event);
        PaintBox1MouseMove(e->buttons(), e->position().toPoint().x(), e->position().toPoint().y());
        break;
    }
    case QEvent::MouseButtonRelease: {
        const auto* e = static_cast<QMouseEvent*>(event);
        PaintBox1MouseUp(e->button(), e->position().toPoint().x(), e->position().toPoint().y());
        break;
    }
    case QEvent::KeyPress: {
        const auto* e = static_cast<QKeyEvent*>(event);
        // Keys on the number pad carry KeypadModifier; with Shift, Ctrl or Alt the key is left to
        // others.
        if (e->modifiers() == Qt::NoModifier || e->modifiers() == Qt::KeypadModifier)
            if (PaintBox1KeyDown(e->key())) return true;
        break;
    }
    case QEvent::ToolTip: {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString text = eventLabelAt ? eventLabelAt(help->pos()) : QString();
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, m_c.PaintBox1);
        return true;
    }
    case QEvent::Wheel:
        if (PaintBox1MouseWheel(*static_cast<QWheelEvent*>(event))) return true;
        break;
    case QEvent::Resize:
        Panel1Resize();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace mirava
