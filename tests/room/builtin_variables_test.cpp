// The builtin variables through the registry, as compiled code reaches them:
// the registration order, the setter conversions and the mended kinds.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <cmath>
#include <set>
#include <string>

#include "library/builtin_call.h"
#include "object/instance_fixture.h"
#include "runner/core/code.h"
#include "runner/core/compiled_game.h"
#include "runner/core/console.h"
#include "runner/core/launch_options.h"
#include "runner/core/run_state.h"
#include "runner/core/variables.h"
#include "runner/data_file/data_file.h"
#include "runner/data_file/game_binding.h"
#include "runner/graphics/device_state.h"
#include "runner/graphics/surface.h"
#include "runner/input/input_state.h"
#include "runner/object/script_table.h"
#include "runner/object/time_line.h"
#include "runner/room/builtin_variables.h"
#include "runner/room/room.h"
#include "runner/run/frame_loop.h"
#include "runner/run/room_switch.h"
#include "runner/sprite/background_table.h"
#include "runner/sprite/sprite_record.h"
#include "runner/sprite/sprite_table.h"
#include "support/test_support.h"
#include "tools/game_data.h"
#include "tools/sample_games.h"

namespace {

// Passed when a variable is used without an index. It differs from -1, which the tests pass as an
// explicit index. The meaning depends on the variable: alarm and background_width fall back to
// slot 0, while instance_id answers -4.
constexpr int32_t kNoIndex = INT32_MIN;

RValue Num(double d) {
    RValue v{};
    RValue_SetReal(&v, d);
    return v;
}

// The value made here is released by Set, which frees whatever it is given, so a call site can
// pass Text(...) inline without keeping it.
RValue Text(const char* t) {
    RValue v{};
    RValue_SetString(&v, t);
    return v;
}

// Looks the name up in two steps, name to id and id to record. An unknown name fails the test but
// does not stop it: the caller gets an empty record whose getter and setter are null, so callers
// test those pointers before calling through them.
const BuiltinVariableRecord& Record(const char* name) {
    const BuiltinVariableRecord* r = Variable_BuiltIn_Record(Variable_BuiltIn_Find(name));
    EXPECT_NE(r, nullptr) << name;
    static const BuiltinVariableRecord none{};
    return r ? *r : none;
}

// Assigns through the variable's setter; the value is the test's to free.
bool Set(CInstance* self, const char* name, RValue value, int32_t index = kNoIndex) {
    const BuiltinVariableRecord& r = Record(name);
    EXPECT_NE(r.setter, nullptr) << name << " cannot be assigned";
    // The short circuit turns a missing setter into false instead of a call through null. The
    // value is freed afterwards whether or not the setter accepted it.
    const bool ok = r.setter && r.setter(self, index, &value);
    RValue_Free(&value);
    return ok;
}

// Accepts only getters that answer a real. The checks do not end the test, so after a failure the
// returned number carries no meaning. Callers mostly compare it exactly, which is why
// single-precision fields are tested with values a float can hold.
double Get(CInstance* self, const char* name, int32_t index = kNoIndex) {
    libtest::Held out;
    const BuiltinVariableRecord& r = Record(name);
    EXPECT_TRUE(r.getter && r.getter(self, index, &out.v)) << name;
    EXPECT_EQ(out.kind(), uint32_t(VALUE_REAL)) << name;
    return out.real();
}

// The string counterpart of Get. It takes no index, so it suits only variables that are not
// arrays.
std::string GetText(CInstance* self, const char* name) {
    libtest::Held out;
    const BuiltinVariableRecord& r = Record(name);
    EXPECT_TRUE(r.getter && r.getter(self, kNoIndex, &out.v)) << name;
    EXPECT_EQ(out.kind(), uint32_t(VALUE_STRING)) << name;
    return out.text();
}

// Pointer device 0's window position.
void Mouse(int x, int y) {
    // Writes the frame's input state directly, with no input step between. The state outlives the
    // test, so a test that moves the pointer puts it back to 0, 0.
    IO_FrameState().deviceMouseX[0] = x;
    IO_FrameState().deviceMouseY[0] = y;
}

// Gives each test a freshly registered variable table and one instance at (10, 20). Game-wide run
// state is copied before the test and put back afterwards, so tests may assign score, captions and
// the like freely.
class BuiltinVariables : public ::testing::Test {
protected:
    void SetUp() override {
        // Freeing first makes registration start from an empty table. The id checks, such as "x"
        // being 0, depend on that.
        Variable_BuiltIn_Free();
        Variable_BuiltIn_Init();
        savedRun = g_Run;
        world.AddObject(0);
        self = world.Create(0, 10, 20);
    }
    void TearDown() override {
        // Rooms are locals of the test bodies and are already destroyed when this runs, so the
        // current-room pointer is cleared before anything else here can follow it.
        Room_SetCurrent(nullptr);
        Run_ClearChangeLists();
        Variable_BuiltIn_Free();
        g_Run = savedRun;
    }
    // Declared in the fixture, so it is destroyed after TearDown and self stays valid throughout
    // it. The fixture never deletes self.
    insttest::World world;
    CInstance* self = nullptr;
    RunState savedRun;
};

TEST_F(BuiltinVariables, RegisteredInTableOrderWithThePlatformSixLast) {
    // Ids run from 0 to 207. The platform six take the last ones: os_type at 202 up to
    // browser_height at 207.
    EXPECT_EQ(Variable_BuiltIn_Count(), 208);
    std::set<std::string> names;
    for (int i = 0; i < Variable_BuiltIn_Count(); ++i) names.insert(Variable_BuiltIn_GetName(i));
    EXPECT_EQ(names.size(), 208u) << "every name once";
    EXPECT_EQ(Variable_BuiltIn_Find("x"), 0);
    // Neighbour checks pin the order inside the table without spelling out every id. A variable
    // inserted between two such neighbours, or anywhere between argument0 and argument15, fails
    // here.
    EXPECT_EQ(Variable_BuiltIn_Find("async_load") + 1, Variable_BuiltIn_Find("phy_rotation"));
    EXPECT_EQ(Variable_BuiltIn_Find("layer") + 1, Variable_BuiltIn_Find("argument_relative"));
    EXPECT_EQ(Variable_BuiltIn_Find("argument0") + 15, Variable_BuiltIn_Find("argument15"));
    EXPECT_EQ(Variable_BuiltIn_Find("os_type"), 202);
    EXPECT_EQ(Variable_BuiltIn_Find("browser_height"), 207);
    // Settable exactly when a setter is registered.
    EXPECT_EQ(Record("room_width").canSet, 1);
    for (const char* name : {"async_load", "argument_count", "debug_mode", "id", "os_type", "bbox_left"}) {
        EXPECT_EQ(Record(name).setter, nullptr) << name;
    }
    // The two spellings are separate entries with their own ids but share one getter, so they read
    // the same value.
    EXPECT_EQ(Record("background_color").getter, Record("background_colour").getter);
}

TEST_F(BuiltinVariables, CompiledVariableRecordsBindToTheRegisteredIds) {
    // Every id starts at -1, so a matching id afterwards proves that binding wrote it.
    CompiledVariableRef x{"x", -1}, alarm{"alarm", -1}, os{"os_type", -1}, own{"my_own_variable", -1};
    // The list carries no count; the null pointer marks its end.
    CompiledVariableRef* refs[] = {&x, &alarm, &os, &own, nullptr};
    CompiledGameDescriptor d;
    d.variables = refs;
    Binding_BindGame(d);
    EXPECT_EQ(x.id, Variable_BuiltIn_Find("x"));
    EXPECT_EQ(alarm.id, Variable_BuiltIn_Find("alarm"));
    EXPECT_EQ(os.id, 202);
    EXPECT_GE(own.id, kVariableSlotBase) << "other names become slots";
    // Binding gave my_own_variable a slot and registered compiled entries. Both are process-wide,
    // so they are cleared for the tests that follow.
    Variable_ResetNames();
    Code_SetCompiledEntries(nullptr, -1);
}

// A writer-made game's variable records name builtins; loading patches
// their code with the registered ids.
// Loading a game replaces the object table, so no instance fixture here.
TEST(BuiltinVariableIds, WriterMadeVariableRecordsBindToTheRegisteredIds) {
    // Without the fixture this test has to set up the registry itself, before loading, because the
    // loader patches in the ids registered at that moment. It also frees it at the end.
    Variable_BuiltIn_Free();
    Variable_BuiltIn_Init();
    qbw::RegisterSampleBuiltins();
    qbw::GameData g;
    g.header.bytecodeVersion = 15;
    g.AddScript("scr_moves");
    g.code.push_back({"qbl_Script_scr_moves", qbw::ReferenceInstructions(2), 0, 0});
    // Each reference names a code entry and the byte offset of an instruction in it. The two
    // instructions are 8 bytes apart, and the id sits in the word after the instruction's first,
    // so offsets 0 and 8 are checked at bytes 4 and 12.
    g.variables.push_back({"speed", -1, VARIABLE_SCOPE_BUILTIN, {{0, 0}}});
    g.variables.push_back({"os_type", -1, VARIABLE_SCOPE_BUILTIN, {{0, 8}}});
    const std::vector<uint8_t> bytes = qbw::WriteGameData(g);
    // The loader patches the buffer it is given, so the ids are read back from this copy.
    std::vector<uint8_t> loaded = bytes;
    DataFileError error;
    ASSERT_TRUE(DataFile_LoadFromMemory(loaded.data(), loaded.size(), &error)) << error.Message();
    // Skips a leading word and one word per code entry to reach the first entry's instructions: 4
    // + 4 * 1 = 8 bytes into the chunk.
    const size_t code = qbtest::ChunkDataOffset(loaded, "CODE") + 4 + 4 * g.code.size();
    auto word = [&](size_t at) {
        uint32_t w;
        std::memcpy(&w, &loaded[at], 4);
        // Only the low 28 bits are compared with the id; the top four are masked off.
        return w & 0x0FFFFFFFu;
    };
    EXPECT_EQ(word(code + 4), uint32_t(Variable_BuiltIn_Find("speed")));
    EXPECT_EQ(word(code + 12), 202u) << "os_type";
    Script_FreeAll();
    Object_FreeAll();
    Variable_ResetNames();
    Variable_BuiltIn_Free();
}

TEST_F(BuiltinVariables, SetterConversionsOnInstanceFields) {
    struct Case {
        const char* name;
        double assigned;
        double reads;
    };
    // Halves round to the even neighbour: 2.5 gives 2 and 3.5 gives 4. The flags do not share one
    // rule, since -1 turns visible on but leaves timeline_loop off. Real fields are stored in
    // single precision, so 0.1 reads back as 0.1f and 1e300, too large for a float, as infinity.
    const Case cases[] = {
        {"visible", -1, 1},           {"visible", 0.4, 0},           {"solid", 0.6, 1},
        {"timeline_running", 0.5, 0}, {"timeline_running", 1.5, 1}, {"timeline_loop", -1, 0},
        {"image_blend", 3e9, 2147483648.0},  // rounds to the most negative integer, reads unsigned
        {"path_endaction", 2.5, 2},   {"timeline_index", 3.5, 4},    {"image_alpha", 0.1, double(0.1f)},
        {"friction", 1e300, double(INFINITY)},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(Set(self, c.name, Num(c.assigned))) << c.name;
        EXPECT_EQ(Get(self, c.name), c.reads) << c.name << " = " << c.assigned;
    }
    // Without an instance the instance variables do nothing.
    EXPECT_FALSE(Set(nullptr, "visible", Num(1)));
}

TEST_F(BuiltinVariables, AlarmSlotsOutsideTheRangeMeanAlarmZero) {
    // Index 12 is out of range, so the value lands in alarm[0]. The reads with -1 and with no
    // index then find the same 5.
    EXPECT_TRUE(Set(self, "alarm", Num(5), 12));
    EXPECT_EQ(self->alarm[0], 5);
    // Alarms are whole numbers, and 7.5 rounds to the even 8.
    EXPECT_TRUE(Set(self, "alarm", Num(7.5), 3));
    EXPECT_EQ(self->alarm[3], 8);
    EXPECT_EQ(Get(self, "alarm", -1), 5);
    EXPECT_EQ(Get(self, "alarm", kNoIndex), 5);
    EXPECT_EQ(Get(self, "alarm", 3), 8);
}

TEST_F(BuiltinVariables, ImageSingleSwitchesBetweenFrameAndAnimation) {
    // While the instance animates, image_single reads -1 rather than a frame number.
    self->image_speed = 0.5f;
    EXPECT_EQ(Get(self, "image_single"), -1);
    Set(self, "image_single", Num(3));
    EXPECT_EQ(self->image_index, 3.0f);
    EXPECT_EQ(self->image_speed, 0.0f);
    EXPECT_EQ(Get(self, "image_single"), 3);
    // Going back to animation sets the speed to 1, not to the 0.5 it had before a frame was
    // chosen.
    Set(self, "image_single", Num(-1));
    EXPECT_EQ(self->image_speed, 1.0f);
}

TEST_F(BuiltinVariables, PositionAndSpeedsGoThroughTheirOperations) {
    Set(self, "x", Num(40.25));
    EXPECT_EQ(self->x, 40.25f);
    EXPECT_EQ(self->y, 20.0f);
    // Moving only marks the box as out of date; it is worked out when a bbox variable is next
    // read.
    EXPECT_TRUE(self->bboxDirty);
    Set(self, "y", Num(-3));
    EXPECT_EQ(Get(self, "y"), -3);

    // The geometry operations are called with the value in single precision.
    static std::string calls;
    // The operations are plain function pointers, so the lambdas below cannot capture and need a
    // static log. It is cleared here because it survives a repeated run of the test.
    calls.clear();
    // The table is shared by the whole process. The copy is put back at the end so that later
    // tests get the real operations.
    const InstanceGeometryOps saved = BuiltinVariables_GeometryOps();
    InstanceGeometryOps& ops = BuiltinVariables_GeometryOps();
    ops.setDirection = [](CInstance*, float v) { calls += "dir " + std::to_string(v) + ";"; };
    ops.setSpeed = [](CInstance*, float v) { calls += "speed " + std::to_string(v) + ";"; };
    ops.setHspeed = [](CInstance*, float v) { calls += "h " + std::to_string(v) + ";"; };
    ops.setVspeed = [](CInstance*, float v) { calls += "v " + std::to_string(v) + ";"; };
    // Clears the dirty flag as part of its contract: the getter calls this only while the flag is
    // set. Two reads of bbox_left therefore add a single "box;" to the log.
    ops.computeBoundingBox = [](CInstance* i) {
        calls += "box;";
        i->bbox_left = 7;
        i->bboxDirty = 0;
    };
    Set(self, "direction", Num(90));
    Set(self, "speed", Num(2.5));
    Set(self, "hspeed", Num(-1));
    Set(self, "vspeed", Num(4));
    self->bboxDirty = 1;
    EXPECT_EQ(Get(self, "bbox_left"), 7);
    EXPECT_EQ(Get(self, "bbox_left"), 7) << "a clean box is read as it is";
    EXPECT_EQ(calls, "dir 90.000000;speed 2.500000;h -1.000000;v 4.000000;box;");
    ops = saved;
}

TEST_F(BuiltinVariables, SpeedsAndBoxThroughTheInstancesOwnOperations) {
    // y grows downwards, so a vspeed of -4 points up. With hspeed 3 the speed is 5 and the angle,
    // counted anticlockwise from the right, is atan(4 / 3), about 53.13 degrees.
    Set(self, "hspeed", Num(3));
    Set(self, "vspeed", Num(-4));
    EXPECT_NEAR(Get(self, "speed"), 5, 1e-5);
    EXPECT_NEAR(Get(self, "direction"), 53.1301, 1e-3);
    // 450 wraps to 90, straight up. Turning keeps the speed of 5, so all of it moves into vspeed
    // as -5.
    Set(self, "direction", Num(450));
    EXPECT_NEAR(Get(self, "direction"), 90, 1e-5) << "wrapped";
    EXPECT_NEAR(Get(self, "hspeed"), 0, 1e-5);
    EXPECT_NEAR(Get(self, "vspeed"), -5, 1e-5);
    // Changing the speed keeps the direction: still upwards, now -2.
    Set(self, "speed", Num(2));
    EXPECT_NEAR(Get(self, "vspeed"), -2, 1e-5);
    // No sprite: the box is the position.
    Set(self, "x", Num(42.75));
    EXPECT_TRUE(self->bboxDirty);
    // 42.75 becomes 42 on both sides, and this first read also clears the dirty flag.
    EXPECT_EQ(Get(self, "bbox_left"), 42);
    EXPECT_EQ(Get(self, "bbox_right"), 42);
    EXPECT_FALSE(self->bboxDirty);
}

// sprite_width and sprite_height: the sprite's size at the instance's
// scales (negative when mirrored); 0 without a sprite.
TEST_F(BuiltinVariables, SpriteSizeIsTheSpritesSizeAtTheInstancesScales) {
    EXPECT_EQ(Get(self, "sprite_width"), 0);
    EXPECT_EQ(Get(self, "sprite_height"), 0);
    const int sprite = Sprite_AddEmpty();
    // The empty sprite gets its size by hand, since the variables need only the width and height
    // and no image.
    Sprite_Data(sprite)->m_width = 32;
    Sprite_Data(sprite)->m_height = 24;
    self->SetSpriteIndex(sprite);
    EXPECT_EQ(Get(self, "sprite_width"), 32);
    EXPECT_EQ(Get(self, "sprite_height"), 24);
    Set(self, "image_xscale", Num(2.5));
    Set(self, "image_yscale", Num(-0.5));
    // 32 * 2.5 = 80 and 24 * -0.5 = -12.
    EXPECT_EQ(Get(self, "sprite_width"), 80);
    EXPECT_EQ(Get(self, "sprite_height"), -12);
    // The instance lets go of the sprite before the sprite is deleted, so it never holds the index
    // of a deleted one.
    self->SetSpriteIndex(-1);
    EXPECT_EQ(Get(self, "sprite_width"), 0);
    Sprite_Delete(sprite);
}

TEST_F(BuiltinVariables, AnUnchangedDepthQueuesNothing) {
    CRoom room;
    Room_SetCurrent(&room);
    // Lower depths come first in the active list, so a at 0 stands before b at 10.
    CInstance* a = room.AddInstanceAtDepth(0, 0, 0, 0);
    CInstance* b = room.AddInstanceAtDepth(0, 0, 10, 0);
    ASSERT_EQ(room.m_active.first, a);
    // A depth written behind the variable's back and then assigned again is not re-sorted.
    a->depth = 20;
    // The setter compares with the stored depth and finds 20 already there, so a keeps its place
    // although 20 now belongs behind b's 10.
    Set(a, "depth", Num(20));
    UpdateActiveLists();
    EXPECT_EQ(room.m_active.first, a) << "unchanged: not queued";
    // Assigning only queues the move; the list order changes when UpdateActiveLists runs.
    Set(a, "depth", Num(30));
    UpdateActiveLists();
    EXPECT_EQ(room.m_active.first, b) << "changed: queued and moved";
    Room_SetCurrent(nullptr);
}

TEST_F(BuiltinVariables, GameWideIntegersAndRoomSettings) {
    // 3e9 does not fit a 32-bit integer and becomes INT_MIN. The 2.5 below rounds to the even 2.
    EXPECT_TRUE(Set(nullptr, "score", Num(3e9)));
    EXPECT_EQ(g_Run.score, INT_MIN);
    EXPECT_TRUE(Set(nullptr, "score", Num(2.5)));
    EXPECT_EQ(Get(nullptr, "score"), 2);

    CRoom room;
    Room_SetCurrent(&room);
    room.m_persistent = true;
    Set(nullptr, "room_persistent", Num(-1));
    EXPECT_FALSE(room.m_persistent);
    EXPECT_TRUE(Set(nullptr, "room_speed", Num(0.6)));
    EXPECT_EQ(room.m_speed, 0) << "accepted (rounds to 1), stored truncated";
    room.m_speed = 30;
    // 0.4 rounds to 0 and is refused with a non-fatal report, leaving the speed at 30.
    const libtest::Reported r = libtest::ReportOf([&] { EXPECT_FALSE(Set(nullptr, "room_speed", Num(0.4))); });
    EXPECT_EQ(r.message, "Trying to set the room speed to a value <= 0.");
    EXPECT_FALSE(r.fatal);
    EXPECT_EQ(room.m_speed, 30);
    // Slot 8 is outside the backgrounds and falls back to slot 0, as alarm does. Views do the same
    // when no index is given, while 7 is a view of its own.
    Set(nullptr, "background_x", Num(12), 8);
    EXPECT_EQ(room.m_backgrounds[0].x, 12.0f);
    Set(nullptr, "view_xview", Num(33));
    EXPECT_EQ(room.m_views[0].viewX, 33.0f);
    Set(nullptr, "view_xview", Num(44), 7);
    EXPECT_EQ(Get(nullptr, "view_xview", 7), 44);
    Set(nullptr, "background_colour", Num(0xFF00FF));
    EXPECT_EQ(Get(nullptr, "background_color"), double(0xFF00FF));

    // Without a room: neutral values, nothing changed.
    Room_SetCurrent(nullptr);
    EXPECT_EQ(Get(nullptr, "room_width"), 0);
    EXPECT_EQ(Get(nullptr, "instance_count"), 0);
    EXPECT_EQ(Get(nullptr, "instance_id", 0), -4);
    EXPECT_EQ(Get(nullptr, "view_xview", 7), 0);
    // The setter still answers true without a room; the assignment is accepted and dropped. A
    // caller cannot tell from the result whether anything was stored.
    EXPECT_TRUE(Set(nullptr, "room_width", Num(5)));
    EXPECT_EQ(GetText(nullptr, "room_caption"), "");
}

TEST_F(BuiltinVariables, MouseInRoomUnitsAndTheApplicationSurfacesId) {
    Mouse(100, 60);
    EXPECT_EQ(Get(nullptr, "mouse_x"), 100) << "no room: the window position";
    // A 400 x 300 window, no views, an 800 x 600 room: twice the window position.
    CRoom room;
    room.m_width = 800;
    room.m_height = 600;
    Room_SetCurrent(&room);
    // Client and display sizes are set alike. The factor is 800 / 400 = 2 across and 600 / 300 = 2
    // down, so (100, 60) becomes (200, 120).
    g_D3D.clientWidth = g_D3D.displayWidth = 400;
    g_D3D.clientHeight = g_D3D.displayHeight = 300;
    EXPECT_EQ(Get(nullptr, "mouse_x"), 200);
    EXPECT_EQ(Get(nullptr, "mouse_y"), 120);
    // The device state and the pointer are global and not covered by the fixture, so the test
    // resets them itself.
    g_D3D = GR_D3DState();
    Mouse(0, 0);

    EXPECT_EQ(Get(nullptr, "application_surface"), -17899859) << "0xFEEEDEAD: none yet";
    g_AppSurface.id = 5;
    EXPECT_EQ(Get(nullptr, "application_surface"), 5);
    g_AppSurface = GR_AppSurfaceState();
}

TEST_F(BuiltinVariables, InstanceIdCountsTheActiveList) {
    CRoom room;
    Room_SetCurrent(&room);
    CInstance* a = room.AddInstance(0, 0, 0);
    CInstance* b = room.AddInstance(0, 0, 0);
    EXPECT_EQ(Get(nullptr, "instance_count"), 2);
    // The index is a position in the active list, not an object or instance number. Instances of
    // equal depth keep their order of creation, and valid positions run from 0 to instance_count -
    // 1.
    EXPECT_EQ(Get(nullptr, "instance_id", 0), a->id);
    EXPECT_EQ(Get(nullptr, "instance_id", 1), b->id);
    EXPECT_EQ(Get(nullptr, "instance_id", 2), -4) << "index equal to instance_count";
    EXPECT_EQ(Get(nullptr, "instance_id", -1), -4);
    EXPECT_EQ(Get(nullptr, "instance_id"), -4) << "no index";
    Room_SetCurrent(nullptr);
}

TEST_F(BuiltinVariables, InputVariablesIgnoreWhatTheInputStateRefuses) {
    IO_SetCurrentKey(65);
    // A key code of 300 is refused and the earlier 65 stays. 66.4 is rounded first and then
    // accepted as 66.
    Set(nullptr, "keyboard_key", Num(300));
    EXPECT_EQ(Get(nullptr, "keyboard_key"), 65);
    Set(nullptr, "keyboard_key", Num(66.4));
    EXPECT_EQ(IO_GetCurrentKey(), 66);
    IO_SetMouseButton(2, 0);
    // Button 0 is refused, so a script cannot clear the button through this variable.
    Set(nullptr, "mouse_button", Num(0));
    EXPECT_EQ(Get(nullptr, "mouse_button"), 2);
    Set(nullptr, "mouse_button", Num(3));
    EXPECT_EQ(IO_GetMouseButton(0), 3);

    Set(nullptr, "keyboard_string", Text("typed"));
    EXPECT_EQ(GetText(nullptr, "keyboard_string"), "typed");
    // The two string variables treat a number differently: keyboard_string is emptied by it, while
    // keyboard_lastchar below keeps its character.
    Set(nullptr, "keyboard_string", Num(4));
    EXPECT_EQ(GetText(nullptr, "keyboard_string"), "") << "not a string: emptied";

    // Only one byte of the two-byte character is kept. 0xC3 is negative as a signed char, so
    // widening it to 16 bits gives 0xFFC3.
    Set(nullptr, "keyboard_lastchar", Text("\xC3\xA9"));
    EXPECT_EQ(IO_GetLastChar(), 0xFFC3) << "the first byte, sign-extended";
    IO_SetLastChar('Q');
    Set(nullptr, "keyboard_lastchar", Num(70));
    EXPECT_EQ(GetText(nullptr, "keyboard_lastchar"), "Q") << "not a string: ignored";
    IO_SetLastChar(0);
    IO_SetKeyboardString(nullptr);
}

TEST_F(BuiltinVariables, TransitionKindStaysZeroAndSaysSo) {
    qbtest::TempDir dir;
    Console_SetHeadless(true);
    Console_SetDebugOutputFile(dir.file("debug.txt").c_str());
    // Assigned twice to show that the message is written on every assignment, not just the first.
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(Set(nullptr, "transition_kind", Num(5)));
        EXPECT_EQ(Get(nullptr, "transition_kind"), 0);
    }
    // Output is taken off the file before it is read back, and the headless setting is undone
    // because it is process-wide.
    Console_SetDebugOutputFile(nullptr);
    Console_SetHeadless(false);
    const std::string line =
        "BUG: Room transitions don't function well - setting to 0 - look at Variable_BuiltIn SV_TransitionKind() .";
    EXPECT_EQ(qbtest::SplitLines(qbtest::ReadFile(dir.file("debug.txt"))), (std::vector<std::string>{line, line}));
}

TEST_F(BuiltinVariables, CaptionsAndErrorsTakeAnyKind) {
    EXPECT_EQ(GetText(nullptr, "caption_score"), g_Run.captionScore);
    Set(nullptr, "caption_score", Text("Points: "));
    EXPECT_EQ(GetText(nullptr, "caption_score"), "Points: ");
    Set(nullptr, "caption_lives", Num(3));
    EXPECT_EQ(GetText(nullptr, "caption_lives"), "3") << "a number's text form";
    // A whole number becomes text without decimals, a fraction with two: 3 gives "3" and 1.5 gives
    // "1.50".
    Set(nullptr, "error_last", Num(1.5));
    EXPECT_EQ(GetText(nullptr, "error_last"), "1.50") << "the text form of a real";

    // A string is converted to a number, never read as one.
    Set(nullptr, "error_occurred", Text("1"));
    EXPECT_EQ(Get(nullptr, "error_occurred"), 1);
    // Text with no number in it converts to 0, so the flag goes off. 0.5 still turns it on, unlike
    // timeline_running, where 0.5 reads back as 0.
    Set(nullptr, "error_occurred", Text("abc"));
    EXPECT_EQ(Get(nullptr, "error_occurred"), 0);
    Set(nullptr, "error_occurred", Num(0.5));
    EXPECT_EQ(Get(nullptr, "error_occurred"), 1);
    ErrorReport_SetOccurred(false);
    // The room request takes the string's number: no such room here.
    const libtest::Reported r = libtest::ReportOf([&] { Set(nullptr, "room", Text("3")); });
    EXPECT_EQ(r.message, "Unexisting room number: 3");
    EXPECT_TRUE(r.fatal);
}

TEST_F(BuiltinVariables, PseudoConstantsAndPlatformVariables) {
    libtest::Held v;
    // These getters are called directly because Get insists on a real, and the point here is the
    // kind each one returns.
    Record("pointer_invalid").getter(nullptr, kNoIndex, &v.v);
    EXPECT_EQ(v.kind(), uint32_t(VALUE_PTR));
    EXPECT_EQ(v.v.v64, -1);
    Record("null").getter(nullptr, kNoIndex, &v.v);
    EXPECT_EQ(v.kind(), uint32_t(VALUE_NULL));
    Record("undefined").getter(nullptr, kNoIndex, &v.v);
    EXPECT_EQ(v.kind(), uint32_t(VALUE_UNDEFINED));
    EXPECT_EQ(Get(nullptr, "os_type"), 0) << "os_windows, what games branch on";
    EXPECT_EQ(Get(nullptr, "os_browser"), -1);
    EXPECT_EQ(Get(nullptr, "os_device"), -1);
    EXPECT_GT(Get(nullptr, "os_version"), 65536) << "a kernel version 1.0 or later";
    // Physics variables answer false without a body.
    EXPECT_FALSE(Record("phy_speed").getter(self, kNoIndex, &v.v));
    EXPECT_FALSE(Record("phy_rotation").setter(self, kNoIndex, &v.v));
}

TEST_F(BuiltinVariables, WorkingDirectoryEndsWithASeparatorProgramDirectoryDoesNot) {
    const std::string saved = g_DataFilePath;
    Variable_ResetProgramDirectory();
    g_DataFilePath = "/games/plom/game.win";
    Variable_InitProgramDirectory();
    g_DataFilePath = "/elsewhere/other.win";
    // The second call changes nothing: once recorded, the directory stays until it is reset, even
    // if the data file path changes.
    Variable_InitProgramDirectory();
    EXPECT_EQ(GetText(nullptr, "working_directory"), "/games/plom/") << "recorded once";
    const std::string program = GetText(nullptr, "program_directory");
    ASSERT_FALSE(program.empty());
    EXPECT_NE(program.back(), '/');
    EXPECT_EQ(program.front(), '/');
    Variable_ResetProgramDirectory();
    // A bare file name has no directory part, so the working directory is empty and no separator
    // is added.
    g_DataFilePath = "game.win";
    Variable_InitProgramDirectory();
    EXPECT_EQ(GetText(nullptr, "working_directory"), "");
    Variable_ResetProgramDirectory();
    g_DataFilePath = saved;
}

}  // namespace

namespace {

TEST_F(BuiltinVariables, BackgroundSizeIsThatOfTheSlotsAsset) {
    CRoom room;
    Room_SetCurrent(&room);
    const int made = Background_AddEmpty();
    Background_Data(made)->CreateColour(24, 40, 0xFFFFFF, false);
    room.m_backgrounds[3].index = made;
    // Slot 0 points at an index with no asset. Reads that fall back to slot 0 must therefore give
    // 0, which tells them apart from slot 3's 24 by 40.
    room.m_backgrounds[0].index = made + 5;
    struct Case {
        int32_t slot;
        double width, height;
        const char* what;
    };
    for (const Case& c : {Case{3, 24, 40, "the asset's size"}, Case{11, 0, 0, "slot 0: its asset does not exist"},
                          Case{kNoIndex, 0, 0, "no index: slot 0"}}) {
        EXPECT_EQ(Get(nullptr, "background_width", c.slot), c.width) << c.what;
        EXPECT_EQ(Get(nullptr, "background_height", c.slot), c.height) << c.what;
    }
    // Slot 3 still holds the index of the deleted asset. The size is looked up at each read, so it
    // drops to 0 rather than keeping the old 24.
    Background_Delete(made);
    EXPECT_EQ(Get(nullptr, "background_width", 3), 0) << "a deleted asset";
    Room_SetCurrent(nullptr);
    Background_Reset();
}

}  // namespace

namespace {

// The device records sample count n at bit n when it is made.
TEST_F(BuiltinVariables, DisplayAaHoldsTheSampleCountsTheDeviceTakes) {
    const uint32_t saved = g_D3D.multisampleMask;
    struct Case {
        uint32_t deviceMask;
        double levels;
    };
    // The variable adds up the counts themselves rather than passing on the device's mask. Bits 2
    // and 4 make a device mask of 20, but the variable reads 2 + 4 = 6; with 8 and 16 as well it
    // reads 30.
    for (const Case& c : {Case{0, 0}, Case{(1u << 2) | (1u << 4), 6}, Case{(1u << 2) | (1u << 8), 10},
                          Case{(1u << 2) | (1u << 4) | (1u << 8) | (1u << 16), 30}}) {
        g_D3D.multisampleMask = c.deviceMask;
        EXPECT_EQ(Get(nullptr, "display_aa"), c.levels) << c.deviceMask;
    }
    g_D3D.multisampleMask = saved;
}

}  // namespace
