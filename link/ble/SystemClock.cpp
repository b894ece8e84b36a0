/*
 * Reads the local time once, so date and time of day cannot fall on different sides of midnight.
 */
#include "link/ble/SystemClock.h"

#include <QDateTime>

namespace mirava {

DateTime SystemClock::now() const {
    const QDateTime local = QDateTime::currentDateTime();
    // Day 0 is 1899-12-30, which makes 2025-01-01 day 45,658.
    const qint64 days = QDate(1899, 12, 30).daysTo(local.date());
    return fromMilliseconds(days * 86'400'000LL + local.time().msecsSinceStartOfDay());
}

} // namespace mirava
