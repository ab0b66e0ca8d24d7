// Variable names and ids, the builtin-variable registry, access by id on
// self, other, all, the global object, an object and an instance id, and the
// global variables of a saved game.
#include <gtest/gtest.h>

#include <string>

#include "core/byte_stream.h"
#include "object/instance_fixture.h"
#include "runner/core/array.h"
#include "runner/core/game_options.h"
#include "runner/core/error_report.h"
#include "runner/core/launch_options.h"
#include "runner/core/run_state.h"
#include "runner/core/script_object_hooks.h"
#include "runner/core/variables.h"
#include "runner/object/object_base.h"
#include "runner/object/variable_access.h"
#include "runner/run/entry.h"

namespace {

using insttest::World;

RValue Real(double d) {
    RValue v{};
    RValue_SetReal(&v, d);
    return v;
}

double Read(ZZObjectBase* object, int32_t id) {
    RValue v{};
    EXPECT_TRUE(Variable_GetValue(object, id, ARRAY_INDEX_NONE, &v));
    return v.val;
}

// A builtin variable that keeps its value here: "depth_test" can be set, "fixed_test" cannot.
double g_builtinValue = 0;
bool GetBuiltin(CInstance*, int32_t, RValue* result) {
    RValue_SetReal(result, g_builtinValue);
    return true;
}
bool SetBuiltin(CInstance*, int32_t, RValue* value) {
    g_builtinValue = value->val;
    return true;
}

// Runtime errors come back as text: a chained run asks for the game's end instead of exiting.
class Variables : public ::testing::Test {
protected:
    void SetUp() override {
        Variable_BuiltIn_Free();
        Variable_ResetNames();
        Variable_InitFlags();
        savedLaunch = g_Launch;
        g_Launch.headless = true;
        Runner_InstallHooks();
        g_Chain.chained = true;
        g_RoomRequest = -1;
        world.savedHeader = g_Header.scriptObjects;
        g_Header.scriptObjects = false;
        g_pGlobal = Object_NewWithSlots(4);
        Variable_SetGlobalCount(4);
        g_RoomActiveList = &world.active;
    }
    void TearDown() override {
        ZZObjectBase::Free(g_pGlobal);
        g_pGlobal = nullptr;
        g_Chain.chained = false;
        ErrorReport_ClearAbortReported();
        Variable_BuiltIn_Free();
        Variable_ResetNames();
        g_Launch = savedLaunch;
    }
    LaunchSettings savedLaunch;
    // The text of the runtime error the call raised, "" when none.
    template <typename Call>
    std::string ErrorOf(Call call) {
        ErrorReport_ClearAbortReported();
        ErrorReport_SetLastError("");
        call();
        RefCountedString* s = ErrorReport_LastError();
        return s && s->m_thing ? s->m_thing : "";
    }
    World world;
};

TEST_F(Variables, IdsOfNamesAndTheBuiltinRegistry) {
    Variable_BuiltIn_Add("depth_test", GetBuiltin, SetBuiltin);
    Variable_BuiltIn_Add("fixed_test", GetBuiltin, nullptr);
    EXPECT_EQ(Variable_GetIdByName("fixed_test"), 1);
    EXPECT_EQ(Variable_BuiltIn_Record(0)->canSet, 1);
    EXPECT_EQ(Variable_BuiltIn_Record(1)->canSet, 0);

    Variable_AddName("first");
    const int before = Variable_NameCount();
    const int32_t id = Variable_GetIdByName("speed_y");
    EXPECT_EQ(id, 100000 + before);
    EXPECT_EQ(Variable_GetIdByName("speed_y"), id);
    EXPECT_EQ(Variable_FindName("speed_y"), id);
    EXPECT_EQ(Variable_FindName("never_seen"), -1);
    EXPECT_EQ(Variable_NameCount(), before + 1);
    // Past the table's growth steps the order and the ids hold; a reset forgets every name.
    for (int i = 0; i < 300; ++i) EXPECT_EQ(Variable_AddName(("n" + std::to_string(i)).c_str()), 100000 + before + 1 + i);
    EXPECT_EQ(Variable_FindName("n150"), 100000 + before + 151);
    EXPECT_EQ(Variable_FindName("speed_y"), id);
    Variable_ResetNames();
    EXPECT_EQ(Variable_FindName("speed_y"), -1);
    EXPECT_EQ(Variable_AddName("n150"), 100000);
    EXPECT_EQ(Variable_GetIdByName("speed_y"), 100001);

    EXPECT_STREQ(Variable_BuiltIn_GetName(1), "fixed_test");
    EXPECT_STREQ(Variable_BuiltIn_GetName(500), "<unknown built-in variable>");
    EXPECT_STREQ(Variable_BuiltIn_GetName(-1), "<unknown built-in variable>");
    EXPECT_STREQ(Variable_GetName(nullptr, -1, 0), "depth_test");

    // The registry is a fixed table of 500 records: the 501st is refused.
    for (int i = Variable_BuiltIn_Count(); i < kBuiltinVariableMax; ++i) {
        Variable_BuiltIn_Add(("v" + std::to_string(i)).c_str(), GetBuiltin, nullptr);
    }
    testing::internal::CaptureStderr();
    Variable_BuiltIn_Add("one_too_many", GetBuiltin, nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("INTERNAL ERROR: Adding too many variables"), std::string::npos);
    EXPECT_EQ(Variable_BuiltIn_Count(), kBuiltinVariableMax);
    EXPECT_EQ(Variable_BuiltIn_Find("one_too_many"), -1);
}

TEST_F(Variables, NameTablesByScope) {
    g_Header.newLayout = true;
    Variable_BuiltIn_Add("depth_test", GetBuiltin, SetBuiltin);
    Variable_InitNameTables(2, 3);
    EXPECT_EQ(Variable_RegisterName("depth_test", -6, 9), 0);
    EXPECT_EQ(Variable_RegisterName("nope", -6, 9), -1);
    EXPECT_EQ(Variable_RegisterName("score", -5, 1), 100001);
    EXPECT_EQ(Variable_RegisterName("hp", -1, 2), 100002);
    EXPECT_EQ(Variable_RegisterName("tmp", -7, 0), 100000);
    EXPECT_EQ(Variable_FindGlobalSlot("score"), 1);
    EXPECT_EQ(Variable_FindInstanceSlot("hp"), 2);
    EXPECT_EQ(Variable_FindInstanceSlot("tmp"), -1) << "locals are not stored";
    EXPECT_EQ(Variable_FindSlot(g_pGlobal, "score"), 1);

    struct Case {
        int32_t scope, id;
        const char* name;
    } cases[] = {
        {-5, 100001, "score"}, {-1, 100002, "hp"}, {-9, 100002, "hp"}, {-11, 100002, "hp"},
        {100005, 100002, "hp"}, {-5, 100002, "<unknown variable>"}, {-1, 100003, "<unknown variable>"},
        {-3, 100002, "<unknown variable>"}, {-1, 99999, "<unknown variable>"},
    };
    for (const Case& c : cases) EXPECT_STREQ(Variable_SlotName("code", c.scope, c.id), c.name) << c.scope << " " << c.id;

    // Older files name every slot from the table of all names.
    g_Header.newLayout = false;
    const int32_t id = Variable_AddName("legacy");
    EXPECT_STREQ(Variable_SlotName("code", -5, id), "legacy");
    EXPECT_STREQ(Variable_SlotName("code", -5, id + 1), "<unknown variable>");
}

TEST_F(Variables, SelfOtherAndBuiltinsById) {
    world.AddObject(0);
    CInstance* self = world.Create(0);
    CInstance* other = world.Create(0);
    RValue five = Real(5), six = Real(6);
    EXPECT_TRUE(Variable_SetValue(self, 100003, ARRAY_INDEX_NONE, &five));
    EXPECT_TRUE(Variable_SetValue(other, 100003, ARRAY_INDEX_NONE, &six));
    EXPECT_EQ(Read(self, 100003), 5);
    EXPECT_EQ(Read(other, 100003), 6);
    // An element of an array variable by flat index: row 1, column 2.
    EXPECT_TRUE(Variable_SetValue(self, 100004, 32002, &six));
    RValue element{};
    EXPECT_TRUE(Variable_GetValue(self, 100004, 32002, &element));
    EXPECT_EQ(element.val, 6);

    Variable_BuiltIn_Add("depth_test", GetBuiltin, SetBuiltin);
    Variable_BuiltIn_Add("fixed_test", GetBuiltin, nullptr);
    EXPECT_TRUE(Variable_SetValue(self, 0, ARRAY_INDEX_NONE, &five));
    EXPECT_EQ(Read(self, 1), 5);
    EXPECT_FALSE(Variable_SetValue(self, 1, ARRAY_INDEX_NONE, &six)) << "no setter: nothing changes";
    EXPECT_EQ(g_builtinValue, 5);
    RValue none{};
    EXPECT_FALSE(Variable_GetValue(self, 7, ARRAY_INDEX_NONE, &none)) << "no such builtin";
}

TEST_F(Variables, TargetsAllObjectAndInstanceId) {
    world.AddObject(0);
    world.AddObject(1, 0, 0x12, 0);  // a child of 0
    world.AddObject(2);
    CInstance* parent = world.Create(0);
    CInstance* child = world.Create(1);
    RValue seven = Real(7);

    // Writes reach every instance of the object and its descendants.
    EXPECT_TRUE(Variable_SetValueOnTarget(0, 100001, ARRAY_INDEX_NONE, &seven));
    EXPECT_EQ(Read(parent, 100001), 7);
    EXPECT_EQ(Read(child, 100001), 7);
    RValue got{};
    EXPECT_TRUE(Variable_GetValueOnTarget(1, 100001, ARRAY_INDEX_NONE, &got));
    EXPECT_EQ(got.val, 7);
    EXPECT_EQ(VariableTargetNotFound, 0);

    // -3 (all): the first usable active instance.
    RValue eight = Real(8);
    EXPECT_TRUE(Variable_SetValueOnTarget(-3, 100002, ARRAY_INDEX_NONE, &eight));
    EXPECT_EQ(Read(child, 100002), 8);
    EXPECT_TRUE(Variable_GetValueOnTarget(-3, 100002, ARRAY_INDEX_NONE, &got));
    EXPECT_EQ(got.val, 8);
    EXPECT_STREQ(Variable_TargetName(child->id), Object_Data(1)->GetName() ? Object_Data(1)->GetName() : "<undefined>");

    // By instance id, a deactivated instance is still read.
    child->deactivated = 1;
    EXPECT_TRUE(Variable_GetValueOnTarget(child->id, 100001, ARRAY_INDEX_NONE, &got));
    EXPECT_EQ(got.val, 7);
    EXPECT_TRUE(Variable_GetSlotOnTarget(child->id, 1, ARRAY_INDEX_NONE, &got));
    // ...but not through its object.
    EXPECT_FALSE(Variable_GetValueOnTarget(1, 100001, ARRAY_INDEX_NONE, &got));
    EXPECT_EQ(VariableTargetNotFound, 1);

    // Reads that find nothing set the flag; other negative targets find nothing.
    for (int32_t target : {2, 5, -4, -7, 199999}) {
        VariableTargetNotFound = 0;
        EXPECT_FALSE(Variable_GetValueOnTarget(target, 100001, ARRAY_INDEX_NONE, &got)) << target;
        EXPECT_EQ(VariableTargetNotFound, 1) << target;
        EXPECT_FALSE(Variable_GetSlotOnTarget(target, 1, ARRAY_INDEX_NONE, &got)) << target;
    }
    EXPECT_FALSE(Variable_SetValueOnTarget(-4, 100001, ARRAY_INDEX_NONE, &seven));
}

TEST_F(Variables, WritesToMissingTargetsAreRuntimeErrors) {
    world.AddObject(0);
    world.AddObject(2)->SetName("obj_empty");
    CInstance* marked = world.Create(0);
    RValue one = Real(1);
    RValue got{};

    // An empty room: the read sets the flag, the write is an error with -3.
    world.active = CInstanceList();
    VariableTargetNotFound = 0;
    EXPECT_FALSE(Variable_GetValueOnTarget(-3, 100001, ARRAY_INDEX_NONE, &got));
    EXPECT_EQ(VariableTargetNotFound, 1);
    EXPECT_NE(ErrorOf([&] { Variable_SetValueOnTarget(-3, 100001, ARRAY_INDEX_NONE, &one); })
                  .find("Unable to find any instance for object index '-3'"),
              std::string::npos);

    marked->marked = 1;
    const int32_t id = marked->id;
    EXPECT_NE(ErrorOf([&] { Variable_SetValueOnTarget(id, 100001, ARRAY_INDEX_NONE, &one); })
                  .find("Unable to find any instance for object index '" + std::to_string(id) + "'"),
              std::string::npos);
    EXPECT_FALSE(Variable_GetValueOnTarget(id, 100001, ARRAY_INDEX_NONE, &got)) << "a marked instance is not read";
    EXPECT_STREQ(Variable_TargetName(id), "<unknown_object>");

    EXPECT_NE(ErrorOf([&] { Variable_SetValueOnTarget(2, 100001, ARRAY_INDEX_NONE, &one); })
                  .find("Unable to find any instance for object index '2' name 'obj_empty'"),
              std::string::npos);
    EXPECT_NE(ErrorOf([&] { Variable_SetValueOnTarget(9, 100001, ARRAY_INDEX_NONE, &one); })
                  .find("Unable to find any instance for object index '9' name '<undefined>'"),
              std::string::npos);
    // Slot writes raise nothing.
    EXPECT_EQ(ErrorOf([&] { EXPECT_TRUE(Variable_SetSlotOnTarget(2, 1, ARRAY_INDEX_NONE, &one)); }), "");
    EXPECT_FALSE(Variable_SetSlotOnTarget(-5, 1, ARRAY_INDEX_NONE, &one));
}

TEST_F(Variables, GlobalsKeepTheirFlagsWord) {
    RValue one = Real(1), two = Real(2);
    Variable_GlobalSet(100002, ARRAY_INDEX_NONE, &one);
    EXPECT_EQ(g_pGlobal->GetSlotRef(2).flags, 7u) << "first write of an unset global";
    g_pGlobal->GetSlotRef(2).flags = 3;
    Variable_GlobalSet(100002, ARRAY_INDEX_NONE, &two);
    EXPECT_EQ(g_pGlobal->GetSlotRef(2).flags, 3u);
    RValue got{};
    EXPECT_TRUE(Variable_GlobalGet(100002, ARRAY_INDEX_NONE, &got));
    EXPECT_EQ(got.val, 2);
}

// With script objects on, a global whose name is internal ("[[...") reads
// unset and refuses writes; whether a name is internal is kept for each id,
// so each change of what names the slot must be seen at the next access:
// the name set again, the names reset, the layout (which table names it),
// the script objects' own test of names, and script objects turned off.
bool LooksInternal(const char* name) { return name && name[0] == '[' && name[1] == '['; }
bool NothingInternal(const char*) { return false; }
int g_refusals = 0;
bool CountRefusal(const char* name) {
    if (!LooksInternal(name)) return false;
    ++g_refusals;
    return true;
}

TEST_F(Variables, AGlobalsInternalNameFollowsEveryChangeOfItsName) {
    ScriptObjectHooks& hooks = ScriptObject_Hooks();
    const ScriptObjectHooks savedHooks = hooks;
    const bool savedLayout = g_Header.newLayout;
    hooks.internalName = LooksInternal;
    hooks.refuseName = CountRefusal;
    g_Header.scriptObjects = true;
    g_Header.newLayout = true;
    Variable_InitNameTables(4, 4);
    constexpr int32_t kId = 100001;
    // Whether a read finds the slot's value and a write reaches it (else
    // it is refused), with the runtime's own verdict for the plain loop.
    double next = 10;
    auto open = [&] {
        g_refusals = 0;
        g_pGlobal->GetSlotRef(1) = Real(5);
        RValue got{};
        Variable_GlobalGet(kId, ARRAY_INDEX_NONE, &got);
        const bool read = RValue_Kind(&got) == VALUE_REAL && got.val == 5;
        RValue v = Real(++next);
        Variable_GlobalSet(kId, ARRAY_INDEX_NONE, &v);
        const bool written = g_pGlobal->GetSlotRef(1).val == next;
        EXPECT_EQ(read, written);
        EXPECT_EQ(written, g_refusals == 0);
        EXPECT_EQ(read, Variable_GlobalNamePlain(kId));
        return read && written;
    };
    struct Step {
        const char* change;
        void (*make)();
        bool open;
    };
    const Step steps[] = {
        {"a plain name", [] { Variable_RegisterName("count", VARIABLE_SCOPE_GLOBAL, 1); }, true},
        {"set again to an internal name", [] { Variable_RegisterName("[[Class]]", VARIABLE_SCOPE_GLOBAL, 1); }, false},
        {"set again to a plain name", [] { Variable_RegisterName("count", VARIABLE_SCOPE_GLOBAL, 1); }, true},
        {"the tables made again with an internal name", [] {
             Variable_InitNameTables(4, 4);
             Variable_RegisterName("[[Extensible]]", VARIABLE_SCOPE_GLOBAL, 1);
         }, false},
        {"the names reset (no name)", [] { Variable_ResetNames(); }, true},
        // Older files name the slot from the table of all names.
        {"another name in the older layout's table", [] {
             Variable_InitNameTables(4, 4);
             Variable_RegisterName("count", VARIABLE_SCOPE_GLOBAL, 1);
             Variable_AddName("first");
             Variable_AddName("[[Prototype]]");
         }, true},
        {"the older layout", [] { g_Header.newLayout = false; }, false},
        {"the newer layout again", [] { g_Header.newLayout = true; }, true},
        {"the older layout again", [] { g_Header.newLayout = false; }, false},
        {"another test of names", [] {
             ScriptObject_Hooks().internalName = NothingInternal;
             ScriptObject_Hooks().refuseName = NothingInternal;
         }, true},
        {"the test of internal names again", [] {
             ScriptObject_Hooks().internalName = LooksInternal;
             ScriptObject_Hooks().refuseName = CountRefusal;
         }, false},
        {"script objects off", [] { g_Header.scriptObjects = false; }, true},
        {"script objects on", [] { g_Header.scriptObjects = true; }, false},
    };
    for (const Step& step : steps) {
        step.make();
        EXPECT_EQ(open(), step.open) << step.change;
    }
    hooks = savedHooks;
    g_Header.newLayout = savedLayout;
}

TEST_F(Variables, SavedGlobalsRoundTrip) {
    RValue pi = Real(3.25), text{};
    RValue_SetString(&text, "saved");
    Variable_GlobalSet(100000, ARRAY_INDEX_NONE, &pi);
    Variable_GlobalSet(100003, ARRAY_INDEX_NONE, &text);
    Variable_SetFlag(100005, 1);
    valuetest::ByteStream stream;
    Variable_SaveGlobals(&stream);

    RValue zero = Real(0);
    Variable_GlobalSet(100000, ARRAY_INDEX_NONE, &zero);
    Variable_GlobalSet(100003, ARRAY_INDEX_NONE, &zero);
    Variable_InitFlags();
    EXPECT_TRUE(Variable_LoadGlobals(&stream));
    RValue got{};
    Variable_GlobalGet(100000, ARRAY_INDEX_NONE, &got);
    EXPECT_EQ(got.val, 3.25);
    Variable_GlobalGet(100003, ARRAY_INDEX_NONE, &got);
    EXPECT_STREQ(RValue_GetStringText(&got), "saved");
    EXPECT_EQ(Variable_FlagCount(), 10000);
    EXPECT_EQ(Variable_GetFlag(100005), 1);
    EXPECT_EQ(Variable_GetFlag(100004), 0);
    RValue_SetUndefined(&got);
    RValue_SetUndefined(&text);

    // Another game's globals: the count differs.
    stream.pos = 0;
    Variable_SetGlobalCount(5);
    std::string error = ErrorOf([&] { Variable_LoadGlobals(&stream); });
    EXPECT_NE(error.find("Save game format has changed"), std::string::npos) << error;
}

// A damaged flag count sizes nothing before the flags are there: the table
// holds what the stream holds.
TEST_F(Variables, SavedFlagCountIsCappedByTheStream) {
    valuetest::ByteStream stream;
    stream.WriteInt(Variable_GlobalCount());
    for (int i = 0; i < Variable_GlobalCount(); ++i) {
        RValue undefined{};
        RValue_SetUndefined(&undefined);
        RValue_Serialise(&undefined, &stream);
    }
    stream.WriteInt(0x7FFFFFF0);
    for (int flag : {1, 0, 1}) stream.WriteInt(flag);
    EXPECT_TRUE(Variable_LoadGlobals(&stream));
    EXPECT_EQ(Variable_FlagCount(), 3);
    EXPECT_EQ(Variable_GetFlag(100000), 1);
    EXPECT_EQ(Variable_GetFlag(100001), 0);
    EXPECT_EQ(Variable_GetFlag(100002), 1);
    Variable_InitFlags();
}

}  // namespace
