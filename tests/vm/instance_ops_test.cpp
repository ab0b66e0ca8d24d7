// The plain loop's ops on instance variables: self's slots, builtin variables
// of self, a variable read through an instance id (on the stack or in a
// local), global array elements, and.b.b and neg.v. Each runs with values of
// the kinds the op is made for and of the kinds it leaves to the handlers,
// which must give the handlers' own results, reference counts and reports.
#include <cmath>
#include <string>

#include "runner/core/array.h"
#include "runner/core/function_registry.h"
#include "runner/core/variables.h"
#include "runner/object/instance.h"
#include "runner/object/object_base.h"
#include "runner/object/variable_access.h"
#include "runner/room/builtin_variables.h"
#include "vm/vm_fixture.h"

namespace vmtest {
namespace {

class InstanceOps : public WithSelf {
protected:
    void SetUp() override {
        WithSelf::SetUp();
        wall = world.Create(0);
    }

    // "builtin.#<id>" of a builtin variable.
    static std::string Builtin(const char* name) { return "builtin.#" + std::to_string(Variable_BuiltIn_Find(name)); }

    static void SetSlot(CInstance* i, int slot, double v) {
        RValue r{};
        r.kind = VALUE_REAL;
        r.val = v;
        Variable_SetValue(i, 100000 + slot, ARRAY_INDEX_NONE, &r);
    }

    // Runs the code as self's event; its result, which must be a real.
    double RunReal(const std::string& text) {
        RValue r = Run(Code(text), self, self);
        EXPECT_EQ(LastError(), "") << text;
        EXPECT_EQ(RValue_Kind(&r), VALUE_REAL) << text;
        const double d = RValue_Kind(&r) == VALUE_REAL ? r.val : -999;
        RValue_Free(&r);
        return d;
    }

    // Runs the code as self's event; the report it made.
    std::string RunReport(const std::string& text) {
        ForgetReport();
        RValue r = Run(Code(text), self, self);
        RValue_Free(&r);
        return LastError();
    }

    CInstance* wall = nullptr;
};

TEST_F(InstanceOps, SelfAndBuiltinVariablesReadAndWriteAsTheHandlersDo) {
    // self.#100000 = x + 10; self.#100000 += 1; x = -self.#100000; then x + y.
    const std::string x = Builtin("x"), y = Builtin("y");
    const std::string code = "push.v " + x + "\npush.i 10\nadd.i.v\npop.v.v self.#100000\n"
                             "push.v self.#100000\npush.i 1\nadd.i.v\npop.v.v self.#100000\n"
                             "push.v self.#100000\nneg.v\npop.v.v " + x + "\n"
                             "push.v " + x + "\npush.v " + y + "\nadd.v.v\nret.v\n";
    EXPECT_EQ(RunReal(code), -14 + 4);
    EXPECT_EQ(self->x, -14.0f);
    RValue v{};
    Variable_GetValue(self, 100000, ARRAY_INDEX_NONE, &v);
    EXPECT_EQ(RValue_Kind(&v), VALUE_REAL);
    EXPECT_EQ(v.val, 14);
    // The id, read only: the write reports, the read goes on.
    EXPECT_EQ(RunReal("push.v " + Builtin("id") + "\nret.v\n"), double(self->id));
    EXPECT_NE(RunReport("push.d 5\npop.v.d self.#100001\npush.v self.#100001\npop.v.v " + Builtin("id") + "\n")
                  .find("Pop :: Execution Error - Variable set failed id - read only variable?"),
              std::string::npos);
    EXPECT_EQ(self->id, 100001);
}

TEST_F(InstanceOps, KindsTheOpsAreNotMadeForKeepTheirReferences) {
    // A string in self's slot read, copied to another slot, then overwritten
    // by a number: the record's count follows each holder.
    RValue text{};
    const int held = HoldInGlobal0(&text, "wall");
    Variable_SetValue(self, 100002, ARRAY_INDEX_NONE, &text);
    EXPECT_EQ(text.pRefString->m_refCount, held + 1);
    Run(Code("push.v self.#100002\npop.v.v self.#100003\n"), self, self);
    ASSERT_EQ(LastError(), "");
    EXPECT_EQ(text.pRefString->m_refCount, held + 2);
    Run(Code("push.d 1\npop.v.d self.#100004\npush.v self.#100004\npop.v.v self.#100002\n"
             "push.v self.#100004\npop.v.v self.#100003\n"), self, self);
    ASSERT_EQ(LastError(), "");
    EXPECT_EQ(text.pRefString->m_refCount, held);
    // Int32, int64 and bool values keep their kinds through the ops.
    for (int global : {1, 2, 6}) {
        const std::string g = "push.v global.#" + std::to_string(100000 + global) + "\n";
        RValue r = Run(Code(g + "pop.v.v self.#100005\npush.v self.#100005\nret.v\n"), self, self);
        EXPECT_EQ(RValue_Kind(&r), RValue_Kind(&Global(global))) << global;
        EXPECT_EQ(r.v64, Global(global).v64) << global;
        RValue_Free(&r);
    }
    RValue_Free(&text);
}

TEST_F(InstanceOps, VariablesThroughAnInstanceId) {
    SetSlot(wall, 6, 42);
    const std::string id = std::to_string(wall->id);
    // From a local holding the id (the joined form), from a pushed Int, and
    // a local whose id is not a number.
    const std::string fromLocal = "push.i " + id + "\nconv.i.v\npop.v.v local.#100000\n"
                                  "push.l.v #100000\nconv.v.i\npush.v stack.#100006\npop.v.v local.#100001\n"
                                  "push.l.v #100000\nconv.v.i\npush.v stack.#100006\npush.l.v #100001\nadd.v.v\nret.v\n";
    EXPECT_EQ(RunReal(fromLocal), 84);
    EXPECT_EQ(RunReal("push.i " + id + "\npush.v stack.#100006\nret.v\n"), 42);
    // Self named on the stack (-1) takes the handlers' path.
    SetSlot(self, 6, 5);
    EXPECT_EQ(RunReal("push.i -1\npush.v stack.#100006\nret.v\n"), 5);
    // A marked instance, an id that names none, and an unset variable report.
    struct Case {
        std::string code;
        const char* text;
    };
    const std::string missing = std::to_string(wall->id + 50);
    const Case cases[] = {
        {"push.i " + missing + "\nconv.i.v\npop.v.v local.#100000\npush.l.v #100000\nconv.v.i\n"
         "push.v stack.#100006\npop.v.v local.#100001\n", "Unable to find any instance for object index '"},
        {"push.i " + missing + "\npush.v stack.#100006\npopz.v\n", "Unable to find any instance for object index '"},
        {"push.i " + id + "\npush.v stack.#100007\npopz.v\n", "not set before reading it."},
    };
    for (const Case& c : cases) {
        const std::string report = RunReport(c.code);
        EXPECT_NE(report.find(c.text), std::string::npos) << c.code << "\n" << report;
    }
    wall->marked = true;
    EXPECT_NE(RunReport("push.i " + id + "\npush.v stack.#100006\npopz.v\n").find("Unable to find any instance"),
              std::string::npos)
        << "a destroyed instance's variables are gone";
    wall->marked = false;
}

// What a builtin called between two reads through an id does to the world.
CInstance* g_replaced = nullptr;
CInstance* g_replacement = nullptr;
void ReplaceInstance(RValue*, CInstance*, CInstance*, int, RValue*) {
    Instance_Unregister(g_replaced);
    Instance_Register(g_replacement);
}
void DestroyInstance(RValue*, CInstance*, CInstance*, int, RValue*) { g_replaced->marked = true; }

TEST_F(InstanceOps, ReadsThroughAnIdFollowInstancesDestroyedOrReplacedBetweenThem) {
    // The id's instance read, a builtin run, then the id read again in the
    // same code: the second read finds what the id names by then.
    SetSlot(wall, 6, 42);
    CInstance* twin = new CInstance(0, 0, wall->id, 0, false);
    SetSlot(twin, 6, 7);
    g_replaced = wall;
    g_replacement = twin;
    Function_Add("vmtest_replace_instance", ReplaceInstance, 0, false);
    const int replace = Function_Count() - 1;
    Function_Add("vmtest_destroy_instance", DestroyInstance, 0, false);
    const int destroy = Function_Count() - 1;
    const std::string id = std::to_string(wall->id);
    const auto readTwice = [&](int builtin) {
        return "push.i " + id + "\nconv.i.v\npop.v.v local.#100000\n"
               "push.l.v #100000\nconv.v.i\npush.v stack.#100006\npop.v.v local.#100001\n"
               "call.i #" + std::to_string(builtin) + " 0\npopz.v\n"
               "push.l.v #100000\nconv.v.i\npush.v stack.#100006\npush.l.v #100001\nadd.v.v\nret.v\n";
    };
    EXPECT_EQ(RunReal(readTwice(replace)), 42 + 7) << "the id names the new instance";
    EXPECT_EQ(Instance_Lookup(wall->id), twin);
    // And back: the first read now finds the twin, the second the wall.
    g_replaced = twin;
    g_replacement = wall;
    EXPECT_EQ(RunReal(readTwice(replace)), 7 + 42);
    g_replaced = wall;
    EXPECT_NE(RunReport(readTwice(destroy)).find("Unable to find any instance"), std::string::npos)
        << "a destroyed instance's variables are gone at the second read";
    wall->marked = false;
    delete twin;
}

TEST_F(InstanceOps, ReadsThroughAnIdInLaterRunsFollowInstancesDestroyedOrReplacedBetweenThem) {
    // Each run reads the id's variable once; between runs the instance is
    // destroyed, replaced under its id, or deleted and its id's number
    // taken by none: every run finds what the id names by then.
    SetSlot(wall, 6, 42);
    const auto read = [](CInstance* i) {
        return "push.i " + std::to_string(i->id) + "\nconv.i.v\npop.v.v local.#100000\n"
               "push.l.v #100000\nconv.v.i\npush.v stack.#100006\nret.v\n";
    };
    EXPECT_EQ(RunReal(read(wall)), 42);
    wall->marked = true;
    EXPECT_NE(RunReport(read(wall)).find("Unable to find any instance"), std::string::npos);
    ForgetReport();
    wall->marked = false;
    EXPECT_EQ(RunReal(read(wall)), 42);
    CInstance* twin = new CInstance(0, 0, wall->id, 0, false);
    SetSlot(twin, 6, 7);
    Instance_Unregister(wall);
    Instance_Register(twin);
    EXPECT_EQ(RunReal(read(wall)), 7);
    Instance_Unregister(twin);
    Instance_Register(wall);
    EXPECT_EQ(RunReal(read(wall)), 42);
    delete twin;
    // Deleted: its id names nothing, and another instance's read goes on.
    CInstance* gone = world.Create(0);
    SetSlot(gone, 6, 3);
    const std::string readGone = read(gone);
    EXPECT_EQ(RunReal(readGone), 3);
    Instance_Unregister(gone);
    delete gone;
    EXPECT_NE(RunReport(readGone).find("Unable to find any instance"), std::string::npos);
    ForgetReport();
    EXPECT_EQ(RunReal(read(wall)), 42);
}

TEST_F(InstanceOps, ALocalComparedWithAVariableThroughAnIdThenABranch) {
    // local 1 compared (kind) with the variable of the wall whose id local 0
    // holds, then bf (the joined form); 1 when the comparison holds.
    const auto compare = [&](double left, int kind, const RValue& right) {
        Variable_SetValue(wall, 100006, ARRAY_INDEX_NONE, const_cast<RValue*>(&right));
        RValue l{};
        l.kind = VALUE_REAL;
        l.val = left;
        Global(9) = l;
        return RunReal("push.i " + std::to_string(wall->id) + "\nconv.i.v\npop.v.v local.#100000\n"
                       "push.v global.#100009\npop.v.v local.#100001\n"
                       "push.l.v #100001\npush.l.v #100000\nconv.v.i\npush.v stack.#100006\nset.v.v " +
                       std::to_string(kind * 256) + "\nbf no\npush.d 1\nret.d\nno:\npush.d 0\nret.d\n");
    };
    RValue five{};
    five.kind = VALUE_REAL;
    five.val = 5;
    RValue fiveInt{};
    fiveInt.kind = VALUE_INT32;
    fiveInt.v32 = 5;
    const struct {
        double left;
        int kind;
        const RValue& right;
        double holds;
    } cases[] = {
        {4, 1, five, 1}, {5, 1, five, 0}, {6, 6, five, 1}, {5, 6, five, 0}, {5, 2, five, 1}, {5, 5, five, 1},
        {5, 3, five, 1}, {5, 4, five, 0}, {4, 1, fiveInt, 1}, {6, 6, fiveInt, 1}, {5, 3, fiveInt, 1},
        {std::nan(""), 1, five, 0}, {std::nan(""), 6, five, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(compare(c.left, c.kind, c.right), c.holds) << c.left << " kind " << c.kind;
    // A string in the variable: unrelated to a number, only kind 4 holds (the handlers' answer).
    RValue text{};
    RValue_SetString(&text, "ab");
    EXPECT_EQ(compare(5, 1, text), 0);
    EXPECT_EQ(compare(5, 4, text), 1);
    RValue_Free(&text);
    // A marked instance: the handlers' report.
    wall->marked = true;
    EXPECT_NE(RunReport("push.i " + std::to_string(wall->id) + "\nconv.i.v\npop.v.v local.#100000\n"
                        "push.d 1\npop.v.d local.#100001\npush.l.v #100001\npush.l.v #100000\nconv.v.i\n"
                        "push.v stack.#100006\nset.v.v 256\nbf no\nno:\n")
                  .find("Unable to find any instance"),
              std::string::npos);
    wall->marked = false;
}

TEST_F(InstanceOps, ALocalTestedAsABoolThenABranch) {
    // push.l.v, conv.v.b, bt (the joined form): 1 when the local is true.
    const auto truth = [&](int global) {
        return RunReal("push.v global.#" + std::to_string(100000 + global) +
                       "\npop.v.v local.#100000\npush.l.v #100000\nconv.v.b\nbt yes\npush.d 0\nret.d\n"
                       "yes:\npush.d 1\nret.d\n");
    };
    SetOperandGlobals();
    const struct {
        double value;
        double truth;
    } reals[] = {{0.5, 0}, {0.51, 1}, {-3, 0}, {std::nan(""), 0}, {1, 1}};
    for (const auto& r : reals) {
        Global(9).kind = VALUE_REAL, Global(9).flags = 0, Global(9).val = r.value;
        EXPECT_EQ(truth(9), r.truth) << r.value;
    }
    EXPECT_EQ(truth(1), 1);  // int32 5
    EXPECT_EQ(truth(2), 1);  // bool true
    EXPECT_EQ(truth(6), 0);  // int64 -9
    EXPECT_EQ(truth(3), 0);  // "ab" is not "true": the handlers' answer
    EXPECT_EQ(truth(4), 0);  // undefined
    FreeOperandGlobals();
}

TEST_F(InstanceOps, LocalsAndSelfVariablesCopiedBothWays) {
    // local 0 = self.5; self.6 = local 0 (the joined forms), with a string:
    // each holder counts, and the first local written makes the locals.
    RValue text{};
    const int held = HoldInGlobal0(&text, "copied");
    Variable_SetValue(self, 100005, ARRAY_INDEX_NONE, &text);
    RValue r = Run(Code("push.v self.#100005\npop.v.v local.#100000\npush.l.v #100000\npop.v.v self.#100006\n"
                        "push.l.v #100000\nret.v\n"),
                   self, self);
    ASSERT_EQ(LastError(), "");
    ASSERT_EQ(RValue_Kind(&r), VALUE_STRING);
    EXPECT_EQ(text.pRefString->m_refCount, held + 3) << "self's two slots and the result";
    RValue_Free(&r);
    SetSlot(self, 5, 8.5);
    EXPECT_EQ(RunReal("push.v self.#100005\npop.v.v local.#100000\npush.l.v #100000\npop.v.v self.#100006\n"
                      "push.v self.#100006\nret.v\n"), 8.5);
    EXPECT_EQ(text.pRefString->m_refCount, held) << "the string's slot overwritten by a number";
    // Four of self's variables into locals one after the other (one op),
    // the string among them, then the locals' numbers summed.
    Variable_SetValue(self, 100007, ARRAY_INDEX_NONE, &text);
    SetSlot(self, 8, 1.5);
    RValue got = Run(Code("push.v self.#100005\npop.v.v local.#100000\npush.v self.#100006\npop.v.v local.#100001\n"
                          "push.v self.#100007\npop.v.v local.#100002\npush.v self.#100008\npop.v.v local.#100003\n"
                          "push.l.v #100000\npush.l.v #100001\nadd.v.v\npush.l.v #100003\nadd.v.v\n"
                          "push.l.v #100002\nret.v\n"),
                     self, self);
    ASSERT_EQ(LastError(), "");
    ASSERT_EQ(RValue_Kind(&got), VALUE_STRING);
    EXPECT_EQ(text.pRefString->m_refCount, held + 2) << "self's slot and the result";
    RValue_Free(&got);
    // Unset third variable: the handlers' report, no local written.
    EXPECT_NE(RunReport("push.v self.#100005\npop.v.v local.#100000\npush.v self.#100006\npop.v.v local.#100001\n"
                        "push.v self.#100011\npop.v.v local.#100002\n")
                  .find("not set before reading it."),
              std::string::npos);
    RValue_Free(&text);
}

TEST_F(InstanceOps, SeveralVariablesOfOneInstanceIntoLocals) {
    // Four variables of the instance whose id local 0 holds, read into
    // locals 1, 2, 3 and 1 again (joined into one op), then locals 1 to 3
    // summed.
    for (int v = 0; v < 4; ++v) SetSlot(wall, 5 + v, 10 * (v + 1));
    const std::string id = std::to_string(wall->id);
    std::string reads = "push.i " + id + "\nconv.i.v\npop.v.v local.#100000\n";
    for (int v = 0; v < 4; ++v)
        reads += "push.l.v #100000\nconv.v.i\npush.v stack.#10000" + std::to_string(5 + v) + "\npop.v.v local.#10000" +
                 std::to_string(1 + v % 3) + "\n";
    const std::string sum = "push.l.v #100001\npush.l.v #100002\nadd.v.v\npush.l.v #100003\nadd.v.v\nret.v\n";
    EXPECT_EQ(RunReal(reads + sum), 40 + 20 + 30);
    // The id's local written by the second read: the third reads through
    // the id it then holds (self's).
    SetSlot(wall, 9, double(self->id));
    SetSlot(self, 5, 1000);
    const std::string overwrite = "push.i " + id + "\nconv.i.v\npop.v.v local.#100000\n"
                                  "push.l.v #100000\nconv.v.i\npush.v stack.#100008\npop.v.v local.#100001\n"
                                  "push.l.v #100000\nconv.v.i\npush.v stack.#100009\npop.v.v local.#100000\n"
                                  "push.l.v #100000\nconv.v.i\npush.v stack.#100005\npop.v.v local.#100002\n"
                                  "push.l.v #100001\npush.l.v #100002\nadd.v.v\nret.v\n";
    EXPECT_EQ(RunReal(overwrite), 40 + 1000);
    // A variable never set, third of four: the handlers' report.
    std::string unset = reads;
    unset.replace(unset.find("stack.#100007"), 13, "stack.#100012");
    EXPECT_NE(RunReport(unset + sum).find("not set before reading it."), std::string::npos);
}

TEST_F(InstanceOps, GlobalArrayElementsAndLogic) {
    // global.#100011[i] = i * 2 for i < 3, then the sum of the elements read
    // back and of the and of two comparisons.
    const std::string fill = "push.i 0\nconv.i.v\npush.i 0\npop.v.v global.#100011[]\n"
                             "push.i 2\nconv.i.v\npush.i 1\npop.v.v global.#100011[]\n"
                             "push.i 4\nconv.i.v\npush.i 2\npop.v.v global.#100011[]\n";
    const std::string read = "push.i 1\npush.v global.#100011[]\npush.i 2\npush.v global.#100011[]\nadd.v.v\n";
    EXPECT_EQ(RunReal(fill + read + "ret.v\n"), 6);
    // (1 < 2) and (3 > 2), (1 < 2) and (1 > 2).
    const std::string yes = "bf no\npush.d 1\nret.d\nno:\npush.d 0\nret.d\n";
    EXPECT_EQ(RunReal("push.i 1\npush.i 2\nset.i.i 256\npush.i 3\npush.i 2\nset.i.i 1536\nand.b.b\n" + yes), 1);
    EXPECT_EQ(RunReal("push.i 1\npush.i 2\nset.i.i 256\npush.i 1\npush.i 2\nset.i.i 1536\nand.b.b\n" + yes), 0);
    // -(bool true) stays a bool.
    RValue r = Run(Code("push.v global.#100002\nneg.v\nret.v\n"), self, self);
    EXPECT_EQ(RValue_Kind(&r), VALUE_BOOL);
    EXPECT_EQ(r.val, -1);
    RValue_Free(&r);
    // The index from a local; past the end: the handlers' report.
    EXPECT_EQ(RunReal(fill + "push.i 2\nconv.i.v\npop.v.v local.#100000\npush.l.v #100000\nconv.v.i\n"
                             "push.v global.#100011[]\nret.v\n"), 4);
    EXPECT_NE(RunReport(fill + "push.i 7\npush.v global.#100011[]\npopz.v\n").find("out of range"), std::string::npos);
    EXPECT_NE(RunReport("push.v global.#100003\nneg.v\npopz.v\n").find("DoNeg"), std::string::npos);
}

TEST_F(InstanceOps, ComparisonsWithALocalAndArithmeticWithAConstant) {
    // Answers 1 when global g compared (kind) with local 0 (global l) holds.
    const auto compare = [&](int g, int l, int kind) {
        return RunReal("push.v global.#" + std::to_string(100000 + l) + "\npop.v.v local.#100000\npush.v global.#" +
                       std::to_string(100000 + g) + "\npush.l.v #100000\nset.v.v " + std::to_string(kind * 256) +
                       "\nbf no\npush.d 1\nret.d\nno:\npush.d 0\nret.d\n");
    };
    Global(9).val = 5, Global(9).flags = 0, Global(9).kind = VALUE_REAL;
    EXPECT_EQ(compare(1, 9, 1), 0);  // int32 5 < 5
    EXPECT_EQ(compare(1, 9, 2), 1);  // int32 5 <= 5
    EXPECT_EQ(compare(2, 9, 1), 1);  // bool true < 5
    EXPECT_EQ(compare(9, 1, 3), 1);  // 5 == int32 5
    EXPECT_EQ(compare(3, 9, 4), 1);  // a string and a number are unrelated: only kind 4 holds
    EXPECT_EQ(compare(9, 3, 4), 1);
    // A value and a constant: a real, a bool; a string takes the handlers' report.
    EXPECT_EQ(RunReal("push.v global.#100009\npush.d 0.5\nmul.d.v\nret.v\n"), 2.5);
    EXPECT_EQ(RunReal("push.v global.#100002\npush.i 2\nadd.i.v\nret.v\n"), 3);
    EXPECT_NE(RunReport("push.v global.#100003\npush.i 2\nsub.i.v\npopz.v\n").find("DoSub"), std::string::npos);
}

}  // namespace
}  // namespace vmtest
