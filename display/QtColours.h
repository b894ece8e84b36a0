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
/// Whether the widget's own palette already gives the role this colour in every group (setting it
/// again would change nothing, yet costs a palette resolution).
inline bool hasOwnColour(const QWidget* w, QPalette::ColorRole role, const QColor& c) {
    const QPalette& p = w->palette();
    return w->testAttribute(Qt::WA_SetPalette) && p.color(QPalette::Active, role) == c &&
           p.color(QPalette::Inactive, role) == c && p.color(QPalette::Disabled, role) == c;
}
inline void setFontColour(QWidget* w, Rgb c) {
    if (hasOwnColour(w, QPalette::WindowText, toQColor(c))) return;
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, toQColor(c));
    w->setPalette(p);
}
/// Background colour of a panel.
inline Rgb panelColour(const QWidget* w) {
    return toRgb(w->palette().color(QPalette::Window));
}
inline void setPanelColour(QWidget* w, Rgb c) {
    if (w->autoFillBackground() && hasOwnColour(w, QPalette::Window, toQColor(c))) return;
    QPalette p = w->palette();
    p.setColor(QPalette::Window, toQColor(c));
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

} // namespace mirava
