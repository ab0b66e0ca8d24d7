// A two-room game of native test events run frame by frame: the order of
// events at start and per frame, inheritance, the nesting limit, room
// switching with persistent instances and rooms, restart and game end.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/os/log_file.h"
#include "run/room_run_fixture.h"
#include "runner/core/function_registry.h"
#include "runner/core/launch_options.h"
#include "runner/core/memory_manager.h"
#include "runner/core/value.h"
#include "runner/graphics/camera.h"
#include "runner/room/room_commands.h"
#include "support/allocation_log.h"
#include "support/test_support.h"

namespace roomtest {
namespace {


void Inherit(CInstance* self) {
    RValue r{};
    F_EventInherited(&r, self, self, 0, nullptr);
}

// Frames run with a clock that jumps ahead, so no frame waits for real.
int64_t g_clock = 0;
int64_t FakeClock() { return g_clock += 1000; }
void FakeSleep(int64_t micros) { g_clock += micros; }

class RoomRun : public ::testing::Test {
protected:
    void SetUp() override {
        Timing_SetClock(FakeClock);
        Timing_SetSleep(FakeSleep);
        game.hooks[{kChild, 3, 0}] = Inherit;
        game.hooks[{kParent, 3, 0}] = Inherit;
        ASSERT_TRUE(game.loaded);
    }
    void TearDown() override {
        Timing_SetClock(nullptr);
        Timing_SetSleep(nullptr);
    }
    void Frames(int n) {
        for (int i = 0; i < n && g_Run.running == 1; ++i) Run_Frame();
    }
    static size_t Count(const Trace& t, const std::string& prefix) {
        return size_t(std::count_if(t.begin(), t.end(), [&](const std::string& s) { return s.rfind(prefix, 0) == 0; }));
    }

    Game game;
};

const Trace kStart = {
    "0.0 obj_grand obj_child 100001",  "0.0 obj_plain obj_plain 100002",  "cc 100002",
    "0.0 obj_grand obj_grand 100003",  "0.0 obj_keeper obj_keeper 100004", "7.2 obj_grand obj_child 100001",
    "7.2 obj_grand obj_grand 100003",  "cc 0",                             "7.4 obj_grand obj_child 100001",
    "7.4 obj_grand obj_grand 100003",  "7.4 obj_keeper obj_keeper 100004",
};
const Trace kFrame = {
    "3.1 obj_grand obj_grand 100003", "3.1 obj_grand obj_child 100001",   "3.0 obj_grand obj_grand 100003",
    "3.0 obj_child obj_child 100001", "3.0 obj_parent obj_child 100001",  "3.0 obj_grand obj_child 100001",
    "3.0 obj_plain obj_plain 100002", "3.0 obj_keeper obj_keeper 100004", "3.2 obj_grand obj_grand 100003",
    "3.2 obj_grand obj_child 100001",
};

TEST_F(RoomRun, StartThenFramesInTheirOrder) {
    StartFirstRoom();
    EXPECT_EQ(game.Take(), kStart);
    Frames(3);
    Trace expected;
    for (int i = 0; i < 3; ++i) expected.insert(expected.end(), kFrame.begin(), kFrame.end());
    EXPECT_EQ(game.Take(), expected);
    EXPECT_EQ(EventList_Get(3, 0).count, 5);  // the child is listed for the step it inherits
}

// An instance destroyed by an earlier instance's create event gets neither
// its create event nor its instance creation code when its id comes up.
TEST_F(RoomRun, AnInstanceDestroyedByAnEarlierCreateEventRunsNoCreationCode) {
    game.hooks[{kGrand, 0, 0}] = [](CInstance* self) {
        if (self->id == 100001) Command_Destroy(Instance_Lookup(100002));
    };
    StartFirstRoom();
    const Trace t = game.Take();
    ASSERT_GE(t.size(), 3u);
    EXPECT_EQ((Trace{t[0], t[1], t[2]}),
              (Trace{"0.0 obj_grand obj_child 100001", "0.0 obj_grand obj_grand 100003", "0.0 obj_keeper obj_keeper 100004"}));
    EXPECT_EQ(std::count(t.begin(), t.end(), "cc 100002"), 0);
    EXPECT_EQ(Instance_Lookup(100002), nullptr);
}

// The camera scripts' instance lives from the room start to the room end: the
// room-end events already run without it.
TEST_F(RoomRun, TheCameraScriptInstanceIsGoneBeforeTheRoomEndEvents) {
    static int s_withInstance[2];
    s_withInstance[0] = s_withInstance[1] = 0;
    game.hooks[{kGrand, 7, 4}] = [](CInstance*) { s_withInstance[0] += g_CameraManager.ScriptInstance() != nullptr; };
    game.hooks[{kGrand, 7, 5}] = [](CInstance*) { s_withInstance[1] += g_CameraManager.ScriptInstance() != nullptr; };
    StartFirstRoom();
    EXPECT_EQ(s_withInstance[0], 2) << "room start: the child and the grand";
    g_RoomRequest = 1;
    Frames(1);
    ASSERT_EQ(Room_CurrentIndex(), 1);
    EXPECT_EQ(Count(game.Take(), "7.5 obj_grand"), 2u);
    EXPECT_EQ(s_withInstance[1], 0);
    EXPECT_NE(g_CameraManager.ScriptInstance(), nullptr) << "made again for the next room";
}

TEST_F(RoomRun, NestingBeyondTheLimitIsReportedOnceAndDoesNotRun) {
    int reports = 0;
    static int* s_reports = nullptr;
    s_reports = &reports;
    ErrorReport_Hooks().clearInput = [] { ++*s_reports; };
    game.hooks[{kPlain, 7, 10}] = [](CInstance* self) { Instance_PerformEvent(self, self, 7, 10); };
    StartFirstRoom();
    game.Take();
    Instance_PerformEvent(Instance_Lookup(100002), Instance_Lookup(100002), 7, 10);
    ErrorReport_Hooks().clearInput = nullptr;
    EXPECT_EQ(Count(game.Take(), "7.10 "), size_t(kEventNestingLimit));
    EXPECT_EQ(reports, 1);
    EXPECT_NE(std::string(ErrorReport_LastError()->m_thing).find("PerformEvent recursion depth failure"), std::string::npos);
    EXPECT_EQ(g_RoomRequest, -400);
    EXPECT_EQ(Event_NestingDepth(), 0);
}

// The same from a stage's walk: its call is the first level, the nesting
// stops at the limit, and the walk's level is given back after it.
TEST_F(RoomRun, NestingFromAStageReachesTheLimitCountingTheStagesCall) {
    static int* s_reports = nullptr;
    int reports = 0;
    s_reports = &reports;
    ErrorReport_Hooks().clearInput = [] { ++*s_reports; };
    game.hooks[{kPlain, 3, 0}] = [](CInstance* self) { Instance_PerformEvent(self, self, 7, 10); };
    game.hooks[{kPlain, 7, 10}] = [](CInstance* self) { Instance_PerformEvent(self, self, 7, 10); };
    StartFirstRoom();
    game.Take();
    Frames(1);
    ErrorReport_Hooks().clearInput = nullptr;
    const Trace t = game.Take();
    EXPECT_EQ(Count(t, "3.0 obj_plain"), 1u);
    EXPECT_EQ(Count(t, "7.10 "), size_t(kEventNestingLimit - 1));
    EXPECT_EQ(Count(t, "3.0 obj_keeper"), 0u) << "the report ends the game: the walk calls no more";
    EXPECT_EQ(reports, 1);
    EXPECT_EQ(Event_NestingDepth(), 0);
}

TEST_F(RoomRun, RoomGotoInAStepSwitchesAtTheFrameEnd) {
    int gotos = 0;
    static int* s_gotos = nullptr;
    s_gotos = &gotos;
    game.hooks[{kPlain, 3, 0}] = [](CInstance*) {
        if ((*s_gotos)++ == 0) Command_GotoRoom(1);
    };
    StartFirstRoom();
    game.Take();
    Frames(1);
    const Trace first = game.Take();
    // The keeper's step and every end step are skipped once the request is pending.
    const Trace expected = {
        "3.1 obj_grand obj_grand 100003",  "3.1 obj_grand obj_child 100001", "3.0 obj_grand obj_grand 100003",
        "3.0 obj_child obj_child 100001",  "3.0 obj_parent obj_child 100001", "3.0 obj_grand obj_child 100001",
        "3.0 obj_plain obj_plain 100002",  "7.5 obj_grand obj_child 100001", "7.5 obj_grand obj_grand 100003",
        "0.0 obj_plain obj_plain 100005",  "7.4 obj_keeper obj_keeper 100004",
    };
    EXPECT_EQ(first, expected);
    EXPECT_EQ(Room_CurrentIndex(), 1);
    EXPECT_EQ(Room_Live(0), nullptr);  // not persistent: deleted
    CInstance* keeper = Instance_Lookup(100004);
    ASSERT_NE(keeper, nullptr);
    EXPECT_EQ(keeper->x, 30.0f);
    EXPECT_EQ(Instance_Lookup(100002), nullptr);
}

// A switch is an event of the allocation log, named for the room it enters;
// starting the first room is not a switch.
TEST_F(RoomRun, ASwitchIsAnEventOfTheAllocationLog) {
    qbtest::TempDir dir;
    MemoryManager::SetLogFile({Platform_OpenLogFile, Platform_WriteLogFile, Platform_CloseLogFile});
    ASSERT_TRUE(MemoryManager::StartLog(dir.file("mem.log").c_str()));
    StartFirstRoom();
    Command_GotoRoom(1);
    Frames(1);
    MemoryManager::StopLog();
    std::vector<std::string> events;
    for (const qbtest::LogRecord& r : qbtest::ParseAllocationLog(qbtest::ReadFile(dir.file("mem.log")))) {
        if (r.tag == "EVNT") events.push_back(r.Text());
    }
    EXPECT_EQ(events, std::vector<std::string>{"SwitchRoom to room_second"});
    EXPECT_EQ(Room_CurrentIndex(), 1);
}

TEST_F(RoomRun, PersistentRoomIsKeptAndRevisitedWithoutCreatesOrCode) {
    StartFirstRoom();
    Command_GotoRoom(1);
    Frames(1);
    CInstance* plain = Instance_Lookup(100005);
    ASSERT_NE(plain, nullptr);
    plain->x = 77;
    Command_GotoRoom(0);
    Frames(1);
    ASSERT_NE(Room_Live(1), nullptr);
    EXPECT_EQ(Instance_Lookup(100005), nullptr);  // kept off the id table while away
    const Trace back = game.Take();
    // Room 0 again: new from its template; the keeper gets its carried state, not a second create.
    EXPECT_EQ(Count(back, "0.0 obj_keeper"), 1u);  // only the first visit of room 0 created it
    EXPECT_EQ(Count(back, "cc 0"), 2u);  // room 0 is not persistent: its code runs on each visit
    Command_GotoRoom(1);
    Frames(1);
    const Trace again = game.Take();
    EXPECT_EQ(Count(again, "0.0 "), 0u);
    EXPECT_EQ(Instance_Lookup(100005), plain);
    EXPECT_EQ(plain->x, 77.0f);
    EXPECT_EQ(Count(again, "7.4 obj_keeper obj_keeper 100004"), 1u);
}

// A carried instance keeps both its flat slots and those past the slot count.
TEST_F(RoomRun, APersistentInstanceCarriesEveryVariable) {
    Instance_SetSlotCount(4);
    StartFirstRoom();
    CInstance* keeper = Instance_Lookup(100004);
    ASSERT_NE(keeper, nullptr);
    RValue_SetReal(&keeper->GetSlotRef(2), 12);
    RValue_SetString(&keeper->GetSlotRef(9), "past the count");
    ASSERT_NE(keeper->m_slots, nullptr);
    ASSERT_NE(keeper->m_slotMap, nullptr);
    Command_GotoRoom(1);
    Frames(1);
    keeper = Instance_Lookup(100004);
    ASSERT_NE(keeper, nullptr);
    EXPECT_EQ(keeper->GetSlotRef(2).val, 12);
    EXPECT_STREQ(RValue_GetStringText(&keeper->GetSlotRef(9)), "past the count");
}

// A stage walks the instances listed under each object; one changed to
// another object earlier in the same stage runs its new object's event.
TEST_F(RoomRun, AnInstanceChangedEarlierInAStageRunsItsNewObjectsEvent) {
    game.hooks[{kGrand, 3, 0}] = [](CInstance* self) {
        if (self->id == 100003) Command_ChangeInstance(Instance_Lookup(100002), kKeeper, false);
    };
    StartFirstRoom();
    game.Take();
    Frames(1);
    Trace steps;
    for (const std::string& line : game.Take()) {
        if (line.rfind("3.0 ", 0) == 0) steps.push_back(line);
    }
    const Trace expected = {"3.0 obj_grand obj_grand 100003",  "3.0 obj_child obj_child 100001",
                            "3.0 obj_parent obj_child 100001", "3.0 obj_grand obj_child 100001",
                            "3.0 obj_keeper obj_keeper 100002", "3.0 obj_keeper obj_keeper 100004"};
    EXPECT_EQ(steps, expected);
}

// Instances without a sprite end their animation every frame; the event
// fires for those whose object has it or inherits it, also after a change.
TEST(FrameUpdate, AnimationEndFiresForEveryInstanceWhoseObjectHasIt) {
    FakeTime time;
    qbw::GameData data = Game::Make();
    data.AddEvent(kPlain, 7, 7, qbw::ObjectEntryName("obj_plain", "7", 7));
    data.AddInstance(0, kPlain, 50, 0);
    data.AddInstance(0, kChild, 60, 0);
    Game game(data);
    ASSERT_TRUE(game.loaded);
    StartFirstRoom();
    auto ends = [&] {
        Run_Frame();
        Trace out;
        for (const std::string& line : game.Take()) {
            if (line.rfind("7.7 ", 0) == 0) out.push_back(line);
        }
        return out;
    };
    const Trace plains = {"7.7 obj_plain obj_plain 100002", "7.7 obj_plain obj_plain 100005"};
    EXPECT_EQ(ends(), plains);
    EXPECT_EQ(ends(), plains) << "every frame";
    Object_Data(kGrand)->m_parentIndex = kPlain;
    Object_ResolveParents();
    const Trace all = {"7.7 obj_plain obj_child 100001", "7.7 obj_plain obj_plain 100002", "7.7 obj_plain obj_grand 100003",
                       "7.7 obj_plain obj_plain 100005", "7.7 obj_plain obj_child 100006"};
    EXPECT_EQ(ends(), all) << "the grand parent now inherits it, and with it the child";
}

// The frame update advances image_index by image_speed in the version-1
// model, and in the version-2 model by the sprite's own frames per second at
// the game's rate; without a sprite the version-2 index stays.
TEST(FrameUpdate, AnimationAdvancesByTheModelsRule) {
    struct Case {
        int major;
        float playback, gameSpeed, imageSpeed;
        bool sprite;
        float afterOne, afterFive;  // image_index after one and after five frames (four frames wrap)
    };
    const Case kCases[] = {
        {1, 30, 60, 1, true, 1, 1},           // +1 a frame: 5 wraps to 1
        {1, 30, 60, 0.5f, true, 0.5f, 2.5f},  // image_speed alone counts
        {2, 15, 60, 1, true, 0.25f, 1.25f},   // 15 frames a second at 60
        {2, 30, 60, 2, true, 1, 1},           // twice the sprite's speed
        {2, 120, 30, -0.25f, true, 3, 3},     // backwards, wrapping below 0
        {2, 15, 60, 1, false, 0, 0},          // no sprite: nothing moves
    };
    for (const Case& c : kCases) {
        FakeTime time;
        qbw::GameData data = Game::Make();
        data.header.major = c.major;
        data.header.gameSpeed = c.gameSpeed;
        data.pageEntries.push_back(qbw::PageEntry{});
        // The version-2 record carries the sprite's speed.
        data.sprites.push_back(
            {.name = "spr_four", .frames = {0, 0, 0, 0}, .extended = c.major > 1, .playbackSpeed = c.playback});
        if (c.sprite) data.objects[kPlain].sprite = 0;
        Game game(data);
        ASSERT_TRUE(game.loaded);
        StartFirstRoom();
        CInstance* plain = Instance_Lookup(100002);
        ASSERT_NE(plain, nullptr);
        plain->image_speed = c.imageSpeed;
        Run_Frame();
        EXPECT_FLOAT_EQ(plain->image_index, c.afterOne) << c.major << " " << c.playback << " " << c.imageSpeed;
        for (int f = 0; f < 4; ++f) Run_Frame();
        EXPECT_FLOAT_EQ(plain->image_index, c.afterFive) << c.major << " " << c.playback << " " << c.imageSpeed;
    }
}

// The frame update walks the room's list as it stands: an instance made by
// an animation end below the one that made it (a greater depth) is reached
// in the same walk, one made above it is not, in the first frame and in the
// frames after (whose walks read the order the earlier walks noted).
TEST(FrameUpdate, AnInstanceMadeDuringTheWalkIsReachedWhenItJoinsTheListFurtherOn) {
    FakeTime time;
    qbw::GameData data = Game::Make();
    data.AddEvent(kPlain, 7, 7, qbw::ObjectEntryName("obj_plain", "7", 7));
    Game game(data);
    ASSERT_TRUE(game.loaded);
    static float s_depth = 0;
    static int s_made = 0;
    game.hooks[{kPlain, 7, 7}] = [](CInstance* self) {
        if (self->id == 100002 && s_depth != 0) s_made = Command_CreateAtDepth(kGrand, 0, 0, s_depth)->id;
    };
    StartFirstRoom();
    for (int frame = 0; frame < 6; ++frame) {
        s_depth = frame % 3 == 0 ? 0.0f : frame % 3 == 1 ? 10.0f : -10.0f;
        s_made = 0;
        Run_Frame();
        Trace ends;
        for (const std::string& line : game.Take()) {
            if (line.rfind("7.7 ", 0) == 0) ends.push_back(line);
        }
        ASSERT_FALSE(ends.empty()) << frame;
        EXPECT_EQ(ends.front(), "7.7 obj_plain obj_plain 100002") << frame;
        // Grand instances inherit nothing here: only the plain one ends its animation.
        EXPECT_EQ(ends.size(), 1u) << frame;
        if (s_made == 0) continue;
        const CInstance* made = Instance_Lookup(s_made);
        ASSERT_NE(made, nullptr) << frame;
        // The walk sets the previous position and advances the index of every instance it reaches.
        EXPECT_EQ(made->image_index, s_depth > 0 ? 1.0f : 0.0f) << frame;
    }
}

// A stage resolves an object's event once for its instances; an event that
// changes it on the way is seen by the instances after it.
TEST(FrameUpdate, AnEventChangedDuringAStageIsSeenByTheInstancesAfter) {
    FakeTime time;
    qbw::GameData data = Game::Make();
    data.AddInstance(0, kPlain, 50, 0);
    Game game(data);
    ASSERT_TRUE(game.loaded);
    game.hooks[{kPlain, 3, 0}] = [](CInstance*) { Object_Data(kPlain)->SetEvent(3, 0, nullptr); };
    StartFirstRoom();
    game.Take();
    Run_Frame();
    Trace steps;
    for (const std::string& line : game.Take()) {
        if (line.rfind("3.0 obj_plain", 0) == 0) steps.push_back(line);
    }
    EXPECT_EQ(steps, Trace{"3.0 obj_plain obj_plain 100002"}) << "the second plain instance runs the emptied event";
}

TEST_F(RoomRun, RestartRerunsGameStartAndGameEndRunsRoomEndThenGameEnd) {
    StartFirstRoom();
    game.Take();
    Command_RestartGame();
    Frames(1);
    const Trace restart = game.Take();
    const auto end = std::find(restart.begin(), restart.end(), "7.3 obj_grand obj_grand 100003");
    const auto start = std::find(restart.begin(), restart.end(), "7.2 obj_grand obj_grand 100003");
    ASSERT_NE(end, restart.end());
    ASSERT_NE(start, restart.end());
    EXPECT_LT(end, start);
    EXPECT_EQ(g_Run.running, 1);

    game.Take();
    Command_EndGame();
    Frames(1);
    EXPECT_EQ(g_Run.running, 0);
    game.Take();
    Run_GameEnd();
    const Trace over = game.Take();
    const Trace expected = {"7.5 obj_grand obj_child 100001", "7.5 obj_grand obj_grand 100003",
                            "7.3 obj_grand obj_child 100001", "7.3 obj_grand obj_grand 100003"};
    EXPECT_EQ(over, expected);
    EXPECT_EQ(Room_Current(), nullptr);
}

TEST_F(RoomRun, MissingRoomIsFatalAndStops) {
    StartFirstRoom();
    Command_GotoRoom(99);
    EXPECT_EQ(g_RoomRequest, -400);
    EXPECT_NE(std::string(ErrorReport_LastError()->m_thing).find("FATAL ERROR in"), std::string::npos);
    EXPECT_NE(std::string(ErrorReport_LastError()->m_thing).find("\nUnexisting room number: 99\n"), std::string::npos);
    Frames(1);
    EXPECT_EQ(g_Run.running, 0);
}

TEST_F(RoomRun, PreviousBeforeTheFirstAndNextAfterTheLast) {
    StartFirstRoom();
    Command_GotoPreviousRoom();
    EXPECT_EQ(g_RoomRequest, -400);
    ErrorReport_ClearAbortReported();
    g_RoomRequest = -1;
    Command_GotoNextRoom();
    EXPECT_EQ(g_RoomRequest, 1);
}

TEST_F(RoomRun, DestroyRunsTheDestroyEventOnceAndTheDrawStageFreesIt) {
    StartFirstRoom();
    CInstance* plain = Instance_Lookup(100002);
    Command_Destroy(plain);
    Command_Destroy(plain);
    EXPECT_EQ(g_DestroyCount, 1);
    Frames(1);
    EXPECT_EQ(Instance_Lookup(100002), nullptr);
    EXPECT_EQ(Count(game.Take(), "3.0 obj_plain"), 0u);
}

TEST_F(RoomRun, EventUserAndAlarmsThroughTheRegisteredBuiltins) {
    StartFirstRoom();
    game.Take();
    CInstance* plain = Instance_Lookup(100002);
    int index = -1;
    ASSERT_TRUE(Function_Find("event_user", &index));
    RValue arg{}, result{};
    RValue_SetReal(&arg, 0);
    RValue* args[] = {&arg};
    Function_CallByIndex(plain, plain, &result, 1, index, args);
    const Trace expected = {"7.10 obj_plain obj_plain 100002"};
    EXPECT_EQ(game.Take(), expected);
    // Only objects with alarm event i count alarm i down: the plain object has none.
    ASSERT_TRUE(Function_Find("alarm_set", &index));
    RValue two[2] = {};
    RValue_SetReal(&two[0], 10);
    RValue_SetReal(&two[1], 2);
    RValue* pair[] = {&two[0], &two[1]};
    Function_CallByIndex(plain, plain, &result, 2, index, pair);
    EXPECT_EQ(plain->GetAlarm(10), 2);
    Frames(2);
    EXPECT_EQ(plain->GetAlarm(10), 2);
    // The grand object's alarm 0 (inherited by the child): 2 fires in the second frame and stops at 0; 0 goes to -1.
    CInstance* grand = Instance_Lookup(100003);
    CInstance* child = Instance_Lookup(100001);
    grand->SetAlarm(0, 2);
    child->SetAlarm(0, 0);
    game.Take();
    Frames(1);
    EXPECT_EQ(Count(game.Take(), "2.0 "), 0u);
    EXPECT_EQ(grand->GetAlarm(0), 1);
    EXPECT_EQ(child->GetAlarm(0), -1);
    Frames(1);
    const Trace fired = {"2.0 obj_grand obj_grand 100003"};
    Trace alarms;
    for (const std::string& line : game.Take()) {
        if (line.rfind("2.0 ", 0) == 0) alarms.push_back(line);
    }
    EXPECT_EQ(alarms, fired);
    EXPECT_EQ(grand->GetAlarm(0), 0);
    Frames(1);
    EXPECT_EQ(grand->GetAlarm(0), -1);
}

}  // namespace
}  // namespace roomtest

namespace roomtest {
namespace {

std::vector<int32_t> ActiveIds() {
    std::vector<int32_t> ids;
    for (CInstance* i = Room_Current()->m_active.first; i; i = i->next) ids.push_back(i->id);
    return ids;
}

// The room list after set-up: placed instances in depth order (ties in
// placing order), then those the plain one's create event makes, each at its
// object's depth, on the first visit, after a restart and on a second visit
// (the persistent keeper carried in lands on the room's own keeper).
TEST(RoomStart, TheRoomListRunsInDepthOrderWithTiesInCreationOrder) {
    qbw::GameData g = Game::Make();
    g.objects[kChild].depth = 20;
    g.objects[kGrand].depth = 10;
    g.objects[kKeeper].depth = 10;
    g.objects[kPlain].depth = 0;
    Game game(g);
    ASSERT_TRUE(game.loaded);
    FakeTime time;
    static std::vector<int32_t> made;
    made.clear();
    game.hooks[{kPlain, 0, 0}] = [](CInstance*) {
        made.push_back(Command_Create(kGrand, 0, 0)->id);
        made.push_back(Command_Create(kChild, 0, 0)->id);
    };
    auto frames = [](int n) {
        for (int i = 0; i < n && g_Run.running == 1; ++i) Run_Frame();
    };
    StartFirstRoom();
    ASSERT_EQ(made.size(), 2u);
    // Placed: child 100001 (20), plain 100002 (0), grand 100003 (10), keeper 100004 (10).
    EXPECT_EQ(ActiveIds(), (std::vector<int32_t>{100002, 100003, 100004, made[0], 100001, made[1]}));

    made.clear();
    Command_RestartRoom();
    frames(1);
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(ActiveIds(), (std::vector<int32_t>{100002, 100003, 100004, made[0], 100001, made[1]}));

    Command_GotoRoom(1);
    frames(1);
    made.clear();
    Command_GotoRoom(0);
    frames(1);
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(ActiveIds(), (std::vector<int32_t>{100002, 100003, 100004, made[0], 100001, made[1]}));
}

}  // namespace
}  // namespace roomtest
