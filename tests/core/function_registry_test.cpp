/*
 * Exercises a process-wide registry of builtin functions: records are added, replaced and looked
 * up by name, and calls are made by index. Because that state outlives a test, the fixture empties
 * the records and the name sources on both sides of each one. Small fakes play the script lookup,
 * the extension lookup and call, and the bytecode query. What a fake was called with travels back
 * to the test body through globals. The final test makes each call in two forms, with an array of
 * argument pointers and with one contiguous block, and compares the outcomes.
 */
#include "runner/core/function_registry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/script_value_support.h"

namespace {

// The bodies are empty because the tests only compare these addresses and never call them.
void BuiltinA(RValue*, CInstance*, CInstance*, int, RValue*) {}
void BuiltinB(RValue*, CInstance*, CInstance*, int, RValue*) {}
void BuiltinC(RValue*, CInstance*, CInstance*, int, RValue*) {}

// The 7 comes back from Function_Find as 100007, so a script's index is 100000 plus its own
// number; -1 means the name is unknown.
int FakeScriptFind(const char* name) { return std::strcmp(name, "draw_text") == 0 ? 7 : -1; }
int FakeExtensionFind(const char* name) {
    if (std::strcmp(name, "ext_fn") == 0) return 3;
    if (std::strcmp(name, "draw_text") == 0) return 9;  // shadowed by the script
    return -1;
}
// The fixture does not reset this, so a test that sets it must put it back to false.
bool g_bytecode = false;
bool FakeBytecode() { return g_bytecode; }

class FunctionRegistry : public ::testing::Test {
protected:
    void SetUp() override {
        Function_Free();
        Function_SetNameSources(FunctionNameSources());
    }
    // The sources may still point at this test's fakes, so they are dropped before another test
    // can look up a name through them.
    void TearDown() override {
        Function_Free();
        Function_SetNameSources(FunctionNameSources());
    }
};

TEST_F(FunctionRegistry, GrowsByFiveHundredAndKeepsRecords) {
    EXPECT_EQ(Function_Capacity(), 0);
    // Exactly fills the first 500 places. Each name is a temporary that dies with its statement,
    // so the later check of "f499" also shows that the registry holds its own copy.
    for (int i = 0; i < 500; ++i) Function_Add(("f" + std::to_string(i)).c_str(), BuiltinA, i % 3 - 1, i & 1);
    EXPECT_EQ(Function_Count(), 500);
    EXPECT_EQ(Function_Capacity(), 500);
    Function_Add("f500", BuiltinB, 2, false);
    EXPECT_EQ(Function_Capacity(), 1000);
    EXPECT_EQ(Function_Count(), 501);

    // Read after the growth to 1000, so it shows that older records survive it. For 499 the count
    // is 499 % 3 - 1 = 0 and the flag is 499 & 1 = 1.
    const BuiltinFunctionRecord* r = Function_Record(499);
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->name, "f499");
    EXPECT_EQ(r->function, &BuiltinA);
    EXPECT_EQ(r->argumentCount, 499 % 3 - 1);
    EXPECT_EQ(r->flag, 1);
    EXPECT_EQ(r->reserved, -1);
    // With 501 records the last index is 500; the limit is the count, not the capacity of 1000.
    EXPECT_EQ(Function_Record(501), nullptr);
    EXPECT_EQ(Function_Record(-1), nullptr);

    Function_Free();
    EXPECT_EQ(Function_Count(), 0);
    EXPECT_EQ(Function_Capacity(), 0);
}

// The answer kept for the routine asked last is forgotten whenever the
// records change: a routine that took objects (or was no builtin) and then
// becomes an instance builtin's function needs an instance from then on.
TEST_F(FunctionRegistry, WhetherARoutineNeedsAnInstanceFollowsTheRecords) {
    const void* a = reinterpret_cast<const void*>(&BuiltinA);
    const void* b = reinterpret_cast<const void*>(&BuiltinB);
    EXPECT_FALSE(Function_NeedsInstance(a)) << "no record yet";
    EXPECT_FALSE(Function_NeedsInstance(a)) << "asked again";
    Function_Add("instance_a", BuiltinA, 0, false);
    EXPECT_TRUE(Function_NeedsInstance(a)) << "added";
    Function_TakesObjects(BuiltinA);
    EXPECT_FALSE(Function_NeedsInstance(a)) << "takes objects";
    EXPECT_FALSE(Function_NeedsInstance(a));
    // BuiltinC holds the place first, so BuiltinB enters the records only through the replacement.
    Function_Add("instance_b", BuiltinC, 0, false);
    Function_Replace("instance_b", BuiltinB);
    EXPECT_TRUE(Function_NeedsInstance(b)) << "replaced in";
    // The question about b has displaced the kept answer for a, so this one is worked out from the
    // records again.
    EXPECT_FALSE(Function_NeedsInstance(a)) << "still takes objects";
    // Function_TakesObjects marked only the record that existed then. The new one is unmarked, and
    // one such record is enough to need an instance.
    Function_Add("again_a", BuiltinA, 0, false);
    EXPECT_TRUE(Function_NeedsInstance(a)) << "a second record that takes only instances";
    Function_Free();
    EXPECT_FALSE(Function_NeedsInstance(a)) << "freed";
    EXPECT_FALSE(Function_NeedsInstance(nullptr));
}

TEST_F(FunctionRegistry, DuplicateNamesFindAndReplaceTheFirst) {
    Function_Add("sprite_add", BuiltinA, 6, false);
    Function_Add("other", BuiltinC, 0, false);
    Function_Add("sprite_add", BuiltinB, 6, true);
    // Neither a real index nor the -1 of a failed lookup, so both results below must have been
    // written by Function_Find.
    int index = -5;
    EXPECT_TRUE(Function_Find("sprite_add", &index));
    EXPECT_EQ(index, 0);
    Function_Replace("sprite_add", BuiltinC);
    EXPECT_EQ(Function_Record(0)->function, &BuiltinC);
    EXPECT_EQ(Function_Record(2)->function, &BuiltinB);
    Function_Replace("no_such", BuiltinA);  // nothing happens
    Function_Replace("Sprite_Add", BuiltinA);  // case-sensitive
    EXPECT_EQ(Function_Record(0)->function, &BuiltinC);
    EXPECT_FALSE(Function_Find("SPRITE_ADD", &index));
    EXPECT_EQ(index, -1);
}

TEST_F(FunctionRegistry, FindOrderScriptsExtensionsScriptExecuteBuiltins) {
    // The records get indices 0, 1 and 2, so a lookup that wrongly preferred the builtin would
    // show as 0 for draw_text or 2 for ext_fn.
    Function_Add("draw_text", BuiltinA, 3, false);
    Function_Add("script_execute", BuiltinB, -1, false);
    Function_Add("ext_fn", BuiltinC, 1, false);
    FunctionNameSources sources;
    sources.findScript = FakeScriptFind;
    sources.findExtensionFunction = FakeExtensionFind;
    sources.codeIsBytecode = FakeBytecode;
    Function_SetNameSources(sources);

    struct Case {
        const char* name;
        bool bytecode;
        bool found;
        int index;
    };
    const Case cases[] = {
        {"draw_text", false, true, 100007},       // the script shadows the builtin and the extension
        {"ext_fn", false, true, 500003},          // the extension shadows the builtin
        {"script_execute", false, true, 1},       // compiled game: the builtin
        {"script_execute", true, true, 499999},   // bytecode game
        {"", false, false, -1},
        {nullptr, false, false, -1},
        {"missing", false, false, -1},
    };
    for (const Case& c : cases) {
        g_bytecode = c.bytecode;
        int index = 12345;
        EXPECT_EQ(Function_Find(c.name, &index), c.found) << (c.name ? c.name : "(null)");
        EXPECT_EQ(index, c.index) << (c.name ? c.name : "(null)");
    }
    g_bytecode = false;
}

TEST_F(FunctionRegistry, GetInfoInsideTheRegistryOnly) {
    Function_Add("a", BuiltinA, 2, true);
    const char* name = "unchanged";
    BuiltinFunction fn = BuiltinC;
    int argc = 99;
    bool flag = false;
    // Unlike Function_Find, which writes -1 on failure, an index out of range leaves the outputs
    // as they were.
    Function_GetInfo(1, &name, &fn, &argc, &flag);  // index == count
    EXPECT_STREQ(name, "unchanged");
    EXPECT_EQ(fn, &BuiltinC);
    EXPECT_EQ(argc, 99);
    Function_GetInfo(-1, &name, &fn, &argc, &flag);
    EXPECT_EQ(argc, 99);
    Function_GetInfo(0, &name, &fn, &argc, &flag);
    EXPECT_STREQ(name, "a");
    EXPECT_EQ(fn, &BuiltinA);
    EXPECT_EQ(argc, 2);
    EXPECT_TRUE(flag);
}

TEST_F(FunctionRegistry, LongNamesAreCutToSixtyThreeBytes) {
    const std::string longName(80, 'x');
    Function_Add(longName.c_str(), BuiltinA, 0, false);
    // Of 80 bytes 17 are dropped, and strlen stopping at 63 shows that the cut name is still
    // terminated.
    EXPECT_EQ(std::strlen(Function_Record(0)->name), 63u);
}

}  // namespace

namespace {

TEST_F(FunctionRegistry, ARejectedIndexLeavesTheResultUndefined) {
    RValue result{};
    // Starts as a string so that an undefined result can only come from the rejected call.
    RValue_SetString(&result, "the result of an earlier call");
    valuetest::RuntimeErrorOf([&] { Function_CallByIndex(nullptr, nullptr, &result, 0, 12345, nullptr); });
    EXPECT_EQ(result.kind, VALUE_UNDEFINED);
    RValue_Free(&result);
}

// An extension that answers for id 7 only: the result is the argument plus one.
int g_extensionId = -1;
bool FakeExtensionCall(int32_t id, int argc, RValue* args, RValue* result) {
    // Noted before the id is judged, so a refused call still shows which id arrived.
    g_extensionId = id;
    if (id != 7 || argc != 1) return false;
    RValue_SetReal(result, args[0].val + 1);
    return true;
}

TEST_F(FunctionRegistry, IndicesAbove500000CallTheExtensionFunctionOfThatId) {
    FunctionNameSources sources;
    sources.callExtension = FakeExtensionCall;
    Function_SetNameSources(sources);
    RValue argument{};
    RValue_SetReal(&argument, 41);
    RValue* args[] = {&argument};
    RValue result{};
    // 500007 - 500000 gives id 7, and the fake answers 41 + 1 = 42.
    Function_CallByIndex(nullptr, nullptr, &result, 1, 500007, args);
    EXPECT_EQ(g_extensionId, 7);
    EXPECT_EQ(result.kind, VALUE_REAL);
    EXPECT_EQ(result.val, 42);

    // A function that is not there gives the real 0 and raises no error.
    const std::string error = valuetest::RuntimeErrorOf([&] { Function_CallByIndex(nullptr, nullptr, &result, 1, 500003, args); });
    EXPECT_EQ(g_extensionId, 3);
    EXPECT_EQ(error, "");
    // The result still held 42 from the call before, so the 0 was written by this one.
    EXPECT_EQ(result.kind, VALUE_REAL);
    EXPECT_EQ(result.val, 0);
}

}  // namespace

namespace {

// What a builtin saw of its call: the running name, the count and the reals.
struct Seen {
    std::string name;
    // Stays -1 when the builtin was not reached, which a call with no arguments, recorded as 0,
    // must not be confused with.
    int argc = -1;
    std::vector<double> reals;
};
Seen g_seen;
void RecordingBuiltin(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    g_seen = Seen{Function_RunningName(), argc, {}};
    double sum = 0;
    for (int i = 0; i < argc; ++i) {
        g_seen.reals.push_back(args[i].val);
        sum += args[i].val;
        args[i].val = -1;  // a builtin may scribble on what it borrows
    }
    RValue_SetReal(result, sum);
}

// The block form answers every call as the pointer form does: the builtin's
// view of its arguments, the result, the running builtin, the errors.
TEST_F(FunctionRegistry, TheBlockFormCallsAsThePointerFormDoes) {
    FunctionNameSources sources;
    sources.callExtension = FakeExtensionCall;
    Function_SetNameSources(sources);
    // Registered with -1 as its count, the one record serves calls with three arguments and with
    // none.
    Function_Add("recording", RecordingBuiltin, -1, false);
    // Index 0 reaches the builtin, 12345 and -1 match no record, 500007 reaches the extension and
    // 500003 is refused by it.
    struct Case {
        int index;
        std::vector<double> reals;
    } const cases[] = {{0, {1.5, -2, 1e9}}, {0, {}}, {12345, {1}}, {-1, {1}}, {500007, {41}}, {500003, {41}}};
    for (const Case& c : cases) {
        struct Outcome {
            Seen seen;
            std::string error;
            uint32_t kind;
            double val;
        };
        // Builds its arguments anew for each form, since the builtin overwrites what it is given.
        auto run = [&](bool block) {
            g_seen = Seen{};
            std::vector<RValue> values;
            for (double d : c.reals) {
                RValue r{};
                RValue_SetReal(&r, d);
                values.push_back(r);
            }
            std::vector<RValue*> pointers;
            // Pointers are taken only once values is complete, because push_back may move its
            // elements.
            for (RValue& r : values) pointers.push_back(&r);
            RValue result{};
            RValue_SetString(&result, "an earlier result");
            const int argc = int(values.size());
            Outcome o;
            o.error = valuetest::RuntimeErrorOf([&] {
                if (block) {
                    Function_CallByIndexBlock(nullptr, nullptr, &result, argc, c.index, values.data());
                } else {
                    Function_CallByIndex(nullptr, nullptr, &result, argc, c.index, pointers.data());
                }
            });
            o.seen = g_seen;
            o.kind = result.kind;
            // The number counts only for a real; other kinds compare as 0. It has to be read
            // before the result is freed.
            o.val = result.kind == VALUE_REAL ? result.val : 0;
            RValue_Free(&result);
            // Holds after failed calls too: no builtin may stay marked as running.
            EXPECT_EQ(g_RunningBuiltin, nullptr);
            return o;
        };
        const Outcome byPointer = run(false), byBlock = run(true);
        SCOPED_TRACE(c.index);
        EXPECT_EQ(byBlock.seen.name, byPointer.seen.name);
        EXPECT_EQ(byBlock.seen.argc, byPointer.seen.argc);
        EXPECT_EQ(byBlock.seen.reals, byPointer.seen.reals);
        EXPECT_EQ(byBlock.error, byPointer.error);
        EXPECT_EQ(byBlock.kind, byPointer.kind);
        EXPECT_EQ(byBlock.val, byPointer.val);
        // The calls did reach the builtin or the extension.
        if (c.index == 0) {
            // Two forms that both did nothing would also agree, so the name proves that the
            // builtin ran.
            EXPECT_EQ(byBlock.seen.name, "recording");
        }
        if (c.index == 500007) {
            EXPECT_EQ(byBlock.val, 42);
        }
    }
}

}  // namespace
