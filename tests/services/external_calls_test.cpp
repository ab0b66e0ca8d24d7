// Functions of a shared library of our own (tests/fixtures/external_library),
// defined and called as the external builtins and the extension binding do:
// every argument list, texts in and out, refusals and their messages, the
// "-ext" switch, the folders a library may come from, the runner functions a
// library is handed, and the misc family's registration.
#include "runner/services/external_calls.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "runner/core/console.h"
#include "runner/core/error_report.h"
#include "runner/core/function_registry.h"
#include "runner/core/launch_options.h"
#include "runner/core/value.h"
#include "runner/graphics/debug_overlay.h"
#include "runner/library/async_requests.h"
#include "runner/library/ds_builtins.h"
#include "runner/library/ds_map.h"
#include "runner/library/load_save.h"
#include "runner/services/misc_builtins.h"
#include "runner/services/platform_services.h"
#include "services/service_values.h"
#include "support/test_support.h"

namespace {

using servicetest::Real;
using servicetest::Str;
using servicetest::Value;

// The build passes this path in as a macro. Folder() cuts the game folder out of it, so a bare
// library name and this full path lead to the same file.
const std::string kLibrary = QB_TEST_EXTERNAL_LIBRARY;
// These are globals because the folder hooks are lambdas without captures that return references:
// the strings must outlive the call and be reachable without a fixture pointer.
std::string g_gameFolder;
std::string g_saveArea;
// Console texts in the order they were printed, one element per call of the capture hook. Cases
// that count messages clear it first, so that earlier output doesn't add to the count.
std::vector<std::string> g_lines;

// Keeps the final slash: "/a/b/lib.so" gives "/a/b/". Without a slash, rfind returns npos, adding
// 1 wraps to 0, and the result is empty.
std::string Folder(const std::string& path) { return path.substr(0, path.rfind('/') + 1); }

std::string CurrentFolder() {
    char buffer[4096];
    return getcwd(buffer, sizeof buffer) ? buffer : "";
}

// Gives a test the fixture library's folder as game folder, an empty temporary save area and a
// fresh function table. The launch settings and folder hooks are copied when the fixture is built,
// before SetUp changes anything, and put back in TearDown, so a test may change g_Launch freely.
class ExternalCalls : public testing::Test {
protected:
    LaunchSettings saved = g_Launch;
    LoadSaveFolderHooks savedHooks = LoadSave_FolderHooks();
    qbtest::TempDir save;

    // The folders and the console hook are in place before the tables are reset and filled.
    // Function_Free comes before the registration, so the registry holds just the misc family and
    // its indices start at 0.
    void SetUp() override {
        g_gameFolder = Folder(kLibrary);
        g_saveArea = save.path() + "/";
        LoadSave_FolderHooks().gameFolder = [] () -> const std::string& { return g_gameFolder; };
        LoadSave_FolderHooks().saveArea = [] () -> const std::string& { return g_saveArea; };
        g_lines.clear();
        g_ConsoleCaptureHook = [](const char* text) { g_lines.emplace_back(text); };
        DLL_Reset();
        Function_Free();
        Misc_RegisterFunctions();
        ErrorReport_SetOccurred(false);
        ErrorReport_SetLastError("");
    }
    // The console hook goes first, so nothing printed by the resets lands in g_lines. The folder
    // hooks are restored by assigning through the reference that LoadSave_FolderHooks returns.
    void TearDown() override {
        g_ConsoleCaptureHook = nullptr;
        DLL_Reset();
        Function_Free();
        LoadSave_FolderHooks() = savedHooks;
        g_Launch = saved;
        ErrorReport_SetOccurred(false);
        ErrorReport_SetLastError("");
    }

    // Takes the argument count from the size of the kinds, so the two cannot disagree; tests that
    // need a mismatch call DLL_Define or the builtin directly. Gives the new function's index, or
    // -1 on refusal. Without a library name the fixture library is used.
    static int Define(const char* name, std::vector<int> kinds, bool stringResult, const char* library = nullptr) {
        return DLL_Define(library ? library : kLibrary.c_str(), name, 0, int(kinds.size()), kinds.data(), stringResult);
    }
    // Calls the builtin of that name with the arguments (freed afterwards).
    static void Builtin(Value& out, const char* name, std::vector<RValue> args) {
        int index = -1;
        // ASSERT macros return from the function they stand in, which is why this helper is void
        // and hands its result back through a parameter.
        ASSERT_TRUE(Function_Find(name, &index)) << name;
        const BuiltinFunctionRecord* record = Function_Record(index);
        ASSERT_NE(record, nullptr);
        // Starting from undefined makes a builtin that writes no result visible: Number() then
        // fails its check for a real.
        RValue_SetUndefined(&out.v);
        record->function(&out.v, nullptr, nullptr, int(args.size()), args.data());
        // The arguments are given up to this helper, so callers build them for one call and
        // neither free nor use them afterwards.
        for (RValue& a : args) RValue_Free(&a);
    }
    // Runs a builtin that must answer with a real and returns that number. The kind is checked
    // with EXPECT, because ASSERT cannot be used in a function that returns a value.
    static double Number(const char* name, std::vector<RValue> args) {
        Value out;
        Builtin(out, name, std::move(args));
        EXPECT_EQ(out.kind(), uint32_t(VALUE_REAL)) << name;
        return out.v.val;
    }
    // Counts captured lines that contain the text, not occurrences within a line. The comparison
    // binds tighter than +=, so a line adds 0 or 1.
    static int Count(const std::string& line) {
        int n = 0;
        for (const std::string& l : g_lines) n += l.find(line) != std::string::npos;
        return n;
    }
    // Gives the last error text only while the occurred flag is set, and "" otherwise. Clearing
    // the flag before a case is therefore enough to hide the report of the case before.
    static std::string LastReport() {
        RefCountedString* s = ErrorReport_LastError();
        return ErrorReport_Occurred() && s && s->m_thing ? s->m_thing : "";
    }
};

// The text at position i has i + 1 letters, so a string passed in the wrong place changes the
// length as well as the letters.
const char* const kTexts[4] = {"x", "yy", "zzz", "wwww"};

// The library's exports are named by argument count and a mask whose bit i is set when argument i
// is a string. For n = 2 and mask = 2 the arguments are 1.5 and "yy": t2_2 must return "r1.5;syy;"
// and v2_2 must return 1 * 1.5 + 1000 * 2 * 2 = 4001.5.
TEST_F(ExternalCalls, EveryMixOfUpToFourRealsAndStringsWithBothResultKinds) {
    for (int n = 0; n <= 4; ++n) {
        for (int mask = 0; mask < (1 << n); ++mask) {
            std::vector<int> kinds;
            std::vector<RValue> args;
            std::string text;
            double value = 0;
            for (int i = 0; i < n; ++i) {
                const bool isString = (mask >> i) & 1;
                kinds.push_back(isString ? DLL_KIND_STRING : DLL_KIND_REAL);
                char part[32];
                if (isString) {
                    args.push_back(Str(kTexts[i]));
                    std::snprintf(part, sizeof part, "s%s;", kTexts[i]);
                    value += 1000.0 * (i + 1) * double(std::strlen(kTexts[i]));
                } else {
                    args.push_back(Real(i + 1.5));
                    std::snprintf(part, sizeof part, "r%g;", i + 1.5);
                    // The weight i + 1 ties the sum to the order of the arguments; a plain sum
                    // would be the same if two reals were swapped.
                    value += (i + 1) * (i + 1.5);
                }
                text += part;
            }
            // Without arguments there is just one mix, so those exports are plain t0 and v0. They
            // return "none" and 42, as the checks below expect.
            const std::string suffix = n == 0 ? "0" : std::to_string(n) + "_" + std::to_string(mask);
            const int asText = Define(("t" + suffix).c_str(), kinds, true);
            const int asValue = Define(("v" + suffix).c_str(), kinds, false);
            ASSERT_GE(asText, 0) << suffix;
            // A successful definition takes the next index, so two in a row are neighbours.
            ASSERT_EQ(asValue, asText + 1);
            Value out;
            DLL_Call(asText, n, args.data(), &out.v);
            ASSERT_EQ(out.kind(), uint32_t(VALUE_STRING)) << suffix;
            EXPECT_EQ(out.text(), n == 0 ? "none" : text) << suffix;
            DLL_Call(asValue, n, args.data(), &out.v);
            ASSERT_EQ(out.kind(), uint32_t(VALUE_REAL)) << suffix;
            EXPECT_EQ(out.v.val, n == 0 ? 42 : value) << suffix;
            for (RValue& a : args) RValue_Free(&a);
        }
    }
}

// Above four arguments only reals are allowed, so one export per count is enough. For n = 5 the
// sum is 0.25 + 2.5 + 6.75 + 13 + 21.25 = 43.75. Quarters are exact in binary, so the results can
// be compared with EXPECT_EQ.
TEST_F(ExternalCalls, FiveToSixteenRealsInOrderWithBothResultKinds) {
    for (int n = 5; n <= 16; ++n) {
        std::vector<RValue> args;
        double sum = 0;
        for (int i = 0; i < n; ++i) {
            args.push_back(Real(i + 0.25));
            sum += (i + 1) * (i + 0.25);
        }
        // Round brackets matter here: they make n zeros, and a zero stands for a real.
        const int value = Define(("sum" + std::to_string(n)).c_str(), std::vector<int>(size_t(n), 0), false);
        const int text = Define(("text" + std::to_string(n)).c_str(), std::vector<int>(size_t(n), 0), true);
        ASSERT_GE(value, 0) << n;
        Value out;
        DLL_Call(value, n, args.data(), &out.v);
        EXPECT_EQ(out.v.val, sum) << n;
        DLL_Call(text, n, args.data(), &out.v);
        char expected[64];
        // %g keeps six significant digits, which loses nothing here: the largest sum, for n = 16,
        // is 1394.
        std::snprintf(expected, sizeof expected, "%g", sum);
        EXPECT_EQ(out.text(), expected) << n;
    }
}

// Covers who owns the text a library returns, and what stands in for a null pointer in both
// directions: a null result becomes an empty string, and an argument without text reaches the
// library as null.
TEST_F(ExternalCalls, StringResultsAreCopiedAndANullResultIsAnEmptyString) {
    const int echo = Define("echo", {DLL_KIND_STRING}, true);
    const int none = Define("null_text", {}, true);
    const int showOne = Define("t1_1", {DLL_KIND_STRING}, true);
    RValue arg = Str("copied");
    Value out;
    DLL_Call(echo, 1, &arg, &out.v);
    ASSERT_EQ(out.kind(), uint32_t(VALUE_STRING));
    EXPECT_NE(RValue_GetStringText(&out.v), RValue_GetStringText(&arg)) << "the library's text is copied";
    // Freed before the result is read, so a result that still pointed into the argument would not
    // survive to the next check.
    RValue_Free(&arg);
    EXPECT_EQ(out.text(), "copied");

    DLL_Call(none, 0, nullptr, &out.v);
    EXPECT_EQ(out.kind(), uint32_t(VALUE_STRING));
    EXPECT_EQ(out.text(), "");
    Value printed;
    // The same through the builtin, to show that external_call keeps the string kind and doesn't
    // turn a null result into undefined or 0.
    Builtin(printed, "external_call", {Real(none)});
    EXPECT_EQ(printed.kind(), uint32_t(VALUE_STRING));
    EXPECT_EQ(printed.text(), "");

    // A real given where a string is defined goes over as a null pointer.
    RValue number = Real(5);
    DLL_Call(showOne, 1, &number, &out.v);
    EXPECT_EQ(out.text(), "null;");
    // So does a string value that holds no text.
    RValue empty{};
    empty.kind = VALUE_STRING;
    DLL_Call(showOne, 1, &empty, &out.v);
    EXPECT_EQ(out.text(), "null;");
}

// The library's "counted" returns its argument and "calls" tells how often it ran. Together they
// separate a call that was refused from one that ran and happened to return 0.
TEST_F(ExternalCalls, RefusedDefinitionsAndCallsGiveTheirResultsAndMessages) {
    const int counted = Define("counted", {DLL_KIND_REAL}, false);
    const int calls = Define("calls", {}, false);
    ASSERT_GE(counted, 0);
    auto Calls = [&] { return Number("external_call", {Real(calls)}); };
    EXPECT_EQ(Number("external_call", {Real(counted), Real(7)}), 7);
    EXPECT_EQ(Calls(), 1);

    // Wrong argument counts return 0 without calling; so do more values than the slots.
    EXPECT_EQ(Number("external_call", {Real(counted)}), 0);
    EXPECT_EQ(Number("external_call", {Real(counted), Real(1), Real(2)}), 0);
    EXPECT_EQ(Number("external_call2", {Real(counted), Real(1), Real(2)}), 0);
    // The function takes one real, so these counts are refused as wrong; they also lie around and
    // far beyond the 16 values a call can carry.
    for (int values : {16, 17, 18, 40}) {
        std::vector<RValue> args{Real(counted)};
        for (int i = 0; i < values; ++i) args.push_back(Real(i));
        EXPECT_EQ(Number("external_call", args), 0) << values;
    }
    EXPECT_EQ(Calls(), 1) << "no refused call reached the library";

    // Negative indices: -1 from external_call, 0 from the numbered calls.
    EXPECT_EQ(Number("external_call", {Real(-1)}), -1);
    EXPECT_EQ(Number("external_call0", {Real(-1)}), 0);
    EXPECT_EQ(Number("external_call1", {Real(99), Real(1)}), 0);

    // The layer's own refusals and messages.
    EXPECT_EQ(Define("sum16", std::vector<int>(16, 0), false), calls + 1);
    EXPECT_EQ(Define("sum16", std::vector<int>(17, 0), false), -1);
    EXPECT_EQ(Count("ERROR :: DLL_Define :: function sum16 has too many parameters (limit 16) - has 17\n"), 1);
    // Kinds 1 at the second and fourth place are strings. Such a mix is accepted for up to four
    // parameters and refused for five.
    EXPECT_EQ(Define("sum5", {0, 1, 0, 1, 0}, false), -1);
    // The single refused definition prints this line twice, unlike the message about too many
    // parameters, so the expected count is 2.
    EXPECT_EQ(Count("ERROR :: DLL_Define :: function sum5 has more than 4 parameters and they are not all numbers\n"), 2);
    const int before = DLL_FunctionCount();
    EXPECT_EQ(Define("no_such_export", {}, false), -1);
    EXPECT_EQ(DLL_FunctionCount(), before) << "a missing export takes no index";

    // The builtins' reports.
    struct Case {
        const char* builtin;
        std::vector<double> numbers;  // after the library and the function name
        const char* function;
        const char* report;
    };
    // For external_define the third number is the declared argument count and the kinds follow it.
    // The first row declares 2 but gives 3 kinds, the second declares 17 and gives none. In the
    // fourth, a kind of 2 among five arguments counts as a string. external_define6 takes a single
    // number, the result kind, as its arguments can only be reals.
    const Case cases[] = {
        {"external_define", {0, 0, 2, 0, 0, 0}, "v2_0", "Wrong number of arguments to external_define()"},
        {"external_define", {0, 0, 17}, "v2_0", "Wrong number of arguments to external_define()"},
        {"external_define", {0}, "v2_0", "Wrong number of arguments to external_define()"},
        {"external_define", {0, 0, 5, 0, 0, 2, 0, 0}, "sum5", "DLL functions with more than 4 arguments cannot have string arguments"},
        {"external_define", {0, 0, 2, 0, 0}, "no_such_export", "Error defining an external function."},
        {"external_define1", {0, 0}, "no_such_export", "Error defining an external function."},
        {"external_define6", {0}, "no_such_export", "Error defining an external function."},
    };
    for (const Case& c : cases) {
        // Cleared per case, so LastReport() cannot pass on the text of the row before.
        ErrorReport_SetOccurred(false);
        std::vector<RValue> args{Str(kLibrary.c_str()), Str(c.function)};
        for (double d : c.numbers) args.push_back(Real(d));
        EXPECT_EQ(Number(c.builtin, args), -1) << c.report;
        EXPECT_NE(LastReport().find(c.report), std::string::npos) << c.report;
    }
    // 17 declared arguments in a call of the right length.
    ErrorReport_SetOccurred(false);
    // All 17 kinds are supplied, so the length check passes and the limit of 16 is what refuses
    // it. The table row with 17 declared and no kinds stops earlier, at the length check.
    std::vector<RValue> args{Str(kLibrary.c_str()), Str("sum16"), Real(0), Real(0), Real(17)};
    for (int i = 0; i < 17; ++i) args.push_back(Real(0));
    EXPECT_EQ(Number("external_define", args), -1);
    EXPECT_NE(LastReport().find("DLL functions can have at most 16 arguments"), std::string::npos);
    // Short calls of the numbered builtins read nothing past what they were given.
    EXPECT_EQ(Number("external_define2", {Str(kLibrary.c_str()), Str("v2_0"), Real(0)}), -1);
    const int pair = Define("v2_0", {0, 0}, false);
    EXPECT_EQ(Number("external_call2", {Real(pair), Real(1)}), 0);
    // v2_0 weighs its arguments by position: 1 * 1 + 2 * 2 = 5.
    EXPECT_EQ(Number("external_call2", {Real(pair), Real(1), Real(2)}), 5);
    // A count below zero (an extension function may declare -1), and strings that hold no text.
    EXPECT_EQ(DLL_Define(kLibrary.c_str(), "v0", 0, -1, nullptr, false), -1);
    RValue noText{};
    noText.kind = VALUE_STRING;
    // Two calls follow, one without a function name and one without a library name. Just the
    // second may print the library message, hence the count of 1.
    g_lines.clear();
    EXPECT_EQ(Number("external_define0", {Str(kLibrary.c_str()), noText, Real(0)}), -1);
    EXPECT_EQ(Number("external_define0", {noText, Str("v0"), Real(0)}), -1);
    EXPECT_EQ(Count("no library name given"), 1);
    // Kind 2 among four arguments means real.
    ErrorReport_SetOccurred(false);
    const double mixed = Number("external_define", {Str(kLibrary.c_str()), Str("v4_0"), Real(0), Real(0), Real(4),
                                                    Real(2), Real(0), Real(2), Real(0)});
    EXPECT_GE(mixed, 0);
    EXPECT_FALSE(ErrorReport_Occurred());
    // 1 + 2 + 3 + 4 = 10, so the arguments declared with kind 2 arrived as reals.
    EXPECT_EQ(Number("external_call4", {Real(mixed), Real(1), Real(1), Real(1), Real(1)}), 10);
}

// The numbered forms take the argument kinds first and the result kind last: 0, 1, 1 is a real, a
// string and a string result, which is the shape of t2_2.
TEST_F(ExternalCalls, TheNumberedBuiltinsDefineAndCall) {
    const double two = Number("external_define2", {Str(kLibrary.c_str()), Str("t2_2"), Real(0), Real(1), Real(1)});
    ASSERT_GE(two, 0);
    Value out;
    Builtin(out, "external_call2", {Real(two), Real(4), Str("q")});
    EXPECT_EQ(out.text(), "r4;sq;");
    // From five arguments on, the numbered define takes no kinds at all, just the result kind.
    // Eight ones weighted by position give 1 + 2 + ... + 8 = 36.
    const double eight = Number("external_define8", {Str(kLibrary.c_str()), Str("sum8"), Real(0)});
    std::vector<RValue> args{Real(eight)};
    for (int i = 0; i < 8; ++i) args.push_back(Real(1));
    EXPECT_EQ(Number("external_call8", args), 36);
}

// The switch acts at the time of the call, not of the definition: "registrations" is defined while
// calls are skipped and works once they are allowed again.
TEST_F(ExternalCalls, WithExtOffEveryCallGivesZeroAndCallbacksAreStillHandedOver) {
    g_Launch.skipExternalCalls = true;
    const int counted = Define("counted", {DLL_KIND_REAL}, false);
    const int text = Define("t0", {}, true);
    const int registrations = Define("registrations", {}, false);
    RValue seven = Real(7);
    Value out;
    DLL_Call(counted, 1, &seven, &out.v);
    EXPECT_EQ(out.kind(), uint32_t(VALUE_REAL));
    EXPECT_EQ(out.v.val, 0);
    DLL_Call(text, 0, nullptr, &out.v);
    EXPECT_EQ(out.kind(), uint32_t(VALUE_REAL)) << "a string function gives real 0 too";
    // The counter lives in the library, so reading it needs calls switched on; with them skipped
    // the answer would be 0 whatever its value.
    g_Launch.skipExternalCalls = false;
    DLL_Call(registrations, 0, nullptr, &out.v);
    const double before = out.v.val;
    g_Launch.skipExternalCalls = true;
    // Defining a function whose name contains RegisterCallbacks is enough to hand the runner
    // functions over, even with calls skipped. The counter read below must therefore grow by
    // exactly 1.
    ASSERT_GE(Define("lib_RegisterCallbacks_v2", {}, false), 0);
    g_Launch.skipExternalCalls = false;
    DLL_Call(registrations, 0, nullptr, &out.v);
    EXPECT_EQ(out.v.val, before + 1);
    const int calls = Define("calls", {}, false);
    // The comma operator makes the call first and then reads the result it left in out.
    const double total = (DLL_Call(calls, 0, nullptr, &out.v), out.v.val);
    DLL_Call(counted, 1, &seven, &out.v);
    DLL_Call(calls, 0, nullptr, &out.v);
    EXPECT_EQ(out.v.val, total + 1) << "the switch off again, calls reach the library";
}

// An index stays dead after its library is freed: calling it gives 0 instead of jumping into
// unloaded code. Defining the function again loads the library and takes a new index, so an old
// one never comes back to life.
TEST_F(ExternalCalls, FreeingMakesFunctionsUncallableAndADefinitionLoadsAgain) {
    const int first = Define("v0", {}, false);
    Value out;
    DLL_Call(first, 0, nullptr, &out.v);
    EXPECT_EQ(out.v.val, 42);
    Value none;
    Builtin(none, "external_free", {Str(kLibrary.c_str())});
    DLL_Call(first, 0, nullptr, &out.v);
    EXPECT_EQ(out.v.val, 0);
    const int again = Define("v0", {}, false);
    EXPECT_EQ(again, first + 1);
    DLL_Call(again, 0, nullptr, &out.v);
    EXPECT_EQ(out.v.val, 42);
    // The same library by its name in the game folder is the same library.
    DLL_Free("external_test_library.so");
    DLL_Call(again, 0, nullptr, &out.v);
    EXPECT_EQ(out.v.val, 0);
}

// Walks names through the checks in turn: length, folder, then loading. A ".." is fine as long as
// the resolved path stays inside, so "./sub/../" passes and "sub/../../" does not. The system's
// library loads by its bare name but is refused by its absolute path.
TEST_F(ExternalCalls, LibrariesComeOnlyFromTheGameFolderTheSaveAreaOrTheSystemSearch) {
    struct Case {
        std::string library;
        const char* function;
        bool defined;
        const char* message;  // expected on a console, "" for none
    };
    // 1023 bytes is the longest name accepted, so it gets as far as a failed load; one letter more
    // is refused by length. "sub/" with 1010 letters is 1014 bytes and passes as a name, but is
    // too long once a folder stands in front of it.
    const std::string longName(1023, 'n');
    const Case cases[] = {
        {kLibrary, "v0", true, ""},
        {"external_test_library.so", "v0", true, ""},
        {"./sub/../external_test_library.so", "v0", true, ""},
        {"libm.so.6", "sqrt", true, ""},
        {"/usr/lib/x86_64-linux-gnu/libm.so.6", "sqrt", false, "is outside the game folder and the save area"},
        {"../external_test_library.so", "v0", false, "is outside the game folder and the save area"},
        {"sub/../../" + std::string("x.so"), "v0", false, "is outside the game folder and the save area"},
        {g_gameFolder + "../x.so", "v0", false, "is outside the game folder and the save area"},
        {"missing_library.so", "v0", false, "LoadLibraryA failed with error code "},
        {"sub/missing_library.so", "v0", false, "LoadLibraryA failed with error code "},
        {longName, "v0", false, "LoadLibraryA failed with error code "},
        {longName + "n", "v0", false, "library name longer than 1023 bytes"},
        {std::string(5000, '/'), "v0", false, "library name longer than 1023 bytes"},
        {"sub/" + std::string(1010, 'n'), "v0", false, "library path longer than 1023 bytes"},
        {"", "v0", false, "no library name given"},
    };
    for (const Case& c : cases) {
        g_lines.clear();
        // sqrt is the one function in the table that starts with 's' and takes one real; v0 takes
        // nothing. The temporary vector lives until the end of the whole statement, so the pointer
        // stays valid during the call.
        const int index = DLL_Define(c.library.c_str(), c.function, 0, c.function[0] == 's' ? 1 : 0,
                                     std::vector<int>(1, 0).data(), false);
        EXPECT_EQ(index >= 0, c.defined) << c.library.substr(0, 80);
        if (*c.message) {
            EXPECT_EQ(Count(c.message), 1) << c.library.substr(0, 80);
        } else {
            // A successful definition must print nothing at all, not merely no error.
            EXPECT_TRUE(g_lines.empty()) << c.library.substr(0, 80) << ": " << (g_lines.empty() ? "" : g_lines[0]);
        }
    }
    Value out;
    RValue nine = Real(9);
    // The fourth successful row is sqrt and refused rows take no index, so it has index 3.
    DLL_Call(3, 1, &nine, &out.v);
    EXPECT_EQ(out.v.val, 3) << "the system's library by its bare name";

    // The save area is looked at first.
    qbtest::WriteFile(save.file("saved.so"), qbtest::ReadFile(kLibrary));
    std::string mapped;
    ASSERT_TRUE(DLL_MapLibraryName("saved.so", &mapped));
    EXPECT_EQ(mapped, LoadSave_FullPath(save.file("saved.so").c_str()));
    EXPECT_GE(Define("v0", {}, false, "saved.so"), 0);
}

// Loading runs the library's own start-up code, which may change the working folder of the whole
// process. Relative file names used later depend on that folder, so it has to be the same after
// the definition.
TEST_F(ExternalCalls, ALibraryThatMovesTheWorkingFolderWhileLoadingDoesNotMoveTheGames) {
    const std::string before = CurrentFolder();
    EXPECT_GE(Define("moved", {}, false, "moves_folder_library.so"), 0);
    EXPECT_EQ(CurrentFolder(), before);
}

TEST_F(ExternalCalls, NamesLongerThanTheFixedBuffersAreRefusedNotCut) {
    // "_" + name + "@0" must fit 512 bytes with its terminator.
    struct Case {
        size_t length;
        bool tooLong;
    };
    // A name of 508 letters needs 508 + 1 + 2 + 1 = 512 bytes and just fits; 509 needs 513. Both
    // return -1, since the library has no such export, so the message is what tells them apart.
    for (const Case& c : {Case{508, false}, Case{509, true}, Case{4000, true}}) {
        g_lines.clear();
        const std::string name(c.length, 'f');
        EXPECT_EQ(Define(name.c_str(), {}, false), -1);
        EXPECT_EQ(Count("too long for its decorated form"), c.tooLong ? 1 : 0) << c.length;
    }
    // Two strings and a real make 16 bytes of arguments: "@16" is one byte more.
    for (const Case& c : {Case{507, false}, Case{508, true}}) {
        g_lines.clear();
        EXPECT_EQ(Define(std::string(c.length, 'f').c_str(), {1, 1, 0}, false), -1);
        EXPECT_EQ(Count("too long for its decorated form"), c.tooLong ? 1 : 0) << c.length;
    }
}

// Follows one event from the library to its delivery: the library fills a map and posts it through
// the callbacks it was given, the request joins the asynchronous list, and processing that request
// yields the event number and the map's id.
TEST_F(ExternalCalls, CallbacksFromALibraryThreadFillAMapAndPostItsEvent) {
    const int registrations = Define("registrations", {}, false);
    Value out;
    DLL_Call(registrations, 0, nullptr, &out.v);
    const double before = out.v.val;
    ASSERT_GE(Define("lib_RegisterCallbacks_v2", {}, false), 0) << "a name with text around it";
    DLL_Call(registrations, 0, nullptr, &out.v);
    EXPECT_EQ(out.v.val, before + 1);

    const int post = Define("post_from_thread", {DLL_KIND_REAL}, false);
    const int32_t queuedBefore = Async_PeekNextId();
    RValue event = Real(70);
    DLL_Call(post, 1, &event, &out.v);
    const int32_t map = int32_t(out.v.val);
    ASSERT_GE(map, 0);
    CDS_Map* m = DsMap_Get(map);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Size(), 4);
    EXPECT_EQ(Async_PeekNextId(), queuedBefore + 1) << "one request was posted";
    HTTP_REQ_CONTEXT* last = nullptr;
    // Walks to the tail of the list, where the request just posted is expected.
    for (HTTP_REQ_CONTEXT* r = Async_ListHead(); r; r = r->m_next) last = r;
    ASSERT_NE(last, nullptr);
    // Starts at -1, which is no map's id, so a request that never stores one would be noticed.
    int32_t delivered = -1;
    EXPECT_EQ(last->m_process(last, last->m_userData, &delivered), 70);
    EXPECT_EQ(delivered, map);
    // Dropping the requests must also destroy the maps they carry, or maps of undelivered events
    // would pile up.
    Async_ForgetAll();
    EXPECT_EQ(DsMap_Get(map), nullptr) << "the map goes with its event";
}

// Compares the registry entry by entry, so order counts as much as names and argument counts. A
// new builtin in the family has to be added here at the same position.
TEST_F(ExternalCalls, TheMiscFamilyRegistersItsListAndTheRestrictedRunLeavesOutTheExternalOnes) {
    struct Entry {
        const char* name;
        int count;
    };
    // -1 marks a variable argument count. external_callN takes the index and N values, so
    // external_call8 has 9. external_defineN takes library, name, result kind and N kinds up to N
    // = 4, which makes 7; from 5 on it is 3, as the kinds are dropped.
    const Entry external[] = {
        {"external_define", -1}, {"external_call", -1}, {"external_free", 1}, {"external_define0", 3},
        {"external_call0", 1}, {"external_define1", 4}, {"external_call1", 2}, {"external_define2", 5},
        {"external_call2", 3}, {"external_define3", 6}, {"external_call3", 4}, {"external_define4", 7},
        {"external_call4", 5}, {"external_define5", 3}, {"external_call5", 6}, {"external_define6", 3},
        {"external_call6", 7}, {"external_define7", 3}, {"external_call7", 8}, {"external_define8", 3},
        {"external_call8", 9},
    };
    const Entry restricted[] = {
        {"event_inherited", 0}, {"event_perform", 2}, {"event_user", 1}, {"event_perform_object", 3},
        {"window_handle", 0}, {"window_device", 0}, {"show_debug_message", 1}, {"show_debug_overlay", 1},
        {"debug_event", 1}, {"set_program_priority", 1}, {"set_application_title", 1}, {"alarm_set", 2},
        {"alarm_get", 1}, {"variable_global_exists", 1}, {"variable_global_get", 1},
        {"variable_global_array_get", 2}, {"variable_global_array2_get", 3}, {"variable_global_set", 2},
        {"variable_global_array_set", 3}, {"variable_global_array2_set", 4}, {"variable_local_exists", 1},
        {"variable_local_get", 1}, {"variable_local_array_get", 2}, {"variable_local_array2_get", 3},
        {"variable_local_set", 2}, {"variable_local_array_set", 3}, {"variable_local_array2_set", 4},
        {"clipboard_has_text", 0}, {"clipboard_set_text", 1}, {"clipboard_get_text", 0},
        {"date_current_datetime", 0}, {"date_current_date", 0}, {"date_current_time", 0},
        {"date_create_datetime", 6}, {"date_create_date", 3}, {"date_create_time", 3}, {"date_valid_datetime", 6},
        {"date_valid_date", 3}, {"date_valid_time", 3}, {"date_inc_year", 2}, {"date_inc_month", 2},
        {"date_inc_week", 2}, {"date_inc_day", 2}, {"date_inc_hour", 2}, {"date_inc_minute", 2},
        {"date_inc_second", 2}, {"date_get_year", 1}, {"date_get_month", 1}, {"date_get_week", 1},
        {"date_get_day", 1}, {"date_get_hour", 1}, {"date_get_minute", 1}, {"date_get_second", 1},
        {"date_get_weekday", 1}, {"date_get_day_of_year", 1}, {"date_get_hour_of_year", 1},
        {"date_get_minute_of_year", 1}, {"date_get_second_of_year", 1}, {"date_year_span", 2},
        {"date_month_span", 2}, {"date_week_span", 2}, {"date_day_span", 2}, {"date_hour_span", 2},
        {"date_minute_span", 2}, {"date_second_span", 2}, {"date_compare_datetime", 2}, {"date_compare_date", 2},
        {"date_compare_time", 2}, {"date_date_of", 1}, {"date_time_of", 1}, {"date_datetime_string", 1},
        {"date_date_string", 1}, {"date_time_string", 1}, {"date_days_in_month", 1}, {"date_days_in_year", 1},
        {"date_leap_year", 1}, {"date_is_today", 1}, {"date_set_timezone", 1}, {"date_get_timezone", 0},
        {"game_set_speed", 2}, {"game_get_speed", 1},
    };
    static_assert(std::size(restricted) == 81);
    for (bool steam : {true, false}) {
        // Set before registering, because the flag decides what goes into the registry.
        // Function_Free in between empties the registry, so the second round doesn't add to the
        // first.
        g_Launch.noExternalBuiltins = steam;
        Function_Free();
        Misc_RegisterFunctions();
        // The external builtins sit after the fourth entry, event_perform_object, and not at the
        // end. The full list has 81 + 21 = 102 entries.
        std::vector<Entry> expected(restricted, restricted + 4);
        if (!steam) expected.insert(expected.end(), std::begin(external), std::end(external));
        expected.insert(expected.end(), restricted + 4, std::end(restricted));
        ASSERT_EQ(Function_Count(), int(expected.size())) << steam;
        for (size_t i = 0; i < expected.size(); ++i) {
            const BuiltinFunctionRecord* r = Function_Record(int(i));
            EXPECT_STREQ(r->name, expected[i].name) << i;
            EXPECT_EQ(r->argumentCount, expected[i].count) << expected[i].name;
            // The flag is expected on names that start with "external_" or "game_" and must be
            // clear on the others.
            const bool flagged = std::strncmp(r->name, "external_", 9) == 0 || std::strncmp(r->name, "game_", 5) == 0;
            EXPECT_EQ(r->flag != 0, flagged) << expected[i].name;
        }
    }
}

TEST_F(ExternalCalls, ShowDebugOverlaySwitchesOnlyTheFrameRateBit) {
    // Two other bits are set beforehand, so an assignment in place of setting or clearing a single
    // bit would show.
    g_Launch.debugOverlayFlags = kDebugAudioOverlay | kDebugPanelUnlocked;
    Value out;
    Builtin(out, "show_debug_overlay", {Real(1)});
    EXPECT_EQ(g_Launch.debugOverlayFlags, kDebugAudioOverlay | kDebugPanelUnlocked | kDebugShowFps);
    Builtin(out, "show_debug_overlay", {Real(0)});
    EXPECT_EQ(g_Launch.debugOverlayFlags, kDebugAudioOverlay | kDebugPanelUnlocked);
}

TEST_F(ExternalCalls, DebugEventPrintsTheMemoryTotalForTextsStartingLikeDumpMemory) {
    struct Case {
        const char* text;
        bool prints;
    };
    // The first six letters decide: "DumpMeanything" agrees with "DumpMemory" that far and prints,
    // while "DumpMXmory" differs at the sixth. The two short texts end before that and must not
    // match.
    for (const Case& c : {Case{"DumpMemory", true}, Case{"DumpMeanything", true}, Case{"DumpMXmory", false},
                          Case{"Dump", false}, Case{"", false}}) {
        g_lines.clear();
        Value out;
        Builtin(out, "debug_event", {Str(c.text)});
        EXPECT_EQ(Count("Total memory used = "), c.prints ? 1 : 0) << c.text;
    }
}

}  // namespace
