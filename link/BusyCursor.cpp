/*
 * Qt stacks override cursors, so setting is skipped while one exists and restoring drains the
 * stack; event processing is wrapped alongside.
 */
#include "link/BusyCursor.h"

#include <QApplication>
#include <QCursor>

namespace mirava {

void showBusyCursor() {
    if (!QApplication::overrideCursor()) QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

void showNormalCursor() {
    while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
}

void processPendingEvents() { QCoreApplication::processEvents(); }

} // namespace mirava
