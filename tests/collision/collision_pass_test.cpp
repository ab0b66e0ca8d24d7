// The collision pass in the frame: solid instances put back, events once per
// pair, objects colliding with themselves, and the R-tree's work lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "room/game_builtin_call.h"
#include "run/room_run_fixture.h"
#include "runner/collision/collision.h"
#include "runner/collision/spatial_index.h"
#include "runner/core/function_registry.h"
#include "runner/core/game_options.h"
#include "runner/core/variables.h"
#include "runner/room/builtin_variables.h"
#include "runner/room/game_builtins.h"
#include "runner/room/instance_changes.h"
#include "runner/room/live_rooms.h"
#include "runner/room/room_commands.h"
#include "runner/room/room_services.h"
#include "runner/sprite/sprite_table.h"

namespace roomtest {
namespace {

enum : int { kMover = 0, kWall, kGhost, kSelf, kOff };

qbw::GameData PassGame(bool spatialIndex) {
    using namespace qbw;
    GameData g;
    g.pageEntries.push_back(PageEntry{});
    g.sprites.push_back({.name = "spr_box", .frames = {0}});  // box (0, 0, 15, 15)
    g.sprites.push_back({.name = "spr_odd", .bboxLeft = 1, .bboxRight = 12, .bboxBottom = 14, .bboxTop = 3, .precise = true,
                         .xOrigin = 5, .yOrigin = 6, .frames = {0, 0}});
    // Two frames with a mask each: the left half of the box, then the right half.
    Sprite anim{.name = "spr_anim", .precise = true, .frames = {0, 0}};
    anim.masks.assign(2, std::vector<uint8_t>(16 * 16, 0));
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) anim.masks[x < 8 ? 0 : 1][size_t(y * 16 + x)] = 1;
    }
    g.sprites.push_back(anim);
    const char* names[] = {"obj_mover", "obj_wall", "obj_ghost", "obj_self", "obj_off"};
    for (const char* n : names) g.AddObject(n);
    for (auto& o : g.objects) o.sprite = 0;
    g.objects[kWall].solid = true;
    auto ev = [&](int o, int other) { g.AddEvent(o, 4, other, ObjectEntryName(names[o], "4", other)); };
    ev(kMover, kWall);
    ev(kMover, kGhost);
    ev(kGhost, kMover);
    ev(kSelf, kSelf);
    ev(kMover, kOff);
    g.AddEvent(kMover, 7, 8, ObjectEntryName(names[kMover], "7", 8));  // end of path
    g.AddRoom("room_pass", 1000, 1000);
    if (spatialIndex) g.options.bits |= kOptSpatialIndex;
    else g.options.bits &= ~kOptSpatialIndex;
    return g;
}

class Pass : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        ASSERT_TRUE(game.loaded);
        ASSERT_EQ(g_Options.spatialIndex, GetParam());
        StartFirstRoom();
        game.Take();
    }
    CInstance* Add(int object, float x, float y) { return Command_Create(object, x, y); }
    // The collision events of the next frame, as "self-object>other-object".
    std::vector<std::string> Frame() {
        Run_Frame();
        std::vector<std::string> out;
        for (const std::string& line : game.Take()) {
            if (line.rfind("4.", 0) == 0) out.push_back(line);
        }
        return out;
    }
    FakeTime time;
    Game game{PassGame(GetParam())};
};

TEST_P(Pass, SolidInstancesGoBackBeforeTheEventsAndAfterTheSpeedStep) {
    CInstance* mover = Add(kMover, 0, 0);
    CInstance* wall = Add(kWall, 20, 0);
    mover->SetHspeed(10);
    float seen = -1;
    game.hooks[{kMover, 4, kWall}] = [&](CInstance* self) { seen = self->x; };
    EXPECT_EQ(Frame().size(), 1u);
    EXPECT_EQ(seen, 0.0f);        // back before the event
    EXPECT_EQ(mover->x, 0.0f);    // and back again: x + hspeed still overlaps
    EXPECT_EQ(wall->x, 20.0f);
    // Turned round in the event, the speed step takes it clear.
    game.hooks[{kMover, 4, kWall}] = [&](CInstance* self) { self->SetHspeed(-5); };
    EXPECT_EQ(Frame().size(), 1u);
    EXPECT_EQ(mover->x, -5.0f);
}

// Of a pair (a, b), a's event fires first. Without the index a is the
// instance of the pair record's first object (the mover, whose event made
// the record). With it, a is the instance that queried: the ghost, queued
// last, in the first frame; each hit queues b for the next frame, so the
// two take turns.
TEST_P(Pass, NonSolidPairFiresBothEventsOncePerFrameAsFirstThen) {
    CInstance* mover = Add(kMover, 0, 0);
    CInstance* ghost = Add(kGhost, 8, 8);
    const std::vector<std::string> moverFirst = {"4.2 obj_mover", "4.0 obj_ghost"};
    const std::vector<std::string> ghostFirst = {"4.0 obj_ghost", "4.2 obj_mover"};
    for (int frame = 0; frame < 3; ++frame) {
        std::vector<std::string> events = Frame();
        for (std::string& e : events) e = e.substr(0, 13);
        EXPECT_EQ(events, GetParam() && frame % 2 == 0 ? ghostFirst : moverFirst) << "frame " << frame;
    }
    EXPECT_EQ(mover->x, 0.0f);
    EXPECT_EQ(ghost->x, 8.0f);
    // Apart, nothing fires.
    ghost->SetPosition(100, 100);
    EXPECT_TRUE(Frame().empty());
}

TEST_P(Pass, InstanceMadeByACollisionEventIsNotTestedInThatPass) {
    Add(kMover, 0, 0);
    Add(kGhost, 8, 8);
    int made = 0;
    game.hooks[{kMover, 4, kGhost}] = [&](CInstance*) {
        if (made++ == 0) Add(kGhost, 4, 4);
    };
    EXPECT_EQ(Frame().size(), 2u);
    EXPECT_EQ(Frame().size(), 4u);  // the new ghost joins the next pass
}

// Deactivating as the builtins do: the flag at once, the room lists after the stage.
void Deactivate(CInstance* i) {
    i->deactivated = 1;
    Instance_QueueActivation(i);
}

// A deactivated instance gets no events and pushes nothing back, with the
// index as without it, whether it was deactivated before the frame or by an
// event earlier in the same pass.
TEST_P(Pass, DeactivatedInstancesNeitherCollideNorPushBack) {
    CInstance* mover = Add(kMover, 0, 0);
    CInstance* wall = Add(kWall, 20, 0);
    CInstance* ghost = Add(kGhost, 8, 8);
    mover->SetHspeed(10);
    Deactivate(wall);
    Deactivate(ghost);
    EXPECT_TRUE(Frame().empty());
    EXPECT_EQ(mover->x, 10.0f) << "the wall did not put it back";
    EXPECT_TRUE(Frame().empty());
    EXPECT_EQ(mover->x, 20.0f);

    // Two ghosts on a still mover: the first ghost's event deactivates the other.
    mover->SetHspeed(0);
    mover->SetPosition(500, 500);
    CInstance* a = Add(kGhost, 504, 504);
    CInstance* b = Add(kGhost, 506, 506);
    game.hooks[{kGhost, 4, kMover}] = [&](CInstance* self) { Deactivate(self == a ? b : a); };
    const std::vector<std::string> events = Frame();
    ASSERT_EQ(events.size(), 2u) << "one pair, both ways";
    EXPECT_NE(a->deactivated, b->deactivated);
}

TEST(SpriteRecords, CarryTheirCollisionGeometryFromTheDataFile) {
    Game game{PassGame(false)};
    ASSERT_TRUE(game.loaded);
    const CSprite* s = Sprite_Data(1);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->m_bbox.left, 1);
    EXPECT_EQ(s->m_bbox.top, 3);
    EXPECT_EQ(s->m_bbox.right, 12);
    EXPECT_EQ(s->m_bbox.bottom, 14);
    EXPECT_EQ(s->m_xOrigin, 5);
    EXPECT_EQ(s->m_yOrigin, 6);
    EXPECT_EQ(s->m_precise, 1);
    EXPECT_EQ(s->m_frameCount, 2);
    EXPECT_EQ(Sprite_Data(0)->m_precise, 0);
}

TEST(PassWithoutIndex, SelfCollidingObjectHandlesEachPairTwice) {
    FakeTime time;
    Game game{PassGame(false)};
    ASSERT_TRUE(game.loaded);
    StartFirstRoom();
    Command_Create(kSelf, 0, 0);
    Command_Create(kSelf, 5, 5);
    game.Take();
    Run_Frame();
    const std::vector<std::string> t = game.Take();
    EXPECT_EQ(std::count_if(t.begin(), t.end(), [](const std::string& l) { return l.rfind("4.3", 0) == 0; }), 4);
}

// An event that moves an instance of one object of the pair makes it meet the
// instances of the other that the walk has not reached yet, in the same pass.
TEST(PassWithoutIndex, AnInstanceMovedByAnEventIsMetLaterInThePass) {
    FakeTime time;
    Game game{PassGame(false)};
    ASSERT_TRUE(game.loaded);
    StartFirstRoom();
    CInstance* first = Command_Create(kMover, 0, 0);
    Command_Create(kMover, 200, 0);
    Command_Create(kGhost, 8, 8);
    CInstance* far = Command_Create(kGhost, -500, -500);
    bool armed = false;
    game.hooks[{kMover, 4, kGhost}] = [&](CInstance* self) {
        if (!armed || self != first) return;
        far->SetPosition(200, 0);
        far->Compute_BoundingBox(true);  // as a script reading its box would
    };
    auto events = [&] {
        Run_Frame();
        const std::vector<std::string> t = game.Take();
        return std::count_if(t.begin(), t.end(), [](const std::string& l) { return l.rfind("4.", 0) == 0; });
    };
    game.Take();
    EXPECT_EQ(events(), 2);
    armed = true;
    EXPECT_EQ(events(), 4);
}

// Boxes are computed lazily; the pass computes a moved instance's box only
// when there is something of the other object to test it against.
TEST(PassWithoutIndex, ComputesABoxOnlyWhenThereIsSomethingToMeet) {
    for (bool other : {false, true}) {
        FakeTime time;
        Game game{PassGame(false)};
        ASSERT_TRUE(game.loaded);
        StartFirstRoom();
        CInstance* mover = Command_Create(kMover, 0, 0);
        if (other) Command_Create(kGhost, 500, 500);
        mover->SetHspeed(1);
        // The second frame meets the other's box already computed in the first.
        for (int frame = 1; frame <= 2; ++frame) {
            Run_Frame();
            EXPECT_EQ(mover->bboxDirty, other ? 0 : 1) << other << " frame " << frame;
            EXPECT_EQ(mover->x, float(frame));
        }
    }
}

TEST(PassWithIndex, CollisionsOffObjectsNeverCollide) {
    FakeTime time;
    Game game{PassGame(true)};
    ASSERT_TRUE(game.loaded);
    Object_Data(kOff)->m_flags &= ~OBJECT_COLLISIONS;
    StartFirstRoom();
    CInstance* mover = Command_Create(kMover, 0, 0);
    Command_Create(kOff, 4, 4);
    Command_Create(kGhost, 8, 8);
    game.Take();
    for (int frame = 0; frame < 2; ++frame) {
        mover->SetPosition(float(frame), 0);
        Run_Frame();
        for (const std::string& line : game.Take()) EXPECT_NE(line.rfind("4.4", 0), 0u) << line;
    }
    int found = 0;
    InstanceTree_Get()->Search({0, 0, 30, 30}, [](CInstance*, void* c) { return ++*static_cast<int*>(c) > 0; }, &found);
    EXPECT_EQ(found, 2);
}

// An instance whose mask changes with its frame is queried again every pass,
// though it stays where it is: its next frame may meet what this one missed.
TEST(PassWithIndex, AnimatedMultiMaskInstancesAreQueriedEveryPass) {
    FakeTime time;
    Game game{PassGame(true)};
    ASSERT_TRUE(game.loaded);
    StartFirstRoom();
    CInstance* mover = Command_Create(kMover, 0, 0);
    mover->SetSpriteIndex(2);
    mover->image_speed = 0;
    // The ghost's box (12..27) overlaps the right half of the mover's box only.
    Command_Create(kGhost, 12, 0);
    game.Take();
    auto hits = [&](float frame) {
        mover->image_index = frame;  // as the animation would, without moving
        Run_Frame();
        const std::vector<std::string> t = game.Take();
        return std::count_if(t.begin(), t.end(), [](const std::string& l) { return l.rfind("4.", 0) == 0; });
    };
    EXPECT_EQ(hits(0), 0);
    EXPECT_EQ(hits(1), 2);
    EXPECT_EQ(hits(0), 0);
    EXPECT_EQ(hits(0), 0);
    EXPECT_EQ(hits(1), 2);
}

TEST(PassWithIndex, ManyDestroysRebuildTheTree) {
    for (int destroyed : {250, 251}) {
        FakeTime time;
        Game game{PassGame(true)};
        ASSERT_TRUE(game.loaded);
        StartFirstRoom();
        CInstance* kept = Command_Create(kGhost, 0, 0);
        std::vector<CInstance*> doomed;
        for (int k = 0; k < destroyed; ++k) doomed.push_back(Command_Create(kGhost, float(k), 50));
        Run_Frame();
        // A box changed behind the tree's back is only found again by a rebuild.
        kept->bbox_left = kept->bbox_right = 900;
        kept->bbox_top = kept->bbox_bottom = 900;
        for (CInstance* i : doomed) Command_Destroy(i);
        Run_Frame();
        ASSERT_NE(InstanceTree_Get(), nullptr) << destroyed;
        int found = 0;
        InstanceTree_Get()->Search({900, 900, 900, 900}, [](CInstance*, void* c) { return ++*static_cast<int*>(c) > 0; }, &found);
        EXPECT_EQ(found, destroyed > 250 ? 1 : 0) << destroyed;
        EXPECT_EQ(InstanceTree_Get()->Count(), 1) << destroyed;
        EXPECT_TRUE(InstanceTree_Get()->Valid());
    }
}

// Paths for the motion stage: path 0 runs 100 pixels to the right.
void UseStraightPath() {
    Path_Services().length = [](int path) { return path == 0 ? 100.0f : 0.0f; };
    Path_Services().position = [](int, float at, float* x, float* y, float* speed) {
        *x = 100 * at;
        *y = 0;
        *speed = 100;
    };
}

TEST(MotionStage, SpeedsFrictionGravityAndPathEndInTheFrame) {
    FakeTime time;
    Game game{PassGame(false)};
    ASSERT_TRUE(game.loaded);
    UseStraightPath();
    StartFirstRoom();
    CInstance* slide = Command_Create(kGhost, 0, 0);
    slide->SetHspeed(3);
    slide->friction = 1;
    CInstance* fall = Command_Create(kGhost, 500, 0);
    fall->gravity = 2;
    CInstance* walker = Command_Create(kMover, 200, 200);
    walker->StartPath(0, 40, 1, 0, true, 0);
    game.Take();
    Run_Frame();
    EXPECT_EQ(slide->x, 2.0f);  // friction first, then the step
    EXPECT_EQ(fall->y, 2.0f);
    EXPECT_EQ(walker->x, 240.0f);
    Run_Frame();
    EXPECT_EQ(slide->x, 3.0f);
    EXPECT_EQ(fall->y, 6.0f);
    EXPECT_TRUE(game.Take().empty());
    Run_Frame();
    Run_Frame();
    EXPECT_EQ(walker->x, 300.0f);
    EXPECT_EQ(walker->path_index, -1);
    const std::vector<std::string> t = game.Take();
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].substr(0, 13), "7.8 obj_mover");
    Path_Services() = PathServices();
}

// The motion walk moves an instance (its box then made again) when its
// speeds, friction or gravity give a new position; zeros of either sign
// leave it standing, and a position that is not a number moves every time.
TEST(MotionStage, AnInstanceIsMovedOnlyWhenItsMotionGivesANewPosition) {
    FakeTime time;
    Game game{PassGame(false)};
    ASSERT_TRUE(game.loaded);
    StartFirstRoom();
    struct Case {
        float hspeed, vspeed, friction, gravity, x;
        bool moved;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {0, 0, 0, 0, 5, false},         {-0.0f, -0.0f, 0, 0, 5, false}, {0, 0, -0.0f, -0.0f, 5, false}, {0, 0, 0, 0, -0.0f, false},
        {0, 0, 1, 0, 5, false},         {1, 0, 0, 0, 5, true},          {0, -1, 0, 0, 5, true},         {0, 0, 0, 1, 5, true},
        {1e-30f, 0, 0, 0, 5, false},    {1e-30f, 0, 0, 0, 0, true},     {0, 0, 0, 0, nan, true},
    };
    std::vector<CInstance*> made;
    for (const Case& c : cases) {
        CInstance* i = Command_Create(kGhost, c.x, 0);
        i->hspeed = c.hspeed;
        i->vspeed = c.vspeed;
        i->friction = c.friction;
        i->gravity = c.gravity;
        made.push_back(i);
    }
    for (int pass = 0; pass < 2; ++pass) {
        for (CInstance* i : made) i->bboxDirty = 0;
        HandleInstanceMovement(false);
        for (size_t k = 0; k < made.size(); ++k) {
            EXPECT_EQ(made[k]->bboxDirty != 0, cases[k].moved) << k << " pass " << pass;
        }
    }
    game.Take();
}

// The motion stage passes over instances that stood still at its last pass
// while nothing could have set them moving. Each way of setting a still
// instance moving between passes gets it moved in the next pass.
TEST(MotionStage, AStillInstanceSetMovingBetweenPassesMovesInTheNext) {
    FakeTime time;
    Game game{PassGame(false)};
    ASSERT_TRUE(game.loaded);
    UseStraightPath();
    Variable_BuiltIn_Free();
    Variable_BuiltIn_Init();
    const auto setVariable = [](CInstance* i, const char* name, double v) {
        const BuiltinVariableRecord* r = Variable_BuiltIn_Record(Variable_BuiltIn_Find(name));
        ASSERT_TRUE(r && r->setter) << name;
        RValue value{};
        RValue_SetReal(&value, v);
        r->setter(i, INT32_MIN, &value);  // no array index
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A speed too small to move: both components snap to 0, so the instance
    // stands still; a negative friction then adds to the speed.
    const auto creeping = [&](CInstance* i) { setVariable(i, "speed", 0.00001); };
    struct Case {
        const char* way;
        std::function<void(CInstance* still, CInstance* mover)> set;
        float dx, dy;  // NaN: the position is not a number, and moves every time
        std::function<void(CInstance* still)> before = nullptr;  // before the passes, as it stands still
    };
    const Case cases[] = {
        {"hspeed variable", [&](CInstance* i, CInstance*) { setVariable(i, "hspeed", 2); }, 2, 0},
        {"vspeed variable", [&](CInstance* i, CInstance*) { setVariable(i, "vspeed", -3); }, 0, -3},
        {"speed variable", [&](CInstance* i, CInstance*) { setVariable(i, "speed", 4); }, 4, 0},
        {"gravity variable", [&](CInstance* i, CInstance*) { setVariable(i, "gravity", 2); }, 0, 2},
        {"gravity action", [](CInstance* i, CInstance*) { gametest::Call(i, "action_set_gravity", {270, 2}); }, 0, 2},
        // Friction 1 less gives speed 1.00001, which snaps to a step of 1.
        {"negative friction variable", [&](CInstance* i, CInstance*) { setVariable(i, "friction", -1); }, 1, 0, creeping},
        {"negative friction action", [](CInstance* i, CInstance*) { gametest::Call(i, "action_set_friction", {-1}); }, 1, 0, creeping},
        {"added motion", [](CInstance* i, CInstance*) { i->AddMotion(0, 5); }, 5, 0},
        {"direction of a speed", [](CInstance* i, CInstance*) { i->speed = 1; i->SetDirection(90); }, 0, -1},
        {"path", [](CInstance* i, CInstance*) { i->StartPath(0, 40, 1, 0, true, 0); }, 40, 0},
        {"state copied", [](CInstance* i, CInstance* mover) { Instance_CopyState(i, mover); }, 1, 0},
        {"position not a number", [&](CInstance* i, CInstance*) { i->SetPosition(nan, i->y); }, nan, nan},
    };
    for (const Case& c : cases) {
        StartFirstRoom();
        CInstance* mover = Command_Create(kGhost, 0, 500);
        mover->SetHspeed(1);
        std::vector<CInstance*> still;
        for (int k = 0; k < 5; ++k) still.push_back(Command_Create(kGhost, 100.0f + 20 * float(k), 100));
        CInstance* s = still[2];
        if (c.before) c.before(s);
        HandleInstanceMovement(false);
        HandleInstanceMovement(false);
        EXPECT_EQ(s->x, 140.0f) << c.way;
        c.set(s, mover);
        const float x = s->x, y = s->y;
        s->bboxDirty = 0;
        HandleInstanceMovement(false);
        if (std::isnan(c.dx)) {
            EXPECT_TRUE(std::isnan(s->x)) << c.way;
            EXPECT_NE(s->bboxDirty, 0) << c.way;
        } else {
            EXPECT_EQ(s->x, x + c.dx) << c.way;
            EXPECT_EQ(s->y, y + c.dy) << c.way;
        }
        for (CInstance* other : still) {
            if (other != s) {
                EXPECT_EQ(other->y, 100.0f) << c.way;
            }
        }
        Run_GameEnd();
    }
    game.Take();
    Variable_BuiltIn_Free();
    Path_Services() = PathServices();
}

// An instance whose path ends while the stage runs may set another moving;
// one later in the room's list moves in the same pass.
TEST(MotionStage, AnInstanceSetMovingByAPathEndMovesInTheSamePass) {
    FakeTime time;
    Game game{PassGame(false)};
    ASSERT_TRUE(game.loaded);
    UseStraightPath();
    StartFirstRoom();
    CInstance* walker = Command_Create(kMover, 0, 0);
    CInstance* still = Command_Create(kGhost, 300, 300);
    walker->StartPath(0, 40, 1, 0, true, 0);
    game.hooks[{kMover, 7, 8}] = [&](CInstance*) { still->SetHspeed(7); };
    for (int frame = 0; frame < 2; ++frame) {
        Run_Frame();
        EXPECT_EQ(still->x, 300.0f) << frame;
    }
    Run_Frame();  // the path ends at 100
    EXPECT_EQ(walker->path_index, -1);
    EXPECT_EQ(still->x, 307.0f);
    Run_Frame();
    EXPECT_EQ(still->x, 314.0f);
    game.Take();
    Path_Services() = PathServices();
}

// The instances passed over stand for the lists they were found in: one
// that comes back to the active list moves again, and after a visit to
// another room each room's movers move, only in their own room. The rooms
// place every instance: the test makes none, so only the room change itself
// can tell the stage that the lists are others.
TEST(MotionStage, InstancesBackInTheListOrInAnotherRoomAreWalkedAfresh) {
    FakeTime time;
    qbw::GameData g = PassGame(false);
    g.rooms[0].persistent = true;
    g.AddInstance(0, kGhost, 0, 0);
    g.AddInstance(0, kWall, 0, 100);
    g.AddRoom("room_next", 1000, 1000);
    g.rooms[1].persistent = true;
    g.AddInstance(1, kGhost, 0, 0);
    Game game{g};
    ASSERT_TRUE(game.loaded);
    int deactivate = -1, activate = -1;
    if (!Function_Find("instance_deactivate_object", &deactivate)) Game_RegisterFunctions();
    StartFirstRoom();
    CInstance* first = Room_Current()->m_active.first;
    CInstance* off = first ? first->next : nullptr;
    ASSERT_TRUE(first && off && first->object_index == kGhost && off->object_index == kWall);
    first->SetHspeed(1);
    off->SetHspeed(2);
    RValue out{}, object{};
    RValue_SetReal(&object, kWall);
    RValue* args[1] = {&object};
    ASSERT_TRUE(Function_Find("instance_deactivate_object", &deactivate));
    ASSERT_TRUE(Function_Find("instance_activate_object", &activate));
    Function_CallByIndex(nullptr, nullptr, &out, 1, deactivate, args);
    UpdateActiveLists();
    HandleInstanceMovement(false);
    HandleInstanceMovement(false);
    EXPECT_EQ(first->x, 2.0f);
    EXPECT_EQ(off->x, 0.0f);
    Function_CallByIndex(nullptr, nullptr, &out, 1, activate, args);
    UpdateActiveLists();
    HandleInstanceMovement(false);
    EXPECT_EQ(first->x, 3.0f);
    EXPECT_EQ(off->x, 2.0f);

    // Both rooms live, each with its movers set before the round trips.
    g_RoomRequest = 1;
    Run_Frame();
    ASSERT_EQ(Room_Current(), Room_Live(1));
    CInstance* next = Room_Current()->m_active.first;
    ASSERT_TRUE(next && next->object_index == kGhost);
    next->SetVspeed(1);
    Run_Frame();
    // A visit: the frame that asks for the switch ends before the motion
    // stage; the two frames after it move the room's movers by two steps
    // each and the other room's not at all.
    const auto visit = [&](int room) {
        const float firstX = first->x, offX = off->x, nextY = next->y;
        g_RoomRequest = room;
        Run_Frame();
        ASSERT_EQ(Room_Current(), Room_Live(room));
        Run_Frame();
        Run_Frame();
        const float steps = 2;
        EXPECT_EQ(first->x, firstX + (room == 0 ? steps : 0)) << room;
        EXPECT_EQ(off->x, offX + (room == 0 ? 2 * steps : 0)) << room;
        EXPECT_EQ(next->y, nextY + (room == 1 ? steps : 0)) << room;
    };
    for (int trip = 0; trip < 2; ++trip) {
        visit(0);
        visit(1);
    }
    game.Take();
}

TEST(PassWithIndex, APersistentRoomLeftBehindCollidesWithNothing) {
    FakeTime time;
    qbw::GameData g = PassGame(true);
    g.rooms[0].persistent = true;
    g.AddRoom("room_next", 1000, 1000);
    Game game{g};
    ASSERT_TRUE(game.loaded);
    StartFirstRoom();
    CInstance* ghost = Command_Create(kGhost, 8, 8);
    Run_Frame();
    g_RoomRequest = 1;
    Run_Frame();
    ASSERT_EQ(Room_Current(), Room_Live(1));
    Command_Create(kMover, 0, 0);
    game.Take();
    Run_Frame();
    Run_Frame();
    for (const std::string& line : game.Take()) EXPECT_NE(line.rfind("4.", 0), 0u) << line;
    // Back in the first room the ghost meets its own room's instances again.
    g_RoomRequest = 0;
    Run_Frame();
    ASSERT_EQ(Instance_Lookup(ghost->id), ghost);
    Command_Create(kMover, 0, 0);
    game.Take();
    Run_Frame();
    EXPECT_EQ(std::count_if(game.trace.begin(), game.trace.end(), [](const std::string& l) { return l.rfind("4.", 0) == 0; }), 2);
}

INSTANTIATE_TEST_SUITE_P(IndexOffAndOn, Pass, ::testing::Bool());

}  // namespace
}  // namespace roomtest
