// The date builtins: current time, dates from calendar fields, validity,
// arithmetic by calendar units, fields, spans, comparisons, texts and the
// time-zone setting. Dates are plain reals (see date.h).
#include <algorithm>
#include <climits>
#include <cmath>

#include "runner/core/argument_getters.h"
#include "runner/core/error_report.h"
#include "runner/core/value.h"
#include "runner/core/value_convert.h"
#include "runner/library/builtin_table.h"
#include "runner/library/date.h"
#include "runner/library/user_locale.h"

namespace {

// Asked anew at each call, so a change of setting also affects dates made earlier: a date real
// carries no zone of its own.
inline bool UseUtc() { return Date_GetTimezone() != kTimezoneLocal; }

// The tm fields are ints while the sums are made in 64 bits; a month of INT32_MIN less 1 stays at
// INT_MIN instead of wrapping.
inline int ClampToInt(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, INT_MIN, INT_MAX)); }

bool ValidTime(int32_t hour, int32_t minute, int32_t second) {
    // Second 60 is refused, although a tm can hold it for a leap second.
    return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59;
}

// Calendar fields to a date; a time before 1970 (or one the library cannot
// represent) ends the run.
double DateOfFields(int64_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second) {
    // The fields are not range-checked here: hour 25 on the 3rd is carried to 01:00 on the 4th.
    // Acceptance depends on the resulting seconds alone.
    std::tm fields{};
    fields.tm_sec = second;
    fields.tm_min = minute;
    fields.tm_hour = hour;
    fields.tm_mday = day;
    // A tm counts months from 0 and years from 1900, so March 2024 is month 2 of year 124.
    fields.tm_mon = ClampToInt(int64_t{month} - 1);
    fields.tm_year = ClampToInt(year - 1900);
    fields.tm_isdst = -1;  // the library decides
    // The setting decides which instant the fields mean. In a local zone two hours ahead of UTC, 1
    // January 1970 at 00:00 is -7200 seconds and is refused below.
    const int64_t seconds = Date_SecondsOfFields(&fields, UseUtc());
    if (seconds < 0) Error_Runtime("invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect");
    return Date_FromSeconds(seconds);
}

// The signature the function table expects. The instance pointers stay unnamed because no date
// builtin uses them, and argc is never examined: each body reads exactly as many arguments as its
// table entry registers, so the two must be changed together.
#define QB_DATE_BUILTIN(name) void name(RValue* result, CInstance*, CInstance*, int argc, RValue* args)

// The clock already counts from 1970 in UTC, so the time-zone setting plays no part.
QB_DATE_BUILTIN(F_DateCurrentDatetime) { RValue_SetReal(result, Date_FromSeconds(std::time(nullptr))); }

QB_DATE_BUILTIN(F_DateCreateDatetime) {
    // A year before 1900 is taken as 1900 (and so refused as before 1970).
    const int64_t year = std::max<int64_t>(ZZGI32(args, 0), 1900);
    RValue_SetReal(result, DateOfFields(year, ZZGI32(args, 1), ZZGI32(args, 2), ZZGI32(args, 3), ZZGI32(args, 4),
                                        ZZGI32(args, 5)));
}

QB_DATE_BUILTIN(F_DateCreateDate) {
    // This is midnight by the setting. In a local zone two hours ahead of UTC the stored fraction
    // is that of 22:00 on the day before.
    RValue_SetReal(result, DateOfFields(ZZGI32(args, 0), ZZGI32(args, 1), ZZGI32(args, 2), 0, 0, 0));
}

// A time alone is the fraction of a day that date_time_of reads from a date
// of that time (the half second included).
QB_DATE_BUILTIN(F_DateCreateTime) {
    // 6:00:00 is 21600 seconds and gives 21600.5 / 86400, just over 0.25. The fields are not
    // range-checked, so hour 24 gives a value just above 1. Multiplying in 64 bits keeps large
    // hours from overflowing.
    const int64_t seconds = int64_t{ZZGI32(args, 0)} * 3600 + int64_t{ZZGI32(args, 1)} * 60 + ZZGI32(args, 2);
    RValue_SetReal(result, (static_cast<double>(seconds) + 0.5) / 86400.0);
}

QB_DATE_BUILTIN(F_DateValidDatetime) {
    // Scripts pass year, month, day, while Date_IsValidDate takes day, month, year; hence the
    // reversed indexes.
    const bool valid = Date_IsValidDate(ZZGI32(args, 2), ZZGI32(args, 1), ZZGI32(args, 0)) &&
                       ValidTime(ZZGI32(args, 3), ZZGI32(args, 4), ZZGI32(args, 5));
    RValue_SetReal(result, valid ? 1.0 : 0.0);
}

QB_DATE_BUILTIN(F_DateValidDate) {
    RValue_SetReal(result, Date_IsValidDate(ZZGI32(args, 2), ZZGI32(args, 1), ZZGI32(args, 0)) ? 1.0 : 0.0);
}

QB_DATE_BUILTIN(F_DateValidTime) {
    RValue_SetReal(result, ValidTime(ZZGI32(args, 0), ZZGI32(args, 1), ZZGI32(args, 2)) ? 1.0 : 0.0);
}

// The field each date_inc_* moves, and the amount's multiplier (weeks are 7 days).
enum class Unit { Year, Month, Week, Day, Hour, Minute, Second };

// Points into the caller's tm, so writing through the result moves that field. A week shares the
// day field because F_DateInc has already multiplied its amount by 7.
int* FieldOf(std::tm& fields, Unit unit) {
    switch (unit) {
        case Unit::Year: return &fields.tm_year;
        case Unit::Month: return &fields.tm_mon;
        case Unit::Week:
        case Unit::Day: return &fields.tm_mday;
        case Unit::Hour: return &fields.tm_hour;
        case Unit::Minute: return &fields.tm_min;
        case Unit::Second: break;
    }
    return &fields.tm_sec;
}

// Always on the UTC calendar, whatever the setting; the library carries
// overflowing fields (31 January + 1 month is 3 March, or 2 March in a leap year).
template <Unit kUnit>
QB_DATE_BUILTIN(F_DateInc) {
    std::tm fields{};
    // Widened first, as seven times a large week count does not fit in 32 bits.
    const int64_t amount = int64_t{ZZGI32(args, 1)} * (kUnit == Unit::Week ? 7 : 1);
    if (!Date_BreakDown(ZZGR(args, 0), true, &fields)) {
        RValue_SetReal(result, -1.0);
        return;
    }
    // In UTC a day is 86400 seconds, so adding days or hours is never shifted by a change to or
    // from daylight saving time.
    int* field = FieldOf(fields, kUnit);
    const int64_t moved = *field + amount;
    if (moved < INT_MIN || moved > INT_MAX) {  // beyond any calendar the library keeps
        RValue_SetReal(result, -1.0);
        return;
    }
    *field = static_cast<int>(moved);
    // Unlike DateOfFields, this does not refuse a negative count: 1 January 1970 less one day
    // gives -86400 seconds and a date just above 25568, which the field builtins then cannot break
    // down.
    RValue_SetReal(result, Date_FromSeconds(Date_SecondsOfFields(&fields, true)));
}

// Fields of a date broken down by the setting; `failed` when it cannot be.
template <double (*Field)(const std::tm&), int kFailed>
QB_DATE_BUILTIN(F_DateGet) {
    // One body serves all the field builtins: the table picks the function that reads the field
    // and the value returned on failure, which is -1 for plain fields, 0 for most derived counts
    // and 365 for the days in a year.
    std::tm fields{};
    RValue_SetReal(result, Date_BreakDown(ZZGR(args, 0), UseUtc(), &fields) ? Field(fields) : kFailed);
}

double Year(const std::tm& t) { return t.tm_year + 1900.0; }
double Month(const std::tm& t) { return t.tm_mon + 1; }
// Whole weeks since 1 January, counted from 0 and regardless of weekday: 1 to 7 January are week
// 0, and day 364 falls in week 52.
double Week(const std::tm& t) { return t.tm_yday / 7; }
double Day(const std::tm& t) { return t.tm_mday; }
double Hour(const std::tm& t) { return t.tm_hour; }
double Minute(const std::tm& t) { return t.tm_min; }
double Second(const std::tm& t) { return t.tm_sec; }
// Sunday is 0 and Saturday 6, as the library numbers them.
double Weekday(const std::tm& t) { return t.tm_wday; }

// Works from the calendar fields and not from the instant, so a daylight saving change earlier in
// the year does not shift the counts.
int64_t SecondsOfYear(const std::tm& t, int32_t extraDays) {
    return Date_SecondsOfYear(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday + extraDays, t.tm_hour, t.tm_min, t.tm_sec);
}
// The extra day makes the count start at 1: noon on 1 January is 129600 seconds, and 129600 /
// 86400 gives day 1. The hour, minute and second counts pass 0 and so start at 0.
double DayOfYear(const std::tm& t) { return static_cast<double>(SecondsOfYear(t, 1) / 86400); }
double HourOfYear(const std::tm& t) { return static_cast<double>(SecondsOfYear(t, 0) / 3600); }
double MinuteOfYear(const std::tm& t) { return static_cast<double>(SecondsOfYear(t, 0) / 60); }
double SecondOfYear(const std::tm& t) { return static_cast<double>(SecondsOfYear(t, 0)); }
double DaysInMonth(const std::tm& t) { return Date_DaysInMonth(t.tm_mon + 1, t.tm_year + 1900); }
double DaysInYear(const std::tm& t) { return Date_IsLeapYear(t.tm_year + 1900) ? 366 : 365; }
double LeapYear(const std::tm& t) { return Date_IsLeapYear(t.tm_year + 1900) ? 1 : 0; }

template <double (*Scale)(double)>
QB_DATE_BUILTIN(F_DateSpan) {
    // The absolute value makes the order of the two dates irrelevant. Fractions are kept, so two
    // dates 36 hours apart span 1.5 days.
    RValue_SetReal(result, Scale(std::fabs(ZZGR(args, 0) - ZZGR(args, 1))));
}

// A fixed factor that ignores the calendar: 365 days give about 0.9993 and 366 about 1.0021, so
// truncating the result can lose a year.
double Years(double days) { return days * 0.0027378507871321013; }
// Also independent of real month lengths: 30 days give about 0.986 and 31 about 1.018.
double Months(double days) { return days * 0.03285420944558522; }
double Weeks(double days) { return days / 7; }
double Days(double days) { return days; }
double Hours(double days) { return days * 24; }
double Minutes(double days) { return days * 1440; }
double Seconds(double days) { return days * 86400; }

// Equality is exact, which works for dates built from the same second because they go through the
// same arithmetic. A NaN on either side gives -1.
inline double Compare(double a, double b) {
    if (a == b) return 0;
    return a > b ? 1 : -1;
}

// Truncates towards zero, so a negative date gives a negative time: -1.25 becomes -0.25.
inline double TimeOf(double date) { return date - std::trunc(date); }

QB_DATE_BUILTIN(F_DateCompareDatetime) { RValue_SetReal(result, Compare(ZZGR(args, 0), ZZGR(args, 1))); }

QB_DATE_BUILTIN(F_DateCompareDate) {
    // Only the whole day numbers count: 25569.1 and 25569.9 compare equal. The day changes at
    // midnight UTC, whatever the setting.
    RValue_SetReal(result, Compare(Real_TruncInt32(ZZGR(args, 0)), Real_TruncInt32(ZZGR(args, 1))));
}

QB_DATE_BUILTIN(F_DateCompareTime) { RValue_SetReal(result, Compare(TimeOf(ZZGR(args, 0)), TimeOf(ZZGR(args, 1)))); }

// Cuts at midnight UTC as well, so for a local date this can be the day before or after the one
// date_get_day reports.
QB_DATE_BUILTIN(F_DateDateOf) { RValue_SetReal(result, Real_TruncInt32(ZZGR(args, 0))); }
QB_DATE_BUILTIN(F_DateTimeOf) { RValue_SetReal(result, TimeOf(ZZGR(args, 0))); }

// Texts in the user's locale, through a locale object apart from the process's.
template <char kConversion>
QB_DATE_BUILTIN(F_DateString) {
    std::tm fields{};
    if (!Date_BreakDown(ZZGR(args, 0), UseUtc(), &fields)) {
        RValue_SetString(result, "invalid time");
        return;
    }
    // The table supplies the strftime conversion: c for date and time, x for the date, X for the
    // time.
    const char format[3] = {'%', kConversion, '\0'};
    char text[1024];
    // On 0 the contents of the array are unspecified, so it is made an empty string before it is
    // read.
    if (strftime_l(text, sizeof text, format, &fields, UserLocale_Get()) == 0) text[0] = '\0';
    RValue_SetString(result, text);
}

QB_DATE_BUILTIN(F_DateIsToday) {
    std::tm fields{};
    bool today = false;
    if (Date_BreakDown(ZZGR(args, 0), UseUtc(), &fields)) {
        // Both sides are broken down by the same setting, so they agree on where a day begins. A
        // date that cannot be broken down is never today.
        const std::tm now = Date_GetCurrentTm();
        today = fields.tm_year == now.tm_year && fields.tm_mon == now.tm_mon && fields.tm_yday == now.tm_yday;
    }
    RValue_SetReal(result, today ? 1.0 : 0.0);
}

QB_DATE_BUILTIN(F_DateSetTimezone) {
    // Any argument other than 0 selects UTC.
    Date_SetTimezone(ZZGI32(args, 0) == 0 ? kTimezoneLocal : kTimezoneUtc);
    RValue_SetReal(result, 0.0);
}

QB_DATE_BUILTIN(F_DateGetTimezone) { RValue_SetReal(result, Date_GetTimezone()); }

#undef QB_DATE_BUILTIN

}  // namespace

void Date_RegisterFunctions() {
    // The three date_current names share one function, so each returns the full date and time. The
    // numbers in the F_DateGet entries are the results for a date that cannot be broken down;
    // scripts see them, so changing one changes behaviour.
    static const BuiltinTableEntry kEntries[] = {
        {"date_current_datetime", F_DateCurrentDatetime, 0, false},
        {"date_current_date", F_DateCurrentDatetime, 0, false},
        {"date_current_time", F_DateCurrentDatetime, 0, false},
        {"date_create_datetime", F_DateCreateDatetime, 6, false},
        {"date_create_date", F_DateCreateDate, 3, false},
        {"date_create_time", F_DateCreateTime, 3, false},
        {"date_valid_datetime", F_DateValidDatetime, 6, false},
        {"date_valid_date", F_DateValidDate, 3, false},
        {"date_valid_time", F_DateValidTime, 3, false},
        {"date_inc_year", F_DateInc<Unit::Year>, 2, false},
        {"date_inc_month", F_DateInc<Unit::Month>, 2, false},
        {"date_inc_week", F_DateInc<Unit::Week>, 2, false},
        {"date_inc_day", F_DateInc<Unit::Day>, 2, false},
        {"date_inc_hour", F_DateInc<Unit::Hour>, 2, false},
        {"date_inc_minute", F_DateInc<Unit::Minute>, 2, false},
        {"date_inc_second", F_DateInc<Unit::Second>, 2, false},
        {"date_get_year", F_DateGet<Year, -1>, 1, false},
        {"date_get_month", F_DateGet<Month, -1>, 1, false},
        {"date_get_week", F_DateGet<Week, -1>, 1, false},
        {"date_get_day", F_DateGet<Day, -1>, 1, false},
        {"date_get_hour", F_DateGet<Hour, -1>, 1, false},
        {"date_get_minute", F_DateGet<Minute, -1>, 1, false},
        {"date_get_second", F_DateGet<Second, -1>, 1, false},
        {"date_get_weekday", F_DateGet<Weekday, -1>, 1, false},
        {"date_get_day_of_year", F_DateGet<DayOfYear, 0>, 1, false},
        {"date_get_hour_of_year", F_DateGet<HourOfYear, 0>, 1, false},
        {"date_get_minute_of_year", F_DateGet<MinuteOfYear, 0>, 1, false},
        {"date_get_second_of_year", F_DateGet<SecondOfYear, 0>, 1, false},
        {"date_year_span", F_DateSpan<Years>, 2, false},
        {"date_month_span", F_DateSpan<Months>, 2, false},
        {"date_week_span", F_DateSpan<Weeks>, 2, false},
        {"date_day_span", F_DateSpan<Days>, 2, false},
        {"date_hour_span", F_DateSpan<Hours>, 2, false},
        {"date_minute_span", F_DateSpan<Minutes>, 2, false},
        {"date_second_span", F_DateSpan<Seconds>, 2, false},
        {"date_compare_datetime", F_DateCompareDatetime, 2, false},
        {"date_compare_date", F_DateCompareDate, 2, false},
        {"date_compare_time", F_DateCompareTime, 2, false},
        {"date_date_of", F_DateDateOf, 1, false},
        {"date_time_of", F_DateTimeOf, 1, false},
        {"date_datetime_string", F_DateString<'c'>, 1, false},
        {"date_date_string", F_DateString<'x'>, 1, false},
        {"date_time_string", F_DateString<'X'>, 1, false},
        {"date_days_in_month", F_DateGet<DaysInMonth, 0>, 1, false},
        {"date_days_in_year", F_DateGet<DaysInYear, 365>, 1, false},
        {"date_leap_year", F_DateGet<LeapYear, 0>, 1, false},
        {"date_is_today", F_DateIsToday, 1, false},
        {"date_set_timezone", F_DateSetTimezone, 1, false},
        {"date_get_timezone", F_DateGetTimezone, 0, false},
    };
    // Adding or removing an entry stops the build until this count is changed too, which catches a
    // row lost by accident.
    static_assert(sizeof kEntries / sizeof kEntries[0] == 49, "the 49 date builtins");
    Builtin_AddTable(kEntries);
}
