// Dates of the script language: reals counting days since 30 December 1899,
// 00:00 on the universal time line, with the time of day as the fraction, and
// the one time-zone setting that decides whether dates are broken into
// calendar fields (and built from them) as local time or as UTC.
#pragma once

#include <cstdint>
#include <ctime>

constexpr uint8_t kTimezoneLocal = 0;
constexpr uint8_t kTimezoneUtc = 1;

// Local time at start; date_set_timezone switches it.
void Date_SetTimezone(uint8_t zone);
uint8_t Date_GetTimezone();

// The current time broken down by the time-zone setting.
std::tm Date_GetCurrentTm();
bool Date_IsLeapYear(int32_t year);
// Days in a month (1 to 12) of a year, February by the leap rule; 0 for another month.
int Date_DaysInMonth(int32_t month, int32_t year);
// Month 1..12, day within the month, year 1970 or later.
bool Date_IsValidDate(int32_t day, int32_t month, int32_t year);
// Seconds from 1 January 00:00 of the year to the given fields (month 1..12).
int64_t Date_SecondsOfYear(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second);

// Seconds since 1 January 1970 UTC to a date and back; the half second in the
// date makes the way back exact.
double Date_FromSeconds(int64_t seconds);
int64_t Date_ToSeconds(double date);
// The date's calendar fields, as UTC or local time; false for a time that
// cannot be broken down (anything before 1970 among others).
bool Date_BreakDown(double date, bool utc, std::tm* out);
// Calendar fields to seconds, as UTC or local time (the library normalises
// fields out of range); negative for a time before 1970 or one it cannot represent.
int64_t Date_SecondsOfFields(std::tm* fields, bool utc);

void Date_RegisterFunctions();
