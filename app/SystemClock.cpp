/*
 * Converts the computer's local time to a DateTime; one reading supplies date and time, so
 * midnight cannot split them.
 */
#include "app/SystemClock.h"

#include <QDateTime>

namespace mirava {

DateTime SystemClock::now() const {
    const QDateTime t = QDateTime::currentDateTime();
    const QDate d = t.date();
    const QTime tm = t.time();
    return encodeDateTime({d.year(), d.month(), d.day(), tm.hour(), tm.minute(), tm.second(), tm.msec()})
        .value_or(0.0);
}

} // namespace mirava
