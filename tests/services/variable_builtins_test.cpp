// The variable_global_* and variable_local_* builtins: a variable reached by
// its name, on the global object and on the instance the builtin runs for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/script_value_support.h"
#include "core/value_fixtures.h"
#include "object/instance_fixture.h"
#include "runner/core/array.h"
#include "runner/core/error_report.h"
#include "runner/core/function_registry.h"
#include "runner/core/launch_options.h"
#include "runner/core/value_convert.h"
#include "runner/core/run_state.h"
#include "runner/core/variables.h"
#include "runner/object/object_base.h"
#include "runner/object/variable_access.h"
#include "runner/services/misc_builtins.h"

namespace {

using valuetest::Real;
using valuetest::Str;

// Builds a small world anew for each test: three known names, a global object, and two instances,
// with the builtins registered by name. Call runs a builtin as a script would, while GlobalAt and
// LocalAt read the same storage directly, so a test can tell where a value landed without trusting
// the matching get form. The process-wide state changed here is shared with other tests, so SetUp
// starts by clearing leftovers and TearDown puts the saved settings back.
class VariableBuiltins : public ::testing::Test {
protected:
    void SetUp() override {
        Variable_BuiltIn_Free();
        // The table has to be empty before the three names are added, because ids follow the order
        // of adding and the tests rely on alpha being 100000.
        Variable_ResetNames();
        Variable_InitFlags();
        // The launch settings are copied whole before headless is changed, so TearDown can restore
        // them with one assignment.
        savedLaunch = g_Launch;
        g_Launch.headless = true;
        savedScriptObjects = g_Header.scriptObjects;
        g_Header.scriptObjects = false;
        // The game's names: "alpha", "grid" and "beta" are slots 0, 1 and 2 of
        // a global object of four slots.
        for (const char* name : {"alpha", "grid", "beta"}) Variable_AddName(name);
        // One slot more than there are names, and the count passed on the next line has to be the
        // same four.
        g_pGlobal = Object_NewWithSlots(4);
        Variable_SetGlobalCount(4);
        world.AddObject(0);
        // Both instances come from object 0, so a value found on one and not on the other can only
        // be due to which instance the builtin ran for.
        self = world.Create(0);
        other = world.Create(0);
        g_RoomActiveList = &world.active;
        Function_Free();
        Variable_RegisterFunctions();
        // Several tests expect an empty last error at their end, so a report left from before must
        // not be visible to them.
        ErrorReport_SetLastError("");
    }
    void TearDown() override {
        ZZObjectBase::Free(g_pGlobal);
        // The pointer is cleared along with the object, so nothing that runs later can follow it
        // to freed memory.
        g_pGlobal = nullptr;
        g_Header.scriptObjects = savedScriptObjects;
        g_Launch = savedLaunch;
        ErrorReport_SetLastError("");
        Function_Free();
        Variable_ResetNames();
    }

    // Runs the builtin for self; the arguments are consumed. The result
    // starts as real -1, the caller's value a set leaves alone.
    RValue Call(const char* name, std::vector<RValue> args, CInstance* on = nullptr) {
        // The lookup check does not stop the test. If no record comes back, the call is skipped
        // and the result stays real -1.
        int index = -1;
        EXPECT_TRUE(Function_Find(name, &index)) << name;
        RValue result = Real(-1);
        const BuiltinFunctionRecord* record = Function_Record(index);
        // Passing `on` replaces only the running instance; the other instance handed to the
        // builtin stays the same.
        if (record) record->function(&result, on ? on : self, other, int(args.size()), args.data());
        for (RValue& a : args) RValue_Free(&a);
        return result;
    }
    // For builtins whose result must be a real. For a set form the expected number is the -1 Call
    // started with, which shows that the result was not written. The number is read before the
    // value is freed.
    double Number(const char* name, std::vector<RValue> args, CInstance* on = nullptr) {
        RValue r = Call(name, std::move(args), on);
        EXPECT_EQ(RValue_Kind(&r), uint32_t(VALUE_REAL)) << name;
        const double d = r.val;
        RValue_Free(&r);
        return d;
    }
    // Gives an empty string both when there is no report and when the report has no text, so a
    // comparison with "" covers both.
    static std::string LastError() {
        RefCountedString* s = ErrorReport_LastError();
        return s && s->m_thing ? s->m_thing : "";
    }
    // Whether the last script error report carries that message.
    static bool Reported(const char* message) { return LastError().find(std::string("\n") + message + "\n") != std::string::npos; }
    // Reads past the builtins. The value starts as -99 and any kind but a real also gives -99, a
    // number no test here stores, so -99 means that no number was found.
    static double GlobalAt(int32_t id, int32_t index) {
        RValue v = Real(-99);
        Variable_GlobalGet(id, index, &v);
        const double d = RValue_Kind(&v) == VALUE_REAL ? v.val : -99;
        RValue_Free(&v);
        return d;
    }
    // The counterpart of GlobalAt for one instance, with the same -99 for a variable that holds no
    // number.
    static double LocalAt(CInstance* on, int32_t id, int32_t index) {
        RValue v = Real(-99);
        Variable_GetValue(on, id, index, &v);
        const double d = RValue_Kind(&v) == VALUE_REAL ? v.val : -99;
        RValue_Free(&v);
        return d;
    }

    insttest::World world;
    CInstance* self = nullptr;
    CInstance* other = nullptr;
    bool savedScriptObjects = false;
    LaunchSettings savedLaunch;
};

TEST_F(VariableBuiltins, GetAndSetReachTheNamedVariableOfTheGlobalsOrOfSelf) {
    // Ids are 100000 plus the position in which SetUp added the name. The same id serves for the
    // global object and for an instance.
    const int32_t alpha = 100000, grid = 100001, beta = 100002;
    // The set forms leave the caller's result as it was.
    EXPECT_EQ(Number("variable_global_set", {Str("alpha"), Real(7)}), -1);
    EXPECT_EQ(Number("variable_local_set", {Str("beta"), Real(8)}), -1);
    EXPECT_EQ(Number("variable_global_array_set", {Str("grid"), Real(3), Real(4)}), -1);
    EXPECT_EQ(Number("variable_local_array2_set", {Str("grid"), Real(1), Real(2), Real(5)}), -1);

    // Where each one landed, read without the builtins.
    EXPECT_EQ(GlobalAt(alpha, ARRAY_INDEX_NONE), 7) << "the plain form stores the variable itself, not an element";
    EXPECT_EQ(LocalAt(self, beta, ARRAY_INDEX_NONE), 8);
    EXPECT_EQ(LocalAt(other, beta, ARRAY_INDEX_NONE), -99) << "only self";
    EXPECT_EQ(GlobalAt(grid, 3), 4);
    EXPECT_EQ(LocalAt(self, grid, 32002), 5) << "row 1, column 2: 1 x 32000 + 2";

    struct Case {
        const char* builtin;
        std::vector<RValue> args;
        double expected;
    };
    // These rows read back what the sets above stored. The exists rows are crossed: alpha was set
    // only as a global and beta only on self, so each name must exist in one place and be missing
    // in the other. Call frees the arguments it is given, so each row's list goes to a single
    // call.
    const Case cases[] = {
        {"variable_global_get", {Str("alpha")}, 7},
        {"variable_local_get", {Str("beta")}, 8},
        {"variable_global_array_get", {Str("grid"), Real(3)}, 4},
        {"variable_local_array2_get", {Str("grid"), Real(1), Real(2)}, 5},
        {"variable_global_exists", {Str("alpha")}, 1},
        {"variable_local_exists", {Str("beta")}, 1},
        {"variable_global_exists", {Str("beta")}, 0},
        {"variable_local_exists", {Str("alpha")}, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(Number(c.builtin, c.args), c.expected) << c.builtin;
    EXPECT_EQ(Number("variable_local_exists", {Str("beta")}, other), 0) << "the other instance has no beta";
    EXPECT_EQ(LastError(), "");
}

TEST_F(VariableBuiltins, TheTwoDimensionalFormsUseRowTimes32000PlusColumn) {
    EXPECT_EQ(Number("variable_global_array2_set", {Str("grid"), Real(2), Real(5), Real(9)}), -1);
    // Row 2, column 5 is 2 x 32000 + 5 = 64005, read here as a plain one-dimensional index to show
    // that both forms share one array.
    EXPECT_EQ(GlobalAt(100001, 64005), 9);
    EXPECT_EQ(Number("variable_global_array2_get", {Str("grid"), Real(2), Real(5)}), 9);
}

TEST_F(VariableBuiltins, AnIndexOf32000OrMoreIsReportedAndStoresNothing) {
    struct Case {
        const char* builtin;
        std::vector<RValue> args;
    };
    // One row for each place the limit applies: the single index, the column and the row. Row
    // 40000 gives a flat index of 1,280,000,000, which still fits 32 bits, so it is the limit on
    // the row itself that refuses it.
    const Case refused[] = {
        {"variable_local_array_set", {Str("beta"), Real(32000), Real(1)}},
        {"variable_local_array2_set", {Str("beta"), Real(0), Real(32000), Real(1)}},
        {"variable_global_array2_set", {Str("beta"), Real(40000), Real(0), Real(1)}},
    };
    for (const Case& c : refused) {
        // Cleared for each case, or the report of the previous one would satisfy the check.
        ErrorReport_SetLastError("");
        Call(c.builtin, c.args);
        EXPECT_TRUE(Reported("Array index >= 32000")) << c.builtin << ": " << LastError();
    }
    // A refused set must not even create the variable, so beta is still missing in both places.
    EXPECT_EQ(Number("variable_local_exists", {Str("beta")}), 0);
    EXPECT_EQ(Number("variable_global_exists", {Str("beta")}), 0);

    ErrorReport_SetLastError("");
    // 31999 is the largest index accepted, the other side of the same limit.
    Call("variable_local_array_set", {Str("beta"), Real(31999), Real(1)});
    EXPECT_EQ(LastError(), "");
    EXPECT_EQ(LocalAt(self, 100002, 31999), 1);
}

TEST_F(VariableBuiltins, ARowSoNegativeThatTheFlatIndexLeavesThe32BitRangeIsRefused) {
    // -70000 x 32000 = -2,240,000,000, below -2,147,483,648.
    Call("variable_local_array2_set", {Str("beta"), Real(-70000), Real(0), Real(1)});
    // A negative row is not caught by the upper limit of 32000, so this refusal has a message of
    // its own.
    EXPECT_TRUE(Reported("Array index out of range")) << LastError();
    EXPECT_EQ(Number("variable_local_exists", {Str("beta")}), 0);
}

TEST_F(VariableBuiltins, AnUnknownNameBecomesKnownAndDoesNotExist) {
    // Taken before the first lookup: a new name is given the next id, which is 100000 plus the
    // count at this point.
    const int names = Variable_NameCount();
    EXPECT_EQ(Variable_FindName("never_assigned"), -1);
    EXPECT_EQ(Number("variable_global_exists", {Str("never_assigned")}), 0);
    EXPECT_EQ(Variable_FindName("never_assigned"), 100000 + names) << "now in the table of names";
    EXPECT_EQ(Number("variable_local_exists", {Str("also_unknown")}), 0);

    RValue got = Call("variable_global_get", {Str("never_assigned")});
    // The get replaces the -1 the result started with by an unset value, and does so without an
    // error report.
    EXPECT_EQ(RValue_Kind(&got), uint32_t(VALUE_UNSET)) << "an unset variable";
    RValue local = Call("variable_local_get", {Str("also_unknown")});
    EXPECT_EQ(RValue_Kind(&local), uint32_t(VALUE_UNSET));
    EXPECT_EQ(LastError(), "");

    // On self an unknown name can be given a value, which then exists.
    Call("variable_local_set", {Str("also_unknown"), Real(3)});
    EXPECT_EQ(Number("variable_local_get", {Str("also_unknown")}), 3);
    EXPECT_EQ(Number("variable_local_exists", {Str("also_unknown")}), 1);
}

// A name the game's code never bound has no place among the global object's
// slots: a script giving it a value makes it a global from then on.
TEST_F(VariableBuiltins, ANewGlobalNameCanBeSetAndReadByEveryGlobalForm) {
    struct Case {
        const char* name;
        const char* setter;
        std::vector<RValue> setArgs;
        const char* getter;
        std::vector<RValue> getArgs;
        double expected;
    };
    // Every row has a name of its own, so each setter is the first to meet its name and cannot
    // profit from a variable made by another form.
    const Case cases[] = {
        {"made_late", "variable_global_set", {Str("made_late"), Real(11)}, "variable_global_get", {Str("made_late")}, 11},
        {"row_late", "variable_global_array_set", {Str("row_late"), Real(4), Real(12)}, "variable_global_array_get",
         {Str("row_late"), Real(4)}, 12},
        {"grid_late", "variable_global_array2_set", {Str("grid_late"), Real(2), Real(5), Real(13)},
         "variable_global_array2_get", {Str("grid_late"), Real(2), Real(5)}, 13},
    };
    for (const Case& c : cases) {
        // The set, the get and the exists check run inside one guarded call, so an error that
        // would end the run shows up as text to compare and the remaining rows are still tried.
        const std::string error = valuetest::RuntimeErrorOf([&] {
            EXPECT_EQ(Number(c.setter, c.setArgs), -1) << c.setter;
            EXPECT_EQ(Number(c.getter, c.getArgs), c.expected) << c.getter;
            EXPECT_EQ(Number("variable_global_exists", {Str(c.name)}), 1) << c.name;
        });
        EXPECT_EQ(error, "") << c.setter;
    }
    // Stored on the global object, not on self.
    EXPECT_EQ(GlobalAt(Variable_FindName("made_late"), ARRAY_INDEX_NONE), 11);
    EXPECT_EQ(LocalAt(self, Variable_FindName("made_late"), ARRAY_INDEX_NONE), -99);
    // The flat index 2 x 32000 + 5 of the two-dimensional form.
    EXPECT_EQ(GlobalAt(Variable_FindName("grid_late"), 64005), 13);
    // The game's own globals are where they were.
    EXPECT_EQ(Number("variable_global_set", {Str("alpha"), Real(1)}), -1);
    EXPECT_EQ(GlobalAt(100000, ARRAY_INDEX_NONE), 1);
    // Writing alpha must not disturb the late global either, so the two do not share storage.
    EXPECT_EQ(Number("variable_global_get", {Str("made_late")}), 11);
}

// A builtin variable's name has no global slot at all: the global forms read
// it as unset and store nothing, without ending the run.
TEST_F(VariableBuiltins, ABuiltinVariableNameThroughTheGlobalFormsReadsUnsetAndStoresNothing) {
    // Static because the getter and setter below capture nothing and still have to reach it.
    static double held = 5;
    Variable_BuiltIn_Add(
        "held_builtin",
        [](CInstance*, int32_t, RValue* result) {
            RValue_SetReal(result, held);
            return true;
        },
        [](CInstance*, int32_t, RValue* value) {
            held = RValue_ToReal(value);
            return true;
        });
    // Names from the table start at 100000, so a lower id shows that the name was resolved to the
    // builtin variable. The rest of the test means nothing otherwise, hence the assert.
    ASSERT_LT(Variable_GetIdByName("held_builtin"), 100000);
    const std::string error = valuetest::RuntimeErrorOf([&] {
        Call("variable_global_set", {Str("held_builtin"), Real(9)});
        Call("variable_global_array_set", {Str("held_builtin"), Real(1), Real(9)});
        RValue got = Call("variable_global_get", {Str("held_builtin")});
        EXPECT_EQ(RValue_Kind(&got), uint32_t(VALUE_UNSET));
        EXPECT_EQ(Number("variable_global_exists", {Str("held_builtin")}), 0);
    });
    EXPECT_EQ(error, "");
    EXPECT_EQ(held, 5) << "the builtin's setter is not reached through the global forms";
    // The local forms reach it through its getter and setter.
    EXPECT_EQ(Number("variable_local_get", {Str("held_builtin")}), 5);
    Call("variable_local_set", {Str("held_builtin"), Real(6)});
    // The value changed from 5 to 6 only now, so the setter works and the unchanged 5 above was
    // due to the global forms.
    EXPECT_EQ(held, 6);
}

}  // namespace
