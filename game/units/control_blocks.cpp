// The control blocks: the plain block that the player steers after hitting it
// with the orb, and the push-only block that is only shoved; and what every
// controllable block shares (blocks.h). Each step script
// runs after the block's input choice and before the physics moves it; it sets
// the speeds, the flags the physics reads, and plays the block's sounds.
#include <algorithm>

#include "game/qbl.h"
#include "game/units/blocks.h"

using namespace qbl;

namespace blocks {

// inControl holds one instance id, so at most one block is steered, and noone matches no block.
// Release changes it in mid-step, and later calls in that step already see the block as free.
bool Steered(const Scope& q) { return eq(global(v::inControl), q[v::id]); }

double Play(const Scope& q, double sound, double loop) { return q.run(qbl_Script_scNodePlay, sound, loop, q[v::node]); }

void Input(const Scope& q) {
    if (Steered(q)) {
        q.run(qbl_Script_scGetInput);
    } else {
        // With an empty record the same step script serves a free block too: it finds no direction
        // and no button, so it neither steers, jumps nor releases.
        q.run(qbl_Script_scSetupClearInput);
    }
}

void Create(const Scope& q, CompiledScriptFn setup) {
    q.inherited();
    q.run(qbl_Script_scPhySetup);
    q.run(qbl_Script_scSetupClearInput);
    // Runs after the physics defaults, so that where both set a value the kind's own one stands.
    q.run(setup);
    q.run(qbl_Script_scNodeCreate);
}

void Step(const Scope& q, CompiledScriptFn step, CompiledScriptFn anims) {
    q.inherited();
    // The input must be current before the kind's script reads it, and that script must set the
    // speeds before scPhyAct moves the block. The frame comes last, so it already shows control
    // given up in this step.
    Input(q);
    q.run(step);
    q.run(qbl_Script_scPhyAct);
    q.run(anims);
}

void Release(const Scope& q) {
    // The powered block calls this in every step without power; without the test it would take
    // control from another block and make an orb each time. The test also makes a second call in
    // one step do nothing.
    if (!Steered(q)) return;
    global(v::inControl) = noone;
    Play(q, index(soOrb_PullBack), 0);
    const double orb = q.call(f::instance_create, q[v::x], q[v::y], index(oOrb));
    of(orb, v::orbReturn) = 1;
}

}  // namespace blocks

namespace {

using blocks::Play;
using blocks::Steered;

double Choose3(const Scope& q, const CompiledAssetRef& a, const CompiledAssetRef& b, const CompiledAssetRef& c) {
    return q.call(f::choose, index(a), index(b), index(c));
}

// A dust puff under the block, drifting slowly in a random direction.
void Puff(const Scope& q) {
    // irandom includes its upper bound, so px runs from 16 pixels left of x to 16 right of it.
    const double px = q[v::x] - 16 + q.call(f::irandom, 32);
    const double puff = q.call(f::instance_create, px, q[v::y] + 16, index(oParticlePuff));
    // Both speeds are drawn after the puff is created, x before y, which fixes the order in which
    // the random sequence is used.
    const double xs = q.call(f::random, 0.5) - 0.25;
    const double ys = q.call(f::random, 0.5) - 0.25;
    q.with(puff, [&](const Scope& p) {
        p[v::xSpd] = xs;
        p[v::ySpd] = ys;
    });
}

void Puffs(const Scope& q, int count) {
    for (int n = 0; n < count; ++n) Puff(q);
}

// A speed above its cap decays by phyOverMaxFriction, never below the cap.
double EaseToCap(const Scope& q, double speed, double cap) {
    if (!gt(Abs(speed), cap)) return speed;
    // With a cap of 1.25 and a factor of 0.75, a speed of -4 becomes -3, while 1.5 would fall to
    // 1.125 and is held at 1.25. Sign puts the direction back after the work on the magnitude.
    return std::max(cap, Abs(speed) * q[v::phyOverMaxFriction]) * Sign(speed);
}

// Drawn toward the centre of a carrying unit below when within 6 pixels.
void SettleOnBelow(const Scope& q) {
    const double below = q[v::belowInst];
    if (!truth(q.call(f::instance_exists, below))) return;
    if (!truth(of(below, v::phyMoveTop))) return;
    const double d = of(below, v::x) - q[v::x];
    // The pull grows with the distance: a block 5 pixels left of the centre gains 0.1 to the
    // right. Both step scripts call this after friction, so the gain is not damped in the same
    // step.
    if (lt(Abs(d), 6)) q[v::xSpd] += d / 50;
}

// The scrape loop while blckPushTicks runs, its gain following the countdown
// from `full` steps; stopped once the countdown is out.
void Scrape(const Scope& q, double full, const CompiledAssetRef& dry, const CompiledAssetRef& wet) {
    if (gt(q[v::blckPushTicks], 0)) {
        if (!truth(q.call(f::audio_is_playing, q[v::soPush]))) {
            // Wet or dry is chosen when the loop starts; a loop already playing keeps its sound if
            // the block enters or leaves water.
            q[v::soPush] = Play(q, truth(q[v::inWater]) ? index(wet) : index(dry), 1);
        }
        if (truth(q.call(f::choose, 1, 0))) Puff(q);
        // The gain is set before the countdown drops. With full at 5 and no new push it goes 1,
        // 0.8, 0.6, 0.4, 0.2, and the loop stops in the step after.
        q.call(f::audio_sound_gain, q[v::soPush], q[v::blckPushTicks] / full, 0);
        q[v::blckPushTicks] -= 1;
    } else if (truth(q.call(f::audio_is_playing, q[v::soPush]))) {
        q.call(f::audio_stop_sound, q[v::soPush]);
    }
}

// The friction and carrying every block kind starts with.
void BlockPhysics(const Scope& q) {
    q[v::phyGroundFriction] = 0.7;
    q[v::phyAirFriction] = 0.95;
    q[v::phyOverMaxFriction] = 0.75;
    q[v::phyMoveWithBelow] = 1;
    // SettleOnBelow looks for this flag on the unit below, so a block resting on another block is
    // drawn to its centre.
    q[v::phyMoveTop] = 1;
}

// Stops the two loops, which would otherwise play on without the block; the jump and land sounds
// are not looped and run out by themselves.
void StopSounds(const Scope& q) {
    q.call(f::audio_stop_sound, q[v::soPush]);
    q.call(f::audio_stop_sound, q[v::soHum]);
}

}  // namespace

// ---- the plain control block ----------------------------------------------------

QBL_SCRIPT(scBlockSetup) {
    BlockPhysics(q);
    q[v::blckRunSpeed] = 1.25;
    q[v::blckRunAccel] = 0.25;
    q[v::blckAirControl] = 0.5;
    q[v::blckJumpSpeed] = 4;
    q[v::blckReleaseJumpSpeed] = 2;
    q[v::blckFallSpeed] = 20;
    q[v::blckPushTicks] = 0;
    q[v::canControl] = 1;
    // Jump and release both wait for 0. The count drops after they are tested, so from 5 the first
    // five steps refuse them and the sixth accepts.
    q[v::switchCool] = 5;
    q[v::isMoving] = 0;
    q[v::isOnGround] = 1;
    q[v::didJump] = 0;
    q[v::canPush] = 0;
    q[v::didLand] = 0;
    // -1 stands for no voice yet: the first audio_is_playing test fails on it, and the loop gets
    // started.
    q[v::soPush] = -1;
    q[v::soHum] = -1;
    q[v::soLand] = -1;
    q[v::soJump] = -1;
}

QBL_SCRIPT(scBlockStep) {
    q[v::isOnGround] = q.run(qbl_Script_collision_wall_location, q[v::x], q[v::y] + 1);
    q[v::isMoving] = 0;
    double control = 1;
    if (truth(q[v::isOnGround])) {
        q[v::didJump] = 0;
        q[v::canPush] = 1;
    } else {
        control = q[v::blckAirControl];
        q[v::canPush] = 0;
    }

    if (ne(q[v::cDeltaX], 0)) {
        q[v::xSpd] += q[v::blckRunAccel] * q[v::cDeltaX] * control;
        q[v::isMoving] = 1;
    }

    if (truth(q[v::cBut1])) {
        // A count of 0 marks the step the button went down, so holding it does not jump again on
        // landing.
        if (eq(q[v::cBut1T], 0) && eq(q[v::switchCool], 0) && truth(q[v::isOnGround])) {
            q[v::ySpd] = -q[v::blckJumpSpeed];
            const double sound = truth(q[v::inWater])
                                     ? Choose3(q, soBlock_Jump_Water_1, soBlock_Jump_Water_2, soBlock_Jump_Water_3)
                                     : Choose3(q, soBlock_Jump_1, soBlock_Jump_2, soBlock_Jump_3);
            q[v::soJump] = Play(q, sound, 0);
            Puffs(q, 8);
            // Cleared by hand because the ground test ran before the jump; the rest of this step
            // then uses air friction and starts no scrape.
            q[v::isOnGround] = 0;
            q[v::didJump] = 1;
        }
    } else if (truth(q[v::didJump])) {
        // Up is negative, so letting go early cuts a rise of -4 to -2 and leaves a fall of 3
        // alone. didJump limits this to the block's own jump. A block released in mid-jump is cut
        // too, as its next input record is empty.
        q[v::ySpd] = std::max(q[v::ySpd](), -q[v::blckReleaseJumpSpeed]);
    }

    if (truth(q[v::cBut2]) && eq(q[v::cBut2T], 0) && eq(q[v::switchCool], 0)) blocks::Release(q);

    q.run(qbl_Script_scAlign);

    const double friction = truth(q[v::isOnGround]) ? q[v::phyGroundFriction] : q[v::phyAirFriction];
    if (truth(q[v::isMoving])) {
        // While steered there is no friction, just the cap, so a shove beyond running speed fades
        // over several steps instead of being cut at once.
        q[v::xSpd] = EaseToCap(q, q[v::xSpd], q[v::blckRunSpeed]);
    } else {
        q[v::xSpd] *= friction;
    }
    q[v::ySpd] = EaseToCap(q, q[v::ySpd], q[v::blckFallSpeed]);

    if (gt(q[v::switchCool], 0)) q[v::switchCool] -= 1;

    SettleOnBelow(q);

    // The 5 must match the full count given to Scrape, so that the gain starts at 1. Renewing it
    // in each moving step keeps the loop at full volume.
    if (truth(q[v::isOnGround]) && lor(q[v::isPushed], q[v::isMoving])) q[v::blckPushTicks] = 5;
    Scrape(q, 5, soBlock_Scrape, soBlock_Scrape_Water);

    if (truth(q[v::didLand])) {
        const double sound = truth(q[v::inWater])
                                 ? Choose3(q, soBlock_Land_Water_1, soBlock_Land_Water_2, soBlock_Land_Water_3)
                                 : Choose3(q, soBlock_Land_1, soBlock_Land_2, soBlock_Land_3);
        q[v::soLand] = Play(q, sound, 0);
        Puffs(q, 8);
        // Cleared once handled, so that one landing gives one sound and one burst of puffs.
        q[v::didLand] = 0;
    }

    // Tested after the release above, so the hum stops in the very step control is given up.
    if (Steered(q)) {
        if (!truth(q.call(f::audio_is_playing, q[v::soHum]))) q[v::soHum] = Play(q, index(soBlock_Hum), 1);
    } else {
        q.call(f::audio_stop_sound, q[v::soHum]);
    }
}

// Frame 0 free; 1, 2, 3 steered with no input, right, left; 3 more with jump held.
QBL_SCRIPT(scBlockAnims) {
    if (!Steered(q)) {
        q[v::image_index] = 0;
        return;
    }
    q[v::image_index] = 1;
    if (eq(q[v::cDeltaX], 1)) q[v::image_index] = 2;
    if (eq(q[v::cDeltaX], -1)) q[v::image_index] = 3;
    // Steering left with jump held gives 3 + 3 = 6.
    if (truth(q[v::cBut1])) q[v::image_index] += 3;
}

QBL_EVENT(oControlBlock, Create_0) { blocks::Create(q, qbl_Script_scBlockSetup); }
QBL_EVENT(oControlBlock, Step_0) { blocks::Step(q, qbl_Script_scBlockStep, qbl_Script_scBlockAnims); }

QBL_EVENT(oControlBlock, Destroy_0) {
    StopSounds(q);
    q.inherited();
}

// The room's end does not run the Destroy event, so the loops have to be stopped here as well.
QBL_EVENT(oControlBlock, Other_5) {
    StopSounds(q);
    q.inherited();
}

QBL_EVENT(oControlBlock, Draw_0) {
    q.inherited();
    // An object with its own Draw event is no longer drawn by default, so the sprite has to be
    // drawn explicitly, here on top of whatever the parent draws.
    q.call(f::draw_self);
}

// ---- the push-only block -----------------------------------------------------------

QBL_SCRIPT(scBlockPushOnlySetup) {
    BlockPhysics(q);
    q[v::phyIsBlock] = 0;
    q[v::phyMaterial] = q[v::WOOD];
    q[v::blckFallSpeed] = 20;
    q[v::blckPushTicks] = 0;
    q[v::canControl] = 0;
    q[v::isOnGround] = 1;
    q[v::canPush] = 0;
    q[v::didLand] = 0;
    q[v::soPush] = -1;
    q[v::soLand] = -1;
}

QBL_SCRIPT(scBlockPushOnlyStep) {
    q[v::isOnGround] = q.run(qbl_Script_collision_wall_location, q[v::x], q[v::y] + 1);
    q[v::canPush] = b2r(truth(q[v::isOnGround]));
    q.run(qbl_Script_scAlign);
    // Friction applies in every step, since this block has no drive of its own: on the ground a
    // shove of 1 falls to 0.7, then 0.49.
    q[v::xSpd] *= truth(q[v::isOnGround]) ? q[v::phyGroundFriction] : q[v::phyAirFriction];
    q[v::ySpd] = EaseToCap(q, q[v::ySpd], q[v::blckFallSpeed]);
    SettleOnBelow(q);
    if (truth(q[v::didLand])) {
        q[v::soLand] = Play(q, Choose3(q, soBlock_Land_1, soBlock_Land_2, soBlock_Land_3), 0);
        Puffs(q, 8);
        q[v::didLand] = 0;
    }
    // Being pushed is the one cause of scraping here. The longer count of 8 lets the sound fade
    // over more steps than the plain block's 5.
    if (land(q[v::isOnGround], q[v::isPushed])) q[v::blckPushTicks] = 8;
    // The dry loop is passed for both cases, so water does not change this block's scrape.
    Scrape(q, 8, soBlock_Scrape, soBlock_Scrape);
}

// It never reads input: no input record at creation, no input choice each step.
QBL_EVENT(oControlBlockPushOnly, Create_0) {
    q.inherited();
    q.run(qbl_Script_scPhySetup);
    q.run(qbl_Script_scBlockPushOnlySetup);
    q.run(qbl_Script_scNodeCreate);
}

QBL_EVENT(oControlBlockPushOnly, Step_0) {
    q.inherited();
    q.run(qbl_Script_scBlockPushOnlyStep);
    q.run(qbl_Script_scPhyAct);
}

QBL_EVENT(oControlBlockPushOnly, Draw_0) {
    q.inherited();
    q.call(f::draw_self);
}
