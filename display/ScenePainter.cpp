#include "display/ScenePainter.h"

#include "display/QtColours.h"

#include <QAbstractEventDispatcher>
#include <QFontMetrics>
#include <QPaintEngine>
#include <QPainter>
#include <QPen>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace mirava {

namespace {

constexpr std::size_t kMaxHeldBands = 8;

QRgb opaque(Rgb c) { return 0xFF000000u | (static_cast<QRgb>(c) & 0xFFFFFFu); }

bool wholePixels(double v) { return v == std::floor(v); }

} // namespace

const ScenePainter::Text& ScenePainter::text(const std::string& utf8) {
    auto it = m_texts.find(utf8);
    if (it == m_texts.end()) {
        const QString s = QString::fromUtf8(utf8);
        Text t;
        t.text = QStaticText(s);
        t.text.setTextFormat(Qt::PlainText);
        t.text.setPerformanceHint(QStaticText::AggressiveCaching);
        t.text.prepare(QTransform(), m_textFont);
        // The bounding rectangle covers at least the pixels the text covers; it is relative to the
        // baseline, which lies an ascent below the top left that the text is drawn at.
        const QFontMetrics metrics(m_textFont);
        const QRect ink = metrics.boundingRect(s).translated(0, metrics.ascent()).adjusted(-1, 0, 1, 0);
        t.ink = {ink.left(), ink.top(), ink.right() + 1, ink.bottom() + 1};
        QTextLayout layout(s, m_textFont);
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        const QList<QGlyphRun> runs = layout.glyphRuns();
        if (runs.size() == 1) {
            t.glyphs = runs.front().glyphIndexes();
            t.places = runs.front().positions();
            t.font = runs.front().rawFont();
        }
        it = m_texts.emplace(utf8, std::move(t)).first;
    }
    return it->second;
}

int ScenePainter::layerScale(const QPainter& painter) {
    const QPaintEngine* engine = painter.paintEngine();
    const QPaintDevice* device = painter.device();
    const QTransform t = painter.deviceTransform();
    if (!engine || engine->type() != QPaintEngine::Raster || t.type() > QTransform::TxScale || t.m11() != t.m22() ||
        !wholePixels(t.dx()) || !wholePixels(t.dy()) || painter.opacity() != 1.0 ||
        painter.compositionMode() != QPainter::CompositionMode_SourceOver || !device || device->width() <= 0 ||
        device->height() <= 0)
        return 0;
    // A whole scale (a screen of two device pixels per pixel, say): a line of the scene covers the
    // pixels of the same line in device pixels, its ends and pen width multiplied.
    for (int scale = 1; scale <= kMaxLayerScale; ++scale)
        if (t.m11() == scale) return scale;
    return 0;
}

bool ScenePainter::layerPays(const QPainter& painter, const GraphScene& scene, std::size_t first, std::size_t end) {
    if (!layerAllowed(painter)) return false;
    const int scale = layerScale(painter);
    const auto weight = [scale](ScenePoint a, ScenePoint b) {
        const std::int64_t length = std::max(std::abs(std::int64_t{b.x} - a.x), std::abs(std::int64_t{b.y} - a.y));
        return 1 + length * scale / kLineLengthPerLine;
    };
    std::int64_t lines = 0;
    for (std::size_t k = first; k < end; ++k) {
        const SceneItem& item = scene.items[k];
        if (item.kind == SceneItem::Kind::Line) {
            lines += weight(item.a, item.b);
        } else if (item.kind == SceneItem::Kind::Polyline) {
            for (int i = 0; i + 1 < item.count; ++i)
                lines += weight(scene.points[static_cast<std::size_t>(item.first + i)],
                                scene.points[static_cast<std::size_t>(item.first + i + 1)]);
        } else {
            lines += 1;
        }
    }
    const QSize pixels = devicePixels(*painter.device());
    return lines * kPixelsPerLineForLayer >= static_cast<std::int64_t>(pixels.width()) * pixels.height();
}

QSize ScenePainter::devicePixels(const QPaintDevice& device) {
    // Images and pixmaps count their own pixels; widgets count in the pixels of the scene.
    if (device.devType() == QInternal::Image || device.devType() == QInternal::Pixmap)
        return {device.width(), device.height()};
    const qreal ratio = device.devicePixelRatio();
    return {qRound(device.width() * ratio), qRound(device.height() * ratio)};
}

void ScenePainter::blit(QPainter& painter, QPoint at, const QImage& image, const QRect& source) {
    const QPointF origin = painter.deviceTransform().map(QPointF(at));
    StrokeLayer::blitToDevice(painter, QPoint(qRound(origin.x()), qRound(origin.y())), image, source);
}

void ScenePainter::draw(QPainter& painter, const GraphScene& scene, std::size_t first, std::size_t end) {
    end = std::min(end, scene.items.size());
    if (first >= end) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBackgroundMode(Qt::TransparentMode);
    painter.setBrush(Qt::NoBrush);
    if (painter.font() != m_textFont) {
        m_texts.clear();
        m_textFont = painter.font();
    }
    if (m_mode == Mode::Layered ? layerAllowed(painter) : m_mode == Mode::Automatic && layerPays(painter, scene, first, end))
        drawLayered(painter, scene, first, end);
    else
        drawStroked(painter, scene, first, end);
    painter.restore();
}

void ScenePainter::drawStroked(QPainter& painter, const GraphScene& scene, std::size_t first, std::size_t end) {
    for (std::size_t k = first; k < end; ++k) {
        const SceneItem& item = scene.items[k];
        // A trace is stroked segment by segment with square caps, which close the joins: stroking it
        // as one path costs far more for a column-reduced trace, whose many reversals make the
        // outline self-intersect.
        painter.setPen(QPen(toQColor(item.colour), item.penWidth, Qt::SolidLine, Qt::SquareCap));
        switch (item.kind) {
        case SceneItem::Kind::Line:
            painter.drawLine(item.a.x, item.a.y, item.b.x, item.b.y);
            break;
        case SceneItem::Kind::Polyline: {
            // A single point is only a move: nothing is drawn.
            if (item.count < 2) break;
            m_segments.resize(item.count - 1);
            for (int i = 0; i + 1 < item.count; ++i) {
                const ScenePoint& p = scene.points[static_cast<std::size_t>(item.first + i)];
                const ScenePoint& q = scene.points[static_cast<std::size_t>(item.first + i + 1)];
                m_segments[i] = QLine(p.x, p.y, q.x, q.y);
            }
            painter.drawLines(m_segments.constData(), static_cast<int>(m_segments.size()));
            break;
        }
        case SceneItem::Kind::Text:
            painter.drawStaticText(item.a.x, item.a.y, text(item.text).text);
            break;
        }
    }
}

ScenePainter::~ScenePainter() = default;

void ScenePainter::drawLayered(QPainter& painter, const GraphScene& scene, std::size_t first, std::size_t end) {
    m_scale = layerScale(painter);
    m_dx = static_cast<int>(painter.deviceTransform().dx());
    m_dy = static_cast<int>(painter.deviceTransform().dy());
    if (!m_layer.begin(devicePixels(*painter.device()))) {
        // No memory for a layer of this size: the lines are stroked directly.
        drawStroked(painter, scene, first, end);
        return;
    }
    m_held.clear();
    m_heldBands.clear();
    for (std::size_t k = first; k < end; ++k) {
        const SceneItem& item = scene.items[k];
        const QRgb colour = opaque(item.colour);
        switch (item.kind) {
        case SceneItem::Kind::Line:
            layerLine(painter, item.a.x, item.a.y, item.b.x, item.b.y, item.penWidth, colour);
            break;
        case SceneItem::Kind::Polyline:
            for (int i = 0; i + 1 < item.count; ++i) {
                const ScenePoint& p = scene.points[static_cast<std::size_t>(item.first + i)];
                const ScenePoint& q = scene.points[static_cast<std::size_t>(item.first + i + 1)];
                layerLine(painter, p.x, p.y, q.x, q.y, item.penWidth, colour);
            }
            break;
        case SceneItem::Kind::Text: {
            const Text& t = text(item.text);
            m_held.push_back({&t, item.a.x, item.a.y, colour});
            // Where the text can cover, in device pixels, with a device pixel to spare each side.
            const PixelBox logical = t.ink.moved(item.a.x, item.a.y);
            const int m = m_scale - 1;
            const PixelBox ink{logical.left * m_scale + m_dx - m, logical.top * m_scale + m_dy - m,
                               logical.right * m_scale + m_dx + m, logical.bottom * m_scale + m_dy + m};
            auto band = std::find_if(m_heldBands.begin(), m_heldBands.end(), [&ink](const PixelBox& b) {
                return b.top == ink.top && b.bottom == ink.bottom;
            });
            if (band != m_heldBands.end())
                *band |= ink;
            else if (m_heldBands.size() < kMaxHeldBands)
                m_heldBands.push_back(ink);
            else
                flush(painter); // too scattered to keep track of: draw what there is
            break;
        }
        }
    }
    flush(painter);
    // Only a thread with an event loop can run the timer; elsewhere the layer stays until the
    // painter goes.
    if (!QAbstractEventDispatcher::instance()) return;
    if (!m_releaseLayer) {
        m_releaseLayer = std::make_unique<QTimer>();
        m_releaseLayer->setSingleShot(true);
        QObject::connect(m_releaseLayer.get(), &QTimer::timeout, [this] { m_layer.releasePixels(); });
    }
    m_releaseLayer->start(m_keepLayerMs);
}

void ScenePainter::layerLine(QPainter& painter, int x1, int y1, int x2, int y2, int penWidth, QRgb colour) {
    const int k = m_scale;
    const auto add = [&] {
        return m_layer.add(x1 * k + m_dx, y1 * k + m_dy, x2 * k + m_dx, y2 * k + m_dy, penWidth * k, colour,
                           m_heldBands);
    };
    // A dot is the one line QPainter draws otherwise when scaled (twice as wide as high): it
    // goes to QPainter like a line beyond the paint box.
    StrokeLayer::Added added =
        k != 1 && x1 == x2 && y1 == y2 ? StrokeLayer::Added::Outside : add();
    if (added == StrokeLayer::Added::Blocked) {
        // It would cover a held text, which must come first.
        flush(painter);
        added = add();
    }
    if (added == StrokeLayer::Added::Yes) return;
    // Reaching beyond the paint box (QPainter clips it its own way), or a scaled dot.
    flush(painter);
    painter.setPen(QPen(QColor::fromRgb(colour), penWidth, Qt::SolidLine, Qt::SquareCap));
    painter.drawLine(x1, y1, x2, y2);
}

void ScenePainter::flush(QPainter& painter) {
    m_layer.flush(painter);
    for (std::size_t i = 0; i < m_held.size();) {
        const HeldText& t = m_held[i];
        painter.setPen(QColor::fromRgb(t.colour));
        // Repeats of a text in one colour go as one glyph run; its glyphs are drawn in order, each
        // blended over the ones before as separate texts would be.
        std::size_t end = i + 1;
        while (end < m_held.size() && m_held[end].text == t.text && m_held[end].colour == t.colour)
            ++end;
        if (end - i < 2 || t.text->glyphs.isEmpty()) {
            painter.drawStaticText(t.x, t.y, t.text->text);
            ++i;
            continue;
        }
        m_runGlyphs.clear();
        m_runPlaces.clear();
        for (std::size_t k = i; k < end; ++k) {
            m_runGlyphs.append(t.text->glyphs);
            for (const QPointF& p : t.text->places)
                m_runPlaces.append(p + QPointF(m_held[k].x, m_held[k].y));
        }
        m_run.setRawFont(t.text->font);
        m_run.setGlyphIndexes(m_runGlyphs);
        m_run.setPositions(m_runPlaces);
        painter.drawGlyphRun(QPointF(0, 0), m_run);
        i = end;
    }
    m_held.clear();
    m_heldBands.clear();
}

} // namespace mirava
