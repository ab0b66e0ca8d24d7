// The units' platformer physics: set-up, the step, the axis moves with their
// pushing and carrying, who stands on whom, and the escape from a lock block.
// Units move by whole pixels, x before y; every scratch value lives in the
// unit's own variables, so nested moves on one unit share them.
#include <algorithm>
#include <vector>

#include "game/qbl.h"

using namespace qbl;

namespace {

// The units whose push is running, innermost last. Units that already overlap
// by more than the push distance would push each other back and forth without
// end; a unit in the chain is not pushed again.
std::vector<CInstance*> g_pushChain;

// Puts a unit on the push chain for exactly as long as the link lives, so each return path takes
// it off again. Copying is deleted because a second destructor would pop someone else's entry.
struct PushLink {
    explicit PushLink(CInstance* mover) { g_pushChain.push_back(mover); }
    ~PushLink() { g_pushChain.pop_back(); }
    PushLink(const PushLink&) = delete;
    PushLink& operator=(const PushLink&) = delete;
};

bool InPushChain(CInstance* unit) { return std::find(g_pushChain.begin(), g_pushChain.end(), unit) != g_pushChain.end(); }

// The units whose horizontal or vertical move is running. Units that overlap
// can reach a moving unit again through a carry (a rider pushes its carrier
// back, a carrier rides its own rider), which would recurse without end; a
// unit already moving on an axis is neither pushed nor carried on it again.
std::vector<CInstance*> g_movingX, g_movingY;

// The same scoped entry for a running move, on whichever axis list it is given. It keeps a
// reference to that list, and it pops the last entry, so links must end in the reverse order of
// their creation.
struct MoveLink {
    MoveLink(std::vector<CInstance*>& chain, CInstance* unit) : m_chain(chain) { m_chain.push_back(unit); }
    ~MoveLink() { m_chain.pop_back(); }
    MoveLink(const MoveLink&) = delete;
    MoveLink& operator=(const MoveLink&) = delete;

private:
    std::vector<CInstance*>& m_chain;
};

bool Moving(const std::vector<CInstance*>& chain, CInstance* unit) {
    return std::find(chain.begin(), chain.end(), unit) != chain.end();
}

double WallAt(const Scope& q, double x, double y) { return q.run(qbl_Script_collision_wall_location, x, y); }
double WallNoBlockAt(const Scope& q, double x, double y) { return q.run(qbl_Script_collision_wall_noblock_location, x, y); }

// Candidate c lies right under searcher s: c lifted by twice s's last vertical
// move and one pixel overlaps s.
bool RightUnder(const Scope& c, CInstance* s) {
    // With a last vertical move of 3 the candidate is lifted 7 pixels. `dy` keeps its value
    // between moves, so a step without vertical movement still searches with the previous reach.
    const double lift = Abs(Get(s, v::dy) * 2) + 1;
    return truth(c.call(f::place_meeting, c[v::x], c[v::y] - lift, Get(s, v::id)));
}

// Throws `count` drops from the water surface, so `wCol` must hold the water instance before the
// call. Drops start within 8 pixels either side of the unit. Base -0.5 with range 1 gives vertical
// speeds from -0.5 to -1.5, which is upwards.
void Splash(const Scope& q, double count, double ySpdBase, double ySpdRange, double grav) {
    for (int n = 0; n < count; ++n) {
        const double px = q[v::x] - 8 + q.call(f::random, 16);
        const double particle = q.call(f::instance_create, px, of(q[v::wCol], v::y), index(oParticleSplash));
        const double xs = q.call(f::random, 1) - 0.5;
        const double ys = ySpdBase - q.call(f::random, ySpdRange);
        q.with(particle, [&](const Scope& p) {
            p[v::xSpd] = xs;
            p[v::ySpd] = ys;
            p[v::grav] = grav;
        });
    }
}

}  // namespace

// Gives a unit its starting physics state. `isOnGround` and `canPush`, which scXMoveCol also
// reads, are not among the values set here.
QBL_SCRIPT(scPhySetup) {
    q[v::xSpd] = 0;
    q[v::ySpd] = 0;
    q[v::dx] = 0;
    q[v::dy] = 0;
    q[v::xDec] = 0.1;
    q[v::yDec] = 0.1;
    q[v::dxDec] = 0;
    q[v::dyDec] = 0;
    q[v::preMoveX] = q[v::x];
    q[v::preMoveY] = q[v::y];
    q[v::phyGrav] = 0.2;
    q[v::phyMoveWithBelow] = 1;
    q[v::phyMoveTop] = 1;
    q[v::phyIsBlock] = 1;
    q[v::isPushed] = 0;
    q[v::phyXCanPush] = 1;
    q[v::phyXBePush] = 1;
    q[v::phyXPushFactor] = 1;
    q[v::phyYCanPush] = 1;
    q[v::phyYBePush] = 1;
    q[v::phyYPushFactor] = 1;
    q[v::phyCheckInside] = noone;
    q[v::phyHangTime] = 0;
    q[v::phyDidSplash] = 0;
    q[v::inWater] = 0;
    q[v::belowInst] = noone;
    q[v::unitDoSave] = 1;
    // Measured once from the mask at set-up. scWhoBelowMe adds the half widths of two units: with
    // 8 and 8, their x positions must be less than 16 apart for one to stand on the other.
    q[v::halfWidth] = q.call(f::sprite_get_width, q[v::mask_index]) / 2;
    // The material codes live in each instance and must be set before the two material fields
    // below read them.
    q[v::STONE] = 0;
    q[v::WOOD] = 1;
    q[v::GRASS] = 2;
    q[v::WATER] = 3;
    q[v::METAL] = 4;
    q[v::phyMaterial] = q[v::STONE];
    q[v::phyMaterialBelow] = q[v::STONE];
}

// One physics step: speeds become whole-pixel moves, the support underfoot is looked up, the moves
// run x before y, and splashes follow from the final position.
QBL_SCRIPT(scPhyAct) {
    // While hang time lasts, gravity is held off and one step of it is used up. scYMoveCol adds
    // this time when a rising unit is stopped.
    if (gt(q[v::phyHangTime], 0.5)) {
        q[v::phyHangTime] -= 1;
    } else {
        q[v::ySpd] += q[v::phyGrav];
    }
    // The rounding remainder is carried to the next step, so slow speeds still add up. With `xDec`
    // at 0.1 and a speed of 0.3, the sums are 0.4 (move 0), then 0.7 (move 1, keeping -0.3).
    q[v::xDec] += q[v::xSpd];
    q[v::yDec] += q[v::ySpd];
    q[v::xSpdNew] = Round(q[v::xDec]);
    q[v::ySpdNew] = Round(q[v::yDec]);
    q[v::xDec] -= q[v::xSpdNew];
    q[v::yDec] -= q[v::ySpdNew];
    q[v::isPushed] = 0;
    q[v::okayMove] = 1;

    q[v::belowInst] = noone;
    // This runs before the moves, so it searches with the `dy` of the unit's last vertical move
    // and leaves `belowInst` ready for the carrying done by other units' moves.
    q.run(qbl_Script_scWhoBelowMe);
    // The order sets the priority: water replaces the material scWhoBelowMe found, and a unit
    // underfoot then replaces water.
    if (gt(q[v::inWater], 0.5)) q[v::phyMaterialBelow] = q[v::WATER];
    if (truth(q.call(f::instance_exists, q[v::belowInst]))) q[v::phyMaterialBelow] = of(q[v::belowInst], v::phyMaterial);

    if (gt(Abs(q[v::xSpdNew]), kEpsilon)) q.run(qbl_Script_scXMoveCol, q[v::xSpdNew]);
    if (gt(Abs(q[v::ySpdNew]), kEpsilon)) q.run(qbl_Script_scYMoveCol, q[v::ySpdNew]);
    // Brings the position back to whole pixels, since scMoveUnitOut can move a unit by fractions.
    q[v::x] = Round(q[v::x]);
    q[v::y] = Round(q[v::y]);

    q[v::waterCol] = q.call(f::instance_place, q[v::x], q[v::y] + q[v::ySpd], index(oWater));
    if (gt(q[v::waterCol], 0.5)) {
        q[v::wCol] = q[v::waterCol];
        // The choice is drawn every step in water; the speed is looked at only when it gave 1.
        if (gt(q.call(f::choose, 0, 0, 1), 0.5) && gt(Abs(q[v::xSpd]) - 0.25, kEpsilon)) {
            Splash(q, 1, -0.25, 0.5, 0.025);
        }
        // `phyDidSplash` is a latch: the big splash comes once on a fast entry, not on every step
        // in the water. A fast exit clears it and splashes again, using the water still held in
        // `wCol`.
        if (!gt(q[v::phyDidSplash], 0.5) && gt(Abs(q[v::ySpd]) - 0.5, kEpsilon)) {
            q[v::phyDidSplash] = 1;
            Splash(q, 10, -0.5, 1, 0.05);
        }
    } else if (gt(q[v::phyDidSplash], 0.5) && gt(Abs(q[v::ySpd]) - 0.5, kEpsilon)) {
        q[v::phyDidSplash] = 0;
        Splash(q, 10, -0.5, 1, 0.05);
    }
}

// Moves a unit sideways by the first argument: it pushes units ahead, follows slopes if on the
// ground, backs out of walls and then carries its riders by the distance really covered. An
// optional second argument of 0 turns the carrying off.
QBL_SCRIPT(scXMoveCol) {
    const MoveLink moving(g_movingX, q.self);
    q[v::dx] = Arg(argc, argv, 0);
    q[v::preMoveX] = q[v::x];
    q[v::okayMove] = 1;

    if (land(q[v::phyXCanPush], q[v::canPush])) {
        q[v::tempDx] = q[v::dx];
        // A wall at the destination rules out pushing. This test ignores a solid met where a unit
        // is met too, so a unit in the way does not prevent its own push.
        if (!truth(WallNoBlockAt(q, q[v::x] + q[v::tempDx], q[v::y]))) {
            const PushLink link(q.self);
            // Only a unit whose box, moved back by tempDx, meets the mover's is pushed.
            const auto area = [&q] { return BoxOf(q.self, Abs(q[v::tempDx]) + 2, 2); };
            q.withNear(index(oParUnit), area, [](const Scope& u) {
                if (InPushChain(u.self) || Moving(g_movingX, u.self)) return;
                const Scope mover{u.other, u.self};
                if (!land(u[v::phyXBePush],
                          u.call(f::place_meeting, u[v::x] - mover[v::tempDx], u[v::y], mover[v::id]))) {
                    return;
                }
                // The pushed unit keeps its own remainder. With a push factor of 0.4 and a mover
                // going 1 pixel, the first push gives 0.4 and moves nothing, the second gives 0.8
                // and moves 1, leaving -0.2.
                u[v::dxDec] += mover[v::tempDx] * mover[v::phyXPushFactor];
                const double n = Round(u[v::dxDec]);
                u[v::dxDec] -= n;
                u.run(qbl_Script_scXMoveCol, n);
                // The nested move set `preMoveX` at its start, so this compares before and after.
                // Any shift lets the mover go on; a unit that stayed put, even only through
                // rounding to 0, stops the mover for this call.
                if (ne(u[v::x], u[v::preMoveX])) {
                    u[v::isPushed] = 1;
                } else {
                    mover[v::okayMove] = 0;
                }
            });
        }
    }

    if (truth(q[v::okayMove])) {
        bool climbed = false;
        // On the ground the unit is first raised by the length of its move, if there is room, so
        // it can clear a rise as steep as 45 degrees. The lowering further down brings it back.
        if (truth(q[v::isOnGround]) && !truth(WallAt(q, q[v::x], q[v::y] - Abs(q[v::dx])))) {
            q.run(qbl_Script_scYMoveCol, -Abs(q[v::dx]));
            climbed = true;
        }
        q[v::x] += q[v::dx];
        if (truth(WallAt(q, q[v::x], q[v::y]))) {
            if (truth(WallAt(q, q[v::x], q[v::y] + Abs(q[v::dx])))) {
                q[v::ii] = 0;
                // Backs out one pixel at a time. The bound lets a move of 3 take at most 5 steps
                // back, and it also ends the loop when `dx` is 0 and no step changes anything.
                while (truth(WallAt(q, q[v::x], q[v::y])) && !gt(q[v::ii], Abs(q[v::dx]) + 1)) {
                    q[v::x] -= Sign(q[v::dx]);
                    q[v::ii] += 1;
                }
                q[v::xSpd] = 0;
            }
        } else if (truth(q[v::isOnGround]) && !truth(WallAt(q, q[v::x], q[v::y] + Abs(q[v::dx])))) {
            q.run(qbl_Script_scYMoveCol, Abs(q[v::dx]));
        }
        if (truth(q[v::isOnGround]) && climbed) q.run(qbl_Script_scYMoveCol, Abs(q[v::dx]));
    }

    // Riders get the distance actually travelled, not the one asked for, so a carrier stopped by a
    // wall does not slide out from under them.
    q[v::xDif] = q[v::x] - q[v::preMoveX];
    const bool carry = (argc == 1 && truth(q[v::phyMoveTop])) ||
                       (argc == 2 && land(Arg(argc, argv, 1), q[v::phyMoveTop]));
    if (carry) q.run(qbl_Script_scXMoveInOrder);
}

// Moves a unit vertically: a move up pushes the units above it first, then the unit moves and
// backs out of walls, and a move down takes its riders along. A pushed unit that cannot rise does
// not cancel this move, unlike in scXMoveCol.
QBL_SCRIPT(scYMoveCol) {
    const MoveLink moving(g_movingY, q.self);
    q[v::dy] = Arg(argc, argv, 0);
    q[v::preMoveY] = q[v::y];

    if (land(q[v::phyYCanPush], b2r(!gt(q[v::dy], 0)))) {
        q[v::tempDy] = q[v::dy];
        if (!truth(WallNoBlockAt(q, q[v::x], q[v::y] + q[v::tempDy]))) {
            const PushLink link(q.self);
            const auto area = [&q] { return BoxOf(q.self, 2, Abs(q[v::tempDy]) + 2); };
            q.withNear(index(oParUnit), area, [](const Scope& u) {
                if (InPushChain(u.self) || Moving(g_movingY, u.self)) return;
                const Scope mover{u.other, u.self};
                if (!land(u[v::phyYBePush],
                          u.call(f::place_meeting, u[v::x], u[v::y] - mover[v::tempDy], mover[v::id]))) {
                    return;
                }
                u[v::dyDec] += mover[v::tempDy] * mover[v::phyYPushFactor];
                const double n = Round(u[v::dyDec]);
                u[v::dyDec] -= n;
                // The pushed unit now counts as standing on the mover, so the rider pass at the
                // end of the mover's own move includes it.
                u[v::belowInst] = mover[v::id];
                u.run(qbl_Script_scYMoveCol, n);
            });
        }
    }

    // Read before the move because the collision below clears `ySpd`. It follows the unit's speed,
    // not the sign of `dy`, so a slope climb by a unit that is not rising earns no hang time.
    const bool movingUp = lt(q[v::ySpd], 0);
    q[v::y] += q[v::dy];
    if (truth(WallAt(q, q[v::x], q[v::y]))) {
        q[v::ii] = 0;
        while (truth(WallAt(q, q[v::x], q[v::y])) && !gt(q[v::ii], Abs(q[v::dy]) + 1)) {
            // Each pixel backed out adds 2 steps without gravity: a jump cut short by 3 pixels
            // hangs for 6 steps.
            if (movingUp) q[v::phyHangTime] += 2;
            q[v::y] -= Sign(q[v::dy]);
            q[v::ii] += 1;
        }
        if (ge(q[v::ySpdNew], 2)) q[v::didLand] = 1;
        q[v::ySpd] = 0;
    }

    q.withWhere(index(oParUnit), v::belowInst, q[v::id], {}, [](const Scope& u) {
        const Scope mover{u.other, u.self};
        // Checked again because the move of an earlier rider can push this unit and change its
        // `belowInst`.
        if (!eq(u[v::belowInst], mover[v::id]) || Moving(g_movingY, u.self)) return;
        // Only a descent is passed on here, as a rise has already pushed the riders. The extra
        // pixel after it closes a remaining gap to the carrier.
        if (gt(mover[v::y] - mover[v::preMoveY], 0)) u.run(qbl_Script_scYMoveCol, mover[v::y] - mover[v::preMoveY]);
        if (!truth(u.call(f::place_meeting, u[v::x], u[v::y] + 1, u[v::belowInst]))) u.run(qbl_Script_scYMoveCol, 1);
    });
}

// Finds what the unit stands on, trying units first, then one-way walls, then the solid kinds.
// Only a unit is stored in `belowInst`; walls give just `belowFound` and a material, so nothing is
// carried by them.
QBL_SCRIPT(scWhoBelowMe) {
    q[v::i] = 128;
    q[v::belowFound] = 0;
    q[v::belowInst] = noone;

    if (gt(q[v::phyMoveWithBelow], 0.5)) {
        // A unit right under this one has its box, lifted, meet this one's.
        const auto area = [&q] { return BoxOf(q.self, 2, Abs(q[v::dy] * 2) + 3); };
        q.withNear(index(oParUnit), area, [](const Scope& c) {
            const Scope s{c.other, c.self};
            if (!RightUnder(c, s.self)) return;
            const double d = Abs(c[v::x] - s[v::x]);
            // `i` holds the smallest horizontal distance so far, starting at 128, so the
            // best-centred unit wins and the first one found keeps a tie.
            if (lt(d, s[v::i]) && lt(d, c[v::halfWidth] + s[v::halfWidth])) {
                s[v::belowInst] = c[v::id];
                s[v::belowFound] = 1;
                s[v::phyMaterialBelow] = c[v::phyMaterial];
                s[v::i] = d;
            }
        });
    }
    if (!gt(q[v::belowFound], 0.5)) {
        q.with(index(oParOneWayWall), [](const Scope& w) {
            if (!RightUnder(w, w.other)) return;
            Set(w.other, v::belowFound, 1);
            Set(w.other, v::phyMaterialBelow, w[v::phyMaterial]);
        });
    }
    for (const CompiledAssetRef* object : {&oParSolid, &oPlayerOnlyWall, &oWall2, &oWall, &oBucket}) {
        if (gt(q[v::belowFound], 0.5)) break;
        // Only the nearest instance of each object is tested, measured from 8 pixels below the
        // unit's origin. The first object that passes ends the search, so the list order decides
        // the material.
        const double nearest = q.call(f::instance_nearest, q[v::x], q[v::y] + 8, index(*object));
        q.with(nearest, [](const Scope& w) {
            if (!RightUnder(w, w.other)) return;
            Set(w.other, v::belowFound, 1);
            Set(w.other, v::phyMaterialBelow, w[v::phyMaterial]);
        });
    }
}

// Carries up to three riders, the one furthest ahead first, so that each leaves room for the next.
// Going right with riders at 40, 60 and 80, the order is 80, 60, 40.
QBL_SCRIPT(scXMoveInOrder) {
    const bool left = lt(q[v::xDif], 0);
    if (!left && !gt(q[v::xDif], 0)) return;
    q[v::ixLast] = left ? 0 : 10000;
    for (int pass = 0; pass < 3; ++pass) {
        q[v::ix] = left ? 10000 : 0;
        q[v::iid] = noone;
        const auto body = [left](const Scope& u) {
            if (Moving(g_movingX, u.self)) return;
            const Scope m{u.other, u.self};
            if (left) {
                if (!land(b2r(eq(u[v::belowInst], m[v::id])), u[v::phyMoveWithBelow])) return;
                if (gt(u[v::x], m[v::ixLast]) && lt(u[v::x], m[v::ix])) {
                    m[v::iid] = u[v::id];
                    m[v::ix] = u[v::x];
                }
            } else {
                if (!eq(u[v::belowInst], m[v::id])) return;
                if (lt(u[v::x], m[v::ixLast]) && gt(u[v::x], m[v::ix])) {
                    m[v::iid] = u[v::id];
                    m[v::ix] = u[v::x];
                }
            }
        };
        // Only the units standing on this one are looked at (and, going left, what they ride with).
        if (left) {
            q.withWhere(index(oParUnit), v::belowInst, q[v::id], {&v::phyMoveWithBelow}, body);
        } else {
            q.withWhere(index(oParUnit), v::belowInst, q[v::id], {}, body);
        }
        // A pass that finds no one changes nothing, so the passes after it would find no one either.
        if (!truth(q.call(f::instance_exists, q[v::iid]))) break;
        q.with(q[v::iid], [](const Scope& u) { u.run(qbl_Script_scXMoveCol, Get(u.other, v::xDif)); });
        // The next pass looks strictly behind this rider's x from before its move. That keeps a
        // carried rider from being picked twice, and a second rider at exactly the same x is
        // passed over.
        q[v::ixLast] = q[v::ix];
    }
}

namespace {

// The three stoppers of a unit at (x, y), the first test given; then the one-way walls.
double WallTest(const Scope& q, double x, double y, bool solidFirst) {
    bool hit = solidFirst ? truth(q.call(f::place_meeting, x, y, index(oParSolid)))
                          : truth(q.call(f::place_meeting, x, y, index(oParSolid))) &&
                                !truth(q.call(f::place_meeting, x, y, index(oParUnit)));
    // `phyIsBlock` chooses which special wall applies: units with it set are stopped by
    // oBlockOnlyWall, the others by oPlayerOnlyWall.
    if (!hit) hit = land(q[v::phyIsBlock], q.call(f::place_meeting, x, y, index(oBlockOnlyWall)));
    if (!hit) hit = !gt(q[v::phyIsBlock], 0.5) && truth(q.call(f::place_meeting, x, y, index(oPlayerOnlyWall)));
    if (hit) return 1;
    // The one-way test depends on the move in progress, so `preMoveX`, `preMoveY`, `dx` and `dy`
    // must be current before any wall test.
    return q.run(qbl_Script_scOneWayWallCheckCol, x, y, q[v::preMoveX], q[v::preMoveY], q[v::dx], q[v::dy]);
}

}  // namespace

QBL_SCRIPT(collision_wall_location) { Return(result, WallTest(q, Arg(argc, argv, 0), Arg(argc, argv, 1), true)); }

QBL_SCRIPT(collision_wall_noblock_location) {
    Return(result, WallTest(q, Arg(argc, argv, 0), Arg(argc, argv, 1), false));
}

// Frees a unit from the lock block in `phyCheckInside`. It walks away from the block in steps of
// length 1, up to 64 per try, and if still inside starts again from the same spot with the
// direction turned by a degree.
QBL_SCRIPT(scMoveUnitOut) {
    const double lock = q[v::phyCheckInside];
    const double sx = q[v::x], sy = q[v::y];
    const double ddx = q[v::x] - of(lock, v::x);
    const double ddy = q[v::y] - of(lock, v::y);
    double dir = q.call(f::point_direction, 0, 0, ddx, ddy);
    auto inside = [&] { return ne(q.call(f::instance_place, q[v::x], q[v::y], lock), noone); };
    // The try counter is the script's own: the moves reset `ii`.
    for (int tries = 0; tries < 360 && inside(); ++tries) {
        q[v::x] = sx;
        q[v::y] = sy;
        q[v::xComp] = q.call(f::lengthdir_x, 1, dir);
        q[v::yComp] = q.call(f::lengthdir_y, 1, dir);
        q[v::i] = 0;
        while (inside() && lt(q[v::i], 64)) {
            q.with(index(oTriggerLockBlock), [](const Scope& b) {
                if (truth(b[v::startActive]) == truth(b[v::active])) b.call(f::instance_deactivate_object, b[v::id]);
            });
            // The lock is switched off so that the moves are not stopped by the block being left,
            // and on again afterwards because `inside` can only find an active instance.
            q.call(f::instance_deactivate_object, lock);
            q.run(qbl_Script_scYMoveCol, q[v::yComp]);
            // The 0 leaves riders where they are during the escape.
            q.run(qbl_Script_scXMoveCol, q[v::xComp], 0);
            q.call(f::instance_activate_object, lock);
            q.call(f::instance_activate_object, index(oTriggerLockBlock));
            q[v::i] += 1;
        }
        dir -= Sign(ddx);
    }
    // Cleared even if all tries failed, so the same request is not run again.
    q[v::phyCheckInside] = noone;
}

// Nudges a passing unit towards an aligner's axis by changing its speed, not its position. The
// pull on one axis needs movement on the other: at rate 0.01, a unit 20 pixels to the left and
// moving vertically gains 0.2 `xSpd` per call.
QBL_SCRIPT(scAlign) {
    q[v::aligner] = q.call(f::instance_place, q[v::x], q[v::y], index(oAligner));
    const double a = q[v::aligner];
    if (!truth(a)) return;
    if (!lt(q.call(f::point_distance, q[v::x], q[v::y], of(a, v::x), of(a, v::y)), of(a, v::distance))) return;
    if (gt(of(a, v::doX), 0.5) && gt(Abs(q[v::ySpd]), 0.1)) q[v::xSpd] += (of(a, v::x) - q[v::x]) * of(a, v::rate);
    if (gt(of(a, v::doY), 0.5) && gt(Abs(q[v::xSpd]), 0.1)) q[v::ySpd] += (of(a, v::y) - q[v::y]) * of(a, v::rate);
}
