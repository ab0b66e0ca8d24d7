/*
 * Converts between date reals, seconds since 1970 and calendar fields. Seconds are the middle form
 * in both directions: a date becomes seconds before it is broken down, and fields become seconds
 * before they become a date. The time-zone setting is the one shared state; Date_GetCurrentTm
 * applies it itself, while the other conversions are told by their caller whether to use UTC.
 */
#include "runner/library/date.h"

#include "runner/core/value_convert.h"

namespace {

// 25569 days from 30 December 1899 to 1 January 1970.
constexpr double kUnixEpochDays = 25569.0;
constexpr double kSecondsPerDay = 86400.0;

uint8_t g_timezone = kTimezoneLocal;

}  // namespace

void Date_SetTimezone(uint8_t zone) { g_timezone = zone == kTimezoneLocal ? kTimezoneLocal : kTimezoneUtc; }
uint8_t Date_GetTimezone() { return g_timezone; }

std::tm Date_GetCurrentTm() {
    const std::time_t now = std::time(nullptr);
    std::tm fields{};
    if (g_timezone == kTimezoneUtc) {
        gmtime_r(&now, &fields);
    } else {
        localtime_r(&now, &fields);
    }
    return fields;
}

bool Date_IsLeapYear(int32_t year) { return year % 4 == 0 && (year % 400 == 0 || year % 100 != 0); }

int Date_DaysInMonth(int32_t month, int32_t year) {
    static const int kLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    return month == 2 && Date_IsLeapYear(year) ? 29 : kLengths[month - 1];
}

bool Date_IsValidDate(int32_t day, int32_t month, int32_t year) {
    return month >= 1 && month <= 12 && day >= 1 && day <= Date_DaysInMonth(month, year) && year >= 1970;
}

int64_t Date_SecondsOfYear(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second) {
    // 1 March 2024 at 00:00 gives 0 + 31 + 29 = 60 days, or 5184000 seconds.
    int64_t days = int64_t{day} - 1;
    for (int32_t m = 1; m < month && m <= 12; ++m) days += Date_DaysInMonth(m, year);
    return second + 60 * (minute + 60 * (hour + 24 * days));
}

double Date_FromSeconds(int64_t seconds) {
    // Second 1 is stored as 1.5 seconds, so a small rounding error on the way back still truncates
    // to 1 and not to 0.
    return (static_cast<double>(seconds) + 0.5) / kSecondsPerDay + kUnixEpochDays;
}

int64_t Date_ToSeconds(double date) {
    // NaN and out-of-range dates become the most negative count, which no break-down accepts.
    return Real_TruncInt64((date - kUnixEpochDays) * kSecondsPerDay);
}

bool Date_BreakDown(double date, bool utc, std::tm* out) {
    const int64_t seconds = Date_ToSeconds(date);
    if (seconds < 0) return false;
    const std::time_t t = static_cast<std::time_t>(seconds);
    return (utc ? gmtime_r(&t, out) : localtime_r(&t, out)) != nullptr;
}

int64_t Date_SecondsOfFields(std::tm* fields, bool utc) {
    // Both library calls also rewrite the caller's fields into their normal ranges.
    return static_cast<int64_t>(utc ? timegm(fields) : std::mktime(fields));
}
