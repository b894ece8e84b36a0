#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace mirava {

/// A point in local time as days since 1899-12-30 00:00; the fraction is the time of day.
/// This is the date-time of the sensor protocol's host program and of the record: it keeps the
/// value a plain double so sample records stay small and trivially copyable.
using DateTime = double;

constexpr double kMsPerDay = 86'400'000.0;

/// Broken-down civil date and time. Month 1..12, day 1..31, hour 0..23, minute and second 0..59,
/// msec 0..999.
struct DateTimeParts {
    int year = 1899;
    int month = 12;
    int day = 30;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int msec = 0;
};

/// The date-time rounded to whole milliseconds since the epoch (1899-12-30 00:00:00.000).
std::int64_t toMilliseconds(DateTime t);
/// The date-time of a whole number of milliseconds since the epoch.
DateTime fromMilliseconds(std::int64_t ms);

/// t + ms, computed on whole milliseconds so that repeated offsets never drift and an elapsed time
/// of any length (also beyond 24 hours) is added exactly.
DateTime addMilliseconds(DateTime t, std::int64_t ms);

/// The date-time of a civil date and time, or nothing when the parts do not name an existing
/// moment (31 February, hour 24, ...).
std::optional<DateTime> encodeDateTime(const DateTimeParts& p);

/// The civil date and time of t, to the millisecond.
DateTimeParts decodeDateTime(DateTime t);

/// The default date-time text of the program: "yyyy/MM/dd H:mm:ss" (for example
/// "2020/10/20 9:04:05").
std::string formatDateTime(DateTime t);

/// Days in a month of a year of the Gregorian calendar.
int daysInMonth(int year, int month);

} // namespace mirava
