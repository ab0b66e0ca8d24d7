// The frame's event stages: alarms, keyboard, mouse buttons, enter and
// leave, leaving the room and the views, instances made during a step, and
// the event each call of a stage's walk sees.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "room/game_builtin_call.h"
#include "run/room_run_fixture.h"
#include "runner/core/console.h"
#include "runner/core/game_options.h"
#include "runner/input/input_frame.h"
#include "runner/input/input_state.h"
#include "runner/input/window_input.h"
#include "runner/graphics/camera.h"
#include "runner/graphics/device_state.h"
#include "runner/graphics/surface.h"
#include "runner/graphics/view_mapping.h"
#include "runner/graphics/viewport.h"
#include "runner/room/room_commands.h"
#include "runner/room/views.h"
#include "runner/run/event_stages.h"
#include "runner/run/startup.h"
#include "runner/sprite/particle.h"
#include "runner/sprite/sprite_table.h"
#include "support/test_support.h"

namespace roomtest {
namespace {

enum : int { kTimer = 0, kIdle, kKeys, kMouse, kEdge, kSpawner, kStepper };

qbw::GameData StageGame() {
    using namespace qbw;
    GameData g;
    g.pageEntries.push_back(PageEntry{});
    g.sprites.push_back({.name = "spr_box", .frames = {0}});
    const char* names[] = {"obj_timer", "obj_idle", "obj_keys", "obj_mouse", "obj_edge", "obj_spawner", "obj_stepper"};
    for (const char* n : names) g.AddObject(n);
    auto ev = [&](int o, int type, int number) { g.AddEvent(o, type, number, ObjectEntryName(names[o], std::to_string(type), number)); };
    ev(kTimer, 2, 0);
    for (int n : {65, 1, 0}) ev(kKeys, 5, n);
    for (int n : {65, 1, 0}) ev(kKeys, 9, n);
    for (int n : {65, 1, 0}) ev(kKeys, 10, n);
    for (int n : {0, 10, 11, 12, 13, 50, 53, 60}) ev(kMouse, 6, n);
    for (int n : {0, 1, 40, 50}) ev(kEdge, 7, n);
    ev(kSpawner, 3, 0);
    ev(kStepper, 3, 0);
    ev(kStepper, 3, 2);
    const int r = g.AddRoom("room_stage", 100, 100);
    g.rooms[0].viewsEnabled = true;
    g.rooms[0].views[0].visible = true;
    g.rooms[0].views[0].w = 10;
    g.rooms[0].views[0].h = 10;
    for (int o = kTimer; o <= kEdge; ++o) g.AddInstance(r, o, 50, 50);
    g.AddInstance(r, kEdge, 50, 50);  // the box
    return g;
}

// The mouse lies on an instance within 5 pixels of its position.
bool NearPoint(CInstance* i, float x, float y, bool) { return std::fabs(i->x - x) <= 5 && std::fabs(i->y - y) <= 5; }

class Stages : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(game.loaded);
        EventStage_Services().collisionPoint = NearPoint;
        StartFirstRoom();
        game.Take();
        IO_FrameState() = FrameInputState();
        IO_Clear();
        IO_StartFrame();  // the process's first input stage copies frame to window: past it
    }
    void TearDown() override {
        EventStage_Services() = EventStageServices();
        IO_FrameState() = FrameInputState();
        IO_Clear();
    }
    // Input as the window's messages deliver it before the next frame.
    static void KeyDown(int key) { IO_OnKeyDown(&key, 0, false); }
    static void KeyUp(int key) { IO_OnKeyUp(&key); }
    CInstance* Of(int object, int nth = 0) {
        for (CInstance* i = Room_Current()->m_active.first; i; i = i->next) {
            if (i->object_index == object && nth-- == 0) return i;
        }
        return nullptr;
    }
    // The events of one object type fired in the next frame, as "type.number".
    std::vector<std::string> Frame(int type = -1) {
        Run_Frame();
        std::vector<std::string> out;
        for (const std::string& line : game.Take()) {
            const std::string head = line.substr(0, line.find(' '));
            if (type < 0 || head.rfind(std::to_string(type) + ".", 0) == 0) out.push_back(head);
        }
        return out;
    }

    // How many "outside view 0" events one pass of the other stage fires with the point at (x, y).
    long OutsideViewZero(CInstance* point, float x, float y) {
        point->x = x;
        point->y = y;
        game.Take();
        HandleOther();
        const Trace t = game.Take();
        return std::count_if(t.begin(), t.end(), [](const std::string& s) { return s.rfind("7.40 ", 0) == 0; });
    }

    FakeTime time;
    Game game{StageGame()};
};

using Events = std::vector<std::string>;

TEST_F(Stages, AlarmsCountDownOnlyWhereTheObjectHasTheEvent) {
    Of(kTimer)->alarm[0] = 3;
    Of(kTimer)->alarm[1] = 1;  // obj_timer has no alarm 1
    Of(kIdle)->alarm[0] = 3;
    EXPECT_EQ(Frame(2), Events{});
    EXPECT_EQ(Frame(2), Events{});
    EXPECT_EQ(Frame(2), Events{"2.0"}) << "the third frame";
    EXPECT_EQ(Of(kTimer)->alarm[0], 0);
    EXPECT_EQ(Frame(2), Events{});
    EXPECT_EQ(Of(kTimer)->alarm[0], -1);
    EXPECT_EQ(Of(kIdle)->alarm[0], 3);
    EXPECT_EQ(Of(kTimer)->alarm[1], 1);
    Of(kTimer)->alarm[0] = 0;
    EXPECT_EQ(Frame(2), Events{}) << "an alarm of 0 never fires";
    EXPECT_EQ(Of(kTimer)->alarm[0], -1);
}

TEST_F(Stages, KeysFireWhileHeldAndOnTheirEdges) {
    auto keys = [&] {
        Events e;
        for (const std::string& s : Frame()) {
            if (s.rfind("5.", 0) == 0 || s.rfind("9.", 0) == 0 || s.rfind("10.", 0) == 0) e.push_back(s);
        }
        return e;
    };
    KeyDown(65);
    EXPECT_EQ(keys(), (Events{"5.65", "9.65", "5.1", "9.1", "10.0"}));
    for (int frame = 0; frame < 2; ++frame) EXPECT_EQ(keys(), (Events{"5.65", "5.1", "9.0", "10.0"})) << "held";
    KeyUp(65);
    EXPECT_EQ(keys(), (Events{"10.65", "5.0", "9.0", "10.1"}));
    KeyDown(7);    // codes below 8 are not examined
    KeyDown(200);  // held, but codes above 128 have no event lists
    EXPECT_EQ(keys(), (Events{"5.1", "9.1", "10.0"}));
    EXPECT_EQ(keys(), (Events{"5.1", "9.0", "10.0"}));
}

TEST_F(Stages, TwoButtonsPressedInOneFrameFireTheGlobalPressTwice) {
    IO_OnMouseMove(50, 50);  // on obj_mouse
    IO_OnMouseDown(1, 50, 50);
    IO_OnMouseDown(2, 50, 50);
    const Events e = Frame(6);
    EXPECT_EQ(std::count(e.begin(), e.end(), "6.12"), 2);
    EXPECT_EQ(std::count(e.begin(), e.end(), "6.0"), 1) << "left button on the instance";
    EXPECT_EQ(std::count(e.begin(), e.end(), "6.50"), 1) << "global left button";
    EXPECT_EQ(std::count(e.begin(), e.end(), "6.53"), 1) << "global left press";
    IO_OnMouseUp(1, 0, 50);
    int handled = 0;
    IO_OnMouseWheelUp(0, 0, 50, &handled);
    IO_OnMouseMove(0, 50);
    const Events r = Frame(6);
    EXPECT_EQ(std::count(r.begin(), r.end(), "6.13"), 1);
    EXPECT_EQ(std::count(r.begin(), r.end(), "6.60"), 1);
    EXPECT_EQ(std::count(r.begin(), r.end(), "6.0"), 0);
}

TEST_F(Stages, EnterAndLeaveFireOnceEach) {
    const int xs[] = {0, 50, 52, 80, 80};
    Events seen;
    for (int x : xs) {
        IO_OnMouseMove(x, 50);
        for (const std::string& e : Frame(6)) {
            if (e == "6.10" || e == "6.11") seen.push_back(std::to_string(x) + ":" + e);
        }
    }
    EXPECT_EQ(seen, (Events{"50:6.10", "80:6.11"}));
}

TEST_F(Stages, LeavingTheRoomAsAPointAndAsABox) {
    CInstance* point = Of(kEdge, 0);
    CInstance* box = Of(kEdge, 1);
    box->x = 40;  // away from the point, the mouse and view 0
    box->sprite_index = 0;
    box->bboxDirty = 0;
    box->bbox_left = 90, box->bbox_right = 110, box->bbox_top = 40, box->bbox_bottom = 60;
    Room_Current()->m_viewsEnabled = false;
    auto run = [&](float x) {
        point->x = x;
        const Events all = Frame(7);
        Events e;
        for (const std::string& s : all) {
            if (s == "7.0" || s == "7.1") e.push_back(s);
        }
        return e;
    };
    // The box crosses the right edge every frame; the point goes out and comes back.
    EXPECT_EQ(run(100), (Events{"7.1"}));
    EXPECT_EQ(run(100.5f), (Events{"7.0", "7.1", "7.1"}));
    EXPECT_EQ(run(100.5f), (Events{"7.1", "7.1"}));
    EXPECT_EQ(run(50), (Events{"7.1"}));
    EXPECT_EQ(run(-1), (Events{"7.0", "7.1", "7.1"}));
    EXPECT_EQ(box->outsideRoom, 0);
}

TEST_F(Stages, VersionOneViewEdgesRoundHalvesToEven) {
    CInstance* point = Of(kEdge, 0);
    Of(kEdge, 1)->x = 5;  // inside both views below
    CView& view = Room_Current()->m_views[0];
    struct Case {
        float viewX, x;
        bool outside;
    };
    // 0.5 -> 0 and 10.5 -> 10; 1.5 -> 2 and 11.5 -> 12.
    const Case cases[] = {{0.5f, 0.2f, false}, {0.5f, 9.9f, false}, {0.5f, 10.3f, true},
                          {1.5f, 1.7f, true},  {1.5f, 2.0f, false}, {1.5f, 11.9f, false}};
    for (const Case& c : cases) {
        view.viewX = c.viewX;
        view.viewY = 45;
        point->x = c.x;
        point->y = 50;
        const Events e = Frame(7);
        EXPECT_EQ(std::count(e.begin(), e.end(), "7.40"), c.outside ? 1 : 0) << c.viewX << " " << c.x;
        EXPECT_EQ(std::count(e.begin(), e.end(), "7.50"), c.outside ? 1 : 0) << c.viewX << " " << c.x;
    }
}

TEST_F(Stages, VersionTwoViewsComeFromTheCameraTruncated) {
    CInstance* point = Of(kEdge, 0);
    Of(kEdge, 1)->x = 15;
    Of(kEdge, 1)->y = 15;
    CView& view = Room_Current()->m_views[0];
    view.camera = 3;
    // x = u * 5.25 + 15.65, y = v * 5.25 + 15.65: corners 10.4 and 20.9, so the view is [10, 20].
    EventStage_Services().cameraInverseViewProjection = [](int camera, float* m) {
        if (camera != 3) return false;
        std::fill(m, m + 16, 0.0f);
        m[0] = m[5] = 5.25f;
        m[12] = m[13] = 15.65f;
        return true;
    };
    const bool saved = g_Header.version2;
    g_Header.version2 = true;
    auto outside = [&](float x) { return OutsideViewZero(point, x, 15); };
    EXPECT_EQ(outside(10.0f), 0);
    EXPECT_EQ(outside(20.0f), 0);
    EXPECT_EQ(outside(20.5f), 1);
    EXPECT_EQ(outside(9.9f), 1);
    view.camera = 4;  // no such camera: the view is 0, 0, 0, 0
    EXPECT_EQ(outside(0.0f), 2) << "both instances lie outside an empty view";
    g_Header.version2 = saved;
}

// The window's client and back buffer and the application surface, one size.
void WindowOfSize(int w, int h) {
    g_D3D.clientWidth = g_D3D.displayWidth = w;
    g_D3D.clientHeight = g_D3D.displayHeight = h;
    g_AppSurface.width = w;
    g_AppSurface.height = h;
}

TEST_F(Stages, MouseEventsHitInstancesInRoomUnitsThroughViewsAndAScaledWindow) {
    Run_InstallEventStageServices();
    EventStage_Services().collisionPoint = NearPoint;  // obj_mouse lies at (50, 50)
    auto leftPressAt = [&](int x, int y) {
        IO_OnMouseMove(x, y);
        IO_OnMouseDown(1, x, y);
        const Events e = Frame(6);
        IO_OnMouseUp(1, x, y);
        Frame(6);
        return std::count(e.begin(), e.end(), "6.0") == 1;
    };
    // View 0 shows room (30, 30) to (80, 80) in a 100 x 100 port: window (40, 40)
    // is room (50, 50) and window (54, 54) room (57, 57).
    WindowOfSize(100, 100);
    CView& view = Room_Current()->m_views[0];
    view.viewX = view.viewY = 30;
    view.viewW = view.viewH = 50;
    view.portX = view.portY = 0;
    view.portW = view.portH = 100;
    GR_Views_Update();
    EXPECT_TRUE(leftPressAt(40, 40));
    EXPECT_FALSE(leftPressAt(54, 54));
    // Without views a 200 x 200 window shows the 100 x 100 room at half scale.
    Room_Current()->m_viewsEnabled = false;
    WindowOfSize(200, 200);
    GR_Views_Update();
    EXPECT_TRUE(leftPressAt(100, 100));
    EXPECT_FALSE(leftPressAt(50, 50));
    g_D3D = GR_D3DState();
    g_AppSurface = GR_AppSurfaceState();
    g_View = GR_ViewState();
    GR_ViewMapping_Reset();
}

TEST_F(Stages, VersionOneViewsFollowTheirInstanceWhenTheViewsUpdate) {
    CInstance* followed = Of(kEdge, 0);
    followed->x = 70.6f;
    followed->y = 20.2f;
    CView& view = Room_Current()->m_views[0];  // 10 x 10 in the 100 x 100 room
    view.followed = followed->id;
    view.borderH = view.borderV = 32;  // at least half the view: kept centred on the floored position
    view.speedH = view.speedV = -1;
    GR_Views_Update();
    EXPECT_EQ(view.viewX, 65.0f);
    EXPECT_EQ(view.viewY, 15.0f);
    view.visible = false;
    followed->x = 30;
    GR_Views_Update();
    EXPECT_EQ(view.viewX, 65.0f) << "an invisible view stays";
    GR_ViewMapping_Reset();
}

TEST_F(Stages, VersionTwoViewEventsSeeTheViewsRealCamera) {
    Run_InstallEventStageServices();
    CInstance* point = Of(kEdge, 0);
    Of(kEdge, 1)->x = 15;
    Of(kEdge, 1)->y = 15;
    const RoomViewRecord record{10, 10, 10, 10, 0, 0, -1, -1, -1};
    Room_Current()->m_views[0].camera = g_CameraManager.CreateFromRoomView(&record)->GetID();
    g_Header.version2 = true;
    auto outside = [&](float x) { return OutsideViewZero(point, x, 15); };
    EXPECT_EQ(outside(12.0f), 0);
    EXPECT_EQ(outside(25.0f), 1);
    g_Header.version2 = false;
    g_CameraManager.Clear();
}

TEST_F(Stages, AnInstanceMadeInAStepIsFirstSteppedByTheEndStep) {
    static bool made = false;
    made = false;
    game.hooks[{kSpawner, 3, 0}] = [](CInstance*) {
        if (!made) Command_Create(kStepper, 10, 10);
        made = true;
    };
    ASSERT_NE(Command_Create(kSpawner, 0, 0), nullptr);
    game.Take();
    EXPECT_EQ(Frame(3), (Events{"3.0", "3.2"}));
    EXPECT_EQ(Frame(3), (Events{"3.0", "3.0", "3.2"}));
}

// A stage's calls share one save of the caller's event state: each call still
// sees its own event (after a nested call too), and the caller gets its state
// back, error context included, after the stage.
TEST_F(Stages, EveryCallOfAStageSeesItsOwnEventAndTheCallerGetsItsStateBack) {
    CInstance* first = Command_Create(kStepper, 0, 0);
    CInstance* second = Command_Create(kStepper, 0, 0);
    ASSERT_TRUE(first && second);
    static std::vector<std::string> seen;
    seen.clear();
    game.hooks[{kStepper, 3, 0}] = [first](CInstance* self) {
        seen.push_back(std::to_string(g_ErrorContext.eventType) + "." + std::to_string(g_ErrorContext.eventNumber) + " " +
                       std::to_string(g_ErrorContext.objectIndex) + " action " + std::to_string(g_ErrorContext.actionIndex));
        if (self == first) Instance_PerformEvent(self, self, EVENT_STEP, 2);
    };
    game.Take();
    const ErrorContext saved = g_ErrorContext;
    g_EventObject = 77, g_EventType = 88, g_EventNumber = 99;
    g_ErrorContext = ErrorContext();
    g_ErrorContext.eventType = 11, g_ErrorContext.eventNumber = 12, g_ErrorContext.objectIndex = 13, g_ErrorContext.actionIndex = 14;
    HandleStep(STEP_NORMAL);
    const std::string object = " obj_stepper obj_stepper ";
    EXPECT_EQ(game.Take(), (Trace{"3.0" + object + std::to_string(first->id), "3.2" + object + std::to_string(first->id),
                                  "3.0" + object + std::to_string(second->id)}));
    const std::string own = "3.0 " + std::to_string(kStepper) + " action 14";
    EXPECT_EQ(seen, (std::vector<std::string>{own, own}));
    EXPECT_EQ(g_EventObject, 77);
    EXPECT_EQ(g_EventType, 88);
    EXPECT_EQ(g_EventNumber, 99);
    EXPECT_EQ(g_ErrorContext.eventType, 11);
    EXPECT_EQ(g_ErrorContext.eventNumber, 12);
    EXPECT_EQ(g_ErrorContext.objectIndex, 13);
    EXPECT_EQ(g_ErrorContext.actionIndex, 14);
    g_ErrorContext = saved;
    g_EventObject = -1, g_EventType = 0, g_EventNumber = 0;
}

// An instance changed to another object during the stage takes the general
// call, which puts the caller's event state back behind it; the instance
// after it still sees its own event.
TEST_F(Stages, TheCallAfterAnInstanceChangedInTheStageSeesItsOwnEvent) {
    CInstance* first = Command_Create(kStepper, 0, 0);
    CInstance* second = Command_Create(kStepper, 0, 0);
    CInstance* third = Command_Create(kStepper, 0, 0);
    ASSERT_TRUE(first && second && third);
    static std::vector<std::string> seen;
    seen.clear();
    const auto context = [] {
        return std::to_string(g_EventType) + "." + std::to_string(g_EventNumber) + " " + std::to_string(g_EventObject) + " / " +
               std::to_string(g_ErrorContext.eventType) + "." + std::to_string(g_ErrorContext.eventNumber) + " " +
               std::to_string(g_ErrorContext.objectIndex);
    };
    game.hooks[{kStepper, 3, 0}] = [first, second, context](CInstance* self) {
        seen.push_back(context());
        if (self == first) Command_ChangeInstance(second, kSpawner, false);
    };
    game.hooks[{kSpawner, 3, 0}] = [context](CInstance*) { seen.push_back("spawner " + context()); };
    game.Take();
    const ErrorContext saved = g_ErrorContext;
    g_EventObject = 77, g_EventType = 88, g_EventNumber = 99;
    g_ErrorContext.eventType = 11, g_ErrorContext.eventNumber = 12, g_ErrorContext.objectIndex = 13;
    HandleStep(STEP_NORMAL);
    const std::string own = "3.0 " + std::to_string(kStepper) + " / 3.0 " + std::to_string(kStepper);
    const std::string spawner = "spawner 3.0 " + std::to_string(kSpawner) + " / 3.0 " + std::to_string(kSpawner);
    EXPECT_EQ(seen, (std::vector<std::string>{own, spawner, own}));
    EXPECT_EQ(g_EventObject, 77);
    EXPECT_EQ(g_ErrorContext.objectIndex, 13);
    game.Take();
    g_ErrorContext = saved;
    g_EventObject = -1, g_EventType = 0, g_EventNumber = 0;
}

// Each step of the frame whose owner is not built yet says so once, and only
// once however many frames run.
// The particle step runs: every frame ages the systems that update
// automatically, and only those.
TEST_F(Stages, StepsWithoutAnOwnerSayOnceThatTheyHaveNothingToRun) {
    qbtest::TempDir dir;
    Console_ResetNothingToRun();  // earlier tests of this program may have heard them
    Console_SetDebugOutputFile(dir.file("debug.txt").c_str());
    const int type = ParticleType_Create();
    const int automatic = ParticleSystem_Create(), manual = ParticleSystem_Create();
    ParticleSystem_AutomaticUpdate(manual, false);
    for (int system : {automatic, manual}) ParticleSystem_CreateParticles(system, 0, 0, type, 1);
    for (int i = 0; i < 3; ++i) Run_Frame();
    Console_SetDebugOutputFile(nullptr);
    EXPECT_EQ(ParticleSystem_Get(automatic)->particles[0].age, 3);
    EXPECT_EQ(ParticleSystem_Get(manual)->particles[0].age, 0);
    Particle_Init();
    const std::string log = qbtest::ReadFile(dir.file("debug.txt"));
    // The store's pump is built: it says nothing when the game asks for no store.
    EXPECT_EQ(log.find("Steam_RunCallbacks"), std::string::npos) << log;
    EXPECT_EQ(log.find("Profiler_"), std::string::npos) << "the profiler's frame is built";
    EXPECT_EQ(log.find("Debug_Tick"), std::string::npos) << "the debugger's tick is built";
    EXPECT_EQ(log.find("ParticleSystem_UpdateAll"), std::string::npos) << log;
}

// An event walk enters its event once; a call that leaves another event
// behind it (room assignment sets the event object of each instance it
// places) must not reach the instances after it. For each builtin that runs
// or sets an event, called in the first child's step, the second child's
// step sees its own event, event object and error context, and its
// event_inherited runs its parent's step.
TEST(EventWalk, EachCallAfterABuiltinThatRanOrSetAnEventSeesItsOwn) {
    using Call = std::function<void(CInstance* self)>;
    // As compiled code calls it, with self as other.
    const auto builtin = [](CInstance* self, const char* name, std::initializer_list<double> arguments) {
        return gametest::CallFull(self, self, name, arguments).value;
    };
    const std::vector<std::pair<const char*, Call>> rows = {
        {"room_assign", [&](CInstance* self) { builtin(self, "room_assign", {builtin(self, "room_add", {}), 0}); }},
        {"instance_create", [&](CInstance* self) { builtin(self, "instance_create", {5, 5, kPlain}); }},
        {"instance_copy", [&](CInstance* self) { builtin(self, "instance_copy", {1}); }},
        {"instance_change", [&](CInstance* self) { builtin(self, "instance_change", {kPlain, 1}); }},
        {"instance_destroy", [&](CInstance* self) { builtin(self, "instance_destroy", {}); }},
        {"event_perform", [&](CInstance* self) { builtin(self, "event_perform", {EVENT_OTHER, 2}); }},
        {"event_user", [&](CInstance* self) { builtin(self, "event_user", {0}); }},
        {"event_perform_object", [&](CInstance* self) { builtin(self, "event_perform_object", {kPlain, EVENT_CREATE, 0}); }},
        {"action_inherited", [&](CInstance* self) { builtin(self, "action_inherited", {}); }},
    };
    for (const auto& row : rows) {
        const char* name = row.first;
        FakeTime time;
        qbw::GameData g = Game::Make();
        g.AddEvent(kGrand, EVENT_DESTROY, 0, qbw::ObjectEntryName("obj_grand", "1", 0));
        g.AddEvent(kGrand, EVENT_OTHER, 10, qbw::ObjectEntryName("obj_grand", "7", 10));
        Game game{g};
        ASSERT_TRUE(game.loaded);
        StartFirstRoom();
        CInstance* first = Instance_Lookup(100001);  // the placed child
        CInstance* second = Command_Create(kChild, 0, 0);
        ASSERT_TRUE(first && second && first->object_index == kChild);
        const int secondId = second->id;
        std::vector<std::string> seen;
        game.hooks[{kChild, EVENT_STEP, 0}] = [&, first, secondId](CInstance* self) {
            if (self == first) row.second(self);
            if (self->id == secondId) {
                seen.push_back(std::to_string(g_EventType) + "." + std::to_string(g_EventNumber) + " " + std::to_string(g_EventObject) + " / " +
                               std::to_string(g_ErrorContext.eventType) + "." + std::to_string(g_ErrorContext.eventNumber) + " " +
                               std::to_string(g_ErrorContext.objectIndex));
            }
            builtin(self, "event_inherited", {});
        };
        game.Take();
        HandleStep(STEP_NORMAL);
        const std::string id = " " + std::to_string(secondId);
        const std::string own = "3.0 " + std::to_string(kChild) + " / 3.0 " + std::to_string(kChild);
        EXPECT_EQ(seen, (std::vector<std::string>{own})) << name;
        Trace steps;
        for (const std::string& line : game.Take()) {
            if (line.size() > id.size() && line.compare(line.size() - id.size(), id.size(), id) == 0) steps.push_back(line);
        }
        EXPECT_EQ(steps, (Trace{"3.0 obj_child obj_child" + id, "3.0 obj_parent obj_child" + id})) << name;
    }
}

}  // namespace
}  // namespace roomtest
