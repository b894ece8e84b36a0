#include "display/TrendGraph.h"

#include "display/Panels.h"
#include "display/QtTextMetrics.h"
#include "record/MeasurementRecord.h"

#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QPaintEngine>
#include <QPalette>
#include <QWidget>
#include <QPainter>
#include <QRegion>
#include <QScrollBar>

#include <algorithm>
#include <climits>
#include <cstring>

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
    if (m_record.readout) return;
    if (m_view.wholeView) {
        m_canvasValid = false;
        painter.fillRect(QRect(QPoint(0, 0), size), Qt::white);
        if (m_entireDisplay) m_entireDisplay(painter, size);
        return;
    }
    const QtTextMetrics metrics(painter.font());
    const GraphOptions o = options();
    const GraphView v = view();
    GraphLayout(metrics).layoutScrollingView(m_record, o, v, size.width(), size.height(), m_scene);
    m_view.visibleCount = m_scene.visibleCount;
    // The kept picture covers the whole box; drawn directly, the scene goes on white.
    if (!paintOnCanvas(painter, size, o, v.live && !v.liveScrollBack)) {
        painter.fillRect(QRect(QPoint(0, 0), size), Qt::white);
        m_painter.draw(painter, m_scene);
    }

    m_panels.UpdateDataPanel();
    m_c.TimeLabel->setText(QString::fromStdString(m_scene.timeLabel));
    if (m_record.recordLength == 0) return;
    m_panels.UpdateMessagePanel();
    m_panels.UpdateBattPanel();
}

namespace {

bool touches(const std::vector<QRect>& rects, const QRect& box) {
    return std::any_of(rects.begin(), rects.end(), [&box](const QRect& r) { return r.intersects(box); });
}

// Pixels a line of the pen's width with square caps can cover, and a pixel more.
QRect lineBox(ScenePoint a, ScenePoint b, int penWidth) {
    const int m = penWidth + 1;
    return QRect(QPoint(std::min(a.x, b.x) - m, std::min(a.y, b.y) - m),
                 QPoint(std::max(a.x, b.x) + m, std::max(a.y, b.y) + m));
}

} // namespace

QRect TrendGraph::textBox(const QFontMetrics& metrics, const SceneItem& item) {
    auto it = m_textBoxes.find(item.text);
    if (it == m_textBoxes.end()) {
        // Its ink as the scene painter measures it, and a pixel more, drawn at (0, 0).
        const QRect box = metrics.boundingRect(QString::fromStdString(item.text))
                              .translated(0, metrics.ascent())
                              .adjusted(-2, -1, 2, 1);
        it = m_textBoxes.emplace(item.text, box).first;
    }
    return it->second.translated(item.a.x, item.a.y);
}

bool TrendGraph::paintOnCanvas(QPainter& painter, QSize size, const GraphOptions& options, bool following) {
    // Only where the picture lands pixel for pixel: one device pixel per pixel, moved by whole
    // pixels, on a device of the paint box's size.
    if (!m_incremental || ScenePainter::layerScale(painter) != 1 ||
        ScenePainter::devicePixels(*painter.device()) != size || size.isEmpty()) {
        m_canvasValid = false;
        return false;
    }
    // In the device's own pixel format where it has one of four bytes a pixel (a window's backing
    // store), so that putting the picture on it is a plain copy, not a conversion.
    QImage::Format format = QImage::Format_RGB32;
    if (const auto* image = dynamic_cast<const QImage*>(painter.paintEngine()->paintDevice());
        image && (image->format() == QImage::Format_ARGB32_Premultiplied || image->format() == QImage::Format_RGB32))
        format = image->format();
    // Twice the box's width: the picture is the window of it from m_origin, which scrolling moves
    // right; its pixels go back to the front only when the window reaches the end.
    const QSize canvasSize(2 * size.width(), size.height());
    if (m_canvas.size() != canvasSize || m_canvas.format() != format) {
        m_canvas = QImage(canvasSize, format);
        m_canvasValid = false;
        if (m_canvas.isNull()) return false;
    }
    CanvasKey key{options,
                  size,
                  painter.font(),
                  m_record.generation,
                  m_record.channelCount,
                  m_record.emphasised,
                  m_record.sensorCheck,
                  m_record.rateIndex,
                  m_record.accRangeIndex,
                  m_record.gyrRangeIndex,
                  following};
    const bool scrolled = following && m_canvasValid && key == m_canvasKey && scrollCanvas(painter.font());
    if (scrolled) {
        ++m_incrementalPaints;
    } else {
        m_origin = 0;
        QPainter canvas(&m_canvas);
        canvas.fillRect(QRect(QPoint(0, 0), size), Qt::white);
        canvas.setFont(painter.font());
        m_painter.draw(canvas, m_scene);
    }
    m_canvasKey = std::move(key);
    m_canvasValid = true;
    m_canvasStart = m_scene.viewStart;
    m_canvasCounts = m_record.sampleCount;
    ScenePainter::blit(painter, QPoint(0, 0), m_canvas, QRect(QPoint(m_origin, 0), size));
    return true;
}

bool TrendGraph::scrollCanvas(const QFont& font) {
    const int start = m_scene.viewStart;
    const int k = start - m_canvasStart;
    if (k < 0) return false;
    // The oldest end of the traces that grew since: every sample after it is new. A trace that did
    // not grow only moves with the view.
    int oldLast = INT_MAX;
    for (int ch = 0; ch < std::min(m_record.channelCount, kMaxChannels); ++ch) {
        const auto c = static_cast<std::size_t>(ch);
        if (m_record.sampleCount[c] < m_canvasCounts[c]) return false;
        if (m_record.sampleCount[c] > m_canvasCounts[c]) oldLast = std::min(oldLast, m_canvasCounts[c] - 1);
    }
    if (oldLast == INT_MAX || oldLast < start) return false;

    const QFontMetrics metrics(font);
    if (font != m_textBoxFont) {
        m_textBoxes.clear();
        m_textBoxFont = font;
    }
    // An event's "E" is centred on its line and a trace's pen reaches past its points: what lies
    // within this of a sample that left the view or of a new one is drawn afresh.
    const int reach = metrics.boundingRect(QStringLiteral("E")).width() + 4;
    const int x0 = GraphGeometry::kMargin;
    const int shift = GraphGeometry::kPixelsPerSample * k;
    const int left = x0 + reach;
    const int right = x0 + GraphGeometry::kPixelsPerSample * (oldLast - start) - reach;
    const int width = m_canvas.width() / 2;
    const int height = m_canvas.height();
    if (right <= left || right + shift > width) return false;

    // Scrolling moves the window; at the end of the picture the window's pixels go to the front.
    if (m_origin + shift + width > m_canvas.width()) {
        const auto bytes = static_cast<std::size_t>(width) * sizeof(QRgb);
        for (int y = 0; y < height; ++y) {
            auto* row = reinterpret_cast<QRgb*>(m_canvas.scanLine(y));
            std::memmove(row, row + m_origin, bytes);
        }
        m_origin = 0;
    }
    m_origin += shift;

    std::vector<QRect>& dirty = m_dirty;
    dirty.clear();
    dirty.emplace_back(0, 0, left, height);
    dirty.emplace_back(right, 0, width - right, height);
    // The frame stays where it is: its texts are drawn again where they are and where scrolling
    // moved their pixels to (its lines run along the scrolling or lie in the strips).
    for (std::size_t i = 0; i < m_scene.frameItems; ++i)
        if (m_scene.items[i].kind == SceneItem::Kind::Text) {
            const QRect box = textBox(metrics, m_scene.items[i]);
            dirty.push_back(box.united(box.translated(-shift, 0)));
        }

    // Every item that touches the dirty pixels, in the scene's order; a trace only with its runs of
    // segments that do.
    m_strip.clear();
    for (const SceneItem& item : m_scene.items) {
        switch (item.kind) {
        case SceneItem::Kind::Line:
            if (touches(dirty, lineBox(item.a, item.b, item.penWidth)))
                m_strip.line(item.a.x, item.a.y, item.b.x, item.b.y, item.colour, item.penWidth);
            break;
        case SceneItem::Kind::Text:
            if (touches(dirty, textBox(metrics, item))) m_strip.text(item.a.x, item.a.y, item.colour, item.text);
            break;
        case SceneItem::Kind::Polyline: {
            bool open = false;
            for (int i = 0; i + 1 < item.count; ++i) {
                const ScenePoint p = m_scene.points[static_cast<std::size_t>(item.first + i)];
                const ScenePoint q = m_scene.points[static_cast<std::size_t>(item.first + i + 1)];
                if (!touches(dirty, lineBox(p, q, item.penWidth))) {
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

    QPainter canvas(&m_canvas);
    canvas.translate(m_origin, 0);
    canvas.setFont(font);
    QRegion clip;
    for (const QRect& r : dirty)
        clip += r;
    canvas.setClipRegion(clip);
    for (const QRect& r : clip)
        canvas.fillRect(r, Qt::white);
    m_stripPainter.draw(canvas, m_strip);
    return true;
}

GraphView TrendGraph::view() const {
    GraphView view;
    view.live = m_live();
    view.scrollBarVisible = !m_c.ScrollBar1->isHidden();
    view.scrollBarPosition = m_c.ScrollBar1->value();
    view.liveScrollBack = m_view.liveScrollBack;
    view.selectedSample = m_view.selectedSample;
    return view;
}

void TrendGraph::drawPicture(QPainter& painter, QSize size) const {
    GraphScene scene;
    const QtTextMetrics metrics(painter.font());
    GraphLayout(metrics).layoutScrollingView(m_record, options(), view(), size.width(), size.height(), scene);
    ScenePainter().draw(painter, scene);
}

void TrendGraph::install() {
    m_c.PaintBox1->installEventFilter(this);
    // Every paint covers the whole box, so the window need not fill it with its background first.
    m_c.PaintBox1->setAttribute(Qt::WA_OpaquePaintEvent);
}

bool TrendGraph::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_c.PaintBox1 && event->type() == QEvent::Paint) {
        QPainter painter(m_c.PaintBox1);
        if (m_record.readout) {
            // The box paints all its pixels itself (the window does not fill it first): during a
            // readout, when the graph draws nothing, it shows its parent's background.
            const QWidget* parent = m_c.PaintBox1->parentWidget();
            painter.fillRect(m_c.PaintBox1->rect(),
                             (parent ? parent : m_c.PaintBox1)->palette().color(QPalette::Window));
        }
        PaintBox1Paint(painter, m_c.PaintBox1->size());
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace mirava
