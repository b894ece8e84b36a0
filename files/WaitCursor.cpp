/*
 * Pushes one override cursor and pops it at most once, in restore or the destructor; m_active
 * keeps Qt's cursor stack balanced.
 */
#include "files/WaitCursor.h"

#include <QCursor>
#include <QGuiApplication>

namespace mirava {

WaitCursor::WaitCursor() {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return;
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    m_active = true;
}

WaitCursor::~WaitCursor() {
    restore();
}

void WaitCursor::restore() {
    if (!m_active) return;
    QGuiApplication::restoreOverrideCursor();
    m_active = false;
}

} // namespace mirava
