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
    const int ascent = QFontMetrics(painter.font()).ascent();
    for (const SceneItem& item : scene.items) {
        painter.setPen(QPen(toQColor(item.colour), item.penWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        switch (item.kind) {
        case SceneItem::Kind::Line:
            painter.drawLine(item.a.x, item.a.y, item.b.x, item.b.y);
            break;
        case SceneItem::Kind::Polyline: {
            // A single point is only a move: nothing is drawn.
            if (item.count < 2) break;
            m_points.resize(item.count);
            for (int i = 0; i < item.count; ++i) {
                const ScenePoint& p = scene.points[static_cast<std::size_t>(item.first + i)];
                m_points[i] = QPoint(p.x, p.y);
            }
            painter.drawPolyline(m_points.constData(), item.count);
            break;
        }
        case SceneItem::Kind::Text:
            painter.drawText(item.a.x, item.a.y + ascent, QString::fromUtf8(item.text));
            break;
        }
    }
    painter.restore();
}

} // namespace mirava
