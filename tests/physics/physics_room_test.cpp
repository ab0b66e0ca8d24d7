// A physics game written by our writer and run frame by frame: the room's
// world from its record, bodies for the placed physics instances, the world
// stepped by the motion stage, collision events from contacts, and bodies
// that go with destroyed instances and rooms.
#include <gtest/gtest.h>

#include "run/room_run_fixture.h"
#include "runner/core/launch_options.h"
#include "runner/physics/physics_object.h"
#include "runner/physics/physics_services.h"
#include "runner/physics/physics_world.h"
#include "runner/room/live_rooms.h"
#include "runner/room/room_commands.h"

namespace roomtest {
namespace {

enum : int { kCrate = 0, kFloor, kLoose };

qbw::GameData PhysicsGame() {
    using namespace qbw;
    GameData g;
    g.pageEntries.push_back(PageEntry{});
    g.sprites.push_back({.name = "spr_box", .frames = {0}});
    const char* names[] = {"obj_crate", "obj_floor", "obj_loose"};
    for (const char* n : names) g.AddObject(n);
    for (Object& o : g.objects) {
        o.sprite = 0;
        o.physics = true;
        o.shape = 1;  // a box of its four points, clockwise on screen
        o.shapePoints = {{0, 0}, {16, 0}, {16, 16}, {0, 16}};
        o.linearDamping = o.angularDamping = 0;
        o.restitution = 0;
        o.density = 1;
    }
    g.objects[kFloor].density = 0;
    g.objects[kFloor].shapePoints = {{0, 0}, {320, 0}, {320, 16}, {0, 16}};
    g.AddEvent(kCrate, 4, kFloor, ObjectEntryName(names[kCrate], "4", kFloor));
    const int r = g.AddRoom("room_physics", 640, 480);
    g.rooms[size_t(r)].speed = 60;
    g.rooms[size_t(r)].physicsWorld = true;
    g.rooms[size_t(r)].gravityY = 10.5f;  // truncated to 10
    g.rooms[size_t(r)].pixelsToMetres = 0.1f;
    g.AddInstance(r, kCrate, 100, 300);
    g.AddInstance(r, kFloor, 0, 400);
    g.AddInstance(r, kLoose, 200, 300);  // no collision events: falls through
    g.AddRoom("room_plain");
    return g;
}

class PhysicsRoom : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(game.loaded);
        Physics_InstallAssertHandler();
        StartFirstRoom();
        game.Take();
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) Run_Frame();
    }
    FakeTime time;
    Game game{PhysicsGame()};
};

TEST_F(PhysicsRoom, ThePlacedInstancesFallAndTheCrateLandsWithItsEvents) {
    CRoom* room = Room_Current();
    ASSERT_NE(room->m_physicsWorld, nullptr);
    EXPECT_EQ(room->m_physicsWorld->World()->GetGravity().y, 10.0f);
    EXPECT_EQ(room->m_physicsWorld->updateSpeed, 60);
    CInstance* crate = Instance_Lookup(100001);
    CInstance* loose = Instance_Lookup(100003);
    ASSERT_NE(Physics_ObjectOf(crate), nullptr);
    EXPECT_EQ(Physics_ObjectOf(crate)->body->GetType(), b2_dynamicBody);
    EXPECT_EQ(Physics_ObjectOf(Instance_Lookup(100002))->body->GetType(), b2_staticBody);
    // The template keeps a world of its own, without bodies.
    EXPECT_NE(Room_Template(0)->m_physicsWorld, room->m_physicsWorld);
    EXPECT_EQ(Room_Template(0)->m_physicsWorld->World()->GetBodyCount(), 0);
    Frames(150);
    EXPECT_NEAR(crate->y, 384, 0.5f);  // its 16 px on the floor's top at 400
    EXPECT_GT(loose->y, 420);
    // The crate's event with the floor, each frame it touches until it sleeps.
    size_t events = 0;
    for (const std::string& line : game.Take()) events += line.rfind("4.1 obj_crate obj_crate 100001", 0) == 0;
    EXPECT_GT(events, 10u);
}

TEST_F(PhysicsRoom, DestroyedInstancesAndLeftRoomsTakeTheirBodies) {
    CRoom* room = Room_Current();
    b2World* world = room->m_physicsWorld->World();
    EXPECT_EQ(world->GetBodyCount(), 3);
    Command_Destroy(Instance_Lookup(100003));
    Frames(1);
    EXPECT_EQ(Instance_Lookup(100003), nullptr);
    EXPECT_EQ(world->GetBodyCount(), 2);
    // New instances of physics objects get bodies too.
    CInstance* made = Command_Create(kCrate, 50, 50);
    ASSERT_NE(Physics_ObjectOf(made), nullptr);
    EXPECT_EQ(world->GetBodyCount(), 3);
    g_RoomRequest = 1;
    Frames(2);
    EXPECT_EQ(Room_Current()->m_physicsWorld, nullptr);
}

// A persistent crate and a plain object in a physics room, and two more
// physics rooms to carry the crate into: one without instances, one with a
// crate placed under the carried crate's id far from where it is carried.
enum : int { kCarried = 0, kPlainBox, kBall };
constexpr int32_t kCrateId = 100001, kPlainId = 100002;

qbw::GameData CarryGame() {
    using namespace qbw;
    GameData g;
    g.pageEntries.push_back(PageEntry{});
    g.sprites.push_back({.name = "spr_box", .frames = {0}});
    for (const char* n : {"obj_carried", "obj_plain", "obj_ball"}) g.AddObject(n);
    for (Object& o : g.objects) {
        o.sprite = 0;
        o.shape = 1;
        o.shapePoints = {{0, 0}, {16, 0}, {16, 16}, {0, 16}};
        o.density = 1;
    }
    g.objects[kCarried].physics = true;
    g.objects[kCarried].persistent = true;
    g.objects[kBall].physics = true;
    auto room = [&](const char* name) {
        const int r = g.AddRoom(name, 640, 480);
        g.rooms[size_t(r)].speed = 60;
        g.rooms[size_t(r)].physicsWorld = true;
        g.rooms[size_t(r)].gravityY = 10;
        g.rooms[size_t(r)].pixelsToMetres = 0.1f;
        return r;
    };
    const int first = room("room_start");
    g.AddInstance(first, kCarried, 100, 300);
    g.AddInstance(first, kPlainBox, 200, 300);
    room("room_empty");
    const int placed = room("room_placed");
    g.AddInstance(placed, kCarried, 400, 50);
    g.rooms[size_t(placed)].instances.back().id = kCrateId;
    return g;
}

class PhysicsCarry : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(game.loaded);
        Physics_InstallAssertHandler();
        StartFirstRoom();
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) Run_Frame();
    }
    static b2Vec2 BodyAt(CInstance* i) {
        const CPhysicsObject* p = Physics_ObjectOf(i);
        return p && p->body ? p->body->GetPosition() : b2Vec2(-1, -1);
    }
    FakeTime time;
    Game game{CarryGame()};
};

// instance_change drops the old object's body and makes the new object's:
// a crate changed into a plain object is left to its own motion, a plain
// object changed into a physics object falls.
TEST_F(PhysicsCarry, ChangingObjectDropsOrMakesTheBody) {
    b2World* world = Room_Current()->m_physicsWorld->World();
    CInstance* crate = Instance_Lookup(kCrateId);
    CInstance* plain = Instance_Lookup(kPlainId);
    ASSERT_NE(Physics_ObjectOf(crate), nullptr);
    ASSERT_EQ(Physics_ObjectOf(plain), nullptr);
    EXPECT_EQ(world->GetBodyCount(), 1);

    Command_ChangeInstance(crate, kPlainBox, false);
    EXPECT_EQ(Physics_ObjectOf(crate), nullptr);
    EXPECT_EQ(world->GetBodyCount(), 0);
    Command_ChangeInstance(plain, kBall, false);
    ASSERT_NE(Physics_ObjectOf(plain), nullptr);
    EXPECT_EQ(world->GetBodyCount(), 1);
    EXPECT_NEAR(BodyAt(plain).x, 20, 1e-4) << "made where the instance stands";
    EXPECT_NEAR(BodyAt(plain).y, 30, 1e-4);
    Frames(30);
    EXPECT_EQ(crate->y, 300) << "no body moves it";
    EXPECT_GT(plain->y, 310) << "its new body falls";
}

// A persistent crate carried into another physics room gets a body there,
// where it was carried, whether the room makes a new instance for it or
// copies it into a placed instance of the same id.
TEST_F(PhysicsCarry, ACarriedInstanceGetsItsBodyWhereItArrives) {
    for (const int target : {1, 2}) {
        SCOPED_TRACE(target == 1 ? "a new instance" : "the placed instance of its id");
        if (Room_CurrentIndex() != 0) {
            g_RoomRequest = 0;
            Frames(1);
        }
        CInstance* before = Instance_Lookup(kCrateId);
        ASSERT_NE(before, nullptr);
        before->SetPosition(100, 300);
        g_RoomRequest = target;
        Frames(1);
        ASSERT_EQ(Room_CurrentIndex(), target);
        b2World* world = Room_Current()->m_physicsWorld->World();
        CInstance* crate = Instance_Lookup(kCrateId);
        ASSERT_NE(crate, nullptr);
        ASSERT_NE(Physics_ObjectOf(crate), nullptr);
        EXPECT_EQ(world->GetBodyCount(), 1) << "the placed instance's first body went";
        EXPECT_NEAR(BodyAt(crate).x, 10, 1e-4);
        EXPECT_NEAR(BodyAt(crate).y, 30, 1e-4);
        Frames(30);
        EXPECT_NEAR(crate->x, 100, 0.01f);
        EXPECT_GT(crate->y, 310) << "gravity moves it";
    }
}

}  // namespace
}  // namespace roomtest
