/*
 * Shows a framed caption whose colours live in the widget's palette: each setter copies the
 * palette, changes one role and sets it back, and the getters read the same role. The corner text
 * is a child label, created at the first setCornerText() and moved back to the right edge on every
 * resize.
 */
#include "app/CaptionPanel.h"

namespace mirava {

CaptionPanel::CaptionPanel(const QString& caption, QWidget* parent) : QLabel(caption, parent) {
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setAlignment(Qt::AlignCenter);
    // A child widget does not paint its Window colour by default, so setColor() would have no
    // visible effect without this.
    setAutoFillBackground(true);
}

void CaptionPanel::setColor(const QColor& c) {
    QPalette p = palette();
    p.setColor(QPalette::Window, c);
    setPalette(p);
}

QColor CaptionPanel::color() const {
    return palette().color(QPalette::Window);
}

void CaptionPanel::setFontColor(const QColor& c) {
    QPalette p = palette();
    p.setColor(QPalette::WindowText, c);
    setPalette(p);
}

QColor CaptionPanel::fontColor() const {
    return palette().color(QPalette::WindowText);
}

void CaptionPanel::setCornerText(const QString& text) {
    if (!m_corner) {
        m_corner = new QLabel(this);
        m_corner->setAlignment(Qt::AlignRight | Qt::AlignTop);
        QFont f = m_corner->font();
        f.setBold(false);
        f.setPixelSize(11);
        m_corner->setFont(f);
        // The corner text keeps the default text colour when the caption is recoloured.
        QPalette p = m_corner->palette();
        p.setColor(QPalette::WindowText, Qt::black);
        m_corner->setPalette(p);
    }
    m_corner->setText(text);
    // Sized before it is moved, because x depends on its width: a 20 pixel label in a 100 pixel
    // panel lands at 77.
    m_corner->adjustSize();
    m_corner->move(width() - m_corner->width() - 3, 2);
}

QString CaptionPanel::cornerText() const {
    return m_corner ? m_corner->text() : QString();
}

void CaptionPanel::resizeEvent(QResizeEvent* e) {
    QLabel::resizeEvent(e);
    if (m_corner) m_corner->move(width() - m_corner->width() - 3, 2);
}

} // namespace mirava
