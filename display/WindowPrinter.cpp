#include "display/WindowPrinter.h"

#include "display/PrintLayout.h"

#include <QPainter>
#include <QPixmap>
#include <QPrintDialog>
#include <QPrinter>
#include <QWidget>

namespace mirava {

bool WindowPrinter::P1Click() {
    const QImage image = m_clientArea->grab().toImage();
    const PrintRect r = printTarget(m_printer.width(), m_printer.height(), image.width(), image.height());
    QPainter painter;
    if (!painter.begin(&m_printer)) return false;
    painter.drawImage(QRect(r.left, r.top, r.right - r.left, r.bottom - r.top), image);
    return painter.end();
}

void WindowPrinter::U1Click() {
    QPrintDialog dialog(&m_printer, m_clientArea);
    dialog.exec();
}

} // namespace mirava
