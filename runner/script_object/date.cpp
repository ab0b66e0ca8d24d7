// Date objects: time values in milliseconds since 1970-01-01 UTC, the day,
// year and month arithmetic over them (always UTC: there is no local time
// here), the Date constructor with "now", "UTC" and "parse", and a prototype
// on which only toISOString is implemented.
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "runner/core/argument_getters.h"
#include "runner/object/object_base.h"
#include "runner/script_object/script_object.h"
#include "runner/script_object/text.h"

namespace {

// Turns calendar fields and text into one double of milliseconds, and back. JS_MakeDay and
// JS_MakeTime give a day number and a time of day, JS_MakeDate joins them and JS_TimeClip bounds
// the sum. The way back starts at JS_YearFromTime, from which month and date follow. Bad input
// travels through as the NaN in g_invalidTime, so a caller tests a result with Finite. JS_InitDate
// must run before JS_NewDateObject, which takes its prototype from the runtime holders.
constexpr double kMsPerDay = 86400000.0;

// The invalid time value: the NaN whose bits are all set but the sign.
double InvalidTime() {
    // An exponent of all ones with a nonzero fraction is a NaN. The bits are copied with memcpy
    // because a cast would convert the integer's value instead.
    const uint64_t bits = 0x7FFFFFFFFFFFFFFFull;
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

double g_invalidTime = InvalidTime();

bool Finite(double d) { return std::isfinite(d); }
double Integer(double d) { return std::trunc(d); }
// fmod keeps the sign of a, so a negative result is lifted by b: Remainder(-1, 12) is -1 + 12 =
// 11. For a positive b this lets months and hours before the epoch count backwards correctly.
double Remainder(double a, double b) {
    const double r = std::fmod(a, b);
    return r < 0 ? r + b : r;
}

// Days before each month of a common year.
const int kMonthStart[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

// Whole seconds scaled up, so the milliseconds of the current time are 0.
double CurrentTime() { return double(int64_t(std::time(nullptr))) * 1000.0; }

// The arguments of UTC and of the constructor's component form, each read
// as a real with its default: year, month, date (1), hours, minutes,
// seconds, ms. A year from 0 to 99 means 19xx, a fractional one below 100
// (99.5) too.
double ComponentsTime(int argc, RValue* args) {
    double c[7] = {0, 0, 1, 0, 0, 0, 0};
    // Arguments past the seventh are not read, and missing ones keep the defaults above.
    for (int i = 0; i < argc && i < 7; ++i) c[i] = ZZGR(args, i);
    if (!std::isnan(c[0]) && c[0] >= 0 && c[0] < 100) c[0] += 1900;
    const double day = JS_MakeDay(c[0], c[1], c[2]);
    const double time = JS_MakeTime(c[3], c[4], c[5], c[6]);
    // One NaN or infinite component makes its day or time invalid, and with it the whole result.
    if (!Finite(day) || !Finite(time)) return g_invalidTime;
    return JS_TimeClip(JS_MakeDate(day, time));
}

// Reads `digits` decimal digits; false at anything else.
bool Digits(JS_UTF8Cursor* cursor, int digits, int* value) {
    int v = 0;
    for (int i = 0; i < digits; ++i) {
        const uint32_t c = JS_UTF8Next(cursor);
        if (c < '0' || c > '9') return false;
        v = v * 10 + int(c - '0');
    }
    *value = v;
    return true;
}

double ParseText(const char* text) {
    // year, month, day, hours, minutes, seconds, ms; the separator after each.
    int fields[7] = {1970, 1, 1, 0, 0, 0, 0};
    // At most four digits are read per field, so the int sum in Digits cannot overflow.
    const int widths[7] = {4, 2, 2, 2, 2, 2, 3};
    const char separators[7] = {'-', '-', 'T', ':', ':', '.', 0};
    int offsetSign = 1, offsetHours = 0, offsetMinutes = 0;
    JS_UTF8Cursor cursor = JS_UTF8CursorOf(text);
    for (int i = 0; i < 7; ++i) {
        int v;
        // A field that does not fit ends the reading without an error, and the fields not reached
        // keep their defaults: "2020-03" becomes 2020, 3, 1 and midnight.
        if (!Digits(&cursor, widths[i], &v)) break;
        fields[i] = v;
        // The last separator is 0, so the offset code below runs for the milliseconds field alone.
        if (separators[i]) {
            if (JS_UTF8Next(&cursor) != uint32_t(separators[i])) break;
            continue;
        }
        // After the milliseconds: an offset only behind a sign.
        const uint32_t sign = JS_UTF8Next(&cursor);
        if (sign != '+' && sign != '-') break;
        offsetSign = sign == '-' ? -1 : 1;
        int h, m;
        if (!Digits(&cursor, 2, &h)) break;
        // Stored before the colon is looked for, so an offset of "+05" without minutes still
        // counts as five hours.
        offsetHours = h;
        if (JS_UTF8Next(&cursor) != ':' || !Digits(&cursor, 2, &m)) break;
        offsetMinutes = m;
    }
    // The text counts months from 1 and JS_MakeDay from 0.
    const double day = JS_MakeDay(fields[0], fields[1] - 1, fields[2]);
    const double time = JS_MakeTime(fields[3], fields[4], fields[5], fields[6]);
    if (!Finite(day) || !Finite(time)) return g_invalidTime;
    // The offset is taken away to reach UTC: 12:00 at +02:00 is 43200000 - 7200000 = 36000000, or
    // 10:00. A minus sign makes the term positive and adds it.
    return day * kMsPerDay + time - offsetSign * JS_MakeTime(offsetHours, offsetMinutes, 0, 0);
}

}  // namespace

double JS_DaysInYear(double y) {
    // The order of the tests gives the Gregorian rule: 2024 leaves at the second test with 366,
    // 1900 at the third with 365, and 2000 passes all three and gets 366.
    if (std::fmod(y, 4) != 0) return 365;
    if (std::fmod(y, 100) != 0) return 366;
    if (std::fmod(y, 400) != 0) return 365;
    return 366;
}

double JS_DayFromYear(double y) {
    // Counts 365 days a year, then adds the leap days of the years already finished. The offsets
    // make each leap day count from the following January: 1972 gives 730, and 1973 gives 1095 + 1
    // = 1096. For 2001 the terms are 11315 + 8 - 1 + 1 = 11323.
    return 365 * (y - 1970) + std::floor((y - 1969) / 4) - std::floor((y - 1901) / 100) + std::floor((y - 1601) / 400);
}

double JS_TimeFromYear(double y) { return kMsPerDay * JS_DayFromYear(std::floor(y)); }

double JS_YearFromTime(double t) {
    if (!Finite(t)) return g_invalidTime;
    // An estimate from the mean year, then corrected by whole years.
    double y = std::floor(t / (kMsPerDay * 365.2425)) + 1970;
    while (JS_TimeFromYear(y) > t) --y;
    while (JS_TimeFromYear(y + 1) <= t) ++y;
    // Here the start of year y is at or before t and the start of y + 1 is after it. For t = -1
    // the estimate is already 1969.
    return y;
}

namespace {

// Day within the year and the leap-year day for a time value.
void DayInYear(double t, double* d, int* leap) {
    // The time must be finite, which both callers check first. The day counts from 0, so 29
    // February 2024 gives 59 with leap 1.
    const double year = JS_YearFromTime(t);
    *d = std::floor(t / kMsPerDay) - JS_DayFromYear(year);
    *leap = JS_DaysInYear(year) != 365 ? 1 : 0;
}

}  // namespace

double JS_MonthFromTime(double t) {
    if (!Finite(t)) return g_invalidTime;
    double d;
    int leap;
    DayInYear(t, &d, &leap);
    if (d < 31) return 0;
    for (int m = 2; m < 12; ++m) {
        // The first month start beyond the day ends the search, and the month before it is the
        // answer. In a leap year day 59 is below 59 + 1, so it is still February (1).
        if (d < kMonthStart[m] + leap) return m - 1;
    }
    return 11;
}

double JS_DateFromTime(double t) {
    if (!Finite(t)) return g_invalidTime;
    double d;
    int leap;
    DayInYear(t, &d, &leap);
    // The early return above keeps NaN away from this cast to int, which has no defined result for
    // it.
    const int month = int(JS_MonthFromTime(t));
    if (month == 0) return d + 1;
    if (month == 1) return d - 30;
    // From March on the leap day has shifted each month start by one: 1 March of a leap year is
    // day 60, and 60 - 59 + 1 - 1 = 1.
    return d - kMonthStart[month] + 1 - leap;
}

double JS_MakeTime(double hour, double min, double sec, double ms) {
    if (!Finite(hour) || !Finite(min) || !Finite(sec) || !Finite(ms)) return g_invalidTime;
    // Fractions are dropped from each part before scaling, and a part may exceed its usual range:
    // 25 hours simply gives 90000000.
    return Integer(hour) * 3600000.0 + Integer(min) * 60000.0 + Integer(sec) * 1000.0 + Integer(ms);
}

double JS_MakeDay(double year, double month, double date) {
    if (!Finite(year) || !Finite(month) || !Finite(date)) return g_invalidTime;
    const double y = Integer(year), m = Integer(month);
    // Months outside 0 to 11 carry into the year: month 13 of 2023 becomes month 1 of 2024, and
    // month -1 becomes December of the year before.
    const double ym = y + std::floor(m / 12);
    const int mn = int(Remainder(m, 12));
    const int leap = mn >= 2 && JS_DaysInYear(ym) == 366 ? 1 : 0;
    // The date is not bounded either. Date 0 is the last day of the previous month: 2024, month 2,
    // date 0 adds 59 + 1 + 0 - 1 = 59 days, which is 29 February.
    return JS_DayFromYear(ym) + kMonthStart[mn] + leap + Integer(date) - 1;
}

double JS_MakeDate(double day, double time) {
    if (!Finite(day) || !Finite(time)) return g_invalidTime;
    return day * kMsPerDay + time;
}

double JS_TimeClip(double t) {
    // The limit is 100 million days on either side of 1970, with both ends still valid.
    if (!Finite(t) || std::fabs(t) > 8.64e15) return g_invalidTime;
    return Integer(t);
}

void JS_NewDateObject(RValue* out, double time) {
    JS_NewPlainObject(out);
    ZZObjectBase* o = out->pObj;
    if (!o) return;
    JS_SetPrototype(o, JS_Holders().datePrototype);
    o->AddString("[[Class]]", "Date", 0);
    o->AddReal("[[PrimitiveValue]]", time, 0);
}

void JS_Date_now(RValue* result, CInstance*, CInstance*, int, RValue*) { RValue_SetReal(result, CurrentTime()); }

void JS_Date_UTC(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue_SetReal(result, ComponentsTime(argc, args));
}

void JS_Date_parse(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    const char* text = argc > 0 ? ZZGS(args, 0) : nullptr;
    RValue_SetReal(result, ParseText(text ? text : ""));
}

void JS_Date_Construct(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    double time;
    if (argc == 0) {
        time = CurrentTime();
    } else if (argc == 1) {
        // Only a string is parsed; any other single argument is taken as the time value itself,
        // not as a year.
        if (args[0].kind == VALUE_STRING) {
            RValue parsed = JS_Unset();
            JS_Date_parse(&parsed, nullptr, nullptr, argc, args);
            time = parsed.val;
        } else {
            time = ZZGR(args, 0);
        }
    } else {
        // A conversion that threw leaves the time 0.
        const double components = ComponentsTime(argc, args);
        time = JS_Unwinding() ? 0.0 : components;
    }
    JS_NewDateObject(result, time);
}

void JS_Date_Call(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args) {
    RValue date = JS_Unset();
    JS_Date_Construct(&date, self, other, argc, args);
    // After a throw no text is made and result stays untouched, but the date is released on both
    // paths.
    if (!JS_Unwinding()) F_JS_ToString(result, &date);
    RValue_Free(&date);
}

void JS_Date_prototype_toISOString(RValue* result, CInstance* self, CInstance*, int, RValue*) {
    const RValue* value = self ? JS_FindOwnNode(JS_AsObject(self), kJS_PrimitiveValue) : nullptr;
    RValue number = JS_Unset();
    // Starts as NaN so that a failed or non-real conversion ends in the range check below.
    double t = std::nan("");
    if (value) {
        RValue copy = JS_Unset();
        RValue_Assign(&copy, value);
        if (F_JS_ToNumber(&number, &copy) == 0 && JS_Kind(&number) == VALUE_REAL) t = number.val;
        RValue_Free(&copy);
        RValue_Free(&number);
    }
    // No text stands for an invalid time or one the year form cannot hold.
    if (!value || !Finite(t) || std::fabs(t) > 8.64e15) return JS_ThrowRangeError("NoMessage");
    const auto part = [](double v) { return int(v); };
    char text[1024];
    // Each part is floored before its remainder, so times before 1970 come out right: t = -1 gives
    // hour floor(-1 / 3600000) = -1, then 23, and the text 1969-12-31T23:59:59.999Z.
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", part(JS_YearFromTime(t)),
                  part(JS_MonthFromTime(t)) + 1, part(JS_DateFromTime(t)), part(Remainder(std::floor(t / 3600000), 24)),
                  part(Remainder(std::floor(t / 60000), 60)), part(Remainder(std::floor(t / 1000), 60)),
                  part(Remainder(std::floor(t), 1000)));
    RValue_SetString(result, text);
}

void JS_InitDate() {
    g_invalidTime = InvalidTime();
    JS_Runtime& r = JS_Holders();
    RValue v = JS_Unset();
    JS_NewPlainObject(&v);
    ZZObjectBase* prototype = v.pObj;
    prototype->AddString("[[Class]]", "Date", 0);
    static const char* const kMembers[] = {
        "toString", "toDateString", "toTimeString", "toLocaleString", "toLocaleDateString", "toLocaleTimeString",
        "valueOf", "getTime", "getFullYear", "getUTCFullYear", "getMonth", "getUTCMonth", "getDate", "getUTCDate",
        "getDay", "getUTCDay", "getHours", "getUTCHours", "getMinutes", "getUTCMinutes", "getSeconds",
        "getUTCSeconds", "getMilliseconds", "getUTCMilliseconds", "getTimezoneOffset", "setTime", "setMilliseconds",
        "setUTCMilliseconds", "setSeconds", "setUTCSeconds", "setMinutes", "setUTCMinutes", "setHours",
        "setUTCHours", "setDate", "setUTCDate", "setMonth", "setUTCMonth", "setFullYear", "setUTCFullYear",
        "toUTCString", "toISOString", "toJSON"};
    for (const char* name : kMembers) {
        const BuiltinFunction routine =
            std::strcmp(name, "toISOString") == 0 ? JS_Date_prototype_toISOString : JS_UnimplementedFunction;
        prototype->AddObject(name, JS_NewNativeFunctionObject(routine, 0, false), JS_WRITABLE | JS_CONFIGURABLE);
    }
    // Date objects made from here on take this prototype.
    r.datePrototype = prototype;
    ZZObjectBase* constructor = JS_NewNativeFunctionObject(JS_Date_Call, 7, false);
    constructor->AddPtr("[[Construct]]", reinterpret_cast<void*>(JS_Date_Construct), 0);
    constructor->AddObject("now", JS_NewNativeFunctionObject(JS_Date_now, 0, false), 0);
    constructor->AddObject("UTC", JS_NewNativeFunctionObject(JS_Date_UTC, 7, false), 0);
    constructor->AddObject("parse", JS_NewNativeFunctionObject(JS_Date_parse, 0, false), 0);
    prototype->AddObject("constructor", constructor, 0);
    // Slot 0 of the constructor holds the prototype, while the prototype's "constructor" leads
    // back, so the two refer to each other.
    JS_SetObject(&constructor->GetSlotRef(0), prototype, JS_WRITABLE | JS_CONFIGURABLE);
    if (g_pGlobal) g_pGlobal->AddObject("Date", constructor, 0);
}
