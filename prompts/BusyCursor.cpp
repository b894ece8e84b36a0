/*
 * Pushes a wait cursor onto Qt's override stack and pops it at most once, by restore or the
 * destructor, so nested guards stay balanced.
 */
#include "prompts/BusyCursor.h"

#include <QCursor>
#include <QGuiApplication>

namespace mirava {

BusyCursor::BusyCursor() {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return;
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    m_active = true;
}

BusyCursor::~BusyCursor() {
    restore();
}

void BusyCursor::restore() {
    if (!m_active) return;
    QGuiApplication::restoreOverrideCursor();
    m_active = false;
}

} // namespace mirava
