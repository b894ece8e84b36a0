#pragma once

#include <QColor>
#include <QFrame>
#include <QPalette>

namespace mirava {

/// The designer's sunken border, 2 pixels wide: darker on the top and left, lighter on the bottom
/// and right. The style's light edge is white, which vanishes on a white panel, so a light grey
/// is used that shows on white and on the window's background alike.
inline void setSunkenBorder(QFrame* frame) {
    frame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    frame->setLineWidth(2);
    QPalette p = frame->palette();
    p.setColor(QPalette::Dark, QColor(0x80, 0x80, 0x80));
    p.setColor(QPalette::Light, QColor(0xC8, 0xC8, 0xC8));
    frame->setPalette(p);
}

} // namespace mirava
