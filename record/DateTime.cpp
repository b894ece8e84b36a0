/*
 * Converts between day-count doubles, whole milliseconds and civil dates. Conversions meet at a
 * 64-bit millisecond count from 1899-12-30: encodeDateTime builds one from checked parts,
 * decodeDateTime splits one, and addMilliseconds adds to one. Both directions clamp the count to
 * the same range, and splitting uses floor division so that times before the epoch still have a
 * time of day counted forward from midnight.
 */
#include "record/DateTime.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace mirava {

namespace {

// Days from 1970-01-01 to a civil date (proleptic Gregorian), after H. Hinnant's algorithm.
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // January and February count as the end of the previous year, which puts the leap day last; 1
    // March is then day 0 and 1 January day 306.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 146097 is the number of days in 400 years, 719468 the days from 1 March of year 0 to
    // 1970-01-01.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civilFromDays(std::int64_t z, int& y, int& m, int& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    // mp counts months from March, so 10 and 11 are January and February, which belong to the next
    // calendar year.
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2));
}

// 1899-12-30 counted from 1970-01-01.
constexpr std::int64_t kEpochDays = -25569;
constexpr std::int64_t kMsPerDayInt = 86'400'000;

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    // Division truncates towards zero, so -1 ms would fall on day 0; stepping down gives day -1
    // with 86,399,999 ms left.
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

} // namespace

std::int64_t toMilliseconds(DateTime t) {
    // Kept to the years 0001 to 9999 (NaN reads as the epoch), so that no arithmetic on the result
    // can overflow whatever a damaged file or journal held.
    constexpr double kFirst = -693593.0, kLast = 2958466.0;
    // The negated test also catches NaN, for which the comparison is false.
    if (!(t >= kFirst)) t = std::isnan(t) ? 0.0 : kFirst;
    if (t > kLast) t = kLast;
    return std::llround(t * kMsPerDay);
}

DateTime fromMilliseconds(std::int64_t ms) {
    // Kept to the years toMilliseconds keeps (a damaged journal can hold any number): no overflow.
    constexpr std::int64_t kFirstMs = -693593LL * 86'400'000LL, kLastMs = 2958466LL * 86'400'000LL;
    ms = std::clamp(ms, kFirstMs, kLastMs);
    // Whole days and the time of day are converted apart so the fraction keeps full precision.
    const std::int64_t days = floorDiv(ms, kMsPerDayInt);
    const std::int64_t rest = ms - days * kMsPerDayInt;
    return static_cast<double>(days) + static_cast<double>(rest) / kMsPerDay;
}

DateTime addMilliseconds(DateTime t, std::int64_t ms) {
    // Clamping the offset to 2^52 keeps the sum far inside 64 bits before fromMilliseconds limits
    // it.
    constexpr std::int64_t kLimit = std::int64_t{1} << 52;
    return fromMilliseconds(toMilliseconds(t) + std::clamp(ms, -kLimit, kLimit));
}

int daysInMonth(int year, int month) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

std::optional<DateTime> encodeDateTime(const DateTimeParts& p) {
    if (p.year < 1 || p.year > 9999 || p.month < 1 || p.month > 12 || p.day < 1 ||
        p.day > daysInMonth(p.year, p.month) || p.hour < 0 || p.hour > 23 || p.minute < 0 || p.minute > 59 ||
        p.second < 0 || p.second > 59 || p.msec < 0 || p.msec > 999)
        return std::nullopt;
    const std::int64_t days = daysFromCivil(p.year, static_cast<unsigned>(p.month), static_cast<unsigned>(p.day)) -
                              kEpochDays;
    const std::int64_t msOfDay = ((p.hour * 60LL + p.minute) * 60LL + p.second) * 1000LL + p.msec;
    return fromMilliseconds(days * kMsPerDayInt + msOfDay);
}

DateTimeParts decodeDateTime(DateTime t) {
    // Rounding comes first, so a time within half a millisecond before midnight carries into the
    // next day instead of giving 1000 ms.
    const std::int64_t ms = toMilliseconds(t);
    const std::int64_t days = floorDiv(ms, kMsPerDayInt);
    std::int64_t rest = ms - days * kMsPerDayInt;
    DateTimeParts p;
    civilFromDays(days + kEpochDays, p.year, p.month, p.day);
    p.msec = static_cast<int>(rest % 1000);
    rest /= 1000;
    p.second = static_cast<int>(rest % 60);
    rest /= 60;
    p.minute = static_cast<int>(rest % 60);
    p.hour = static_cast<int>(rest / 60);
    return p;
}

// Milliseconds are cut off, not rounded: 9:04:05.999 prints as 9:04:05.
std::string formatDateTime(DateTime t) {
    const DateTimeParts p = decodeDateTime(t);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d/%02d/%02d %d:%02d:%02d", p.year, p.month, p.day, p.hour, p.minute,
                  p.second);
    return buf;
}

} // namespace mirava
