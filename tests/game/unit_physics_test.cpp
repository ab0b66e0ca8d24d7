// The units' physics, step by step on 32 x 32 blocks (mask origin 16, 16, so a
// block at x spans x - 16 .. x + 15) between oWall cells (x .. x + 31): the
// fall and hang time, moves against walls, landing, pushing and its refusal,
// carrying, the escape from a lock block.
#include <cmath>
#include <vector>

#include "game/game_harness.h"
#include "game/qbl.h"
#include "runner/object/instance.h"

namespace {

using game_test::GameRoom;

// A unit set up as the physics expects, with its kind's two flags, as after a
// step at rest (the moves read the step's whole-pixel speed).
int32_t Unit(GameRoom& room, int32_t id, double onGround = 0, double canPush = 1) {
    room.Run(id, qbl_Script_scPhySetup);
    room.Set(id, "ySpdNew", 0);
    room.Set(id, "isOnGround", onGround);
    room.Set(id, "canPush", canPush);
    return id;
}

TEST(UnitPhysics, SetUpGivesEveryDefault) {
    GameRoom room;
    const int32_t block = room.Place("oControlBlockPushOnly", 100, 120);
    const int32_t spike = room.Place("oControlBlockSpike", 200, 120);  // no mask
    room.Start();
    Unit(room, block);
    Unit(room, spike);
    EXPECT_EQ(room.Get(block, "xDec"), 0.1);
    EXPECT_EQ(room.Get(block, "phyGrav"), 0.2);
    EXPECT_EQ(room.Get(block, "preMoveX"), 100);
    EXPECT_EQ(room.Get(block, "preMoveY"), 120);
    EXPECT_EQ(room.Get(block, "belowInst"), qbl::noone);
    EXPECT_EQ(room.Get(block, "halfWidth"), 16);
    EXPECT_EQ(room.Get(spike, "halfWidth"), -0.5) << "sprite_get_width(-1) is -1";
    EXPECT_EQ(room.Get(block, "METAL"), 4);
    EXPECT_EQ(room.Get(block, "phyMaterialBelow"), 0);
}

TEST(UnitPhysics, AFallFromRestMovesWholePixelsAsTheRemainderCrossesTheHalves) {
    GameRoom room;
    const int32_t block = room.Place("oControlBlockPushOnly", 100, 100);
    room.Start();
    Unit(room, block);
    const double expected[] = {0, 1, 0, 1, 1};
    double y = 100;
    for (int step = 0; step < 5; ++step) {
        room.Run(block, qbl_Script_scPhyAct);
        const double now = room.Get(block, "y");
        EXPECT_EQ(now - y, expected[step]) << "step " << step;
        EXPECT_EQ(now, std::round(now));
        y = now;
    }
    EXPECT_NEAR(room.Get(block, "ySpd"), 1.0, 1e-9);
}

TEST(UnitPhysics, HangTimeSuspendsGravityForItsSteps) {
    struct Case {
        double hang;
        int stepsWithoutGravity;
    } cases[] = {{3, 3}, {0.4, 0}, {1, 1}};
    for (const Case& c : cases) {
        GameRoom room;
        const int32_t block = room.Place("oControlBlockPushOnly", 100, 100);
        room.Start();
        Unit(room, block);
        room.Set(block, "phyHangTime", c.hang);
        for (int step = 0; step < c.stepsWithoutGravity; ++step) {
            room.Run(block, qbl_Script_scPhyAct);
            EXPECT_EQ(room.Get(block, "ySpd"), 0) << c.hang << " step " << step;
        }
        room.Run(block, qbl_Script_scPhyAct);
        EXPECT_NEAR(room.Get(block, "ySpd"), 0.2, 1e-9) << c.hang;
    }
}

// An airborne block 2 pixels from a wall, asked to move 3.
TEST(UnitPhysics, AMoveIntoAWallStopsAdjacentWithNoSpeed) {
    GameRoom room;
    const int32_t block = room.Place("oControlBlockPushOnly", 100, 100);  // right edge 115
    room.Place("oWall", 118, 84);
    room.Start();
    Unit(room, block);
    room.Set(block, "xSpd", 3);
    room.Run(block, qbl_Script_scXMoveCol, {3});
    EXPECT_EQ(room.Get(block, "x"), 102);
    EXPECT_EQ(room.Get(block, "xSpd"), 0);
    EXPECT_EQ(room.Get(block, "xDif"), 2);
    // Left, with nothing in the way: the whole distance.
    room.Set(block, "xSpd", -3);
    room.Run(block, qbl_Script_scXMoveCol, {-3});
    EXPECT_EQ(room.Get(block, "x"), 99);
    EXPECT_EQ(room.Get(block, "xSpd"), -3);
}

TEST(UnitPhysics, ACeilingBumpGivesTwoHangStepsPerStepBack) {
    GameRoom room;
    const int32_t block = room.Place("oControlBlockPushOnly", 100, 100);  // top 84
    room.Place("oWall", 84, 50);                                           // bottom 81: 2 pixels of room
    room.Start();
    Unit(room, block);
    room.Set(block, "ySpd", -4);
    room.Set(block, "ySpdNew", -4);
    room.Run(block, qbl_Script_scYMoveCol, {-4});
    EXPECT_EQ(room.Get(block, "y"), 98);
    EXPECT_EQ(room.Get(block, "phyHangTime"), 4) << "two steps back";
    EXPECT_EQ(room.Get(block, "ySpd"), 0);
}

TEST(UnitPhysics, LandingHardOnlyFromTwoPixelsAStep) {
    struct Case {
        double ySpdNew;
        int gap;
        double y, didLand;
    } cases[] = {{3, 1, 101, 1}, {2, 1, 101, 1}, {1, 0, 100, 0}};
    for (const Case& c : cases) {
        GameRoom room;
        const int32_t block = room.Place("oControlBlockPushOnly", 100, 100);  // bottom 115
        room.Place("oWall", 84, 116 + c.gap);
        room.Start();
        Unit(room, block);
        room.Set(block, "didLand", 0);
        room.Set(block, "ySpd", c.ySpdNew);
        room.Set(block, "ySpdNew", c.ySpdNew);
        room.Run(block, qbl_Script_scYMoveCol, {c.ySpdNew});
        EXPECT_EQ(room.Get(block, "y"), c.y) << c.ySpdNew;
        EXPECT_EQ(room.Get(block, "didLand"), c.didLand) << c.ySpdNew;
        EXPECT_EQ(room.Get(block, "ySpd"), 0);
    }
}

// Pusher, then two boxes side by side; a wall right after the second box.
TEST(UnitPushing, TwoBoxesAgainstAWallRefuseThePusher) {
    GameRoom room;
    const int32_t pusher = room.Place("oControlBlockPushOnly", 100, 100);
    const int32_t first = room.Place("oControlBlockPushOnly", 132, 100);
    const int32_t second = room.Place("oControlBlockPushOnly", 164, 100);  // right edge 179
    room.Place("oWall", 180, 84);
    room.Start();
    for (int32_t id : {pusher, first, second}) Unit(room, id);
    room.Run(pusher, qbl_Script_scXMoveCol, {1});
    EXPECT_EQ(room.Get(pusher, "x"), 100);
    EXPECT_EQ(room.Get(first, "x"), 132);
    EXPECT_EQ(room.Get(second, "x"), 164);
    EXPECT_EQ(room.Get(pusher, "okayMove"), 0);
    EXPECT_EQ(room.Get(first, "okayMove"), 0);
    EXPECT_EQ(room.Get(first, "isPushed"), 0);
}

TEST(UnitPushing, TwoBoxesWithRoomMoveAlongAndArePushed) {
    GameRoom room;
    const int32_t pusher = room.Place("oControlBlockPushOnly", 100, 100);
    const int32_t first = room.Place("oControlBlockPushOnly", 132, 100);
    const int32_t second = room.Place("oControlBlockPushOnly", 164, 100);
    room.Start();
    for (int32_t id : {pusher, first, second}) Unit(room, id);
    room.Run(pusher, qbl_Script_scXMoveCol, {2});
    EXPECT_EQ(room.Get(pusher, "x"), 102);
    EXPECT_EQ(room.Get(first, "x"), 134);
    EXPECT_EQ(room.Get(second, "x"), 166);
    EXPECT_EQ(room.Get(first, "isPushed"), 1);
    EXPECT_EQ(room.Get(second, "isPushed"), 1);
}

TEST(UnitPushing, HalfAPushFactorMovesTheBlockEveryOtherStep) {
    GameRoom room;
    const int32_t pusher = room.Place("oControlBlockPushOnly", 100, 100);
    const int32_t block = room.Place("oControlBlockPushOnly", 132, 100);
    room.Start();
    Unit(room, pusher);
    Unit(room, block);
    room.Set(pusher, "phyXPushFactor", 0.5);
    const double moves[] = {0, 1, 0, 1};
    double x = 132;
    for (int step = 0; step < 4; ++step) {
        room.Run(pusher, qbl_Script_scXMoveCol, {1});
        EXPECT_EQ(room.Get(block, "x") - x, moves[step]) << "step " << step;
        EXPECT_EQ(room.Get(pusher, "okayMove"), moves[step]) << "refused while the block stays";
        x = room.Get(block, "x");
    }
    EXPECT_EQ(room.Get(pusher, "x"), 102);
}

TEST(UnitPushing, AUnitThatMayNotBePushedBlocksLikeAWall) {
    GameRoom room;
    const int32_t pusher = room.Place("oControlBlockPushOnly", 100, 100);
    const int32_t block = room.Place("oControlBlockPushOnly", 132, 100);
    room.Start();
    Unit(room, pusher);
    Unit(room, block);
    room.Set(block, "phyXBePush", 0);
    room.Run(pusher, qbl_Script_scXMoveCol, {3});
    EXPECT_EQ(room.Get(block, "x"), 132);
    EXPECT_EQ(room.Get(pusher, "x"), 100);
    EXPECT_EQ(room.Get(pusher, "xSpd"), 0);
}

// Two grounded blocks that already overlap by more than the push: each would
// push the other back before either moved, without end. A unit already in the
// push chain is not pushed again, so the push ends; both are then stepped back
// out of the overlap as far as the move allows (distance + 2 steps).
TEST(UnitPushing, OverlappingBlocksDoNotPushEachOtherWithoutEnd) {
    GameRoom room;
    const int32_t a = room.Place("oControlBlockPushOnly", 300, 100);
    const int32_t b = room.Place("oControlBlockPushOnly", 310, 100);
    room.Place("oWall", 268, 116);
    room.Place("oWall", 300, 116);
    room.Place("oWall", 332, 116);
    room.Start();
    Unit(room, a, 1);
    Unit(room, b, 1);
    room.Run(a, qbl_Script_scXMoveCol, {1});
    EXPECT_EQ(room.Get(b, "x"), 308);
    EXPECT_EQ(room.Get(b, "isPushed"), 1);
    EXPECT_EQ(room.Get(a, "x"), 298);
    // Upward: the lower one lifts the upper one, which would lift it back.
    const int32_t lower = a, upper = b;
    room.Set(upper, "x", 300);
    room.Set(upper, "y", 90);
    room.Set(lower, "ySpd", -1);
    room.Set(upper, "ySpd", 0);
    room.Set(lower, "ySpdNew", -1);
    room.Set(upper, "ySpdNew", 0);
    room.Run(lower, qbl_Script_scYMoveCol, {-1});
    EXPECT_EQ(room.Get(upper, "belowInst"), lower);
    EXPECT_EQ(room.Get(lower, "y"), std::round(room.Get(lower, "y")));
}

// A rider that overlaps its carrier pushes the carrier as the carry moves it,
// and the pushed carrier would carry the rider again, without end; two units
// standing on each other follow each other down without end. A unit whose
// move on an axis is running is neither pushed nor carried on it again.
TEST(UnitCarrying, ARiderOverlappingItsCarrierDoesNotMoveItWithoutEnd) {
    struct Case {
        const char* what;
        double dx, dy;
        double riderX, riderY;
    } cases[] = {{"right", 1, 0, 306, 90},  {"left", -1, 0, 306, 90},      {"right by 3", 3, 0, 306, 90},
                 {"down", 0, 2, 306, 90},   {"down, stacked", 0, 2, 300, 68}, {"down by 5, stacked", 0, 5, 300, 68}};
    for (const Case& c : cases) {
        GameRoom room;
        const int32_t carrier = room.Place("oControlBlockPushOnly", 300, 100);
        const int32_t rider = room.Place("oControlBlockPushOnly", c.riderX, c.riderY);
        room.Start();
        Unit(room, carrier, 1);
        Unit(room, rider, 1);
        room.Set(rider, "belowInst", carrier);
        room.Set(carrier, "belowInst", rider);
        if (c.dx != 0) room.Run(carrier, qbl_Script_scXMoveCol, {c.dx});
        if (c.dy != 0) room.Run(carrier, qbl_Script_scYMoveCol, {c.dy});
        // The move ends (before, it overflowed the stack). Each unit was moved
        // by a push and a carry at most, each of which steps back out of what
        // it meets by at most the distance + 2, on whole pixels.
        const double reach = 2 * (std::abs(c.dx) + std::abs(c.dy) + 2);
        for (const int32_t unit : {carrier, rider}) {
            const double x = room.Get(unit, "x"), y = room.Get(unit, "y");
            EXPECT_EQ(x, std::round(x)) << c.what;
            EXPECT_EQ(y, std::round(y)) << c.what;
        }
        EXPECT_LE(std::abs(room.Get(carrier, "x") - 300), reach) << c.what;
        EXPECT_LE(std::abs(room.Get(rider, "x") - c.riderX), reach) << c.what;
        EXPECT_LE(std::abs(room.Get(carrier, "y") - 100), reach) << c.what;
        EXPECT_LE(std::abs(room.Get(rider, "y") - c.riderY), reach) << c.what;
    }
}

// Four riders on a carrier going right, side by side and unable to push: the
// front one moves first, so each has room; the fourth stays.
TEST(UnitCarrying, ACarrierCarriesAtMostThreeRidersFrontFirst) {
    struct Case {
        const char* what;
        double distance;
        double moved[4];
    } cases[] = {
        {"right", 2, {0, 2, 2, 2}},
        {"left", -2, {-2, -2, -2, 0}},
    };
    for (const Case& c : cases) {
        GameRoom room;
        const int32_t carrier = room.Place("oControlBlockPushOnly", 400, 400);
        int32_t riders[4];
        for (int k = 0; k < 4; ++k) riders[k] = room.Place("oControlBlockPushOnly", 200 + 32 * k, 300);
        room.Start();
        Unit(room, carrier);
        for (int32_t r : riders) {
            Unit(room, r, 0, 0);
            room.Set(r, "belowInst", carrier);
        }
        room.Run(carrier, qbl_Script_scXMoveCol, {c.distance});
        EXPECT_EQ(room.Get(carrier, "x"), 400 + c.distance) << c.what;
        for (int k = 0; k < 4; ++k) EXPECT_EQ(room.Get(riders[k], "x"), 200 + 32 * k + c.moved[k]) << c.what << " rider " << k;
    }
}

TEST(UnitCarrying, NoCarryWithTwoArgumentsAndCarryTopZeroOrWithoutMoveTop) {
    GameRoom room;
    const int32_t carrier = room.Place("oControlBlockPushOnly", 400, 400);
    const int32_t rider = room.Place("oControlBlockPushOnly", 400, 300);
    room.Start();
    Unit(room, carrier);
    Unit(room, rider);
    room.Set(rider, "belowInst", carrier);
    room.Run(carrier, qbl_Script_scXMoveCol, {2, 0});
    EXPECT_EQ(room.Get(rider, "x"), 400);
    room.Run(carrier, qbl_Script_scXMoveCol, {2, 1});
    EXPECT_EQ(room.Get(rider, "x"), 402);
    room.Set(carrier, "phyMoveTop", 0);
    room.Run(carrier, qbl_Script_scXMoveCol, {2});
    EXPECT_EQ(room.Get(rider, "x"), 402);
}

TEST(UnitCarrying, ARiderFollowsItsCarrierDownAndSettlesOntoIt) {
    struct Case {
        int gap;
        double moved;
    } cases[] = {{0, 2}, {1, 3}};
    for (const Case& c : cases) {
        GameRoom room;
        const int32_t carrier = room.Place("oControlBlockPushOnly", 300, 300);           // top 284
        const int32_t rider = room.Place("oControlBlockPushOnly", 300, 268 - c.gap);     // bottom 283 - gap
        room.Start();
        Unit(room, carrier);
        Unit(room, rider);
        room.Set(rider, "belowInst", carrier);
        room.Run(carrier, qbl_Script_scYMoveCol, {2});
        EXPECT_EQ(room.Get(carrier, "y"), 302);
        EXPECT_EQ(room.Get(rider, "y"), 268 - c.gap + c.moved) << "gap " << c.gap;
    }
}

TEST(UnitSupport, TheNearestUnitUnderneathIsStoodOnAndGivesItsMaterial) {
    GameRoom room;
    const int32_t top = room.Place("oControlBlockPushOnly", 310, 268);
    const int32_t near = room.Place("oControlBlockPushOnly", 300, 300);
    const int32_t far = room.Place("oControlBlockPushOnly", 332, 300);
    room.Start();
    for (int32_t id : {top, near, far}) Unit(room, id);
    room.Set(near, "phyMaterial", 1);
    room.Set(far, "phyMaterial", 2);
    room.Run(top, qbl_Script_scWhoBelowMe);
    EXPECT_EQ(room.Get(top, "belowInst"), near);
    EXPECT_EQ(room.Get(top, "phyMaterialBelow"), 1);
    EXPECT_EQ(room.Get(top, "i"), 10);
    // Not riding: no unit is stood on, and the nearest solid to its feet is
    // the unit itself, which never counts: nothing is found, the material stays.
    room.Set(top, "phyMoveWithBelow", 0);
    room.Run(top, qbl_Script_scWhoBelowMe);
    EXPECT_EQ(room.Get(top, "belowInst"), qbl::noone);
    EXPECT_EQ(room.Get(top, "belowFound"), 0);
    EXPECT_EQ(room.Get(top, "phyMaterialBelow"), 1);
}

// Two blocks 16 pixels to either side of the searcher's centre: at equal
// distances the one the walk over the units visits first stays, with either
// block placed first, whether the walk is narrowed or plain.
TEST(UnitSupport, AtEqualDistancesTheUnitVisitedFirstIsStoodOn) {
    for (const bool narrowed : {true, false}) {
        for (const bool leftPlacedFirst : {true, false}) {
            GameRoom room;
            const int32_t top = room.Place("oControlBlockPushOnly", 316, 268);
            const int32_t a = room.Place("oControlBlockPushOnly", leftPlacedFirst ? 300 : 332, 300);
            const int32_t b = room.Place("oControlBlockPushOnly", leftPlacedFirst ? 332 : 300, 300);
            room.Start();
            for (int32_t id : {top, a, b}) Unit(room, id);
            std::vector<int32_t> order;
            qbl::With(room.Instance(top), room.Instance(top), GameRoom::ObjectIndex("oParUnit"),
                      [&order](const qbl::Scope& s) {
                          const auto id = static_cast<int32_t>(s[qbl::v::id]);
                          if (id != s.other->id) order.push_back(id);
                      });
            ASSERT_EQ(order.size(), 2u);
            const int32_t first = order[0], second = order[1];
            room.Set(first, "phyMaterial", 1);
            room.Set(second, "phyMaterial", 2);
            qbl::SetNarrowing(narrowed);
            room.Run(top, qbl_Script_scWhoBelowMe);
            qbl::SetNarrowing(true);
            EXPECT_EQ(room.Get(top, "belowInst"), first) << "narrowed " << narrowed << ", left " << leftPlacedFirst;
            EXPECT_EQ(room.Get(top, "phyMaterialBelow"), 1);
            EXPECT_EQ(room.Get(top, "i"), 16);
        }
    }
}

TEST(UnitSupport, WallsAndOneWayWallsGiveTheMaterialOnly) {
    GameRoom room;
    const int32_t onWall = room.Place("oControlBlockPushOnly", 116, 84);     // bottom 99
    const int32_t wall = room.Place("oWall2", 100, 100);
    const int32_t onOneWay = room.Place("oControlBlockPushOnly", 316, 184);  // bottom 199
    const int32_t oneWay = room.Place("oOneWayWall_Up", 316, 200);
    const int32_t inAir = room.Place("oControlBlockPushOnly", 516, 84);
    room.Start();
    for (int32_t id : {onWall, onOneWay, inAir}) Unit(room, id);
    room.Set(wall, "phyMaterial", 4);
    room.Set(oneWay, "phyMaterial", 2);
    room.Set(inAir, "phyMaterialBelow", 3);
    room.Run(onWall, qbl_Script_scWhoBelowMe);
    room.Run(onOneWay, qbl_Script_scWhoBelowMe);
    room.Run(inAir, qbl_Script_scWhoBelowMe);
    EXPECT_EQ(room.Get(onWall, "phyMaterialBelow"), 4);
    EXPECT_EQ(room.Get(onWall, "belowInst"), qbl::noone);
    EXPECT_EQ(room.Get(onOneWay, "phyMaterialBelow"), 2);
    EXPECT_EQ(room.Get(inAir, "belowFound"), 0);
    EXPECT_EQ(room.Get(inAir, "phyMaterialBelow"), 3) << "kept when nothing is under it";
}

// The unit inside a lock block moves out along the line from the lock's
// origin, one pixel at a time, through the lock itself.
TEST(UnitEscape, AUnitMovesOutOfALockBlock) {
    GameRoom room;
    const int32_t lock = room.Place("oTriggerLockBlock", 300, 300);
    const int32_t unit = room.Place("oControlBlockPushOnly", 310, 300);
    room.Start();
    room.Set(lock, "startActive", 1);
    room.Set(lock, "active", 1);
    Unit(room, unit, 0, 0);
    room.Set(unit, "phyCheckInside", lock);
    room.Run(unit, qbl_Script_scMoveUnitOut);
    EXPECT_EQ(room.Get(unit, "x"), 332) << "clear of the lock's right edge (315)";
    EXPECT_EQ(room.Get(unit, "y"), 300);
    EXPECT_EQ(room.Get(unit, "i"), 22);
    EXPECT_EQ(room.Get(unit, "phyCheckInside"), qbl::noone);
    EXPECT_FALSE(room.Instance(lock)->deactivated);
}

// Boxed in by walls, the unit turns a degree clockwise per try (it started
// right of the lock) and gives up after 360 tries where it began.
TEST(UnitEscape, BoxedInTheEscapeGivesUpAfter360Tries) {
    GameRoom room;
    const int32_t lock = room.Place("oTriggerLockBlock", 300, 300);
    const int32_t unit = room.Place("oControlBlockPushOnly", 310, 300);  // 294..325 x 284..315
    room.Place("oWall", 262, 284);
    room.Place("oWall", 326, 284);
    room.Place("oWall", 294, 252);
    room.Place("oWall", 294, 316);
    room.Start();
    room.Set(lock, "startActive", 1);
    room.Set(lock, "active", 1);
    Unit(room, unit, 0, 0);
    room.Set(unit, "phyCheckInside", lock);
    room.Run(unit, qbl_Script_scMoveUnitOut);
    const double last = -359 * M_PI / 180;  // the 360th try's direction
    EXPECT_NEAR(room.Get(unit, "xComp"), std::cos(last), 1e-6);
    EXPECT_NEAR(room.Get(unit, "yComp"), -std::sin(last), 1e-6);
    EXPECT_EQ(room.Get(unit, "i"), 64);
    EXPECT_EQ(room.Get(unit, "phyCheckInside"), qbl::noone);
    EXPECT_NEAR(room.Get(unit, "x"), 310, 1);
    EXPECT_NEAR(room.Get(unit, "y"), 300, 1);
}

}  // namespace

namespace {

// oParUnit's create sets up every unit in the room, the new one included;
// its step keeps the water flag and the sound node.
TEST(UnitParent, ACreatedUnitRefreshesEveryUnitsSnapshot) {
    GameRoom room;
    const int32_t block = room.Place("oControlBlockPushOnly", 100, 120);
    const int32_t unit = room.Place("oParUnit", 300, 140);
    room.Preset("inControl", block);
    room.Start();
    for (int32_t id : {block, unit}) {
        EXPECT_EQ(room.Get(id, "INCONTROL"), id == block ? 1 : 0) << id;
        EXPECT_EQ(room.Get(id, "LAST_X"), id == block ? 100 : 300) << id;
        EXPECT_EQ(room.Get(id, "LAST_Y"), id == block ? 120 : 140) << id;
        EXPECT_EQ(room.Get(id, "inWater"), 0) << id;
        EXPECT_EQ(room.Get(id, "initID"), 0) << id;
    }
    room.Set(unit, "inWater", 1);
    room.Frames(1);
    EXPECT_EQ(room.Get(unit, "inWater"), 0) << "no water in the room";
    EXPECT_EQ(room.Get(unit, "node"), -1) << "no sound nodes yet";
}

}  // namespace

namespace {

int CountSplashes(GameRoom& room, int32_t anyone, double waterY, double unitX) {
    int n = 0;
    const qbl::Scope q{room.Instance(anyone), room.Instance(anyone)};
    q.with(qbl::index(qbl::oParticleSplash), [&](const qbl::Scope& p) {
        ++n;
        EXPECT_EQ(p[qbl::v::y], waterY);
        EXPECT_GE(p[qbl::v::x], unitX - 8);
        EXPECT_LT(p[qbl::v::x], unitX + 8);
        EXPECT_GE(p[qbl::v::xSpd], -0.5);
        EXPECT_LT(p[qbl::v::xSpd], 0.5);
        EXPECT_LE(p[qbl::v::ySpd], -0.5);
        EXPECT_GT(p[qbl::v::ySpd], -1.5);
        EXPECT_EQ(p[qbl::v::grav], 0.05);
    });
    return n;
}

// Falling into water faster than half a pixel a step makes ten splash
// particles at the water's top; leaving it fast makes ten more there.
TEST(UnitWater, EntryAndExitSplashes) {
    GameRoom room;
    const int32_t water = room.Place("oWater", 300, 300);                 // 300..331 x 300..331
    const int32_t block = room.Place("oControlBlockPushOnly", 316, 290);  // reaches 305
    room.Start();
    Unit(room, block);
    room.Set(block, "inWater", 1);
    room.Set(block, "ySpd", 1);
    room.Run(block, qbl_Script_scPhyAct);
    EXPECT_EQ(room.Get(block, "waterCol"), water);
    EXPECT_EQ(room.Get(block, "wCol"), water);
    EXPECT_EQ(room.Get(block, "phyDidSplash"), 1);
    EXPECT_EQ(room.Get(block, "phyMaterialBelow"), 3) << "WATER";
    EXPECT_EQ(CountSplashes(room, block, 300, 316), 10);
    // Out of the water, rising fast.
    room.Set(block, "y", 100);
    room.Set(block, "ySpd", -1);
    room.Run(block, qbl_Script_scPhyAct);
    EXPECT_EQ(room.Get(block, "waterCol"), qbl::noone);
    EXPECT_EQ(room.Get(block, "phyDidSplash"), 0);
    EXPECT_EQ(CountSplashes(room, block, 300, 316), 20);
}

}  // namespace
