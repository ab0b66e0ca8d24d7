// The registrar's list, instance creation, copying and destruction,
// activation, and the room and game builtins.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "library/builtin_call.h"
#include "room/game_builtin_call.h"
#include "run/room_run_fixture.h"
#include "runner/collision/instance_queries.h"
#include "runner/core/console.h"
#include "runner/room/game_builtins.h"
#include "runner/room/room_commands.h"

namespace gametest {
namespace {

// Checks the registered builtins through their effects: instance fields, the room's lists, the
// pending queues, the room request and the reports. Creating, marking and flagging show at once,
// while moves between the room's lists wait for UpdateActiveLists and marked instances stay until
// RemoveMarkedInstances. The tests therefore look both before and after those calls, and their
// order matters. Most work on the small Room fixture; the destroy event and the room requests need
// a loaded game with its own rooms and events.
constexpr double kAll = -3, kSelf = -1, kUndefinedKind = VALUE_UNDEFINED;

TEST(GameBuiltins, RegistersTheNinetyFourNamesInOrder) {
    static const char* const names[] = {
        "move_random", "place_free", "place_empty", "place_meeting", "place_snapped", "move_snap", "move_towards_point",
        "move_contact", "move_contact_solid", "move_contact_all", "move_outside_solid", "move_outside_all", "move_bounce",
        "move_bounce_solid", "move_bounce_all", "move_wrap", "motion_set", "motion_add", "distance_to_point",
        "distance_to_object", "path_start", "path_end", "mp_linear_step", "mp_linear_path", "mp_linear_step_object",
        "mp_linear_path_object", "mp_potential_settings", "mp_potential_step", "mp_potential_path",
        "mp_potential_step_object", "mp_potential_path_object", "mp_grid_create", "mp_grid_destroy", "mp_grid_clear_all",
        "mp_grid_clear_cell", "mp_grid_clear_rectangle", "mp_grid_add_cell", "mp_grid_get_cell", "mp_grid_add_rectangle",
        "mp_grid_add_instances", "mp_grid_path", "mp_grid_draw", "mp_grid_to_ds_grid", "collision_point",
        "collision_rectangle", "collision_circle", "collision_ellipse", "collision_line", "instance_find",
        "instance_exists", "instance_number", "instance_position", "instance_nearest", "instance_furthest",
        "instance_place", "instance_create", "instance_create_depth", "instance_create_layer", "instance_copy",
        "instance_change", "instance_destroy", "instance_sprite", "position_empty", "position_meeting",
        "position_destroy", "position_change", "instance_id_get", "instance_deactivate_all",
        "instance_deactivate_object", "instance_deactivate_region", "instance_activate_all", "instance_activate_object",
        "instance_activate_region", "room_goto", "room_goto_previous", "room_goto_next", "room_previous", "room_next",
        "room_restart", "game_end", "game_restart", "game_load", "game_save", "game_save_buffer", "game_load_buffer",
        "transition_define", "transition_exists", "sleep", "point_in_rectangle", "point_in_triangle", "point_in_circle",
        "rectangle_in_rectangle", "rectangle_in_triangle", "rectangle_in_circle",
    };
    static_assert(sizeof names / sizeof names[0] == 94);
    // Emptying the table first makes the records start at 0, whatever earlier tests registered.
    Function_Free();
    Game_RegisterFunctions();
    ASSERT_EQ(Function_Count(), 94);
    for (int k = 0; k < 94; ++k) {
        const BuiltinFunctionRecord* r = Function_Record(k);
        ASSERT_NE(r, nullptr);
        EXPECT_STREQ(r->name, names[k]);
        const std::string n = names[k];
        // rfind(prefix, 0) == 0 is a starts-with test. By this rule mp_linear_path and
        // mp_potential_path_object are flagged, while mp_linear_step and mp_potential_settings are
        // not; path_start is not either, as it lacks the mp_ prefix.
        const bool flagged = n.rfind("transition_", 0) == 0 || n.rfind("point_in_", 0) == 0 ||
                             n.rfind("rectangle_in_", 0) == 0 || n.rfind("mp_grid_", 0) == 0 ||
                             (n.rfind("mp_", 0) == 0 && n.find("_path") != std::string::npos);
        EXPECT_EQ(r->flag != 0, flagged) << n;
    }
    EXPECT_EQ(Function_Record(0)->argumentCount, 2);
    // The last record is rectangle_in_circle: four numbers for the rectangle and three for the
    // circle.
    EXPECT_EQ(Function_Record(93)->argumentCount, 7);
    // Leaves the table empty; the next Index call misses place_meeting and registers everything
    // again.
    Function_Free();
}

TEST(GameBuiltins, UnavailableBuiltinsNeverSucceed) {
    Room r;
    CInstance* self = r.Put(0, 0, 0);
    for (const char* name : {"game_save_buffer", "game_load_buffer"}) {
        EXPECT_EQ(CallFull(self, nullptr, name, {0}).kind, uint32_t(kUndefinedKind)) << name;
    }
    // The file forms read their name as a text: a number is the reader's fatal report.
    for (const char* name : {"game_save", "game_load"}) {
        Result result;
        // The result is assigned inside the lambda, so if the fatal report cuts the call short it
        // keeps its default, which is undefined as well.
        const libtest::Reported report = libtest::ReportOf([&] { result = CallFull(self, nullptr, name, {0}); });
        EXPECT_EQ(report.message, std::string(name) + " argument 1 incorrect type (0) expecting a String (ZZGS)");
        EXPECT_TRUE(report.fatal) << name;
        EXPECT_EQ(result.kind, uint32_t(kUndefinedKind)) << name;
    }
    EXPECT_EQ(Call(self, "instance_create_layer", {0, 0, 1, 0}), -1);
    // Only the instance from Put is counted, so the instance_create_layer call above left nothing
    // behind in the room.
    EXPECT_EQ(Call(nullptr, "instance_number", {kAll}), 1);
    EXPECT_EQ(Call(self, "transition_define", {1, 2}), -1);
    EXPECT_EQ(Call(self, "transition_exists", {}), -1);
}

TEST(GameBuiltins, CreateCopyChangeAndDestroy) {
    Room r;
    CInstance* self = r.Put(0, 12, 34);
    self->SetHspeed(3);
    const double made = Call(self, "instance_create", {5, 6, 1});
    CInstance* m = Instance_Lookup(int(made));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->object_index, 1);
    EXPECT_EQ(m->x, 5.0f);
    EXPECT_EQ(m->created, 1);
    const double deep = Call(self, "instance_create_depth", {1, 2, -7, 2});
    ASSERT_NE(Instance_Lookup(int(deep)), nullptr);
    EXPECT_EQ(Instance_Lookup(int(deep))->depth, -7.0f);
    // Ids are handed out in sequence, so the instance made right after deep gets the next number.
    EXPECT_EQ(Instance_CreateAt(1, 1, 0), int(deep) + 1);

    double failed = 0;
    // A missing object is reported without being fatal, so the call still returns and failed
    // becomes -1.
    const libtest::Reported report = libtest::ReportOf([&] { failed = Call(self, "instance_create", {0, 0, 42}); });
    EXPECT_EQ(failed, -1);
    EXPECT_NE(report.message.find("Creating instance for non-existing object: 42"), std::string::npos) << report.message;
    EXPECT_FALSE(report.fatal);
    EXPECT_EQ(Instance_CreateAt(0, 0, 42), -1);

    const double copy = Call(self, "instance_copy", {0});
    CInstance* c = Instance_Lookup(int(copy));
    ASSERT_NE(c, nullptr);
    EXPECT_NE(c, self);
    // The copy takes over position, speed and object but gets a fresh id, higher than those given
    // out before it.
    EXPECT_GT(copy, deep);
    EXPECT_EQ(c->x, 12.0f);
    EXPECT_EQ(c->y, 34.0f);
    EXPECT_EQ(c->hspeed, 3.0f);
    EXPECT_EQ(c->object_index, 0);

    // -1 keeps the sprite, which the copy took from self; 99 is reported and also leaves it
    // unchanged.
    Call(c, "instance_sprite", {-1});
    EXPECT_EQ(c->sprite_index, r.box);
    const libtest::Reported noSprite = libtest::ReportOf([&] { Call(c, "instance_sprite", {99}); });
    EXPECT_NE(noSprite.message.find("Setting instance to non-existing sprite: 99"), std::string::npos) << noSprite.message;
    EXPECT_EQ(c->sprite_index, r.box);
    const int other = r.AddSprite({0, 0, 3, 3}, 0, 0);
    Call(c, "instance_sprite", {double(other)});
    EXPECT_EQ(c->sprite_index, other);
    Call(c, "instance_change", {2, 0});
    EXPECT_EQ(c->object_index, 2);
    Call(c, "instance_destroy", {});
    // Destroying only marks the instance. The pointer stays readable here because nothing in this
    // test removes marked instances from the room.
    EXPECT_EQ(c->marked, 1);
    Instance_DestroySelf(m);
    EXPECT_EQ(m->marked, 1);
    // A marked instance no longer exists for lookups by id, even though it is still in the room.
    EXPECT_EQ(Instance_Exists(nullptr, nullptr, int(made)), false);
    EXPECT_EQ(Instance_Exists(self, nullptr, -1), true);

    // position_destroy and position_change act on every instance at the point.
    CInstance* p = r.Put(0, 200, 200);
    // p covers 200 to 215 on both axes and q covers 205 to 220, so the point (210, 210) lies in
    // both boxes.
    CInstance* q = r.Put(1, 205, 205);
    Call(nullptr, "position_change", {210, 210, 2, 0});
    EXPECT_EQ(p->object_index, 2);
    EXPECT_EQ(q->object_index, 2);
    p->SetSpriteIndex(r.box);  // the change took the new object's sprite (none)
    q->SetSpriteIndex(r.box);
    Call(nullptr, "position_destroy", {210, 210});
    EXPECT_EQ(p->marked, 1);
    EXPECT_EQ(q->marked, 1);
    // self stands at (12, 34), far from the point, and must not be touched.
    EXPECT_EQ(self->marked, 0);
}

TEST(GameBuiltins, ScriptObjectsGiveTheInstanceItself) {
    Room r;
    g_Header.scriptObjects = true;  // the fixture restores it
    const Result made = CallFull(nullptr, nullptr, "instance_create", {1, 2, 1});
    ASSERT_EQ(made.kind, uint32_t(VALUE_OBJECT));
    // instance_nearest still answers with an id in this mode, which gives a second way to reach
    // the instance just created.
    CInstance* found = Instance_Lookup(int(Call(nullptr, "instance_nearest", {1, 2, 1})));
    ASSERT_NE(found, nullptr);
    RValue probe{};
    // made.value holds pointer bits in a double. Copying the bytes back into an RValue recovers
    // the pointer, where a numeric conversion would destroy it.
    std::memcpy(&probe.val, &made.value, sizeof probe.val);
    // The cast gives the address of the base part, which is what pObj holds and which may differ
    // from the address of the CInstance.
    EXPECT_EQ(probe.pObj, static_cast<ZZObjectBase*>(found));
    EXPECT_EQ(CallFull(nullptr, nullptr, "instance_find", {1, 0}).kind, uint32_t(VALUE_OBJECT));
    // Only one instance of object 1 exists, so index 3 finds none and the answer is the plain
    // number -4, not an object.
    EXPECT_EQ(CallFull(nullptr, nullptr, "instance_find", {1, 3}).value, -4);
    const Result failed = CallFull(nullptr, nullptr, "instance_create", {1, 2, 77});
    EXPECT_EQ(failed.kind, uint32_t(VALUE_REAL));
    EXPECT_EQ(failed.value, -1);
}

// The instances on a pending list, holes left by destroyed ones skipped.
std::vector<CInstance*> Queued(const PendingInstances& list) {
    std::vector<CInstance*> out;
    // count includes the holes, so the returned vector can be shorter than list.count.
    for (int k = 0; k < list.count; ++k) {
        if (list.items[k]) out.push_back(list.items[k]);
    }
    return out;
}

// An instance destroyed while queued leaves the queues and the list it is on;
// the others stay queued once each, in their order, however often they are
// queued again.
TEST(GameBuiltins, AnInstanceDestroyedWhileQueuedLeavesTheOthersQueuedOnce) {
    Room r;
    CInstance* a = r.Put(0, 0, 0);
    CInstance* b = r.Put(1, 0, 0);
    CInstance* c = r.Put(2, 0, 0);
    CInstance* d = r.Put(0, 100, 100);
    // With notme 0 and no self nothing is spared, so all four are flagged and queued in creation
    // order.
    Call(nullptr, "instance_deactivate_all", {0});
    ASSERT_EQ(Queued(Instance_PendingReactivated()), (std::vector<CInstance*>{a, b, c, d}));
    // Deactivated during the stage, it is still on the active list it leaves.
    Command_Destroy(a);
    // Takes a off the active list and out of the queue. The other three are flagged but stay on
    // the active list, so the deactivated list is still empty.
    r.room->RemoveMarkedInstances();
    EXPECT_EQ(r.room->m_active.count, 3);
    EXPECT_EQ(r.room->m_deactivated.count, 0);
    EXPECT_EQ(r.room->m_active.first, b);
    EXPECT_EQ(Queued(Instance_PendingReactivated()), (std::vector<CInstance*>{b, c, d}));
    Call(nullptr, "instance_deactivate_all", {0});
    Call(nullptr, "instance_activate_all", {});
    // Deactivating and activating again adds no second entries; b, c and d keep the places they
    // already had.
    EXPECT_EQ(Queued(Instance_PendingReactivated()), (std::vector<CInstance*>{b, c, d}));
    // The flags as they stand now decide the list: the last call activated all three, so they
    // remain active.
    UpdateActiveLists();
    EXPECT_EQ(r.room->m_active.count, 3);

    // Changed twice in one stage, an instance counts once under its new object;
    // one destroyed before the lists catch up counts no more.
    Command_ChangeInstance(d, 1, false);
    Command_ChangeInstance(d, 2, false);
    Command_ChangeInstance(b, 2, false);
    // d went from object 0 to 1 to 2 and has one entry, placed before b because it was changed
    // first.
    EXPECT_EQ(Queued(Instance_PendingChanged()), (std::vector<CInstance*>{d, b}));
    // c is already listed under object 2; d and b are counted from the pending changes.
    EXPECT_EQ(Call(nullptr, "instance_number", {2}), 3);  // c, d and b
    Command_Destroy(b);
    r.room->RemoveMarkedInstances();
    EXPECT_EQ(Queued(Instance_PendingChanged()), (std::vector<CInstance*>{d}));
    // With b gone, c from the list and d from the queue remain.
    EXPECT_EQ(Call(nullptr, "instance_number", {2}), 2);
    UpdateActiveLists();
    // The same count after the update shows that d moved from the queue to the list without being
    // counted twice.
    EXPECT_EQ(Call(nullptr, "instance_number", {2}), 2);
    // a was destroyed and d changed its object, so object 0 has no instances left.
    EXPECT_EQ(Call(nullptr, "instance_number", {0}), 0);
}

TEST(GameBuiltins, ActivationFlagsAtOnceAndListsAfterTheStage) {
    Room r;
    CInstance* a = r.Put(0, 0, 0);
    CInstance* b = r.Put(1, 0, 0);
    CInstance* c = r.Put(2, 0, 0);
    CInstance* d = r.Put(0, 100, 100);
    // Object 1 takes in its child, object 2, so both b and c are deactivated.
    Call(a, "instance_deactivate_object", {1});
    EXPECT_TRUE(b->deactivated && c->deactivated);
    // The flag alone hides them, before the lists have been updated.
    EXPECT_EQ(Call(nullptr, "instance_exists", {1}), 0);
    UpdateActiveLists();
    EXPECT_EQ(r.room->m_deactivated.count, 2);
    Call(a, "instance_activate_object", {1});
    // Reactivated but not yet back on the lists: it exists already.
    EXPECT_EQ(r.room->m_deactivated.count, 2);
    EXPECT_EQ(Call(nullptr, "instance_exists", {1}), 1);
    EXPECT_EQ(Call(nullptr, "instance_exists", {2}), 1);
    UpdateActiveLists();
    EXPECT_EQ(r.room->m_active.count, 4);

    // Every instance is queued once however often it is deactivated.
    Call(a, "instance_deactivate_all", {0});
    Call(a, "instance_deactivate_all", {0});
    // Uses count rather than Queued, so that a repeated entry or a hole would show up as well.
    EXPECT_EQ(Instance_PendingReactivated().count, 4);
    Call(a, "instance_activate_all", {});
    EXPECT_EQ(Instance_PendingReactivated().count, 4);
    UpdateActiveLists();
    EXPECT_EQ(Instance_PendingReactivated().count, 0);
    EXPECT_EQ(r.room->m_active.count, 4);

    // A region, keeping self with notme.
    Call(a, "instance_deactivate_region", {0, 0, 50, 50, 1, 1});
    EXPECT_FALSE(a->deactivated);
    EXPECT_TRUE(b->deactivated && c->deactivated);
    EXPECT_FALSE(d->deactivated);
    Call(a, "instance_activate_region", {0, 0, 50, 50, 1});
    EXPECT_FALSE(b->deactivated || c->deactivated);
    // Outside this time: d goes, and a stays because it is inside, not because of notme, which is
    // 0.
    Call(a, "instance_deactivate_region", {0, 0, 50, 50, 0, 0});
    EXPECT_TRUE(d->deactivated);
    EXPECT_FALSE(a->deactivated);
    // Inside without notme: now self is deactivated too.
    Call(a, "instance_deactivate_region", {0, 0, 50, 50, 1, 0});
    EXPECT_TRUE(a->deactivated);
    // An instance id as target reaches just that instance, although the caller itself is
    // deactivated.
    Call(a, "instance_activate_object", {double(d->id)});
    EXPECT_FALSE(d->deactivated);
    // A deactivated instance can bring itself back by naming self.
    Call(a, "instance_activate_object", {kSelf});
    EXPECT_FALSE(a->deactivated);
    // A box that only touches the region is not outside it.
    Call(a, "instance_activate_all", {});
    // d's box now starts at 50, exactly on the edge of the region, and that contact is enough to
    // keep it.
    d->SetPosition(50, 50);
    Call(nullptr, "instance_deactivate_region", {0, 0, 50, 50, 0, 0});
    EXPECT_FALSE(d->deactivated);
    UpdateActiveLists();
}

TEST(GameBuiltins, InstanceNumberOfSelfInItsDestroyEvent) {
    qbw::GameData data = roomtest::Game::Make();
    // Gives the plain object a destroy event, event 1 with subtype 0. The hook below is keyed by
    // the same object and numbers.
    data.AddEvent(roomtest::kPlain, 1, 0, qbw::ObjectEntryName("obj_plain", "1", 0));
    roomtest::Game game(data);
    ASSERT_TRUE(game.loaded);
    roomtest::FakeTime time;
    StartFirstRoom();
    // Starts at -1, a value that fails the check below if the hook never runs.
    double during = -1;
    game.hooks[{roomtest::kPlain, 1, 0}] = [&](CInstance* self) { during = Call(self, "instance_number", {kSelf}); };
    CInstance* plain = Instance_Lookup(int(Call(nullptr, "instance_find", {roomtest::kPlain, 0})));
    ASSERT_NE(plain, nullptr);
    Call(plain, "instance_destroy", {});
    // While its destroy event runs the instance still counts as one; once instance_destroy has
    // returned it counts as none.
    EXPECT_EQ(during, 1);
    EXPECT_EQ(Call(plain, "instance_number", {kSelf}), 0);

    // instance_copy with the create event.
    CInstance* keeper = Instance_Lookup(int(Call(nullptr, "instance_find", {roomtest::kKeeper, 0})));
    ASSERT_NE(keeper, nullptr);
    // Throws away the events traced so far, so that the next Take returns only what the copy
    // causes.
    game.Take();
    const double copy = Call(keeper, "instance_copy", {1});
    const auto trace = game.Take();
    ASSERT_EQ(trace.size(), 1u);
    // The trace ends in the id of the copy, so its create event ran on the new instance and not on
    // keeper.
    EXPECT_EQ(trace[0], "0.0 obj_keeper obj_keeper " + std::to_string(int(copy)));

    // Rooms: the order is room_first, room_second.
    struct Case {
        const char* name;
        double room, want;
    } const rooms[] = {{"room_previous", 0, -1}, {"room_previous", 1, 0}, {"room_previous", 9, -1},
                       {"room_next", 0, 1},      {"room_next", 1, -1},     {"room_next", -1, -1}};
    for (const Case& c : rooms) EXPECT_EQ(Call(nullptr, c.name, {c.room}), c.want) << c.name << " " << c.room;
    Room_GotoNextRequest();
    // Requests are only stored here. No switch runs between them, so room 0 stays current and each
    // request replaces the one before.
    EXPECT_EQ(g_RoomRequest, 1);
    Call(nullptr, "room_restart", {});
    // The current room is still 0, so restarting asks for 0 and not for the room 1 requested
    // before.
    EXPECT_EQ(g_RoomRequest, 0);
    Call(nullptr, "game_restart", {});
    EXPECT_EQ(g_RoomRequest, -200);
    Game_EndRequest();
    EXPECT_EQ(g_RoomRequest, -100);
    Call(nullptr, "room_goto", {1});
    // A later room_goto replaces even the pending request to end the game.
    EXPECT_EQ(g_RoomRequest, 1);
}

int64_t g_fakeNow = 0;

TEST(GameBuiltins, SleepIsCappedAtThreeSeconds) {
    // Every reading moves the clock on by one microsecond, so a loop that polls the time always
    // reaches its end without real waiting.
    Timing_SetClock([] { return g_fakeNow += 1; });
    Timing_SetSleep([](int64_t micros) { g_fakeNow += micros; });
    struct Case {
        double millis;
        // Input is in milliseconds and the wait in microseconds: 5 gives 5000, while 5000 would
        // give 5000000 and is cut to 3000000. Zero and negative input do not wait.
        int64_t want;
    } const cases[] = {{5000, 3000000}, {5, 5000}, {0, 0}, {-4, 0}};
    for (const Case& c : cases) {
        const int64_t before = g_fakeNow;
        const Result r = CallFull(nullptr, nullptr, "sleep", {c.millis});
        const int64_t waited = g_fakeNow - before;
        EXPECT_GE(waited, c.want) << c.millis;
        // The 20 microseconds of slack cover the clock readings, as each one adds to the time
        // measured.
        EXPECT_LE(waited, c.want + 20) << c.millis;
        EXPECT_EQ(r.kind, uint32_t(kUndefinedKind));
    }
    // Takes the fake clock and sleep out again, so that later tests do not run on g_fakeNow.
    Timing_SetClock(nullptr);
    Timing_SetSleep(nullptr);
}

}  // namespace
}  // namespace gametest
