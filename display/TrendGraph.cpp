#include "display/TrendGraph.h"

#include "graph/WholeViewLayout.h"

#include "display/Panels.h"
#include "graph/ScrollStep.h"
#include "graph/TimeGrid.h"
#include "display/QtTextMetrics.h"
#include "record/MeasurementRecord.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QBackingStore>
#include <QEvent>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QPalette>
#include <QWidget>
#include <QPainter>
#include <QRegion>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace mirava {

TrendGraph::TrendGraph(MeasurementRecord& record, const DisplayControls& controls, Panels& panels, ViewState& view,
                       std::function<bool()> live, QObject* parent)
    : QObject(parent), m_record(record), m_c(controls), m_panels(panels), m_view(view), m_live(std::move(live)) {}

GraphOptions TrendGraph::options() const {
    GraphOptions o;
    o.aveIndex = m_c.AveComboBox->currentIndex();
    o.ampIndex = m_c.AmpComboBox->currentIndex();
    o.dataIndex = m_c.DataComboBox->currentIndex();
    o.sensorIndex = m_c.SensorComboBox->currentIndex();
    // The traces take the colours of the panels showing the same values.
    const PanelText::DataPanelLook& palette = m_panels.palette();
    o.sto2Colour = palette.sto2Colour;
    o.hbColour = palette.hbColour;
    o.sto2TitleColour = palette.sto2TitleColour;
    o.hbTitle = palette.hbTitle;
    o.hbTitleColour = palette.hbTitleColour;
    return o;
}

void TrendGraph::PaintBox1Paint(QPainter& painter, QSize size) {
    // Drawn on whatever the caller paints: the box's own pixels are no longer known.
    m_shown.valid = false;
    if (m_record.readout) return;
    if (m_view.wholeView) {
        painter.fillRect(QRect(QPoint(0, 0), size), Qt::white);
        if (m_entireDisplay) m_entireDisplay(painter, size);
        drawHighlight(painter, size);
        return;
    }
    paintWhole(painter, size, options(), view());
    drawHighlight(painter, size);
    refreshPanels();
}

void TrendGraph::setHighlight(int first, int end) {
    m_highlight = {first, end, m_record.generation};
    // The scrolling view's pixels kept for scrolling show the band as it was: the next paint is a
    // full one.
    m_shown.valid = false;
}

void TrendGraph::drawHighlight(QPainter& painter, QSize size) {
    if (m_highlight.first < 0 || m_highlight.end <= m_highlight.first || m_highlight.generation != m_record.generation)
        return;
    const GraphGeometry g = GraphLayout(metricsOf(painter.font())).geometry(m_record, options(), size.width(), size.height());
    int xa = 0, xb = 0;
    if (m_view.wholeView) {
        const int ms = m_record.intervalMs();
        const std::uint32_t span = WholeViewLayout::timeSpan(m_view.wholeViewLength, g.plotWidth, ms);
        if (span == 0) return;
        xa = g.x0 + WholeViewLayout::sampleOffset(m_highlight.first, g.plotWidth, ms, span);
        xb = g.x0 + WholeViewLayout::sampleOffset(m_highlight.end, g.plotWidth, ms, span);
    } else {
        xa = g.sampleX(m_highlight.first - m_scene.viewStart);
        xb = g.sampleX(m_highlight.end - m_scene.viewStart);
    }
    xa = std::max(xa, g.x0);
    xb = std::min(xb, g.x1);
    if (xb <= xa) return;
    painter.fillRect(QRect(QPoint(xa, g.y0), QPoint(xb - 1, g.y1)), QColor(255, 190, 0, 64));
}

const QtTextMetrics& TrendGraph::metricsOf(const QFont& font) {
    if (!m_metrics || m_metrics->font() != font) {
        m_metrics.emplace(font);
        m_textBoxes.clear();
        // An event's "E" (a sensor's "S") is centred on its line and a trace's pen reaches past its points: what
        // lies within this of a sample that left the view or of a new one is drawn afresh.
        m_reach = std::max(m_metrics->metrics().boundingRect(QStringLiteral("E")).width(),
                           m_metrics->metrics().boundingRect(QStringLiteral("S")).width()) + 4;
    }
    return *m_metrics;
}

void TrendGraph::paintWhole(QPainter& painter, QSize size, const GraphOptions& options, const GraphView& view) {
    GraphLayout(metricsOf(painter.font())).layoutScrollingView(m_record, options, view, size.width(), size.height(), m_scene);
    addOverlay(metricsOf(painter.font()), options, size, m_scene);
    m_view.visibleCount = m_scene.visibleCount;
    painter.fillRect(QRect(QPoint(0, 0), size), Qt::white);
    m_painter.draw(painter, m_scene);
}

void TrendGraph::refreshPanels() {
    m_panels.UpdateDataPanel();
    // From the record at this paint, not from the scene: a paint of part of the box (the rest
    // covered by the message panel, say) draws from the scene laid out before.
    m_c.TimeLabel->setText(QString::fromStdString(timegrid::timeLabelText(m_record, m_live() ? m_view.liveTick : 0.0)));
    if (m_record.recordLength == 0) return;
    m_panels.UpdateMessagePanel();
    m_panels.UpdateBattPanel();
}

TrendGraph::ShownKey TrendGraph::keyOf(const GraphOptions& options, QSize size, const QFont& font,
                                       bool following) const {
    return ShownKey{PictureKey::of(m_record, options, size, font), following};
}

namespace {

bool touches(const QRegion& region, const QRect& box) {
    return std::any_of(region.begin(), region.end(), [&box](const QRect& r) { return r.intersects(box); });
}

// Pixels a line of the pen's width with square caps can cover, and a pixel more.
QRect lineBox(ScenePoint a, ScenePoint b, int penWidth) {
    const int m = penWidth + 1;
    return QRect(QPoint(std::min(a.x, b.x) - m, std::min(a.y, b.y) - m),
                 QPoint(std::max(a.x, b.x) + m, std::max(a.y, b.y) + m));
}

} // namespace

QRect TrendGraph::textBox(const SceneItem& item) {
    const QFontMetrics& metrics = m_metrics->metrics();
    auto it = m_textBoxes.find(item.text);
    if (it == m_textBoxes.end()) {
        // Elapsed-time labels change as a measurement goes on: the kept boxes stay few.
        if (m_textBoxes.size() >= kKeptTextBoxes) m_textBoxes.clear();
        // Its ink as the scene painter measures it, and a pixel more, drawn at (0, 0).
        const QRect box = metrics.boundingRect(QString::fromStdString(item.text))
                              .translated(0, metrics.ascent())
                              .adjusted(-2, -1, 2, 1);
        it = m_textBoxes.emplace(item.text, box).first;
    }
    return it->second.translated(item.a.x, item.a.y);
}

void TrendGraph::collectTouching(const QRegion& region, const QFont& font, int width) {
    metricsOf(font);
    // Most segments of the traces lie in columns the region leaves out: those are passed over by
    // the count of the region's columns up to each x.
    m_coveredColumns.assign(static_cast<std::size_t>(std::max(width, 0)) + 1, 0);
    for (const QRect& r : region)
        for (int x = std::max(0, r.left()); x <= std::min(width - 1, r.right()); ++x)
            m_coveredColumns[static_cast<std::size_t>(x) + 1] = 1;
    for (int x = 0; x < width; ++x)
        m_coveredColumns[static_cast<std::size_t>(x) + 1] += m_coveredColumns[static_cast<std::size_t>(x)];
    const auto touches = [&](const QRect& box) {
        const int from = std::clamp(box.left(), 0, width);
        const int to = std::clamp(box.right() + 1, 0, width);
        if (from >= to || m_coveredColumns[static_cast<std::size_t>(to)] == m_coveredColumns[static_cast<std::size_t>(from)])
            return false;
        return mirava::touches(region, box);
    };
    m_strip.clear();
    for (const SceneItem& item : m_scene.items) {
        switch (item.kind) {
        case SceneItem::Kind::Line:
            if (touches(lineBox(item.a, item.b, item.penWidth)))
                m_strip.line(item.a.x, item.a.y, item.b.x, item.b.y, item.colour, item.penWidth);
            break;
        case SceneItem::Kind::Text:
            if (touches(textBox(item))) m_strip.text(item.a.x, item.a.y, item.colour, item.text);
            break;
        case SceneItem::Kind::Polyline: {
            // Only its runs of segments that touch the region.
            bool open = false;
            for (int i = 0; i + 1 < item.count; ++i) {
                const ScenePoint p = m_scene.points[static_cast<std::size_t>(item.first + i)];
                const ScenePoint q = m_scene.points[static_cast<std::size_t>(item.first + i + 1)];
                if (!touches(lineBox(p, q, item.penWidth))) {
                    open = false;
                    continue;
                }
                if (!open) {
                    m_strip.beginPolyline(item.colour, item.penWidth);
                    m_strip.point(p.x, p.y);
                    open = true;
                }
                m_strip.point(q.x, q.y);
            }
            break;
        }
        }
    }
}

void TrendGraph::paintEvent(QPainter& painter, const QRegion& region) {
    QWidget* box = m_c.PaintBox1;
    const QSize size = box->size();
    if (m_record.readout || m_view.wholeView) {
        PaintBox1Paint(painter, size);
        return;
    }
    // A paint into the window's backing store, not a grab or a render elsewhere: only there the
    // box's pixels stay to be scrolled.
    QBackingStore* store = box->backingStore();
    const bool onScreen = store && painter.paintEngine() && painter.paintEngine()->paintDevice() == store->paintDevice();
    const bool whole = !onScreen || QRegion(box->rect()).subtracted(region).isEmpty();
    if (whole || !m_shown.valid) {
        const GraphOptions o = options();
        const GraphView v = view();
        paintWhole(painter, size, o, v);
        drawHighlight(painter, size);
        m_shown.valid = onScreen;
        m_shown.key = keyOf(o, size, painter.font(), v.live && !v.liveScrollBack);
        m_shown.start = m_scene.viewStart;
        m_shown.counts = m_record.sampleCount;
        // A part was asked for while the rest showed something else: the rest follows.
        if (!whole) {
            m_shown.valid = false;
            box->update();
        }
        refreshPanels();
        return;
    }

    // The rest of the box shows m_scene: the region is drawn from it, by every item that touches
    // it, in the scene's order, on white.
    collectTouching(region, painter.font(), size.width());
    painter.setClipRegion(region);
    for (const QRect& r : region)
        painter.fillRect(r, Qt::white);
    m_stripPainter.draw(painter, m_strip);
    // The band over the part drawn afresh (the scrolled pixels carry it already).
    drawHighlight(painter, size);
    ++m_incrementalPaints;
    refreshPanels();
}

void TrendGraph::samplesArrived() {
    QWidget* box = m_c.PaintBox1;
    if (!m_incremental) {
        box->update();
        return;
    }
    // Arrivals that the event loop delivers before the window's next paint pass (a burst of
    // notifications, a slow paint) scroll once, just before that pass: laying the view out and
    // moving the box's pixels cost the same for one new sample as for many.
    if (m_scrollPending) return;
    QWidget* window = box->window();
    if (window != m_window) {
        if (m_window) m_window->removeEventFilter(this);
        m_window = window;
        window->installEventFilter(this);
    }
    m_scrollPending = true;
    QCoreApplication::postEvent(window, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
}

void TrendGraph::scrollPending() {
    if (!m_scrollPending) return;
    m_scrollPending = false;
    if (!scrollShown()) m_c.PaintBox1->update();
}

bool TrendGraph::scrollShown() {
    QWidget* box = m_c.PaintBox1;
    if (!m_shown.valid || m_record.readout || m_view.wholeView || !box->isVisible()) return false;
    // Scrolled by whole device pixels only.
    const qreal ratio = box->devicePixelRatioF();
    if (ratio != std::floor(ratio)) return false;
    const GraphView v = view();
    if (!v.live || v.liveScrollBack) return false;
    const GraphOptions o = options();
    const QFont font = box->font();
    if (!(keyOf(o, box->size(), font, true) == m_shown.key)) return false;

    GraphLayout(metricsOf(font)).layoutScrollingView(m_record, o, v, box->width(), box->height(), m_next);
    addOverlay(metricsOf(font), o, box->size(), m_next);
    int shift = 0;
    QRect moved;
    const QRegion region = strips(m_next, font, shift, moved);
    if (region.isEmpty()) return false;
    // The pixels move now; the strips (and whatever was waiting to be painted, moved along by Qt)
    // are painted from the new scene.
    if (shift != 0) box->scroll(-shift, 0, moved);
    box->update(region);
    std::swap(m_scene, m_next);
    m_view.visibleCount = m_scene.visibleCount;
    m_shown.start = m_scene.viewStart;
    m_shown.counts = m_record.sampleCount;
    return true;
}

QRegion TrendGraph::strips(const GraphScene& next, const QFont& font, int& shift, QRect& moved) {
    metricsOf(font);
    const int width = m_shown.key.picture.size.width();
    const int height = m_shown.key.picture.size.height();
    const std::optional<ScrollStep> step = scrollStep(next.viewStart, m_shown.start, m_record.sampleCount,
                                                      m_shown.counts, m_record.channelCount, m_reach, width);
    if (!step) return {};
    shift = step->shift;

    QRegion region;
    region += QRect(0, 0, step->left, height);
    region += QRect(step->right, 0, width - step->right, height);
    // Between the strips the pixels move left; what scrolling brings in from the right lies in the
    // right strip.
    moved = QRect(step->left, 0, step->right + shift - step->left, height);
    // The frame stays where it is: its texts are drawn again where they are and where scrolling
    // moved their pixels to (its lines run along the scrolling or lie in the strips).
    // Event labels reach further right than the strips: each is painted again where it stands now
    // and over where the old one's pixels scrolled to.
    // (The boxes are the layout's advance widths; the ink may reach a few pixels beyond.)
    for (const auto& l : m_scene.eventLabels)
        region += QRect(QPoint(l.left - shift, l.top), QPoint(l.right, l.bottom)).adjusted(-3, -3, 3, 3);
    for (const auto& l : next.eventLabels)
        region += QRect(QPoint(l.left, l.top), QPoint(l.right, l.bottom)).adjusted(-3, -3, 3, 3);
    for (std::size_t i = 0; i < next.frameItems; ++i)
        if (next.items[i].kind == SceneItem::Kind::Text) {
            const QRect box = textBox(next.items[i]);
            region += box.united(box.translated(-shift, 0));
        }
    return region;
}

GraphView TrendGraph::view() const {
    GraphView view;
    view.live = m_live();
    view.scrollBarVisible = !m_c.ScrollBar1->isHidden();
    view.scrollBarPosition = m_c.ScrollBar1->value();
    view.liveScrollBack = m_view.liveScrollBack;
    view.selectedSample = m_view.selectedSample;
    view.liveTick = m_view.liveTick;
    return view;
}

void TrendGraph::addOverlay(const TextMetrics& metrics, const GraphOptions& options, QSize size,
                            GraphScene& scene) const {
    if (!m_overlay) return;
    m_overlay(GraphLayout(metrics).geometry(m_record, options, size.width(), size.height()), scene.viewStart,
              options, scene);
}

void TrendGraph::drawPicture(QPainter& painter, QSize size) const {
    GraphScene scene;
    const QtTextMetrics metrics(painter.font());
    GraphLayout(metrics).layoutScrollingView(m_record, options(), view(), size.width(), size.height(), scene);
    addOverlay(metrics, options(), size, scene);
    ScenePainter().draw(painter, scene);
}

void TrendGraph::install() {
    m_c.PaintBox1->installEventFilter(this);
    // Every paint covers the region it is asked for, so the window need not fill it with its
    // background first, and Qt may scroll the box's pixels.
    m_c.PaintBox1->setAttribute(Qt::WA_OpaquePaintEvent);
}

bool TrendGraph::eventFilter(QObject* watched, QEvent* event) {
    // The window's paint pass: the pixels move first, so that it paints the strips.
    if (watched == m_window && event->type() == QEvent::UpdateRequest) {
        scrollPending();
        return false;
    }
    if (watched == m_c.PaintBox1 && event->type() == QEvent::Paint) {
        QPainter painter(m_c.PaintBox1);
        if (m_record.readout) {
            // The box paints all its pixels itself (the window does not fill it first): during a
            // readout, when the graph draws nothing, it shows its parent's background.
            const QWidget* parent = m_c.PaintBox1->parentWidget();
            painter.fillRect(m_c.PaintBox1->rect(),
                             (parent ? parent : m_c.PaintBox1)->palette().color(QPalette::Window));
        }
        paintEvent(painter, static_cast<QPaintEvent*>(event)->region());
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace mirava
