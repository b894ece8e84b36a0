#pragma once

#include "graph/Colours.h"

#include <QColor>
#include <QPalette>
#include <QWidget>

namespace mirava {

inline QColor toQColor(Rgb c) {
    return QColor::fromRgb(static_cast<QRgb>(c));
}
inline Rgb toRgb(const QColor& c) {
    return static_cast<Rgb>(c.rgb() & 0xFFFFFFu);
}

/// Font colour of a label or panel.
inline Rgb fontColour(const QWidget* w) {
    return toRgb(w->palette().color(QPalette::WindowText));
}
inline void setFontColour(QWidget* w, Rgb c) {
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, toQColor(c));
    w->setPalette(p);
}
/// Background colour of a panel.
inline Rgb panelColour(const QWidget* w) {
    return toRgb(w->palette().color(QPalette::Window));
}
inline void setPanelColour(QWidget* w, Rgb c) {
    QPalette p = w->palette();
    p.setColor(QPalette::Window, toQColor(c));
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

} // namespace mirava
