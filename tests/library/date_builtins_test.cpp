/*
 * Calls the date builtins by name and compares their results with dates worked out by hand. A date
 * is a double: whole days since 30 December 1899, with the time of day as the fraction. The
 * fixture puts the process in UTC before a test, so that the expected fields do not hang on the
 * machine's zone. DateTime builds a date and Fields takes one apart again, so a test can state a
 * whole date as one line of text. Tests that change TZ, LC_ALL or the setting leave it to TearDown
 * to put them back.
 */
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>

#include "library/builtin_call.h"

namespace {

using namespace libtest;

// Sets TZ (and the builtins' setting) for a test and restores both after it.
class DateBuiltins : public ::testing::Test {
protected:
    // The environment strings are copied because a later setenv may invalidate the pointer getenv
    // returned. The flags beside them tell a variable that was unset from one that was empty.
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        m_hadTz = tz != nullptr;
        if (tz) m_tz = tz;
        const char* all = std::getenv("LC_ALL");
        m_hadLcAll = all != nullptr;
        if (all) m_lcAll = all;
        m_zone = Date_GetTimezone();
        // The process zone and the builtins' setting are separate, and both become UTC here. A
        // test of local time has to change both.
        UseTz("UTC");
        Call("date_set_timezone", {Real(1)});
    }
    // A variable that was absent is unset again rather than left empty. tzset must follow the
    // change of TZ, since the C library keeps the zone it parsed last.
    void TearDown() override {
        if (m_hadTz) setenv("TZ", m_tz.c_str(), 1); else unsetenv("TZ");
        tzset();
        if (m_hadLcAll) setenv("LC_ALL", m_lcAll.c_str(), 1); else unsetenv("LC_ALL");
        Date_SetTimezone(m_zone);
    }
    // setenv alone changes the environment; tzset then makes the C library parse the new zone.
    static void UseTz(const char* tz) {
        setenv("TZ", tz, 1);
        tzset();
    }
    // Parts left out give midnight. Nothing is range checked here, so a test can pass month 13 on
    // purpose.
    static double DateTime(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
        return Number("date_create_datetime", {Real(y), Real(mo), Real(d), Real(h), Real(mi), Real(s)});
    }
    // year, month, day, hour, minute, second of a date by the setting
    static std::string Fields(double date) {
        // The cast to int prints 2016 rather than 2016.000000. A date that cannot be broken down
        // shows its -1 fields in the same form.
        std::string out;
        for (const char* f : {"date_get_year", "date_get_month", "date_get_day", "date_get_hour", "date_get_minute",
                              "date_get_second"}) {
            if (!out.empty()) out += " ";
            out += std::to_string(static_cast<int>(Number(f, {Real(date)})));
        }
        return out;
    }

private:
    bool m_hadTz = false, m_hadLcAll = false;
    std::string m_tz, m_lcAll;
    uint8_t m_zone = 0;
};

TEST_F(DateBuiltins, FieldsReadBackAsTheyWereMade) {
    const double leapDay = DateTime(2016, 2, 29, 13, 45, 30);
    EXPECT_EQ(Fields(leapDay), "2016 2 29 13 45 30");
    EXPECT_EQ(Number("date_get_weekday", {Real(leapDay)}), 1) << "a Monday";
    // 13:45:30 is 49530 seconds into the day; with the half second that is 49530.5 / 86400, about
    // 0.57327 of a day after day 42429.
    EXPECT_DOUBLE_EQ(leapDay, 42429 + (13 * 3600 + 45 * 60 + 30 + 0.5) / 86400.0) << "days since 30 December 1899";
    // The comparison is exact, so a date made without a time carries the same half second as
    // midnight made with one.
    EXPECT_EQ(Number("date_create_date", {Real(2016), Real(2), Real(29)}), DateTime(2016, 2, 29));
    EXPECT_EQ(Fields(DateTime(1970, 1, 1, 0, 0, 5)), "1970 1 1 0 0 5") << "dates near 1970 are converted like others";
    // Month 13 of 2015 becomes January 2016 instead of being refused; date_valid_date is the
    // builtin that refuses it.
    EXPECT_EQ(Fields(DateTime(2015, 13, 1)), "2016 1 1 0 0 0") << "fields out of range are carried";

    EXPECT_EQ(Number("date_days_in_month", {Real(leapDay)}), 29);
    EXPECT_EQ(Number("date_days_in_month", {Real(DateTime(2015, 2, 1))}), 28);
    EXPECT_EQ(Number("date_days_in_year", {Real(leapDay)}), 366);
    EXPECT_EQ(Number("date_leap_year", {Real(leapDay)}), 1);
    // 2100 divides by 100 but not by 400, so it has no leap day.
    EXPECT_EQ(Number("date_leap_year", {Real(DateTime(2100, 6, 1))}), 0);
    // Cutting the fraction drops the half second too, which leaves a whole number that can be
    // compared exactly.
    EXPECT_EQ(Number("date_date_of", {Real(leapDay)}), 42429);
    EXPECT_EQ(Number("date_date_of", {Real(10.9)}), 10);
    EXPECT_EQ(Number("date_time_of", {Real(10.25)}), 0.25);
}

TEST_F(DateBuiltins, WeeksAndPositionsInTheYear) {
    // Weeks are counted in sevens from 1 January, starting at 0, whatever the weekday. The last
    // hour of 7 January is still week 0 and 8 January opens week 1.
    EXPECT_EQ(Number("date_get_week", {Real(DateTime(2016, 1, 7, 23))}), 0);
    EXPECT_EQ(Number("date_get_week", {Real(DateTime(2016, 1, 8))}), 1);
    EXPECT_EQ(Number("date_get_day_of_year", {Real(DateTime(2016, 1, 1))}), 1);
    // Days count from 1: 31 in January, 29 in February of a leap year, then 1 March as day 61.
    EXPECT_EQ(Number("date_get_day_of_year", {Real(DateTime(2016, 3, 1))}), 61);
    const double second = DateTime(2016, 1, 2, 1, 30, 15);
    // Hours, minutes and seconds of the year count from 0, unlike days. 01:30 on 2 January is 24 +
    // 1 = 25 whole hours, 1530 minutes and, with the 15 seconds, 91815 seconds.
    EXPECT_EQ(Number("date_get_hour_of_year", {Real(second)}), 25);
    EXPECT_EQ(Number("date_get_minute_of_year", {Real(second)}), 25 * 60 + 30);
    EXPECT_EQ(Number("date_get_second_of_year", {Real(second)}), (25 * 60 + 30) * 60 + 15);
}

TEST_F(DateBuiltins, ArithmeticByCalendarUnits) {
    struct Case {
        const char* name;
        double from;
        double amount;
        const char* expected;
    };
    // The unit is added to its own field and the excess is carried. 31 January plus a month is 31
    // February, which runs 3 days past the 28 of 2015 to 3 March, and 2 days past the 29 of 2016
    // to 2 March. 29 February plus a year likewise lands on 1 March 2017. Negative amounts borrow:
    // 00:01:59 less 60 seconds is 00:00:59.
    const Case cases[] = {
        {"date_inc_month", DateTime(2015, 1, 31), 1, "2015 3 3 0 0 0"},
        {"date_inc_month", DateTime(2016, 1, 31), 1, "2016 3 2 0 0 0"},
        {"date_inc_day", DateTime(2016, 3, 1), -1, "2016 2 29 0 0 0"},
        {"date_inc_year", DateTime(2016, 2, 29), 1, "2017 3 1 0 0 0"},
        {"date_inc_week", DateTime(2016, 12, 30), 1, "2017 1 6 0 0 0"},
        {"date_inc_hour", DateTime(2016, 1, 1, 23), 2, "2016 1 2 1 0 0"},
        {"date_inc_minute", DateTime(2016, 1, 1, 0, 59), 1, "2016 1 1 1 0 0"},
        {"date_inc_second", DateTime(2016, 1, 1, 0, 1, 59), -60, "2016 1 1 0 0 59"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Fields(Number(c.name, {Real(c.from), Real(c.amount)})), c.expected) << c.name;
    }
    EXPECT_EQ(Number("date_inc_day", {Real(-5), Real(1)}), -1) << "a date that cannot be broken down";
    // The amount is the largest 32-bit int, so adding it to a year held in an int would overflow.
    // The builtin has to answer -1 instead.
    EXPECT_EQ(Number("date_inc_year", {Real(DateTime(2016, 1, 1)), Real(2147483647)}), -1) << "no field overflow";
}

TEST_F(DateBuiltins, SpansAndComparisons) {
    const double a = DateTime(2016, 1, 1);
    // A year counts as 365.25 days and a month as a twelfth of that, 30.4375 days. The month case
    // passes the later date first and still gets a positive span.
    EXPECT_DOUBLE_EQ(Number("date_year_span", {Real(a), Real(a + 365.25)}), 1);
    EXPECT_DOUBLE_EQ(Number("date_month_span", {Real(a + 365.25), Real(a)}), 12);
    EXPECT_DOUBLE_EQ(Number("date_week_span", {Real(a), Real(a + 14)}), 2);
    EXPECT_EQ(Number("date_day_span", {Real(a), Real(a + 3)}), Number("date_day_span", {Real(a + 3), Real(a)}));
    EXPECT_DOUBLE_EQ(Number("date_hour_span", {Real(0), Real(1.5)}), 36);
    EXPECT_DOUBLE_EQ(Number("date_minute_span", {Real(0), Real(0.5)}), 720);
    EXPECT_DOUBLE_EQ(Number("date_second_span", {Real(0), Real(1)}), 86400);

    struct Case {
        const char* name;
        double a, b, expected;
    };
    // Date comparison looks at whole days, time comparison at fractions: 10.9 and 10.1 are the
    // same day, yet 0.9 is later than 0.1. The fractions .25 are exact in binary, so 10.25 and
    // 3.25 can be expected to tie. NaN is neither equal to nor greater than a date, and the answer
    // is -1.
    const Case cases[] = {
        {"date_compare_date", 10.9, 10.1, 0}, {"date_compare_time", 10.9, 10.1, 1},
        {"date_compare_date", 9.9, 10.1, -1}, {"date_compare_time", 11.1, 10.9, -1},
        // Times of day are compared as reals, closer than a second apart too.
        {"date_compare_time", 10.5, 10.500001, -1}, {"date_compare_time", 3.500001, 10.5, 1},
        {"date_compare_time", 10.25, 3.25, 0},
        {"date_compare_datetime", 2, 1, 1},   {"date_compare_datetime", 1, 1, 0},
        {"date_compare_datetime", std::nan(""), 1, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(Number(c.name, {Real(c.a), Real(c.b)}), c.expected) << c.name << " " << c.a;

    // A full date and its time of day compare equal; a time and a full date a
    // second apart compare by their times of day.
    struct Time {
        int h, mi, s;
    };
    for (const Time& t : {Time{13, 45, 30}, Time{0, 0, 0}, Time{23, 59, 59}, Time{12, 0, 0}}) {
        const double time = Number("date_create_time", {Real(t.h), Real(t.mi), Real(t.s)});
        const double full = DateTime(2016, 2, 29, t.h, t.mi, t.s);
        // This fraction is cut from the full date itself, so both sides share its rounding and
        // must tie exactly. The separately made time is compared just with dates a second away.
        const double timeOfFull = Number("date_time_of", {Real(full)});
        EXPECT_EQ(Number("date_compare_time", {Real(timeOfFull), Real(full)}), 0) << t.h << ":" << t.mi << ":" << t.s;
        EXPECT_EQ(Number("date_compare_time", {Real(full), Real(timeOfFull)}), 0) << t.h << ":" << t.mi << ":" << t.s;
        // With second 0 the step back would leave the minute, and from midnight it would reach
        // 23:59:59, a later time of day, so those rows skip this part.
        if (t.s > 0) {
            const double before = DateTime(2016, 2, 29, t.h, t.mi, t.s - 1);
            EXPECT_EQ(Number("date_compare_time", {Real(time), Real(before)}), 1);
            EXPECT_EQ(Number("date_compare_time", {Real(before), Real(time)}), -1);
        }
    }
}

TEST_F(DateBuiltins, Validity) {
    struct Case {
        const char* name;
        // For date_valid_time these three hold the hour, minute and second.
        double y, m, d;
        double expected;
    };
    // 1 January 1969 is a real day but is refused, as dates begin in 1970. Day 0, hour 24 and
    // minute 60 show that the checks do not carry as the creating builtins do.
    const Case cases[] = {
        {"date_valid_date", 2016, 2, 29, 1}, {"date_valid_date", 2015, 2, 29, 0}, {"date_valid_date", 1969, 1, 1, 0},
        {"date_valid_date", 2016, 13, 1, 0}, {"date_valid_date", 2016, 4, 31, 0}, {"date_valid_date", 2016, 1, 0, 0},
        {"date_valid_time", 24, 0, 0, 0},     {"date_valid_time", -1, 0, 0, 0},    {"date_valid_time", 23, 59, 59, 1},
        {"date_valid_time", 0, 60, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Number(c.name, {Real(c.y), Real(c.m), Real(c.d)}), c.expected) << c.name << " " << c.y << " " << c.m;
    }
    EXPECT_EQ(Number("date_valid_datetime", {Real(2016), Real(2), Real(29), Real(23), Real(59), Real(59)}), 1);
    EXPECT_EQ(Number("date_valid_datetime", {Real(2016), Real(2), Real(29), Real(23), Real(59), Real(60)}), 0);
    EXPECT_EQ(Number("date_valid_datetime", {Real(2015), Real(2), Real(29), Real(0), Real(0), Real(0)}), 0);
    EXPECT_TRUE(Date_IsLeapYear(2000));
    EXPECT_TRUE(Date_IsLeapYear(2024));
    EXPECT_FALSE(Date_IsLeapYear(1900));
    EXPECT_FALSE(Date_IsLeapYear(2023));
}

TEST_F(DateBuiltins, DatesBefore1970EndTheRunAndDoNotBreakDown) {
    // The unary plus turns both lambdas into plain function pointers, which gives the list a
    // single element type.
    for (const auto& make : {+[] { Number("date_create_date", {Real(1969), Real(12), Real(31)}); },
                             +[] { Number("date_create_datetime", {Real(1850), Real(1), Real(1), Real(0), Real(0), Real(0)}); }}) {
        const Reported r = ReportOf(make);
        EXPECT_EQ(r.message, "invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect");
        EXPECT_TRUE(r.fatal);
    }
    EXPECT_EQ(ReportOf([] { DateTime(1970, 1, 1); }).message, "");
    // 1 January 1970 is day 25569, so 25568.5 is noon on the day before, the closest of the three
    // to the limit.
    for (double date : {-1.0, 0.0, 25568.5}) {
        EXPECT_EQ(Number("date_get_year", {Real(date)}), -1) << date;
        EXPECT_EQ(Number("date_get_weekday", {Real(date)}), -1) << date;
        // The fallback differs by builtin: -1 for the year and weekday, 0 for the day of the year
        // and the days in the month, 365 for the days in the year.
        EXPECT_EQ(Number("date_get_day_of_year", {Real(date)}), 0) << date;
        EXPECT_EQ(Number("date_days_in_year", {Real(date)}), 365) << date;
        EXPECT_EQ(Number("date_days_in_month", {Real(date)}), 0) << date;
        EXPECT_EQ(Number("date_is_today", {Real(date)}), 0) << date;
        EXPECT_EQ(Text("date_datetime_string", {Real(date)}), "invalid time") << date;
    }
    EXPECT_EQ(Number("date_get_year", {Real(std::nan(""))}), -1);
}

TEST_F(DateBuiltins, TheSettingChoosesLocalTimeOrUtc) {
    // POSIX zone strings count hours west of UTC, which is why the eastern zone has a minus sign.
    UseTz("XYZ-3");  // three hours east of UTC, no daylight saving
    Call("date_set_timezone", {Real(0)});
    EXPECT_EQ(Number("date_get_timezone", {}), 0);
    const double local = DateTime(2016, 2, 29, 13, 45, 30);
    EXPECT_EQ(Fields(local), "2016 2 29 13 45 30");
    Call("date_set_timezone", {Real(5)});
    EXPECT_EQ(Number("date_get_timezone", {}), 1) << "any value but 0 is UTC";
    // The stored date is an instant and does not change with the setting; just its reading moves,
    // from 13:45 local to 10:45 UTC.
    EXPECT_EQ(Fields(local), "2016 2 29 10 45 30");
    EXPECT_EQ(DateTime(2016, 2, 29, 10, 45, 30), local);

    // Arithmetic works on the UTC calendar whatever the setting: local 1 March
    // 01:00 is 28 February 22:00 UTC, a month later 28 March 22:00 UTC.
    Call("date_set_timezone", {Real(0)});
    const double march = DateTime(2015, 3, 1, 1);
    // 28 March 22:00 UTC reads as 29 March 01:00 three hours east. Adding the month on the local
    // calendar would have given 1 April 01:00.
    EXPECT_EQ(Fields(Number("date_inc_month", {Real(march), Real(1)})), "2015 3 29 1 0 0");

    const std::tm utcNow = Date_GetCurrentTm();  // local setting: XYZ-3
    Date_SetTimezone(kTimezoneUtc);
    const std::tm gmNow = Date_GetCurrentTm();
    // Adding 24 before the remainder keeps the difference positive across midnight: local 1 and
    // UTC 22 give (1 - 22 + 24) % 24 = 3.
    EXPECT_EQ((utcNow.tm_hour - gmNow.tm_hour + 24) % 24, 3);
}

TEST_F(DateBuiltins, CurrentTimeTodayAndTexts) {
    const double now = Number("date_current_datetime", {});
    const double nowDate = Number("date_current_date", {});
    const double nowTime = Number("date_current_time", {});
    // Two seconds, written in days, allow for the clock moving on between the calls.
    EXPECT_LE(nowDate - now, 2 / 86400.0);
    EXPECT_LE(nowTime - now, 2 / 86400.0);
    EXPECT_NEAR(now, Date_FromSeconds(std::time(nullptr)), 2 / 86400.0);
    // Multiplying by 86400 turns days into seconds, so the remainder is the part of a second. The
    // band around 0.5 absorbs the rounding of that product.
    EXPECT_EQ(std::fmod(now * 86400.0, 1.0) > 0.49 && std::fmod(now * 86400.0, 1.0) < 0.51, true)
        << "whole seconds, with the half second of every date";
    EXPECT_EQ(Number("date_is_today", {Real(now)}), 1);
    EXPECT_EQ(Number("date_is_today", {Real(DateTime(2016, 2, 29))}), 0);

    double t = 0;
    const Reported made = ReportOf([&] { t = Number("date_create_time", {Real(13), Real(45), Real(30)}); });
    EXPECT_EQ(made.message, "") << "a time alone does not end the run";
    const double d = DateTime(2016, 2, 29, 13, 45, 30);
    // The two fractions are reached by different arithmetic, hence a tolerance instead of exact
    // equality.
    EXPECT_NEAR(t, Number("date_time_of", {Real(d)}), 1e-9) << "a time is the fraction date_time_of reads";
    EXPECT_EQ(Number("date_compare_time", {Real(t), Real(d + 1 / 86400.0)}), -1);

    // The expected texts are those of the C locale, with month/day/two-digit year for the date.
    // The change has to come before the texts are made.
    setenv("LC_ALL", "C", 1);
    EXPECT_EQ(Text("date_datetime_string", {Real(d)}), "Mon Feb 29 13:45:30 2016");
    EXPECT_EQ(Text("date_date_string", {Real(d)}), "02/29/16");
    EXPECT_EQ(Text("date_time_string", {Real(d)}), "13:45:30");
}

// SetUp has already called a date builtin, so they are registered by now. The count still grows by
// 49, which shows that a second registration appends records instead of replacing those of the
// same name.
TEST_F(DateBuiltins, TheMiscellaneousRegistrarRegistersAll49) {
    const int before = Function_Count();
    Date_RegisterFunctions();
    EXPECT_EQ(Function_Count() - before, 49);
    for (const char* name : {"date_create_datetime", "date_valid_datetime"}) {
        EXPECT_EQ(Function_Record(BuiltinIndex(name))->argumentCount, 6) << name;
    }
    EXPECT_EQ(Function_Record(BuiltinIndex("date_get_timezone"))->argumentCount, 0);
    EXPECT_EQ(Function_Record(BuiltinIndex("date_inc_week"))->argumentCount, 2);
    EXPECT_EQ(Function_Record(BuiltinIndex("date_inc_week"))->flag, 0);
}

}  // namespace
