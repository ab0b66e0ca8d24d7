// Random programs over script objects, run by the plain loop and by the
// handlers alone: objects with a getter, a setter and a valueOf, arrays of
// objects and engine arrays of objects, closures, and sorts with a
// comparator. Each script code they run makes a burst of objects first, so
// that collections fall inside getters, setters, conversions and
// comparators (the objects a waiting level holds must survive them); with
// the stress switch every safe point collects and the bursts stay small.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>

#include "runner/core/function_registry.h"
#include "runner/core/variables.h"
#include "runner/object/object_base.h"
#include "runner/room/builtin_variables.h"
#include "runner/vm/vm_hooks.h"
#include "script_object/runtime_fixture.h"

namespace sotest {
namespace {

class RandomPrograms : public Runtime {};

void Collections(RValue* result, CInstance*, CInstance*, int, RValue*) {
    RValue_SetReal(result, double(ObjectGC_CollectionNumber()));
}

// builtin.argumentN written as that builtin variable's id.
std::string WithArguments(std::string text) {
    Variable_BuiltIn_Init();
    for (int n = 0; n < 4; ++n) {
        const std::string name = "builtin.argument" + std::to_string(n);
        const std::string id = "builtin.#" + std::to_string(Variable_BuiltIn_Find(("argument" + std::to_string(n)).c_str()));
        for (size_t at; (at = text.find(name)) != std::string::npos;) text.replace(at, name.size(), id);
    }
    return text;
}

// The function object of script n.
std::string FunctionOf(int n) { return "push.i " + std::to_string(100000 + n) + "\nconv.i.v\ncall.i @@script_ref@@ 1\n"; }

// Script code's start: global 9 objects {x: i} made (local 3 counts),
// and the collection number kept in local 2.
const char* const kBurst = R"(
    call.i sotest_collections 0
    pop.v.v local.#100002
    push.d 0
    pop.v.d local.#100003
burst:
    push.l.v #100003
    push.s "x"
    conv.s.v
    call.i @@NewObject@@ 2
    popz.v
    push.l.v #100003
    push.i 1
    add.i.v
    pop.v.v local.#100003
    push.l.v #100003
    push.v global.#100009
    set.v.v 256
    bt burst
)";
// Before its return: the collections since its start added to global 10.
const char* const kCounted = R"(
    call.i sotest_collections 0
    push.l.v #100002
    sub.v.v
    push.v global.#100010
    add.v.v
    pop.v.v global.#100010
)";

// Scripts 0 to 6: the getter (this.x + 1), the setter (this.x = the
// value), the comparator (a.x - b.x), valueOf (this.x), a closure maker
// (the function of script 5 made where local 1 holds the argument), the
// closure (that object's x, read along the scope chain), and (value, engine
// array of two objects) -> the objects' x and the value summed.
const char* const kScripts[] = {
    "call.i @@This@@ 0\npush.v -9.#100002\npush.i 1\nadd.i.v\n",
    "push.b.v builtin.argument0\ncall.i @@This@@ 0\npop.v.v -9.#100002\npush.i 0\nconv.i.v\n",
    "push.b.v builtin.argument0\npush.v -9.#100002\npush.b.v builtin.argument1\npush.v -9.#100002\nsub.v.v\n",
    "call.i @@This@@ 0\npush.v -9.#100002\n",
    "push.b.v builtin.argument0\npop.v.v local.#100001\npush.i 100005\nconv.i.v\ncall.i @@script_ref@@ 1\n",
    "push.v -12.#100001\npush.v -9.#100002\n",
    "push.b.v builtin.argument1\npop.v.v local.#100001\npush.i 0\npush.v local.#100001[]\npush.v -9.#100002\n"
    "push.i 1\npush.v local.#100001[]\npush.v -9.#100002\nadd.v.v\npush.b.v builtin.argument0\nadd.v.v\n",
};

// {x: c, g: an accessor of scripts 0 and 1, valueOf: script 3}.
std::string Object(int c) {
    return FunctionOf(3) + "push.s \"valueOf\"\nconv.s.v\n" + FunctionOf(0) + FunctionOf(1) +
           "call.i @@NewProperty@@ 2\npush.s \"g\"\nconv.s.v\npush.i " + std::to_string(c) +
           "\nconv.i.v\npush.s \"x\"\nconv.s.v\ncall.i @@NewObject@@ 6\n";
}

// Locals: 0 to 2 objects, 3 an Array of four objects, 4 an engine array of
// two, 5 the sum, 6 a closure over an object, 7 scratch. The program
// answers the sum; the objects' x go to globals 11 to 15.
std::string RandomProgram(std::mt19937& random) {
    const auto pick = [&](int n) { return int(random() % uint32_t(n)); };
    const auto object = [&] { return "push.l.v #" + std::to_string(100000 + pick(3)) + "\n"; };
    const auto constant = [&] { return pick(50) - 10; };
    const std::string addToSum = "push.l.v #100005\nadd.v.v 256\npop.v.v local.#100005\n";
    std::string text = "push.d 0\npop.v.d local.#100005\n";
    for (int k = 0; k < 3; ++k) text += Object(k + 1) + "pop.v.v local.#" + std::to_string(100000 + k) + "\n";
    text += Object(4) + "push.l.v #100002\npush.l.v #100001\npush.l.v #100000\ncall.i @@NewArray@@ 4\n"
            "pop.v.v local.#100003\n";
    text += Object(5) + Object(6) + "call.i @@NewQBLArray@@ 2\npop.v.v local.#100004\n";
    text += "push.l.v #100000\ncall.i #100004 1\npop.v.v local.#100006\n";
    const int statements = 6 + pick(14);
    for (int n = 0; n < statements; ++n) {
        const std::string label = "s" + std::to_string(n);
        switch (pick(12)) {
            case 0:
                text += Object(constant()) + "pop.v.v local.#" + std::to_string(100000 + pick(3)) + "\n";
                break;
            case 1:
                // A getter through a keyed read.
                text += "push.s \"g\"\nconv.s.v\n" + object() + "push.v -10.#0\n" + addToSum;
                break;
            case 2:
                // f(an engine array of new objects, o.g).
                text += Object(constant()) + Object(constant()) + "call.i @@NewQBLArray@@ 2\npush.s \"g\"\nconv.s.v\n" +
                        object() + "push.v -10.#0\ncall.i #100006 2\n" + addToSum;
                break;
            case 3:
                // A setter, an engine array of a new object below it; then its x.
                text += Object(constant()) + "call.i @@NewQBLArray@@ 1\npush.l.v #100005\npush.s \"g\"\nconv.s.v\n" +
                        object() + "pop.v.v -10.#0\npop.v.v local.#100007\npush.i 0\npush.v local.#100007[]\n"
                        "push.v -9.#100002\n" + addToSum;
                break;
            case 4:
                // o - new object: the right one is held while the left converts.
                text += object() + Object(constant()) + "sub.v.v 256\n" + addToSum;
                break;
            case 5:
                // o < new object: the right one is held while the left converts.
                text += object() + Object(constant()) + "set.v.v 1792\nbf " + label + "\npush.i 1\nconv.i.v\n" + addToSum +
                        label + ":\n";
                break;
            case 6:
                text += object() + "push.i " + std::to_string(pick(4)) + "\nconv.i.v\npush.l.v #100003\npop.v.v -10.#0\n";
                break;
            case 7:
                // An element's getter.
                text += "push.s \"g\"\nconv.s.v\npush.i " + std::to_string(pick(4)) +
                        "\nconv.i.v\npush.l.v #100003\npush.v -10.#0\npush.v -10.#0\n" + addToSum;
                break;
            case 8:
                // Sorted by x, then element 0's x.
                text += FunctionOf(2) + "push.l.v #100003\npush.s \"sort\"\nconv.s.v\npush.l.v #100003\npush.v -10.#0\n"
                        "callv 1\npopz.v\npush.i 0\nconv.i.v\npush.l.v #100003\npush.v -10.#0\npush.v -9.#100002\n" +
                        addToSum;
                break;
            case 9:
                text += "call.i @@GlobalScope@@ 0\npush.l.v #100006\ncallv 0\n" + addToSum;
                if (pick(2)) text += object() + "call.i #100004 1\npop.v.v local.#100006\n";
                break;
            case 10:
                text += "push.i " + std::to_string(pick(2)) + "\npush.v local.#100004[]\npush.v -9.#100002\n" + addToSum;
                break;
            default:
                text += Object(constant()) + Object(constant()) + "call.i @@NewQBLArray@@ 2\npop.v.v local.#100004\n";
                break;
        }
    }
    for (int k = 0; k < 3; ++k)
        text += "push.l.v #" + std::to_string(100000 + k) + "\npush.v -9.#100002\npop.v.v global.#" +
                std::to_string(100011 + k) + "\n";
    text += "push.i 3\nconv.i.v\npush.l.v #100003\npush.v -10.#0\npush.v -9.#100002\npop.v.v global.#100014\n"
            "push.i 1\npush.v local.#100004[]\npush.v -9.#100002\npop.v.v global.#100015\n";
    return text + "push.l.v #100005\nret.v\n";
}

TEST_F(RandomPrograms, ScriptObjectProgramsRunAsTheHandlersRunThem) {
    int index = -1;
    if (!Function_Find("sotest_collections", &index)) Function_Add("sotest_collections", Collections, 0, false);
    for (const char* script : kScripts) Script(Ids(WithArguments(std::string(kBurst) + script + kCounted + "ret.v\n")));
    // With the stress switch every safe point collects already.
    const bool stressed = ObjectGC_Stress();
    const int programs = stressed ? 40 : 60;
    const double burst = stressed ? 1 : 2500;
    double inside = 0;
    const auto outcome = [&](CCode* code, bool handlersOnly) {
        VM_Hooks().debuggerConnected = handlersOnly ? +[] { return true; } : nullptr;
        for (int g = 9; g <= 15; ++g) {
            RValue_Free(&Global(g));
            Global(g) = JS_Unset();
            RValue_SetReal(&Global(g), g == 9 ? burst : 0);
        }
        ForgetReport();
        RValue r = Run(code);
        std::string seen = LastError() + "|";
        // Global 10 counts the collections inside script code: only the
        // results must agree.
        inside += Global(10).val;
        for (int g = 10; g <= 15; ++g) {
            const RValue& v = g == 10 ? r : Global(g);
            char text[64];
            std::snprintf(text, sizeof text, "%u:%llx|", unsigned(JS_Kind(&v)),
                          RValue_HoldsRef(&v) ? 0ull : (unsigned long long)v.v64);
            seen += text;
        }
        RValue_Free(&r);
        return seen;
    };
    std::mt19937 random(20261217);
    for (int n = 0; n < programs; ++n) {
        const std::string text = RandomProgram(random);
        CCode* code = Code(Ids(text));
        code->m_locals = 8;
        const std::string plain = outcome(code, false), handlers = outcome(code, true);
        EXPECT_EQ(plain, handlers) << text;
        EXPECT_EQ(plain[0], '|') << plain << "\n" << text;
    }
    VM_Hooks().debuggerConnected = nullptr;
    // Collections fell inside getters, setters, conversions and comparators.
    EXPECT_GT(inside, stressed ? 0 : programs);
}

}  // namespace
}  // namespace sotest
