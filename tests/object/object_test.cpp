// Objects from the OBJT chunk across header versions, the object table,
// event lookup through both parent chains, the room-change filter, the game
// speed builtins and room templates from their records.
#include <gtest/gtest.h>

#include <string>

#include <cstring>

#include "run/room_run_fixture.h"
#include "runner/core/value.h"

namespace roomtest {
namespace {

qbw::GameData Objects(int version) {
    qbw::GameData g;
    g.header.bytecodeVersion = uint8_t(version);
    g.AddObject("obj_a");
    g.objects[0].sprite = int32_t(0x80000003u);  // the marker bit over index 3
    g.objects[0].solid = true;
    g.objects[0].depth = -7;
    g.objects[0].physics = true;
    g.objects[0].friction = 0.9f;
    g.objects[0].kinematic = true;
    g.objects[0].shapePoints = {{1, 2}, {3, 4}};
    for (int n : {2, 1, 0}) g.AddEvent(0, 3, n, qbw::ObjectEntryName("obj_a", "Step", n));
    g.AddObject("gap");
    g.objects[1].absent = true;
    g.AddObject("obj_a");  // a second object of the same name
    g.objects[2].sprite = -1;
    return g;
}

TEST(ObjectLoad, EntriesAcrossHeaderVersions) {
    struct Case {
        int version;
        bool physics;
        float friction;
        bool kinematic;
        int points;
    };
    for (const Case c : {Case{5, false, 0.0f, false, 0}, Case{8, true, 0.2f, false, 2}, Case{15, true, 0.9f, true, 2}}) {
        g_ObjectMarkerFlag = false;
        Game game(Objects(c.version));
        ASSERT_TRUE(game.loaded) << c.version;
        const CObject* a = Object_Data(0);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->m_spriteIndex, 3);
        EXPECT_TRUE(g_ObjectMarkerFlag);
        EXPECT_EQ(a->m_flags, OBJECT_SOLID | OBJECT_VISIBLE | OBJECT_COLLISIONS);
        EXPECT_EQ(a->m_depth, -7);
        EXPECT_EQ(bool(a->m_usesPhysics), c.physics) << c.version;
        EXPECT_FLOAT_EQ(a->m_friction, c.friction) << c.version;
        EXPECT_EQ(bool(a->m_kinematic), c.kinematic) << c.version;
        ASSERT_EQ(a->m_pointCount, c.points) << c.version;
        if (c.points) {
            EXPECT_EQ(a->m_points[3], 4.0f);
        }
        for (int n = 0; n < 3; ++n) EXPECT_NE(a->GetEvent(3, n), nullptr) << n;
        EXPECT_EQ(a->GetEvent(3, 3), nullptr);
        EXPECT_FALSE(Object_Exists(1));
        EXPECT_STREQ(Object_Name(1), "<undefined>");
        EXPECT_EQ(Object_Data(2)->m_spriteIndex, -1);  // all ones stays -1
        EXPECT_EQ(Object_Count(), 3);
    }
}

TEST(ObjectTable, FindAddAndDescendants) {
    Game game(Objects(15));
    EXPECT_EQ(Object_Find("obj_a"), 0);  // the first in table order
    EXPECT_EQ(Object_Find("OBJ_A"), -1);
    EXPECT_EQ(Object_Add(), 3);
    EXPECT_STREQ(Object_Name(3), "__newobject3");
    EXPECT_EQ(Object_Add(), 4);
    CObject* a = Object_Data(0);
    EXPECT_FALSE(a->IsDescendantOf(0));
    // A parent cycle made at run time ends every walk.
    a->m_parentIndex = 2;
    Object_Data(2)->m_parentIndex = 0;
    Object_ResolveParents();
    EXPECT_TRUE(a->IsDescendantOf(0));
    EXPECT_EQ(Object_Data(2)->FindEvent(3, 0), a->GetEvent(3, 0));
    EXPECT_EQ(Object_Data(2)->FindEvent(5, 0), nullptr);
    Object_BuildEventLists();
}

// Indices far past the first 65,536 are found and deleted as the low ones
// are; an object put in again under a present index replaces the old one.
TEST(ObjectTable, LargeIndicesAndReplacement) {
    Object_Init();
    for (const int index : {0, 70000, 200000}) {
        CObject* o = new CObject(index);
        o->SetName(("obj_" + std::to_string(index)).c_str());
        Object_Insert(o);
        EXPECT_EQ(Object_Data(index), o);
    }
    EXPECT_EQ(Object_Count(), 200001);
    EXPECT_EQ(Object_Data(69999), nullptr);
    EXPECT_EQ(Object_Find("obj_200000"), 200000);
    CObject* again = new CObject(70000);
    again->SetName("obj_again");
    Object_Insert(again);
    EXPECT_EQ(Object_Data(70000), again);
    EXPECT_EQ(Object_Find("obj_70000"), -1) << "the old object is gone";
    EXPECT_EQ(Object_Find("obj_again"), 70000);
    int walked = 0;
    Object_ForEach([&](CObject*) { ++walked; });
    EXPECT_EQ(walked, 3);
    EXPECT_TRUE(Object_Delete(200000));
    EXPECT_EQ(Object_Data(200000), nullptr);
    EXPECT_EQ(Object_Find("obj_200000"), -1);
    Object_FreeAll();
}

TEST(EventLookup, CollisionsWalkBothParentChains) {
    qbw::GameData g;
    g.AddObject("obj_a");
    g.AddObject("obj_p");
    g.AddObject("obj_d", 1);
    g.AddObject("obj_e", 2);
    g.AddObject("obj_b", 0);
    g.AddEvent(0, 4, 1, "qbl_Object_obj_a_Collision_obj_p");
    g.AddEvent(0, 4, 3, "qbl_Object_obj_a_Collision_obj_e");
    Game game(g);
    ASSERT_TRUE(game.loaded);
    int owner = -1;
    CObject* a = Object_Data(0);
    // Against a descendant of P: A's event for P.
    EXPECT_EQ(Event_Lookup(a, 4, 2, &owner), a->GetEvent(4, 1));
    EXPECT_EQ(owner, 0);
    // Declared for the descendant itself: that one wins.
    EXPECT_EQ(Event_Lookup(a, 4, 3, &owner), a->GetEvent(4, 3));
    // B inherits A's events, and its owner is A.
    EXPECT_EQ(Event_Lookup(Object_Data(4), 4, 2, &owner), a->GetEvent(4, 1));
    EXPECT_EQ(owner, 0);
    EXPECT_EQ(Event_Lookup(Object_Data(1), 4, 0, &owner), nullptr);
    Object_BuildEventLists();
    ASSERT_EQ(CollisionPair_Count(), 4);  // A and B, each with P and E
    EXPECT_TRUE(Object_Data(1)->m_flags & OBJECT_COLLISION_EVENTS);
}

// The event lists and collision pairs hold exactly what each object's own
// chain walk finds, in object order, for chains that end and for a loop made
// at run time.
TEST(EventLists, HoldWhatEachObjectsChainWalkFinds) {
    qbw::GameData g;
    g.AddObject("obj_root");
    g.AddObject("obj_mid", 0);
    g.AddObject("obj_leaf", 1);
    g.AddObject("obj_alone");
    g.AddObject("obj_twig", 1);
    g.AddEvent(0, 3, 0, "qbl_Object_obj_root_Step_0");
    g.AddEvent(1, 3, 2, "qbl_Object_obj_mid_Step_2");
    g.AddEvent(3, 3, 0, "qbl_Object_obj_alone_Step_0");
    g.AddEvent(4, 0, 0, "qbl_Object_obj_twig_Create_0");
    g.AddEvent(1, 4, 3, "qbl_Object_obj_mid_Collision_obj_alone");
    g.AddEvent(3, 4, 0, "qbl_Object_obj_alone_Collision_obj_root");
    Game game(g);
    ASSERT_TRUE(game.loaded);
    auto expectListsMatch = [](const char* when) {
        Object_BuildEventLists();
        for (int type : {0, 3}) {
            for (int number = 0; number < 3; ++number) {
                std::vector<int32_t> walked, listed;
                Object_ForEach([&](CObject* o) {
                    if (o->FindEvent(type, number)) walked.push_back(o->m_index);
                });
                const EventList& l = EventList_Get(type, number);
                listed.assign(l.objects, l.objects + l.count);
                EXPECT_EQ(listed, walked) << when << ": type " << type << " number " << number;
            }
        }
        std::vector<std::pair<int32_t, int32_t>> pairs, walked;
        for (int i = 0; i < CollisionPair_Count(); ++i) pairs.emplace_back(CollisionPair_Items()[i].first, CollisionPair_Items()[i].second);
        Object_ForEach([&](CObject* a) {
            for (int b = 0; b < Object_Count(); ++b) {
                const auto seen = [&](int32_t x, int32_t y) {
                    for (const auto& p : walked) {
                        if (p.first == x && p.second == y) return true;
                    }
                    return false;
                };
                if (a->FindEvent(4, b) && !seen(std::min(a->m_index, b), std::max(a->m_index, b))) walked.emplace_back(a->m_index, b);
            }
        });
        EXPECT_EQ(pairs, walked) << when;
    };
    expectListsMatch("chains that end");
    EXPECT_EQ(EventList_Get(3, 0).count, 5);
    EXPECT_EQ(EventList_Get(3, 2).count, 3);  // mid, leaf, twig

    // A loop made by a script: root's parent becomes leaf.
    Object_Data(0)->m_parentIndex = 2;
    Object_ResolveParents();
    expectListsMatch("a loop");
    EXPECT_EQ(EventList_Get(3, 2).count, 4);  // root now reaches mid through leaf
}

TEST(EventFilter, PendingRoomChangeLetsOnlyPersistentCreateDestroyAlarmOther) {
    Game game;
    ASSERT_TRUE(game.loaded);
    StartFirstRoom();
    game.Take();
    CInstance* keeper = Instance_Lookup(100004);
    CInstance* plain = Instance_Lookup(100002);
    g_RoomRequest = 1;
    Instance_PerformEvent(plain, plain, 3, 0);
    Instance_PerformEvent(keeper, keeper, 3, 0);
    Instance_PerformEvent(keeper, keeper, 0, 0);
    Instance_PerformEventAll(7, 4);
    const Trace expected = {"0.0 obj_keeper obj_keeper 100004"};
    EXPECT_EQ(game.Take(), expected);
    g_RoomRequest = -1;
}

TEST(GameSpeed, SetAndGet) {
    const CFrameClock saved = g_GameSpeedClock;
    RValue args[2] = {};
    RValue result{};
    auto set = [&](double value, int unit) {
        RValue_SetReal(&args[0], value);
        RValue_SetReal(&args[1], unit);
        F_GameSetSpeed(&result, nullptr, nullptr, 2, args);
    };
    auto get = [&](int unit) {
        RValue_SetReal(&args[0], unit);
        F_GameGetSpeed(&result, nullptr, nullptr, 1, args);
        return result.val;
    };
    set(60, 0);
    EXPECT_DOUBLE_EQ(get(0), 60);
    EXPECT_NEAR(get(1), 16666.666666, 1e-5);
    set(-1, 0);  // only reported
    EXPECT_DOUBLE_EQ(get(0), 60);
    set(20000, 1);
    EXPECT_DOUBLE_EQ(get(0), 50);
    set(0, 1);
    EXPECT_DOUBLE_EQ(get(0), 0);
    g_GameSpeedClock = saved;
}

TEST(RoomTemplate, FromItsRecord) {
    qbw::GameData g = Game::Make();
    g.rooms[0].gravityY = 10.5f;
    g.rooms[0].instances.push_back({.x = 5, .y = 5, .object = -1, .id = 100100});
    g.rooms[0].speed = 45;
    Game game(g);
    ASSERT_TRUE(game.loaded);
    const CRoom* t = Room_Template(0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->m_gravityY, 10);
    EXPECT_EQ(t->m_speed, 45);
    EXPECT_STREQ(t->m_name, "room_first");
    EXPECT_NE(t->m_code, nullptr);
    StartFirstRoom();
    EXPECT_EQ(Instance_Lookup(100100), nullptr);  // a negative object index is skipped
    EXPECT_EQ(Room_Current()->m_active.count, 4);
}

}  // namespace
}  // namespace roomtest

namespace roomtest {
namespace {

// Events are resolved once per object and kept: a parent changed at run time,
// or an ancestor's events cleared, must reach the next call.
TEST(EventLookup, ResolvedEventsFollowParentAndEventChanges) {
    Game game;
    ASSERT_TRUE(game.loaded);
    StartFirstRoom();
    CInstance* plain = Instance_Lookup(100002);
    ASSERT_NE(plain, nullptr);
    ASSERT_EQ(plain->object_index, kPlain);
    game.Take();
    Instance_PerformEvent(plain, plain, 3, 2);
    EXPECT_TRUE(game.Take().empty());
    Object_Data(kPlain)->m_parentIndex = kGrand;
    Object_ResolveParents();
    Instance_PerformEvent(plain, plain, 3, 2);
    EXPECT_EQ(game.Take(), std::vector<std::string>{"3.2 obj_grand obj_plain 100002"});
    Object_Data(kGrand)->Clear();
    Instance_PerformEvent(plain, plain, 3, 2);
    EXPECT_TRUE(game.Take().empty());
}

}  // namespace
}  // namespace roomtest
