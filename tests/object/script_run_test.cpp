// Calling scripts by index: arguments consumed and restored, and the
// start-up pass that binds scripts and runs the global-initialisation code.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runner/core/code.h"
#include "runner/core/compiled_game.h"
#include "runner/core/error_report.h"
#include "runner/core/run_control.h"
#include "runner/core/value.h"
#include "runner/data_file/data_file.h"
#include "runner/object/instance.h"
#include "runner/object/object_base.h"
#include "runner/object/script_run.h"
#include "runner/object/script_table.h"
#include "tools/game_data.h"
#include "tools/sample_games.h"

namespace {

// Runs scripts by index through compiled functions that note what they receive in file-level
// records, which each test then compares with what it passed in. The fixture's Load writes a
// three-script game image, loads it, installs the function table and empties the records, so it
// comes before any script call or Script_Prepare. Control then goes from Script_Run or
// Script_Prepare into Recorder, Nester or GlobalInit. TearDown frees the scripts and resets the
// table, the abort state and the room request, which are shared by the whole process.
struct Seen {
    int argc = -1;
    int currentCount = -1;
    std::vector<std::string> texts;
    CInstance* self = nullptr;
    CInstance* other = nullptr;
    std::string outerFirst;
};
Seen g_seen;
std::vector<std::string> g_calls;

RValue* Recorder(CInstance* self, CInstance* other, RValue* result, int argc, RValue** args) {
    g_seen.self = self;
    g_seen.other = other;
    g_seen.argc = argc;
    g_seen.currentCount = Script_CurrentArguments().count;
    for (int i = 0; i < argc; ++i) {
        // A real has no string text, so it is noted as an empty string: the arguments "one",
        // "two", 3 give {"one", "two", ""}.
        const char* t = RValue_GetStringText(args[i]);
        g_seen.texts.push_back(t ? t : "");
    }
    RValue_SetReal(result, 42);
    return result;
}

// Calls script 0 from inside script 1: the inner call must not leave its
// arguments current. Notes what argument0 reads afterwards.
RValue* Nester(CInstance* self, CInstance* other, RValue* result, int, RValue**) {
    // Three arguments, where the tests pass two to the outer script: a count of 3 seen after the
    // inner call would mean the inner arguments were still current.
    RValue inner[3] = {};
    // Reals have no text, so inner values left current would make outerFirst empty instead of the
    // outer script's "mine".
    for (RValue& v : inner) RValue_SetReal(&v, 1);
    RValue r{};
    Script_Run(0, self, other, 3, &r, inner);
    const ScriptArguments now = Script_CurrentArguments();
    // Overwrites the count Recorder noted during the inner call; argc is left alone and still
    // holds the inner 3.
    g_seen.currentCount = now.count;
    const char* first = now.count > 0 && now.values ? RValue_GetStringText(&now.values[0]) : nullptr;
    g_seen.outerFirst = first ? first : "";
    return result;
}

CInstance* g_initSelf = nullptr;
CInstance* g_initOther = nullptr;
int g_initSelfIsInstance = -1;  // read while the global instance lives: it is freed after the code

// Sets instance variable 2 of self, as `self.v = 7` would.
RValue* GlobalInit(CInstance* self, CInstance* other, RValue* result, int, RValue**) {
    g_calls.push_back("glob");
    g_initSelf = self;
    g_initOther = other;
    g_initSelfIsInstance = self ? self->m_isInstance : -1;
    // Slot 2 lies past the two globals (slots 0 and 1), so the write needs the global object to
    // have room for the instance variables too.
    if (self) RValue_SetReal(&self->GetSlotRef(2), 7);
    return result;
}

class ScriptRun : public ::testing::Test {
protected:
    // codeEntries: bytecode entries in the CODE chunk (none: no chunk).
    void Load(bool bindAll, int codeEntries = 0) {
        qbw::RegisterSampleBuiltins();
        qbw::GameData g;
        g.AddScript("scr_record");
        g.AddScript("scr_nest");
        g.AddScript("scr_init");
        // Lists the code index of scr_init as the global-initialisation code, which is how
        // Script_Prepare comes to call GlobalInit.
        g.globalInit = {g.scripts[2].code};
        g.globalCount = 2;
        g.instanceCount = 3;
        g.variables = {{"g0", -5, 0}, {"g1", -5, 1}, {"i0", -1, 0}, {"i1", -1, 1}, {"i2", -1, 2}};
        // Entries are made from index 0 up, so with codeEntries 2 the codes 0 and 1 exist and
        // scr_init's code 2 falls outside the chunk.
        for (int i = 0; i < codeEntries; ++i) g.code.push_back({g.codeNames[size_t(i)], {}, 0, 0});
        bytes = qbw::WriteGameData(g);
        DataFileError error;
        ASSERT_TRUE(DataFile_LoadFromMemory(bytes.data(), bytes.size(), &error)) << error.Message();
        // Without bindAll, scr_init keeps its entry but has a null function: it can be bound, yet
        // not run.
        entries = {{"qbl_Script_scr_record", nullptr, Recorder},
                   {"qbl_Script_scr_nest", nullptr, Nester},
                   {"qbl_Script_scr_init", nullptr, bindAll ? GlobalInit : nullptr}};
        Code_SetCompiledEntries(entries.data(), int(entries.size()));
        g_seen = Seen();
        g_calls.clear();
    }
    void TearDown() override {
        Script_FreeAll();
        Code_SetCompiledEntries(nullptr, -1);
        ErrorReport_ClearAbortReported();
        g_RoomRequest = -1;
    }
    std::vector<uint8_t> bytes;
    // Bound scripts hold pointers to these elements, so the vector must not be resized or refilled
    // while they are bound.
    std::vector<CompiledEntry> entries;
};

TEST_F(ScriptRun, ConsumesItsArgumentsAndRestoresTheCallers) {
    Load(true);
    RValue args[3] = {};
    RValue_SetString(&args[0], "one");
    RValue_SetString(&args[1], "two");
    RValue_SetReal(&args[2], 3);
    RefCountedString* one = args[0].pRefString;
    RefCountedString* two = args[1].pRefString;
    // The extra references keep both strings alive after the call gives up the arguments' own;
    // without them the later reads of m_refCount could touch freed memory.
    one->m_refCount++;
    two->m_refCount++;
    // Taken after the increments, and used for both strings, since they are made and counted
    // alike.
    const int32_t before = one->m_refCount;
    RValue result{};
    ASSERT_TRUE(Script_Run(0, nullptr, nullptr, 3, &result, args));
    EXPECT_EQ(g_seen.argc, 3);
    EXPECT_EQ(g_seen.currentCount, 3) << "argument_count inside";
    EXPECT_EQ(g_seen.texts, (std::vector<std::string>{"one", "two", ""}));
    EXPECT_EQ(result.val, 42);
    for (const RValue& a : args) EXPECT_EQ(RValue_Kind(&a), uint32_t(VALUE_UNDEFINED));
    EXPECT_EQ(one->m_refCount, before - 1);
    EXPECT_EQ(two->m_refCount, before - 1);
    // Gives back the references the test took for itself; the arguments' references went with the
    // call.
    String_Release(one);
    String_Release(two);
    EXPECT_EQ(Script_CurrentArguments().count, 0) << "outside scripts again";
}

// A script run from inside another finds, after the call, the outer script's
// own arguments again: the values as well as their count.
TEST_F(ScriptRun, TheCallersArgumentValuesAreBackAfterTheCall) {
    Load(true);
    RValue outer[2] = {};
    RValue_SetString(&outer[0], "mine");
    RValue_SetReal(&outer[1], 2);
    RValue result{};
    ASSERT_TRUE(Script_Run(1, nullptr, nullptr, 2, &result, outer));
    EXPECT_EQ(g_seen.currentCount, 2) << "the count after the inner call";
    EXPECT_EQ(g_seen.outerFirst, "mine") << "argument0 after the inner call";
}

// Compiled code reads its self as an instance: a script object handed on
// (script_execute from a method) reaches it as no instance.
TEST_F(ScriptRun, ACompiledScriptGetsNoScriptObjectAsSelfOrOther) {
    Load(true);
    CInstance instance(0, 0, 0, -1, false);
    ZZObjectBase* object = Object_NewWithSlots(2);
    // The cast leaves the address unchanged, so only the object behind the pointer can show that
    // it is no instance.
    CInstance* const objectSelf = reinterpret_cast<CInstance*>(object);
    // Self and other are judged separately: in the first two rows one becomes null while the other
    // arrives unchanged.
    const struct {
        CInstance* self;
        CInstance* other;
        CInstance* seenSelf;
        CInstance* seenOther;
    } cases[] = {
        {objectSelf, &instance, nullptr, &instance},
        {&instance, objectSelf, &instance, nullptr},
        {objectSelf, objectSelf, nullptr, nullptr},
        {&instance, &instance, &instance, &instance},
    };
    for (const auto& c : cases) {
        // Clears the pointers of the previous row, so that each row is checked against its own
        // call.
        g_seen = Seen();
        RValue result{};
        ASSERT_TRUE(Script_Run(0, c.self, c.other, 0, &result, nullptr));
        EXPECT_EQ(g_seen.self, c.seenSelf);
        EXPECT_EQ(g_seen.other, c.seenOther);
    }
    ZZObjectBase::Free(object);
}

TEST_F(ScriptRun, NestedCallRestoresTheOuterArguments) {
    Load(true);
    RValue args[2] = {};
    RValue_SetReal(&args[0], 1);
    RValue_SetReal(&args[1], 2);
    RValue result{};
    ASSERT_TRUE(Script_Run(1, nullptr, nullptr, 2, &result, args));
    EXPECT_EQ(g_seen.argc, 3);
    EXPECT_EQ(g_seen.currentCount, 2) << "the nesting script's count after its callee returns";
}

TEST_F(ScriptRun, AnIndexWithoutAScriptLeavesTheArgumentsAlone) {
    Load(true);
    // The scripts have indices 0 to 2, so these are one below the range, one past it and one far
    // past it.
    for (int index : {-1, 3, 100000}) {
        RValue arg{};
        RValue_SetString(&arg, "kept");
        RValue result{};
        EXPECT_FALSE(Script_Run(index, nullptr, nullptr, 1, &result, &arg)) << index;
        EXPECT_EQ(RValue_Kind(&arg), uint32_t(VALUE_STRING)) << index;
        // A call that finds no script does not take the argument, so its string is still the
        // caller's to free.
        RValue_Free(&arg);
    }
}

TEST_F(ScriptRun, PrepareBindsScriptsAndRunsTheGlobalCode) {
    Load(true);
    // Load does not reset these, and values kept from an earlier test could pass the checks below.
    g_initSelf = g_initOther = nullptr;
    g_initSelfIsInstance = -1;
    ASSERT_TRUE(Script_Prepare());
    EXPECT_EQ(g_calls, (std::vector<std::string>{"glob"}));
    EXPECT_EQ(Script_Data(2)->GetEntry(), &entries[2]);
    // Self and other are the global instance: an instance whose variables are
    // the global object's slots (as many as the larger of the two counts).
    ASSERT_NE(g_initSelf, nullptr);
    // Only the addresses are compared, because the instance has been freed by now.
    EXPECT_EQ(g_initOther, g_initSelf);
    EXPECT_EQ(g_initSelfIsInstance, 1);
    ASSERT_NE(g_pGlobal, nullptr);
    // Two globals and three instance variables: the larger count, 3, gives slots 0 to 2.
    ASSERT_EQ(g_pGlobal->m_numSlots, 3);
    EXPECT_EQ(RValue_Kind(&g_pGlobal->GetSlotRef(2)), uint32_t(VALUE_REAL));
    EXPECT_EQ(g_pGlobal->GetSlotRef(2).val, 7);
}

TEST_F(ScriptRun, AScriptOutsideTheCodeChunkStopsPrepareWithTheCompilationError) {
    Load(true, 2);
    // Replaces the table Load installed, and must come before Script_Prepare, which does the
    // binding.
    Code_SetCompiledEntries(nullptr, 0);  // the runner alone: bytecode
    EXPECT_FALSE(Script_Prepare());
    EXPECT_TRUE(g_calls.empty()) << "the global code does not run";
    ASSERT_NE(ErrorReport_LastError(), nullptr);
    EXPECT_STREQ(ErrorReport_LastError()->m_thing,
                 "COMPILATION ERROR in Script: scr_init\ncode index 2 is not in the code chunk (2 entries)");
    EXPECT_EQ(g_RoomRequest, -400) << "reported with abort";
    // Scripts are bound in index order, so script 0 was done before script 2 failed.
    EXPECT_NE(Script_Data(0)->GetCode(), nullptr) << "the scripts before it have their code";
}

// Neither compiled in nor with a code chunk: the first script cannot be
// compiled and the start-up stops.
TEST_F(ScriptRun, ABytecodeGameWithoutACodeChunkStopsPrepare) {
    Load(true);
    Code_SetCompiledEntries(nullptr, 0);
    EXPECT_FALSE(Script_Prepare());
    EXPECT_TRUE(g_calls.empty()) << "the global code does not run";
    ASSERT_NE(ErrorReport_LastError(), nullptr);
    EXPECT_STREQ(ErrorReport_LastError()->m_thing, "COMPILATION ERROR in Script: scr_record\nthe data file has no code chunk");
    EXPECT_EQ(g_RoomRequest, -400) << "reported with abort";
    EXPECT_EQ(Script_Data(0)->GetCode(), nullptr);
}

TEST_F(ScriptRun, AScriptWithoutACompiledFunctionFailsWhenRun) {
    Load(false);
    // Succeeds although the global-initialisation list names this script's code: the null function
    // does not stop the start-up.
    ASSERT_TRUE(Script_Prepare());
    RValue arg{};
    RValue_SetString(&arg, "x");
    RValue result{};
    EXPECT_FALSE(Script_Run(2, nullptr, nullptr, 1, &result, &arg));
    // Unlike a call with an index that has no script, this one takes the argument before it fails,
    // so there is nothing left to free.
    EXPECT_EQ(RValue_Kind(&arg), uint32_t(VALUE_UNDEFINED)) << "consumed all the same";
    EXPECT_EQ(Script_CurrentArguments().count, 0);
}

}  // namespace
