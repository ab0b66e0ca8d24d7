// The narrowed `with` loops over the units: they act on exactly the members
// the plain loop's body acts on, in the plain order, also when the body moves
// units or changes variables under the loop; and whole rooms of pushing,
// stacking and carrying blocks step alike with them and with the plain loops.
// Blocks are 32 x 32 with their origin at 16, 16: a block at x spans
// x - 16 .. x + 15.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <random>
#include <string>
#include <vector>

#include "game/game_harness.h"
#include "game/qbl.h"
#include "runner/core/function_registry.h"
#include "runner/core/value.h"
#include "runner/object/instance.h"
#include "runner/room/instance_changes.h"
#include "runner/room/live_rooms.h"
#include "runner/room/room.h"

namespace {

using game_test::GameRoom;

// Narrowing set for one test, and on again after it.
struct NarrowingAs {
    explicit NarrowingAs(bool on) { qbl::SetNarrowing(on); }
    ~NarrowingAs() { qbl::SetNarrowing(true); }
};

bool Meets(CInstance* i, const qbl::Area& a) {
    if (i->bboxDirty) i->Compute_BoundingBox(true);
    return i->bbox_right >= a.left && i->bbox_left <= a.right && i->bbox_bottom >= a.top && i->bbox_top <= a.bottom;
}

struct Move {
    int unit;
    int x;
};

struct NearCase {
    const char* name;
    std::vector<Move> moves;  // made when unit 18 comes up
    int stopAfter;            // the body breaks after this many acts (0: never)
    std::vector<int> acted;   // units, in the order the body acts on them
};

// Twenty blocks in a row far apart, but for units 0, 1 and 18 overlapping at
// the left and unit 5 just clear of unit 0; the area is unit 0's box. The
// loop runs last made first, so unit 18 comes up first.
TEST(NarrowedLoops, NearLoopActsOnWhatMeetsTheAreaWhenItComesUp) {
    const NearCase cases[] = {
        {"nothing moves", {}, 0, {18, 1, 0}},
        {"one moved in ahead, one moved out, one moved in behind", {{3, 130}, {1, 2500}, {19, 130}}, 0, {18, 3, 0}},
        {"the area itself moves onto unit 5", {{0, 140}}, 0, {18, 5, 1, 0}},
        {"break", {{3, 130}}, 2, {18, 3}},
    };
    for (const NearCase& c : cases) {
        for (bool narrowed : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (narrowed ? " narrowed" : " plain"));
            GameRoom room;
            std::vector<int32_t> ids;
            for (int k = 0; k < 20; ++k) {
                const int x = k == 0 ? 100 : k == 1 ? 120 : k == 18 ? 110 : k == 5 ? 170 : 1000 + 100 * k;
                ids.push_back(room.Place("oControlBlockPushOnly", x, 100));
            }
            room.Start();
            const NarrowingAs mode(narrowed);
            CInstance* first = room.Instance(ids[0]);
            const auto area = [first] { return qbl::BoxOf(first, 0, 0); };
            std::vector<int> acted;
            qbl::WithNear(first, first, qbl::index(qbl::oParUnit), area, [&](const qbl::Scope& u) {
                if (!Meets(u.self, area())) return true;
                const int k = static_cast<int>(std::find(ids.begin(), ids.end(), u.self->id) - ids.begin());
                acted.push_back(k);
                if (k == 18) {
                    for (const Move& m : c.moves) qbl::Set(room.Instance(ids[m.unit]), qbl::v::x, m.x);
                }
                return c.stopAfter == 0 || static_cast<int>(acted.size()) < c.stopAfter;
            });
            EXPECT_EQ(acted, c.acted);
        }
    }
}

// The body acts on members whose tempDx is 5, after reading tempDy; a member
// where either is unset comes up too, for the body to report it. Unit 12
// changes units 4 and 2 before they come up.
TEST(NarrowedLoops, WhereLoopActsOnTheValueHeldWhenAMemberComesUp) {
    for (bool narrowed : {true, false}) {
        SCOPED_TRACE(narrowed ? "narrowed" : "plain");
        GameRoom room;
        std::vector<int32_t> ids;
        for (int k = 0; k < 20; ++k) ids.push_back(room.Place("oControlBlockPushOnly", 100 + 40 * k, 100));
        room.Start();
        for (int k = 0; k < 20; ++k) {
            if (k != 7) room.Set(ids[k], "tempDx", k == 2 || k == 12 ? 5 : 0);
            if (k != 9) room.Set(ids[k], "tempDy", 0);
        }
        const NarrowingAs mode(narrowed);
        CInstance* self = room.Instance(ids[0]);
        std::vector<int> acted, unset;
        qbl::WithWhere(self, self, qbl::index(qbl::oParUnit), qbl::v::tempDx, 5, {&qbl::v::tempDy},
                       [&](const qbl::Scope& u) {
                           const int k = static_cast<int>(std::find(ids.begin(), ids.end(), u.self->id) - ids.begin());
                           if (!qbl::IsSet(u.self, qbl::v::tempDx) || !qbl::IsSet(u.self, qbl::v::tempDy)) {
                               unset.push_back(k);
                               return;
                           }
                           if (!qbl::eq(u[qbl::v::tempDx], 5)) return;
                           acted.push_back(k);
                           if (k == 12) {
                               qbl::Set(room.Instance(ids[4]), qbl::v::tempDx, 5);
                               qbl::Set(room.Instance(ids[2]), qbl::v::tempDx, 0);
                           }
                       });
        EXPECT_EQ(acted, (std::vector<int>{12, 4}));
        EXPECT_EQ(unset, (std::vector<int>{9, 7}));
    }
}

// What a step leaves in every unit, frame after frame.
std::vector<double> StepRoom(unsigned seed, bool narrowed, int* pushes, int* carried) {
    const NarrowingAs mode(narrowed);
    GameRoom room;
    std::mt19937 random(seed);
    // A floor and three platforms; blocks in rows that push each other and in
    // stacks that ride on each other, some dropped from above.
    for (int col = 0; col < 40; ++col) room.Place("oWall", col * 32, 480);
    for (int p = 0; p < 3; ++p) {
        for (int col = 0; col < 8; ++col) room.Place("oWall", 96 + p * 400 + col * 32, 320);
    }
    // Blocks on whole columns, none overlapping another or a wall: stacks
    // of one to three on the floor, with gaps between them, blocks on the
    // platforms, and blocks dropped from above the floor's stacks.
    std::vector<int32_t> units;
    for (int col = 0; col < 36; ++col) {
        const int x = 48 + 32 * col;
        const int height = static_cast<int>(random() % 6);
        for (int h = 0; h < height && h < 3; ++h) units.push_back(room.Place("oControlBlockPushOnly", x, 464 - 32 * h));
        if (height == 5) units.push_back(room.Place("oControlBlockPushOnly", x, 150 + static_cast<int>(random() % 40)));
    }
    for (int p = 0; p < 3; ++p) {
        for (int k = 0; k < 7; ++k) {
            if (random() % 2) units.push_back(room.Place("oControlBlockPushOnly", 112 + p * 400 + 32 * k, 304));
        }
    }
    room.Start();
    std::vector<double> speeds;
    for (int32_t id : units) {
        room.Run(id, qbl_Script_scPhySetup);
        room.Set(id, "ySpdNew", 0);  // a unit pushed before its first step reads it
        room.Set(id, "isOnGround", 1);
        room.Set(id, "canPush", 1);
        speeds.push_back((static_cast<int>(random() % 7) - 3) * 0.75);
    }
    std::vector<double> trace;
    const char* kept[] = {"x", "y", "xSpd", "ySpd", "xDec", "yDec", "dxDec", "dyDec", "belowInst", "isPushed",
                          "okayMove", "phyHangTime", "phyMaterialBelow", "didLand"};
    for (int frame = 0; frame < 160; ++frame) {
        for (size_t k = 0; k < units.size(); ++k) {
            // Every 40 frames each unit turns round.
            room.Set(units[k], "xSpd", frame / 40 % 2 ? -speeds[k] : speeds[k]);
            room.Run(units[k], qbl_Script_scPhyAct);
        }
        for (int32_t id : units) {
            for (const char* name : kept) trace.push_back(room.IsSet(id, name) ? room.Get(id, name) : -1e300);
            *pushes += room.Get(id, "isPushed") > 0.5;
            *carried += room.Get(id, "belowInst") > 0;
        }
    }
    return trace;
}

TEST(NarrowedLoops, RoomsOfPushingAndStackedBlocksStepAsWithThePlainLoops) {
    for (unsigned seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(seed);
        int pushes = 0, carried = 0, plainPushes = 0, plainCarried = 0;
        const std::vector<double> plain = StepRoom(seed, false, &plainPushes, &plainCarried);
        const std::vector<double> narrowed = StepRoom(seed, true, &pushes, &carried);
        // The rooms push and carry, so the narrowed loops are tried.
        EXPECT_GT(pushes, 0);
        EXPECT_GT(carried, 0);
        ASSERT_EQ(narrowed.size(), plain.size());
        size_t firstDifference = narrowed.size();
        for (size_t i = 0; i < narrowed.size() && firstDifference == narrowed.size(); ++i) {
            if (narrowed[i] != plain[i]) firstDifference = i;
        }
        EXPECT_EQ(firstDifference, narrowed.size()) << "first difference at value " << firstDifference;
    }
}

// A builtin called by name, as compiled code calls it; the result as a real.
double CallNamed(CInstance* self, const char* name, std::vector<RValue> args) {
    int index = -1;
    EXPECT_TRUE(Function_Find(name, &index)) << name;
    std::vector<RValue*> pointers;
    for (RValue& a : args) pointers.push_back(&a);
    RValue result{};
    result.kind = VALUE_UNDEFINED;
    Function_CallByIndex(self, self, &result, static_cast<int>(args.size()), index, pointers.data());
    for (RValue& a : args) RValue_Free(&a);
    const double d = RValue_Kind(&result) == VALUE_REAL ? result.val : 0;
    RValue_Free(&result);
    return d;
}

RValue Real(double d) {
    RValue v{};
    RValue_SetReal(&v, d);
    return v;
}

// id.belowInst = value written from another instance, through the runner's
// write of a variable on a target.
void SetBelowOn(double id, double value) { qbl::SetOn(id, qbl::v::belowInst, value); }

// The ids of the members a carry search on `value` acts on, in order.
std::vector<int32_t> Riders(CInstance* self, double value) {
    std::vector<int32_t> acted;
    qbl::WithWhere(self, self, qbl::index(qbl::oParUnit), qbl::v::belowInst, value, {}, [&](const qbl::Scope& u) {
        if (qbl::eq(u[qbl::v::belowInst], value)) acted.push_back(u.self->id);
    });
    return acted;
}

// Between searches, belowInst is written by the game, by the test room, from another
// instance and by instance_copy, and members are destroyed,
// deactivated and activated again: each search acts on the members holding
// the value then, last made first. Unit k has id 100001 + k; the copy is
// made last.
TEST(NarrowedLoops, WhereLoopSeesEveryWriteMadeBetweenSearches) {
    for (bool narrowed : {true, false}) {
        SCOPED_TRACE(narrowed ? "narrowed" : "plain");
        GameRoom room;
        std::vector<int32_t> ids;
        for (int k = 0; k < 20; ++k) ids.push_back(room.Place("oControlBlockPushOnly", 100 + 40 * k, 100));
        room.Start();
        for (int32_t id : ids) room.Set(id, "belowInst", qbl::noone);
        const NarrowingAs mode(narrowed);
        CInstance* self = room.Instance(ids[0]);
        const double carrier = ids[0];
        EXPECT_EQ(Riders(self, carrier), (std::vector<int32_t>{}));
        room.Set(ids[3], "belowInst", carrier);
        EXPECT_EQ(Riders(self, carrier), (std::vector<int32_t>{ids[3]}));
        SetBelowOn(ids[5], carrier);
        EXPECT_EQ(Riders(self, carrier), (std::vector<int32_t>{ids[5], ids[3]}));
        SetBelowOn(ids[5], qbl::noone);
        EXPECT_EQ(Riders(self, carrier), (std::vector<int32_t>{ids[3]}));
        // The copy holds unit 3's belowInst.
        const auto copy = static_cast<int32_t>(CallNamed(room.Instance(ids[3]), "instance_copy", {Real(0)}));
        ASSERT_GT(copy, ids[19]);
        EXPECT_EQ(Riders(self, carrier), (std::vector<int32_t>{copy, ids[3]}));
        // Within the tolerance of equality, and just outside it.
        qbl::Set(room.Instance(ids[8]), qbl::v::belowInst, carrier - 5e-11);
        qbl::Set(room.Instance(ids[9]), qbl::v::belowInst, carrier + 1e-9);
        EXPECT_EQ(Riders(self, carrier), (std::vector<int32_t>{copy, ids[8], ids[3]}));
        EXPECT_EQ(Riders(self, carrier + 1e-9), (std::vector<int32_t>{ids[9]}));
        CallNamed(room.Instance(ids[8]), "instance_destroy", {});
        EXPECT_EQ(Riders(self, carrier), (std::vector<int32_t>{copy, ids[3]}));
        CallNamed(self, "instance_deactivate_object", {Real(copy)});
        EXPECT_EQ(Riders(self, carrier), (std::vector<int32_t>{ids[3]}));
        CallNamed(self, "instance_activate_object", {Real(copy)});
        EXPECT_EQ(Riders(self, carrier), (std::vector<int32_t>{copy, ids[3]}));
        // Another carrier's riders.
        SetBelowOn(ids[11], ids[2]);
        EXPECT_EQ(Riders(self, ids[2]), (std::vector<int32_t>{ids[11]}));
        EXPECT_EQ(Riders(self, carrier), (std::vector<int32_t>{copy, ids[3]}));
    }
}

// Random writes through every path between searches and inside the bodies,
// with destroys, copies, deactivations and activations: the narrowed search
// acts on what the plain one acts on, search after search.
std::vector<int32_t> RandomSearches(unsigned seed, bool narrowed) {
    GameRoom room;
    std::vector<int32_t> ids;
    for (int k = 0; k < 30; ++k) ids.push_back(room.Place("oControlBlockPushOnly", 100 + 40 * k, 100 + 40 * (k % 3)));
    room.Start();
    std::mt19937 random(seed);
    for (int32_t id : ids) room.Set(id, "belowInst", random() % 2 ? qbl::noone : ids[random() % 5]);
    const NarrowingAs mode(narrowed);
    CInstance* self = room.Instance(ids[0]);
    std::vector<int32_t> trace;
    auto live = [&](int32_t id) { return room.Instance(id) && room.Instance(id)->Usable(); };
    for (int round = 0; round < 300; ++round) {
        const int32_t target = ids[random() % ids.size()];
        const double value = random() % 4 == 0 ? qbl::noone : ids[random() % 5];
        const int op = static_cast<int>(random() % 10);
        if (CInstance* t = room.Instance(target)) {
            if (op < 3) qbl::Set(t, qbl::v::belowInst, value);
            else if (op < 5 && live(target)) SetBelowOn(target, value);
            else if (op == 5) room.Set(target, "belowInst", value);
            else if (op == 6 && ids.size() < 60) ids.push_back(static_cast<int32_t>(CallNamed(t, "instance_copy", {Real(0)})));
            else if (op == 7 && target != ids[0]) CallNamed(t, "instance_destroy", {});
            else if (op == 8 && target != ids[0]) CallNamed(self, "instance_deactivate_object", {Real(target)});
            else CallNamed(self, "instance_activate_object", {Real(target)});
        }
        // Activated instances join their lists as a frame's stage ends.
        if (round % 7 == 0) UpdateActiveLists();
        // The body moves riders to other carriers as it goes, some of them ahead of it.
        const double carrier = ids[random() % 5];
        const int32_t moved = ids[random() % ids.size()];
        const double to = random() % 2 ? carrier : qbl::noone;
        int acts = 0;
        qbl::WithWhere(self, self, qbl::index(qbl::oParUnit), qbl::v::belowInst, carrier, {}, [&](const qbl::Scope& u) {
            if (!qbl::eq(u[qbl::v::belowInst], carrier)) return;
            trace.push_back(u.self->id);
            if (acts++ == 0 && live(moved)) SetBelowOn(moved, to);
        });
        trace.push_back(-1);
    }
    return trace;
}

TEST(NarrowedLoops, WhereLoopFollowsRandomWritesCopiesAndDestroys) {
    for (unsigned seed : {1u, 2u, 3u, 4u, 5u}) {
        SCOPED_TRACE(seed);
        const std::vector<int32_t> plain = RandomSearches(seed, false);
        const std::vector<int32_t> narrowed = RandomSearches(seed, true);
        // Searches act on members, not on nothing every time.
        EXPECT_GT(std::count_if(plain.begin(), plain.end(), [](int32_t id) { return id > 0; }), 100);
        EXPECT_EQ(narrowed, plain);
    }
}

}  // namespace

// The loop that asks for its members' lines ahead visits what the plain
// loop visits, in its order, over a family of several objects with a member
// copied, one deactivated and one destroyed, up to a break.
TEST(NarrowedLoops, AheadLoopVisitsThePlainMembersInThePlainOrder) {
    const char* const kinds[] = {"oParticlePuff", "oParticleSparkle", "oParticleSplash"};
    for (int stopAfter : {0, 7}) {
        std::vector<int32_t> visited[2];
        for (bool narrowed : {true, false}) {
            SCOPED_TRACE(std::string(narrowed ? "narrowed" : "plain") + " break after " + std::to_string(stopAfter));
            GameRoom room;
            std::vector<int32_t> ids;
            for (int k = 0; k < 30; ++k) ids.push_back(room.Place(kinds[k % 3], 100 + 8 * k, 100));
            room.Start();
            CInstance* self = room.Instance(ids[0]);
            CallNamed(room.Instance(ids[12]), "instance_copy", {Real(0)});
            CallNamed(self, "instance_deactivate_object", {Real(ids[9])});
            room.Frames(1);
            CallNamed(room.Instance(ids[4]), "instance_destroy", {});
            const NarrowingAs mode(narrowed);
            std::vector<int32_t>& seen = visited[narrowed ? 0 : 1];
            qbl::WithAhead(self, self, qbl::index(qbl::oParShadowCaster), {&qbl::v::shadowLength, &qbl::v::x},
                           [&](const qbl::Scope& c) {
                               seen.push_back(c.self->id);
                               qbl::Set(c.self, qbl::v::shadowRot, 0);
                               return stopAfter == 0 || static_cast<int>(seen.size()) < stopAfter;
                           });
            EXPECT_EQ(std::count(seen.begin(), seen.end(), ids[4]), 0);
            EXPECT_EQ(std::count(seen.begin(), seen.end(), ids[9]), 0);
            EXPECT_EQ(seen.size(), stopAfter ? size_t(stopAfter) : size_t(29));
        }
        EXPECT_EQ(visited[0], visited[1]);
    }
}

namespace {

// The shadow casters a loop visits, narrowed or plain.
std::vector<int32_t> CasterVisits(CInstance* self, bool narrowed) {
    const NarrowingAs mode(narrowed);
    std::vector<int32_t> seen;
    qbl::WithAhead(self, self, qbl::index(qbl::oParShadowCaster), {&qbl::v::shadowLength},
                   [&](const qbl::Scope& c) { seen.push_back(c.self->id); });
    return seen;
}

}  // namespace

// The room's active list holds each depth in the order its instances came,
// the family's list holds them in the order they joined: the loop asking
// ahead keeps the family's order with members at several depths, some moved
// to another depth, some deactivated and activated again (they join anew),
// and one that the active list lacks.
TEST(NarrowedLoops, AheadLoopKeepsTheFamilyOrderWhateverTheRoomsOrder) {
    const char* const kinds[] = {"oParticlePuff", "oParticleSparkle", "oParticleSplash"};
    GameRoom room;
    std::vector<int32_t> ids;
    for (int k = 0; k < 40; ++k) ids.push_back(room.Place(kinds[k % 3], 100 + 8 * k, 100));
    room.Start();
    CInstance* self = room.Instance(ids[0]);
    for (int k = 1; k < 40; k += 3) qbl::Set(room.Instance(ids[k]), qbl::v::depth, (k * 7) % 5 - 20);
    for (int k : {30, 5, 17, 22}) CallNamed(self, "instance_deactivate_object", {Real(ids[k])});
    room.Frames(1);
    for (int k : {22, 5, 30}) CallNamed(self, "instance_activate_object", {Real(ids[k])});
    room.Frames(1);
    std::vector<int32_t> roomOrder;
    for (CInstance* i = Room_Current()->m_active.last; i; i = i->prev) {
        if (std::find(ids.begin(), ids.end(), i->id) != ids.end()) roomOrder.push_back(i->id);
    }
    const std::vector<int32_t> plain = CasterVisits(self, false);
    EXPECT_EQ(plain.size(), size_t(39));
    // The two orders differ, so the loop's must come from the family's.
    EXPECT_NE(roomOrder, plain);
    EXPECT_EQ(CasterVisits(self, true), plain);

    CInstance* off = room.Instance(ids[8]);
    CInstanceList::Remove(&Room_Current()->m_active, off);
    const std::vector<int32_t> plainWithOff = CasterVisits(self, false);
    EXPECT_EQ(std::count(plainWithOff.begin(), plainWithOff.end(), ids[8]), 1);
    EXPECT_EQ(CasterVisits(self, true), plainWithOff);
    CInstanceList::InsertByDepth(&Room_Current()->m_active, off);
}
