/*
 * Renders a monitor cell from the description it is given, fill first and text over it. Font, pen
 * and size are changed between save and restore, and the text is translated before it is measured,
 * so centring uses the width actually drawn.
 */
#include "link/MonitorCellPainter.h"

#include <QColor>
#include <QCoreApplication>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QRect>
#include <QString>

namespace mirava {

void paintMonitorCell(QPainter& painter, const QRect& rect, const MonitorCell& cell) {
    if (!cell.drawn) return;
    painter.save();
    if (cell.fill) painter.fillRect(rect, QColor::fromRgb(*cell.fill));
    if (!cell.text.empty()) {
        QFont font = painter.font();
        font.setPointSize(cell.pointSize);
        font.setBold(cell.bold);
        painter.setFont(font);
        painter.setPen(QColor::fromRgb(cell.textColour));
        // The texts of the grid are the Japanese sources; numbers pass unchanged.
        const QString text = QCoreApplication::translate("MonitorGrid", cell.text.c_str());
        // Measured for the painter's own device, whose resolution sets the pixel size of a
        // point-sized font.
        const QFontMetrics metrics(font, painter.device());
        const TextOrigin origin = centredTextOrigin(rect.left(), rect.top(), rect.width(), rect.height(),
                                                    metrics.horizontalAdvance(text), metrics.height());
        // drawText expects the baseline, not the top edge: with a top of 4 and an ascent of 9 the
        // text is drawn at 13.
        painter.drawText(origin.x, origin.y + metrics.ascent(), text);
    }
    painter.restore();
}

} // namespace mirava
