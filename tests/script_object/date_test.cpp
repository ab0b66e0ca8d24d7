// Date arithmetic, the Date constructor's forms and functions, toISOString
// and the members that are not implemented.
#include <gmock/gmock.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "script_object/standard_objects.h"

namespace sotest {
namespace {

using ::testing::HasSubstr;

// Tests the date functions from the inside out: first the plain arithmetic on time values in
// milliseconds since 1970 UTC, then the same arithmetic swept against a table, and last what
// scripts see, the constructor, UTC, parse and the prototype's methods. The fixture's helpers call
// the native constructor directly and read the stored time value back from the object, so
// constructor tests don't depend on any getter. Months are zero-based throughout.
constexpr double kDay = 86400000.0;

class Dates : public StandardObjects {
protected:
    // Gives -12345.0 when the value is no object or its slot is missing or not a real, so a broken
    // construction fails the comparison instead of crashing. A stored NaN is passed on as it is,
    // which lets the isnan checks tell an invalid date from a missing slot.
    static double TimeOf(const RValue& date) {
        const RValue* p = JS_IsObject(&date) ? JS_FindOwnNode(date.pObj, "[[PrimitiveValue]]") : nullptr;
        return p && JS_Kind(p) == VALUE_REAL ? p->val : -12345.0;
    }
    // Owns the arguments it is given and frees them once the constructor has returned, so callers
    // can pass temporaries such as Text("2012").
    static RValue Construct(std::vector<RValue> args) {
        RValue r = JS_Unset();
        JS_Date_Construct(&r, nullptr, nullptr, int(args.size()), args.data());
        for (RValue& a : args) RValue_Free(&a);
        return r;
    }
    // Takes the method from the Date prototype and the receiver separately, so it can also be run
    // on an object that is no Date.
    static std::string Iso(ZZObjectBase* self) {
        return S(Invoke(JS_Holders().datePrototype, "toISOString", self, {}));
    }
};

TEST_F(Dates, YearsMonthsAndDatesFromTimeValues) {
    EXPECT_EQ(JS_YearFromTime(0), 1970);
    // One millisecond before the epoch must round down; truncating toward zero would leave it in
    // 1970.
    EXPECT_EQ(JS_YearFromTime(-1), 1969);
    // 951782400000 is 11016 days of 86400000 ms, midnight on 29 February 2000, a leap day in a
    // century year divisible by 400.
    EXPECT_EQ(JS_YearFromTime(951782400000.0), 2000);
    EXPECT_EQ(JS_MonthFromTime(951782400000.0), 1);
    EXPECT_EQ(JS_DateFromTime(951782400000.0), 29);
    EXPECT_EQ(JS_MakeDay(2001, 9, 1), 11596);  // 1 October 2001
    // Months outside 0 to 11 carry into the year: month -1 of 2001 is December 2000, and month 12
    // is January 2002.
    EXPECT_EQ(JS_MakeDay(2001, -1, 1), JS_MakeDay(2000, 11, 1));
    EXPECT_EQ(JS_MakeDay(2001, 12, 1), JS_MakeDay(2002, 0, 1));
    EXPECT_TRUE(std::isnan(JS_MakeDay(2001, NAN, 1)));
    EXPECT_TRUE(std::isnan(JS_MakeTime(1, INFINITY, 0, 0)));
    // Each field loses its fraction before it is scaled, so 1.9 hours counts as 1 hour and not as
    // 114 minutes.
    EXPECT_EQ(JS_MakeTime(1.9, 2.9, 3.9, 4.9), 3600000 + 120000 + 3000 + 4);
    EXPECT_EQ(JS_TimeClip(8.64e15), 8.64e15);
    // The limit itself is valid. One more is still exactly representable as a double, so this does
    // test the first value past it.
    EXPECT_TRUE(std::isnan(JS_TimeClip(8.64e15 + 1)));
    // Fractions are cut toward zero; rounding down would give -2.
    EXPECT_EQ(JS_TimeClip(-1.5), -1);
}

// Every year from 1 to 9999 and random instants among them, against the
// table our script writes from Python's calendar.
TEST_F(Dates, ArithmeticAgreesWithPythonsCalendar) {
    std::ifstream in(std::string(QB_TEST_FIXTURES) + "/script_object/dates.txt");
    ASSERT_TRUE(in) << "tools/date_table.py writes tests/fixtures/script_object/dates.txt";
    int years = 0, instants = 0;
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string tag;
        fields >> tag;
        if (tag == "Y") {
            double y, jan, mar;
            // Day numbers of 1 January and 1 March, counted from the epoch.
            fields >> y >> jan >> mar;
            ++years;
            ASSERT_EQ(JS_MakeDay(y, 0, 1), jan) << y;
            ASSERT_EQ(JS_MakeDay(y, 2, 1), mar) << y;
            ASSERT_EQ(JS_DayFromYear(y), jan) << y;
            // January and February together have 31 + 29 = 60 days in a leap year and 59
            // otherwise.
            ASSERT_EQ(JS_DaysInYear(y) == 366, mar - jan == 60) << y;
            ASSERT_EQ(JS_YearFromTime(jan * kDay), y);
            // The last millisecond before 1 January must still belong to the year before, which
            // catches an estimate that is off by one at the boundary.
            ASSERT_EQ(JS_YearFromTime(jan * kDay - 1), y - 1);
        } else if (tag == "T") {
            double t, y, m, d, h, mi, s, ms;
            fields >> t >> y >> m >> d >> h >> mi >> s >> ms;
            ++instants;
            ASSERT_EQ(JS_MakeDate(JS_MakeDay(y, m, d), JS_MakeTime(h, mi, s, ms)), t) << line;
            ASSERT_EQ(JS_YearFromTime(t), y) << line;
            ASSERT_EQ(JS_MonthFromTime(t), m) << line;
            ASSERT_EQ(JS_DateFromTime(t), d) << line;
        }
    }
    // Without these counts a truncated or empty table would pass, since the loop would have
    // nothing to compare.
    EXPECT_EQ(years, 9999);
    EXPECT_EQ(instants, 3000);
}

TEST_F(Dates, UtcAndParse) {
    ZZObjectBase* date = GlobalObject("Date");
    // A year of 99 means 1999, while 100 on the next line is taken literally as the year 100.
    EXPECT_EQ(RealOf(Invoke(date, "UTC", nullptr, {Number(99), Number(0)})), 915148800000.0);
    EXPECT_EQ(RealOf(Invoke(date, "UTC", nullptr, {Number(100), Number(0)})), JS_TimeFromYear(100));
    EXPECT_EQ(RealOf(Invoke(date, "UTC", nullptr, {Number(2000), Number(1), Number(29), Number(12)})),
              951782400000.0 + 12 * 3600000.0);
    // An offset is taken away to reach UTC: 00:00 at +01:00 is 23:00 UTC the day before, and 00:00
    // at -00:30 is 00:30 UTC. Text that is no date is expected to give 0, not NaN.
    const struct {
        const char* text;
        double expected;
    } cases[] = {
        {"2012", 1325376000000.0},
        {"2000-01-01T00:00:00.000+01:00", 946684800000.0 - 3600000.0},
        {"2000-01-01T00:00:00.000-00:30", 946684800000.0 + 1800000.0},
        {"2000-02-29T12:34:56.789Z", 951782400000.0 + 12 * 3600000.0 + 34 * 60000.0 + 56789.0},
        {"2000-03", 951868800000.0},
        {"x", 0},
        {"", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(RealOf(Invoke(date, "parse", nullptr, {Text(c.text)})), c.expected) << c.text;
}

TEST_F(Dates, ConstructorForms) {
    EXPECT_EQ(TimeOf(Construct({Number(2000), Number(0)})), 946684800000.0);
    EXPECT_EQ(TimeOf(Construct({Number(99), Number(0)})), 915148800000.0);
    EXPECT_EQ(TimeOf(Construct({Number(0)})), 0);
    EXPECT_EQ(TimeOf(Construct({Number(1e20)})), 1e20);  // one argument: not clipped
    // With two or more arguments the result is clipped: the year 300000 lies beyond 8.64e15 ms, so
    // the date holds NaN.
    EXPECT_TRUE(std::isnan(TimeOf(Construct({Number(300000), Number(0)}))));
    EXPECT_EQ(TimeOf(Construct({Text("2012")})), 1325376000000.0);
    const double now = TimeOf(Construct({}));
    // The current time is held in whole seconds, so its milliseconds are zero.
    EXPECT_EQ(std::fmod(now, 1000), 0);
    EXPECT_GT(now, 1.6e12);
    RValue d = Construct({});
    EXPECT_TRUE(JS_HasClass(d.pObj, "Date"));
    EXPECT_EQ(JS_Prototype(d.pObj), JS_Holders().datePrototype);
}

TEST_F(Dates, ToIsoStringAndItsRangeErrors) {
    EXPECT_EQ(Iso(Construct({Number(0)}).pObj), "1970-01-01T00:00:00.000Z");
    EXPECT_EQ(Iso(Construct({Number(-1)}).pObj), "1969-12-31T23:59:59.999Z");
    // 45296789 ms is 12 h (43200000) + 34 min (2040000) + 56.789 s.
    EXPECT_EQ(Iso(Construct({Number(951782400000.0 + 45296789)}).pObj), "2000-02-29T12:34:56.789Z");
    RValue thousand = Number(1000), wrapped = JS_Unset();
    // A Number object holding 1000 is formatted as one second past the epoch, so the method goes
    // by the primitive value and doesn't insist on a Date.
    JS_Number_Construct(&wrapped, nullptr, nullptr, 1, &thousand);
    EXPECT_EQ(Iso(wrapped.pObj), "1970-01-01T00:00:01.000Z");
    ZZObjectBase* toIso = Member(JS_Holders().datePrototype, "toISOString");
    EXPECT_THAT(Report(toIso, NewObject(), {}), HasSubstr("RangeError: NoMessage"));
    // No text stands for these: each throws rather than converting out of range.
    for (double t : {double(NAN), 1e20, -1e20, 8.64e15 + 1}) {
        // The one-argument constructor stores these values unclipped, so the range check exercised
        // here is that of toISOString itself.
        EXPECT_THAT(Report(toIso, Construct({Number(t)}).pObj, {}), HasSubstr("RangeError: NoMessage")) << t;
    }
}

TEST_F(Dates, OtherMembersAndTheCallAreUnimplemented) {
    // A valid date as receiver, so the errors below can't be blamed on the object.
    ZZObjectBase* d = Construct({Number(0)}).pObj;
    for (const char* member : {"getTime", "valueOf", "toString", "getUTCFullYear", "toJSON", "setTime"}) {
        EXPECT_THAT(Report(Member(JS_Holders().datePrototype, member), d, {}),
                    HasSubstr("ReferenceError: unimplemented function"))
            << member;
    }
    EXPECT_THAT(Report(GlobalObject("Date"), nullptr, {}), HasSubstr("ReferenceError: unimplemented function"));
}

}  // namespace
}  // namespace sotest
