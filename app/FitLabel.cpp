#include "app/FitLabel.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>

namespace mirava {

QFont FitLabel::fittedFont() const {
    QFont f = font();
    const int width = contentsRect().width();
    int px = QFontInfo(f).pixelSize();
    while (px > kMinPixelSize && QFontMetrics(f).horizontalAdvance(text()) > width) {
        f.setPixelSize(--px);
    }
    return f;
}

void FitLabel::paintEvent(QPaintEvent* e) {
    QFrame::paintEvent(e);
    QPainter p(this);
    p.setFont(fittedFont());
    p.setPen(palette().color(foregroundRole()));
    p.drawText(contentsRect(), static_cast<int>(alignment()) | Qt::TextSingleLine, text());
}

} // namespace mirava
