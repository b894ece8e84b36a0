#include "display/ScenePainter.h"

#include "display/QtColours.h"

#include <QFontMetrics>
#include <QPaintEngine>
#include <QPainter>
#include <QPen>
#include <QTextLayout>

#include <cmath>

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

bool ScenePainter::layerAllowed(const QPainter& painter) {
    const QPaintEngine* engine = painter.paintEngine();
    const QTransform t = painter.deviceTransform();
    return engine && engine->type() == QPaintEngine::Raster && t.type() <= QTransform::TxTranslate &&
           wholePixels(t.dx()) && wholePixels(t.dy()) && painter.opacity() == 1.0 &&
           painter.compositionMode() == QPainter::CompositionMode_SourceOver && painter.device() &&
           painter.device()->width() > 0 && painter.device()->height() > 0;
}

void ScenePainter::draw(QPainter& painter, const GraphScene& scene) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBackgroundMode(Qt::TransparentMode);
    painter.setBrush(Qt::NoBrush);
    if (painter.font() != m_textFont) {
        m_texts.clear();
        m_textFont = painter.font();
    }
    if (m_mode == Mode::Automatic && layerAllowed(painter))
        drawLayered(painter, scene);
    else
        drawStroked(painter, scene);
    painter.restore();
}

void ScenePainter::drawStroked(QPainter& painter, const GraphScene& scene) {
    for (const SceneItem& item : scene.items) {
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

void ScenePainter::drawLayered(QPainter& painter, const GraphScene& scene) {
    if (!m_layer.begin(QSize(painter.device()->width(), painter.device()->height()))) {
        drawStroked(painter, scene);
        return;
    }
    m_held.clear();
    m_heldBands.clear();
    for (const SceneItem& item : scene.items) {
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
            const PixelBox ink = t.ink.moved(item.a.x, item.a.y);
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
}

void ScenePainter::layerLine(QPainter& painter, int x1, int y1, int x2, int y2, int penWidth, QRgb colour) {
    StrokeLayer::Added added = m_layer.add(x1, y1, x2, y2, penWidth, colour, m_heldBands);
    if (added == StrokeLayer::Added::Blocked) {
        // It would cover a held text, which must come first.
        flush(painter);
        added = m_layer.add(x1, y1, x2, y2, penWidth, colour, m_heldBands);
    }
    if (added == StrokeLayer::Added::Yes) return;
    // Reaching beyond the paint box: QPainter clips it its own way.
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
