// Loops over arrays of self that call builtins, as scripts that move and draw
// many things keep them: the plain loop's element reads and writes of self's
// arrays (alone, combined in one statement, compared and branched on) and its
// direct builtin calls must give what the handlers give (the debugging loop
// runs only the handlers): results, the arrays afterwards, reports and texts.
#include <cstdio>
#include <functional>
#include <string>

#include "runner/core/argument_getters.h"
#include "runner/core/array.h"
#include "runner/core/function_registry.h"
#include "runner/core/value.h"
#include "runner/core/variable_list.h"
#include "runner/core/variables.h"
#include "runner/object/instance.h"
#include "runner/object/variable_access.h"
#include "runner/room/builtin_variables.h"
#include "runner/vm/vm_hooks.h"
#include "vm/vm_fixture.h"

namespace vmtest {
namespace {

// Builtins only these tests call.
void Twice(RValue* result, CInstance*, CInstance*, int, RValue* args) { RValue_SetReal(result, 2 * ZZGR(args, 0)); }
void Unset(RValue* result, CInstance*, CInstance*, int, RValue*) {
    result->v64 = 0;
    result->flags = 0;
    result->kind = VALUE_UNSET;
}
void SetEpsilon(RValue*, CInstance*, CInstance*, int, RValue* args) { g_CompareEpsilon = ZZGR(args, 0); }

class SelfArrays : public WithSelf {
protected:
    void SetUp() override {
        WithSelf::SetUp();
        static const int indices[3] = {Add("vmtest_twice", Twice), Add("vmtest_unset", Unset),
                                       Add("vmtest_set_epsilon", SetEpsilon)};
        twice = indices[0], unset = indices[1], epsilon = indices[2];
        savedEpsilon = g_CompareEpsilon;
    }
    void TearDown() override {
        g_CompareEpsilon = savedEpsilon;
        Arithmetic::TearDown();
    }

    static int Add(const char* name, BuiltinFunction f) {
        Function_Add(name, f, -1, false);
        return Function_Count() - 1;
    }

    void Set(int slot, int index, const RValue& v) {
        RValue copy = v;
        Variable_SetValue(self, 100000 + slot, index, &copy);
    }
    void SetNumbers(int slot, std::initializer_list<double> numbers) {
        int i = 0;
        for (double d : numbers) Set(slot, i++, VM_RealValue(d));
    }
    // Slot `to` takes the array of slot `from` (one more holder).
    void Share(int from, int to) {
        RValue a{};
        Variable_GetValue(self, 100000 + from, ARRAY_INDEX_NONE, &a);
        Set(to, ARRAY_INDEX_NONE, a);
        RValue_Free(&a);
    }
    static RValue VM_RealValue(double d) {
        RValue v{};
        v.val = d;
        v.kind = VALUE_REAL;
        return v;
    }

    // Slot s of self as text: each element's kind and number, and the
    // array's reference count (this read holding one).
    std::string Describe(int slot) {
        RValue v{};
        v.kind = VALUE_UNSET;
        Variable_GetValue(self, 100000 + slot, ARRAY_INDEX_NONE, &v);
        std::string out;
        char text[64];
        if (RValue_Kind(&v) != VALUE_ARRAY) {
            std::snprintf(text, sizeof text, "[%u %g]", RValue_Kind(&v), RValue_Kind(&v) == VALUE_REAL ? v.val : 0.0);
            RValue_Free(&v);
            return text;
        }
        const RefCountedArray* a = v.pRefArray;
        std::snprintf(text, sizeof text, "{refs %d:", a->refCount);
        out = text;
        for (int r = 0; r < a->rowCount; ++r) {
            for (int c = 0; c < a->rows[r].length; ++c) {
                const RValue& e = a->rows[r].elements[c];
                std::snprintf(text, sizeof text, " %u/%g", RValue_Kind(&e),
                              RValue_Kind(&e) == VALUE_REAL || RValue_Kind(&e) == VALUE_BOOL ? e.val
                              : RValue_Kind(&e) == VALUE_INT32                               ? double(e.v32)
                                                                                             : 0.0);
                out += text;
            }
        }
        RValue_Free(&v);
        return out + "}";
    }

    // Runs the code as self's event, in the plain loop or (handlersOnly) in
    // the debugging loop: the report, the result and self's slots 0 to 2.
    std::string Outcome(const std::string& text, bool handlersOnly) {
        VM_Hooks().debuggerConnected = handlersOnly ? +[] { return true; } : nullptr;
        ForgetReport();
        RValue r = Run(Code(text), self, self);
        VM_Hooks().debuggerConnected = nullptr;
        char result[64];
        std::snprintf(result, sizeof result, "|%u %.17g|", RValue_Kind(&r), RValue_Kind(&r) == VALUE_REAL ? r.val : 0.0);
        RValue_Free(&r);
        return LastError() + result + Describe(0) + Describe(1) + Describe(2);
    }

    int twice = -1, unset = -1, epsilon = -1;
    double savedEpsilon = 0;
};

// For i from local 0's start below n: p[i] += v[i]; v[i] = -v[i] unless
// 2 <= p[i] <= 7.5; sum += twice(v[i]) + p[int(i + 0)]; a builtin whose
// result is dropped; then sum is returned. p is self's slot 0, v slot 1.
std::string Loop(int twice, int dropped, const std::string& start, int n) {
    const std::string i = "push.l.v #100000\nconv.v.i\n";
    const std::string sumIndex = "push.l.v #100000\npush.l.v #100002\nadd.v.v\nconv.v.i\n";
    return "push.d 0\npop.v.d local.#100001\npush.d 0\npop.v.d local.#100002\n" + start +
           "pop.v.v local.#100000\nloop:\n" +
           i + "push.v self.#100000[]\n" + i + "push.v self.#100001[]\nadd.v.v\n" + i + "pop.v.v self.#100000[]\n" +
           i + "push.v self.#100000[]\npush.i 2\nset.i.v 256\nbt flip\n" +
           i + "push.v self.#100000[]\npush.d 7.5\nset.d.v 1536\nbf keep\n"
           "flip:\n" + i + "push.v self.#100001[]\nneg.v\n" + i + "pop.v.v self.#100001[]\n"
           "keep:\n"
           "push.l.v #100001\n" + i + "push.v self.#100001[]\n" + Op("call.i #%d 1\n", twice) + "add.v.v\n" +
           sumIndex + "push.v self.#100000[]\nadd.v.v\npop.v.v local.#100001\n" +
           Op("push.i 1\nconv.i.v\ncall.i #%d 1\npopz.v\n", dropped) +
           "push.l.v #100000\npush.i 1\nadd.i.v\npop.v.v local.#100000\n"
           "push.l.v #100000\npush.i " + std::to_string(n) + "\nset.i.v 256\nbt loop\n"
           "push.l.v #100001\nret.v\n";
}

TEST_F(SelfArrays, LoopsOverSelfsArraysMatchTheHandlers) {
    RValue text{};
    text.kind = VALUE_STRING;
    text.pRefString = new RefCountedString("seven");
    RValue int32{};
    int32.kind = VALUE_INT32;
    int32.v32 = 3;
    RValue yes{};
    yes.kind = VALUE_BOOL;
    yes.val = 1;
    const std::string zero = "push.i 0\nconv.i.v\n";
    const struct {
        const char* what;
        std::string start;      // pushes local 0's first value
        int n;
        std::function<void()> arrays;
        const char* report;     // part of the report, "" for none
    } cases[] = {
        {"numbers", zero, 4, [this] { SetNumbers(0, {1, 5, 7, 9}), SetNumbers(1, {1, -1, 2, 0.5}); }, ""},
        {"v shares p's array", zero, 3, [this] { SetNumbers(0, {1, 2, 3}), Share(0, 1); }, ""},
        {"slot 2 shares p's array", zero, 3, [this] { SetNumbers(0, {1, 2, 3}), SetNumbers(1, {1, 1, 1}), Share(0, 2); },
         ""},
        // p is not its array's owner: a write copies it first.
        {"p shares slot 2's array", zero, 3, [this] { SetNumbers(2, {1, 2, 3}), SetNumbers(1, {1, 1, 1}), Share(2, 0); },
         ""},
        {"int32 and bool elements", zero, 2,
         [&] { Set(0, 0, int32), Set(0, 1, yes), Set(1, 0, int32), Set(1, 1, yes); }, ""},
        {"a text element", zero, 3,
         [&] { SetNumbers(0, {1, 2, 3}), SetNumbers(1, {1, 1, 1}), Set(0, 1, text); },
         "DoAdd :: Execution Error"},
        {"v shorter than p", zero, 3, [this] { SetNumbers(0, {1, 2, 3}), SetNumbers(1, {1, 1}); },
         "Push :: Execution Error - Variable Index [0,2] out of range [1,2]"},
        {"p not an array", zero, 1, [this] { Set(0, ARRAY_INDEX_NONE, VM_RealValue(4)), SetNumbers(1, {1}); },
         "not an array"},
        {"p never set", zero, 1, [this] { SetNumbers(1, {1}); }, "not an array"},
        {"a negative index", "push.i -1\nconv.i.v\n", 1,
         [this] { SetNumbers(0, {1}), SetNumbers(1, {1}); }, "out of range"},
        {"a text index", "push.s \"x\"\nconv.s.v\n", 1,
         [this] { SetNumbers(0, {1}), SetNumbers(1, {1}); }, ""},
    };
    for (const auto& c : cases) {
        const std::string code = Loop(twice, Builtins().noResult, c.start, c.n);
        std::string outcomes[2];
        for (int handlersOnly = 0; handlersOnly < 2; ++handlersOnly) {
            RValue none{};
            none.kind = VALUE_UNSET;
            Set(0, ARRAY_INDEX_NONE, none);
            for (int slot = 1; slot < 3; ++slot) Set(slot, ARRAY_INDEX_NONE, VM_RealValue(0));
            c.arrays();
            outcomes[handlersOnly] = Outcome(code, handlersOnly != 0);
        }
        EXPECT_EQ(outcomes[0], outcomes[1]) << c.what;
        if (*c.report) {
            EXPECT_NE(outcomes[0].find(c.report), std::string::npos) << c.what << "\n" << outcomes[0];
        }
    }
    RValue_Free(&text);
    // The plain case by hand: p = 2 4 9 9.5, v = 1 -1 -2 -0.5 (the last two
    // flipped); sum = 2(1 - 1 - 2 - 0.5) + (2 + 4 + 9 + 9.5).
    SetNumbers(0, {1, 5, 7, 9}), SetNumbers(1, {1, -1, 2, 0.5});
    EXPECT_EQ(Outcome(Loop(twice, Builtins().noResult, zero, 4), false),
              "|0 19.5|{refs 2: 0/2 0/4 0/9 0/9.5}{refs 2: 0/1 0/-1 0/-2 0/-0.5}[0 0]");
}

// Local 0 = 1 (its locals made before the call), the epsilon set to 0.5
// by builtin `epsilon`, then 1 if local 0 == 1.25, else 0.
std::string EpsilonThenCompare(int epsilon) {
    return "push.d 1\npop.v.d local.#100000\n" + Op("push.d 0.5\nconv.d.v\ncall.i #%d 1\npopz.v\n", epsilon) +
           "push.l.v #100000\npush.d 1.25\nset.d.v 768\nbf no\npush.d 1\nret.d\nno:\npush.d 0\nret.d\n";
}

TEST_F(SelfArrays, BuiltinCallsReportAndDropResultsAsTheHandlersDo) {
    const struct {
        const char* what;
        std::string code;
        const char* report;
    } cases[] = {
        {"an argument of the wrong kind", "push.v global.#100007\n" + Op("call.i #%d 1\n", twice) + "ret.v\n",
         "vmtest_twice argument 1 incorrect type"},
        {"an unset result dropped", Op("call.i #%d 0\npopz.v\n", unset) + "push.d 3\nret.d\n",
         "DoPopNull : Could not find variable"},
        {"an unset result kept", Op("call.i #%d 0\nret.v\n", unset), ""},
        // The epsilon a builtin sets holds for the comparison after it.
        {"the epsilon set by a builtin",
         EpsilonThenCompare(epsilon), ""},
    };
    for (const auto& c : cases) {
        g_CompareEpsilon = savedEpsilon;
        const std::string fast = Outcome(c.code, false);
        g_CompareEpsilon = savedEpsilon;
        const std::string handlers = Outcome(c.code, true);
        EXPECT_EQ(fast, handlers) << c.what;
        if (*c.report) {
            EXPECT_NE(fast.find(c.report), std::string::npos) << c.what << "\n" << fast;
        }
    }
    g_CompareEpsilon = savedEpsilon;
    EXPECT_EQ(Outcome(EpsilonThenCompare(epsilon), false).substr(0, 5), "|0 1|") << "1 == 1.25 within 0.5";
}

}  // namespace
}  // namespace vmtest
