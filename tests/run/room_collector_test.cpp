// The collector inside a running game: kept persistent rooms and carried
// copies stay alive, every frame and the game's end collect, and instances
// changed to another object leave every object list when they go.
#include <gtest/gtest.h>

#include <algorithm>

#include "run/room_run_fixture.h"
#include "runner/core/variable_list.h"
#include "runner/data_file/game_header.h"
#include "runner/object/object_base.h"
#include "runner/room/room_commands.h"
#include "runner/run/entry.h"
#include "runner/run/startup.h"

namespace roomtest {
namespace {

int64_t g_clock = 0;
// Each read moves the clock on by 1000, so a loop that waits for time to pass ends without real
// waiting.
int64_t FakeClock() { return g_clock += 1000; }
void FakeSleep(int64_t micros) { g_clock += micros; }

// Compares the pointer with the table slot and never follows it, so it can be asked about an
// object that may already be freed. The caller notes the index while the object is known to be
// alive.
bool Registered(const ZZObjectBase* o, int index) {
    return index >= 0 && index < ScriptObjectTable().capacity && ScriptObjectTable().items[index] == o;
}

class RoomCollector : public ::testing::Test {
protected:
    void SetUp() override {
        Timing_SetClock(FakeClock);
        Timing_SetSleep(FakeSleep);
        ASSERT_TRUE(game.loaded);
        saved = g_Header.scriptObjects;
        // The flag is global: the old value is saved here and put back in TearDown, so a test may
        // switch it off freely.
        g_Header.scriptObjects = true;
        Runner_InstallHooks();
    }
    void TearDown() override {
        Timing_SetClock(nullptr);
        Timing_SetSleep(nullptr);
        g_Header.scriptObjects = saved;
    }
    void Frames(int n) {
        // Stops early once the game has ended, so no frame runs after the one that clears
        // g_Run.running.
        for (int i = 0; i < n && g_Run.running == 1; ++i) Run_Frame();
    }

    Game game;
    bool saved = false;
};

TEST_F(RoomCollector, InstancesOfAKeptRoomSurviveACollectionAndTheRoomCanBeEnteredAgain) {
    StartFirstRoom();
    Command_GotoRoom(1);
    Frames(1);
    CInstance* plain = Instance_Lookup(100005);
    ASSERT_NE(plain, nullptr);
    // Noted now, while the instance can still be found by its id.
    const int place = plain->m_tableIndex;
    Command_GotoRoom(0);
    Frames(1);
    ASSERT_EQ(Instance_Lookup(100005), nullptr) << "kept off the id table while away";
    ObjectGC_Collect(nullptr);
    EXPECT_TRUE(Registered(plain, place)) << "the kept room holds it";
    Command_GotoRoom(1);
    Frames(1);
    // The same pointer, not merely the same id: the kept room gives back its own instance.
    EXPECT_EQ(Instance_Lookup(100005), plain);
}

TEST_F(RoomCollector, CarriedCopiesSurviveACollectionBetweenRooms) {
    StartFirstRoom();
    // A value the room data does not supply, which shows later that the copy was carried and not
    // made anew.
    Instance_Lookup(100004)->x = 55;
    // EndRoom and StartRoom are called separately here, rather than through a room change in a
    // frame, so that a collection can be forced between the two.
    EndRoom(false);  // the keeper is now only a carried copy
    const int before = ScriptObjectTable().count;
    ObjectGC_Collect(nullptr);
    EXPECT_EQ(ScriptObjectTable().count, before) << "nothing held by the room switch is freed";
    StartRoom(1, false);
    CInstance* keeper = Instance_Lookup(100004);
    ASSERT_NE(keeper, nullptr);
    EXPECT_EQ(keeper->x, 55.0f);
}

TEST_F(RoomCollector, EveryFrameAndTheGameEndCollectAndFreeingTheGlobalsEmptiesThePool) {
    StartFirstRoom();
    // Nothing refers to this object, while the one below sits in slot 0 of the global object. The
    // same collection must therefore take the first and leave the second.
    ZZObjectBase* lost = Object_NewWithSlots(1);
    RValue& kept = g_pGlobal->GetSlotRef(0);
    ZZObjectBase* held = RValue_NewObject(&kept);
    ASSERT_NE(held, nullptr);
    Frames(1);
    // A collected object has table index -1.
    EXPECT_EQ(lost->m_tableIndex, -1) << "the frame's update collected it";
    EXPECT_NE(held->m_tableIndex, -1) << "the global object holds it";
    ZZObjectBase* lostAtEnd = Object_NewWithSlots(1);
    // The end is only requested here; the next frame brings running to 0. Run_GameEnd then does
    // the last collection, and objects held by the globals stay in the pool until Run_FreeGlobals.
    Command_EndGame();
    Frames(1);
    ASSERT_EQ(g_Run.running, 0);
    Run_GameEnd();
    EXPECT_EQ(lostAtEnd->m_tableIndex, -1) << "the game end collected it";
    EXPECT_GT(ObjectPool_Count(), 0);
    Run_FreeGlobals();
    EXPECT_EQ(g_pGlobal, nullptr);
    EXPECT_EQ(ObjectPool_Count(), 0);
}

TEST_F(RoomCollector, AChangedInstanceThatIsDestroyedLeavesBothObjectsLists) {
    g_Header.scriptObjects = false;
    StartFirstRoom();
    CInstance* plain = Instance_Lookup(100002);
    // The change is only queued, so the instance is destroyed while it is between its old object
    // and its new one. It must be missing from the lists of both afterwards.
    Command_ChangeInstance(plain, kKeeper, false);
    Command_Destroy(plain);
    Room_Current()->RemoveMarkedInstances();
    // Counted rather than searched: a freed instance's address may be reused.
    EXPECT_EQ(Object_Data(kPlain)->m_instances.Count(), 0);
    EXPECT_EQ(Object_Data(kKeeper)->m_instances.Count(), 1) << "the keeper alone";
    Frames(2);  // walks every object's list
    // A room end deletes a changed instance before the change is applied.
    Command_ChangeInstance(Instance_Lookup(100003), kPlain, false);
    // The grand of room_first was queued to become a plain. Had it stayed listed there, the plain
    // count below would be 2 instead of 1.
    SwitchRoom(1);
    EXPECT_EQ(Object_Data(kGrand)->m_instances.Count(), 0);
    EXPECT_EQ(Object_Data(kGrand)->m_familyInstances.Count(), 0);
    EXPECT_EQ(Object_Data(kPlain)->m_instances.Count(), 1) << "room_second's own";
    Frames(2);
    // Leaving a kept room with a change still queued: the instance stays in
    // the room, off every object's list, and comes back under its new object.
    CInstance* kept = Instance_Lookup(100005);
    Command_ChangeInstance(kept, kGrand, false);
    SwitchRoom(0);
    EXPECT_EQ(Object_Data(kPlain)->m_instances.Count(), 1) << "room_first's plain alone";
    EXPECT_EQ(Object_Data(kGrand)->m_instances.Count(), 1) << "room_first's grand alone";
    // Coming back applies the queued change: the same instance now counts under kGrand, and kPlain
    // has none left in this room.
    SwitchRoom(1);
    EXPECT_EQ(Instance_Lookup(100005), kept);
    EXPECT_EQ(kept->object_index, kGrand);
    EXPECT_EQ(Object_Data(kPlain)->m_instances.Count(), 0);
    EXPECT_EQ(Object_Data(kGrand)->m_instances.Count(), 1);
    // Walks the lists once more, now with the changed instance under its new object.
    Frames(2);
}

TEST_F(RoomCollector, CarriedInstancesKeepNamedVariablesTimeLineAndPathState) {
    StartFirstRoom();
    CInstance* keeper = Instance_Lookup(100004);
    ASSERT_NE(keeper->m_vars, nullptr);
    // Stored by name in the instance's variable list, unlike the three built-in fields below, so
    // both kinds of state are covered.
    RValue_SetReal(&keeper->FindOrAllocValue("carried_name"), 12);
    keeper->timelinePrevious = 3.5f;
    keeper->pathOriginX = 17;
    keeper->pathOriginY = -4;
    Command_GotoRoom(1);
    Frames(1);
    // Looked up again, because a carried instance arrives as a copy and the old pointer must not
    // be used after the room change.
    CInstance* after = Instance_Lookup(100004);
    ASSERT_NE(after, nullptr);
    ASSERT_NE(after->m_vars, nullptr);
    const CVariableListNode* n = after->m_vars->FindByName("carried_name");
    ASSERT_NE(n, nullptr) << "the named variable came along";
    EXPECT_EQ(n->value.val, 12);
    EXPECT_EQ(after->timelinePrevious, 3.5f);
    EXPECT_EQ(after->pathOriginX, 17.0f);
    EXPECT_EQ(after->pathOriginY, -4.0f);
}

}  // namespace
}  // namespace roomtest

namespace roomtest {
namespace {

// A "cc" line of the trace names what the creation code ran on: "global" for the global object, 0
// for the placeholder.
TEST_F(RoomCollector, RoomCreationCodeRunsOnTheGlobalObjectWhileScriptObjectsAreOn) {
    StartFirstRoom();
    const Trace on = game.Take();
    EXPECT_NE(std::find(on.begin(), on.end(), "cc global"), on.end());
    EXPECT_EQ(std::find(on.begin(), on.end(), "cc 0"), on.end());
    g_Header.scriptObjects = false;
    // The restart enters the first room again within the next frame, so its creation code runs a
    // second time with the flag off. The first Take emptied the trace, so the second holds only
    // that run.
    Command_RestartGame();
    Frames(1);
    const Trace off = game.Take();
    EXPECT_NE(std::find(off.begin(), off.end(), "cc 0"), off.end()) << "a placeholder instance otherwise";
}

}  // namespace
}  // namespace roomtest
