/*
 * Draws a label's text so that it fits, by breaking it in two or by shrinking the font. lines()
 * decides on the break first, and fittedFont() shrinks only when it returns a single line. Both
 * are worked out anew at each paint, so they follow the label's size.
 */
#include "app/FitLabel.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QPainter>

namespace mirava {

QStringList FitLabel::lines() const {
    const QString t = text();
    const QFontMetrics fm(font());
    const QRect room = contentsRect();
    if (fm.horizontalAdvance(t) <= room.width() || 2 * fm.height() > room.height()) return {t};
    // The longest first line that fits, if the rest fits on the second.
    for (qsizetype i = t.lastIndexOf(u' '); i > 0; i = t.lastIndexOf(u' ', i - 1)) {
        const QString first = t.left(i);
        if (fm.horizontalAdvance(first) > room.width()) continue;
        const QString second = t.mid(i + 1);
        if (fm.horizontalAdvance(second) <= room.width()) return {first, second};
        // An earlier break would only make the second line longer, so the search ends here.
        break;
    }
    return {t};
}

QFont FitLabel::fittedFont() const {
    QFont f = font();
    if (lines().size() > 1) return f;
    const int width = contentsRect().width();
    // QFont::pixelSize() is -1 for a font set in points; QFontInfo gives the size in pixels.
    int px = QFontInfo(f).pixelSize();
    while (px > kMinPixelSize && QFontMetrics(f).horizontalAdvance(text()) > width) {
        f.setPixelSize(--px);
    }
    return f;
}

void FitLabel::paintEvent(QPaintEvent* e) {
    // Draws the frame only: QLabel's own paintEvent would draw the text as well.
    QFrame::paintEvent(e);
    QPainter p(this);
    p.setFont(fittedFont());
    p.setPen(palette().color(foregroundRole()));
    const QStringList shown = lines();
    if (shown.size() > 1)
        p.drawText(contentsRect(), static_cast<int>(alignment()), shown.join(u'\n'));
    else
        p.drawText(contentsRect(), static_cast<int>(alignment()) | Qt::TextSingleLine, text());
}

} // namespace mirava
