#include "display/ScenePainter.h"

#include "display/QtColours.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPen>

namespace mirava {

void ScenePainter::draw(QPainter& painter, const GraphScene& scene) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBackgroundMode(Qt::TransparentMode);
    painter.setBrush(Qt::NoBrush);
    if (painter.font() != m_textFont) {
        m_texts.clear();
        m_textFont = painter.font();
    }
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
        {
            auto it = m_texts.find(item.text);
            if (it == m_texts.end()) {
                QStaticText t(QString::fromUtf8(item.text));
                t.setTextFormat(Qt::PlainText);
                t.setPerformanceHint(QStaticText::AggressiveCaching);
                t.prepare(QTransform(), m_textFont);
                it = m_texts.emplace(item.text, t).first;
            }
            painter.drawStaticText(item.a.x, item.a.y, it->second);
        }
            break;
        }
    }
    painter.restore();
}

} // namespace mirava
