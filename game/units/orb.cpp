// The orb, through which control passes: shot out by the player (or by a
// repeater) it flies straight through everything and, at its new position,
// takes the first controllable unit or free repeater it touches, or bounces
// off walls and units that cannot be controlled; returning (recalled, out of
// flight time, bounced, or released by a block) it homes in on a point 12
// pixels above the player and hands control back on touching it. The hit
// marker plays the hit sound where the orb struck, after the orb is gone.
#include <cmath>

#include "game/qbl.h"

using namespace qbl;

namespace {

constexpr double kMagenta = 16711935, kPurple = 8388736;

bool IsInstance(const Scope& q, double target) { return truth(q.call(f::instance_exists, target)); }

// A hit marker at the orb, playing one of three sounds from its own node.
void HitMarker(const Scope& q, const CompiledAssetRef& a, const CompiledAssetRef& b, const CompiledAssetRef& c) {
    const double marker = q.call(f::instance_create, q[v::x], q[v::y], index(oOrbHit));
    q.with(marker, [&](const Scope& m) {
        const double sound = m.call(f::choose, index(a), index(b), index(c));
        m.run(qbl_Script_scNodePlay, sound, 0, m[v::node]);
    });
}

// A particle at (x - half + r, y - half + r') with r drawn by `draw` up to
// `span`: the y offset is drawn before the x offset.
void Particle(const Scope& q, const CompiledAssetRef& object, double half, double span, const CompiledFunctionRef& draw) {
    const double dy = q.call(draw, span);
    const double dx = q.call(draw, span);
    q.call(f::instance_create, q[v::x] - half + dx, q[v::y] - half + dy, index(object));
}

// The orb stops inside what it hit and homes from rest from the next step.
void Bounce(const Scope& q) {
    q[v::orbReturn] = 1;
    q[v::xSpd] = 0;
    q[v::ySpd] = 0;
    HitMarker(q, soOrb_Deflect_1, soOrb_Deflect_2, soOrb_Deflect_3);
    for (int n = 0; n < 4; ++n) Particle(q, oParticlePuff, 8, 16, f::irandom);
}

bool Meets(const Scope& q, const CompiledAssetRef& object) {
    return truth(q.call(f::place_meeting, q[v::x], q[v::y], index(object)));
}

// The tests of an orb flying out, at its new position; true when the step ends.
bool Collide(const Scope& q) {
    if (Meets(q, oParWall) || Meets(q, oLaserMaker) || Meets(q, oLaserCatcher) || Meets(q, oTriggerLockBlock)) {
        Bounce(q);
        return true;
    }
    if (Meets(q, oParOneWayWall) &&
        truth(q.run(qbl_Script_scOneWayWallCheckCol, q[v::x], q[v::y], q[v::preMoveX], q[v::preMoveY], q[v::xSpd], q[v::ySpd]))) {
        Bounce(q);
        return true;
    }
    q[v::tempInst] = q.call(f::instance_place, q[v::x], q[v::y], index(oParUnit));
    if (IsInstance(q, q[v::tempInst])) {
        const double unit = q[v::tempInst];
        if (!truth(of(unit, v::canControl))) {
            Bounce(q);
            return true;
        }
        // The player lets the orb pass; a block behind it is taken in a later step.
        if (ne(unit, global(v::plyrObject))) {
            global(v::inControl) = unit;
            HitMarker(q, soOrb_Connect_1, soOrb_Connect_2, soOrb_Connect_3);
            of(unit, v::switchCool) = 10;
            q.call(f::instance_destroy);
            return true;
        }
    }
    q[v::tempInst] = q.call(f::instance_place, q[v::x], q[v::y], index(oRepeater));
    if (IsInstance(q, q[v::tempInst])) {
        const double repeater = q[v::tempInst];
        if (eq(of(repeater, v::rptrCooldown), 0)) {
            global(v::inControl) = repeater;
            of(repeater, v::secretRadius) = q[v::secretRadius];
            q.call(f::instance_destroy);
            HitMarker(q, soRepeater_Hit_1, soRepeater_Hit_2, soRepeater_Hit_3);
            return true;
        }
    }
    return false;
}

void Steer(const Scope& q) {
    const double player = global(v::plyrObject);
    if (!IsInstance(q, player)) {
        // The rest of the step still runs on the destroyed orb.
        q.call(f::instance_destroy);
        return;
    }
    if (truth(q[v::orbReturn])) {
        q[v::orbDir] = q.call(f::point_direction, q[v::x], q[v::y], of(player, v::x), of(player, v::y) - 12);
        q[v::xSpd] += q.call(f::lengthdir_x, q[v::orbAcc], q[v::orbDir]);
        q[v::ySpd] += q.call(f::lengthdir_y, q[v::orbAcc], q[v::orbDir]);
        q[v::orbAcc] += 0.04;
        q[v::image_speed] = 0.5;
        if (lt(q[v::image_index], 6)) q[v::image_index] = 6;
        if (gt(q[v::image_index], 11)) {
            q[v::image_speed] = 0;
            q[v::image_index] = 11;
        }
    } else {
        if (lt(q[v::orbTicks], 1)) q[v::orbReturn] = 1;
        q[v::orbTicks] -= 1;
        q[v::image_index] = std::fmod(q[v::image_index], 6.0);
    }
}

// Whole-pixel moves; the fractions are carried to the next step.
void Move(const Scope& q) {
    q[v::preMoveX] = q[v::x];
    q[v::preMoveY] = q[v::y];
    q[v::xDec] += q[v::xSpd];
    q[v::yDec] += q[v::ySpd];
    q[v::xSpdNew] = Round(q[v::xDec]);
    q[v::ySpdNew] = Round(q[v::yDec]);
    q[v::xDec] -= q[v::xSpdNew];
    q[v::yDec] -= q[v::ySpdNew];
    q[v::x] += q[v::xSpdNew];
    q[v::y] += q[v::ySpdNew];
}

}  // namespace

QBL_SCRIPT(scOrbSetup) {
    q[v::xSpd] = 0;
    q[v::ySpd] = 0;
    q[v::xDec] = 0;
    q[v::yDec] = 0;
    q[v::orbDir] = 0;
    q[v::orbAcc] = 0.25;
    q[v::orbSpdMax] = 5;
    q[v::orbSpdMag] = 0;
    q[v::orbXVector] = 0;
    q[v::orbYVector] = 0;
    q[v::orbReturn] = 0;
    q[v::orbTicks] = 30;
    q[v::image_speed] = 0.25;
    q[v::init] = 0;
}

QBL_SCRIPT(scOrbStep) {
    // The press that shot the orb cannot recall it: the first step only starts it.
    if (!truth(q[v::init])) {
        q[v::init] = 1;
    } else if (!truth(q[v::orbReturn]) && truth(q[v::cBut2]) && eq(q[v::cBut2T], 0)) {
        q[v::orbReturn] = 1;
    }

    Steer(q);

    q[v::orbSpdMag] = std::sqrt(q[v::xSpd] * q[v::xSpd] + q[v::ySpd] * q[v::ySpd]);
    if (gt(q[v::orbSpdMag], q[v::orbSpdMax])) {
        q[v::orbXVector] = q[v::xSpd] / q[v::orbSpdMag];
        q[v::orbYVector] = q[v::ySpd] / q[v::orbSpdMag];
        q[v::xSpd] = q[v::orbXVector] * q[v::orbSpdMax];
        q[v::ySpd] = q[v::orbYVector] * q[v::orbSpdMax];
    }

    Move(q);

    if (truth(q[v::orbReturn])) {
        // A returning orb tests nothing but the player.
        const double player = global(v::plyrObject);
        if (truth(q.call(f::place_meeting, q[v::x], q[v::y], player))) {
            global(v::inControl) = player;
            of(player, v::switchCool) = 10;
            q.call(f::instance_destroy);
            return;
        }
    } else if (Collide(q)) {
        return;
    }

    Particle(q, oParticleSparkle, 3, 6, f::irandom);
    if (!truth(q.call(f::audio_is_playing, index(soOrb_Loop)))) q.run(qbl_Script_scNodePlay, index(soOrb_Loop), 1, q[v::node]);
}

QBL_EVENT(oOrb, Create_0) {
    q.inherited();
    q.run(qbl_Script_scSetupClearInput);
    q.run(qbl_Script_scOrbSetup);
    q.run(qbl_Script_scNodeCreate);
    q[v::secretRadius] = 0;
    q[v::secretRadiusTarget] = 0;
}

QBL_EVENT(oOrb, Step_0) {
    q.run(qbl_Script_scGetInput);
    // With audio off the builtin answers nothing, which is not "gone": the
    // node (undefined itself) is kept rather than made again every step.
    const auto exists = q.answer(f::audio_emitter_exists, q[v::node]);
    if (exists && !truth(*exists)) q.run(qbl_Script_scNodeCreate);
    q.run(qbl_Script_scOrbStep);
    q.run(qbl_Script_scNodeStep, q[v::node], q[v::x], q[v::y]);
}

QBL_EVENT(oOrb, Draw_0) {
    q.call(f::draw_self);
    if (truth(global(v::showNodes))) q.run(qbl_Script_scNodeDraw, kMagenta);
}

QBL_EVENT(oOrb, Destroy_0) {
    for (int n = 0; n < 8; ++n) Particle(q, oParticleSparkle, 8, 16, f::random);
    q.call(f::audio_stop_sound, index(soOrb_Loop));
    q.run(qbl_Script_scNodeFree, q[v::node]);
}

QBL_EVENT(oOrbHit, Create_0) {
    q.run(qbl_Script_scNodeCreate, 64, 128, 1);
    q[v::life] = 60;
}

QBL_EVENT(oOrbHit, Step_0) {
    if (truth(q[v::life])) {
        q[v::life] -= 1;
    } else {
        q.run(qbl_Script_scNodeFree, q[v::node]);
        q.call(f::instance_destroy);
    }
}

QBL_EVENT(oOrbHit, Draw_0) {
    if (truth(global(v::showNodes))) q.run(qbl_Script_scNodeDraw, kPurple);
}
