// The orb repeater: an orb that touches it while its cool-down is 0 is
// caught (the orb's side) and the repeater becomes the unit in control. It
// aims in eight directions; the second action button, pressed at the
// earliest in its second holding step, acts in the step after and either
// shoots a new orb along the aim, carrying the reveal radius, or, unaimed,
// sends one back to the player. Either way control goes and the repeater
// lets orbs pass for 10 steps.
#include "game/qbl.h"

using namespace qbl;

namespace {

constexpr double kTeal = 8421376, kWhite = 16777215;
constexpr double kLockedSteps = 3;  // delayTicks on a catch
constexpr double kCooldown = 10;
constexpr double kArrowFrames = 16;  // aimImage's base; the arrow sprite wraps it to 0..7

// scNodePlay's voice (undefined when nothing played) kept in `into`.
void PlayOnNode(const Scope& q, double sound, double loop, const CompiledVariableRef& into) {
    const double args[] = {sound, loop, q[v::node]};
    RValue voice = CallScriptValue(q.self, q.other, qbl_Script_scNodePlay, 3, args);
    SetValue(q.self, into, voice);
    RValue_Free(&voice);
}

bool InControl(const Scope& q) { return eq(global(v::inControl), q[v::id]); }

void Shoot(const Scope& q) {
    global(v::inControl) = noone;
    q[v::rptrCooldown] = kCooldown;
    const double orb = q.call(f::instance_create, q[v::x], q[v::y], index(oOrb));
    const double aim = q[v::aimDir], radius = q[v::secretRadius];
    q.with(orb, [aim, radius](const Scope& o) {
        o[v::orbDir] = aim;
        o[v::xSpd] = o.call(f::lengthdir_x, o[v::orbSpdMax], o[v::orbDir]);
        o[v::ySpd] = o.call(f::lengthdir_y, o[v::orbSpdMax], o[v::orbDir]);
        o[v::secretRadius] = radius;
    });
    q[v::secretRadius] = 0;
    const double sound = q.call(f::choose, index(soRepeater_Exit_1), index(soRepeater_Exit_2), index(soRepeater_Exit_3));
    PlayOnNode(q, sound, 0, v::soShoot);
    q[v::aimed] = 0;
}

// The reveal radius stays behind to fade.
void Release(const Scope& q) {
    global(v::inControl) = noone;
    q[v::rptrCooldown] = kCooldown;
    const double orb = q.call(f::instance_create, q[v::x], q[v::y], index(oOrb));
    of(orb, v::orbReturn) = 1;
}

void Sparkle(const Scope& q) {
    if (!truth(q.call(f::choose, 0, 1))) return;
    const double dy = q.call(f::irandom, 16);
    const double dx = q.call(f::irandom, 16);
    q.call(f::instance_create, q[v::x] - 8 + dx, q[v::y] - 8 + dy, index(oParticleSparkle));
}

}  // namespace

QBL_SCRIPT(scRepeaterSetup) {
    q[v::rptrCooldown] = 0;
    q[v::rptrIsHolding] = 0;
    q[v::animSpriteIndex] = index(sRepeater_Empty);
    q[v::animImageIndex] = 0;
    q[v::animSpeed] = 0.25;
    q[v::aimDir] = 0;
    q[v::soHold] = -1;
    q[v::soShoot] = -1;
    q[v::aimed] = 0;
    q[v::delayTicks] = 0;
}

QBL_SCRIPT(scRepeaterStep) {
    q[v::rptrIsHolding] = b2r(InControl(q));
    const bool holding = truth(q[v::rptrIsHolding]);
    if (holding) {
        if (gt(q[v::delayTicks], 0)) q[v::delayTicks] -= 1;
    } else {
        q[v::delayTicks] = kLockedSteps;
    }
    if (holding) {
        if (truth(q[v::cAnyDir])) {
            q[v::aimDir] = q.call(f::point_direction, 0, 0, q[v::cDeltaX], q[v::cDeltaY]);
            q[v::aimed] = 1;
        }
        // The button acts in the step after it went down.
        if (eq(q[v::cBut2T], 1) && eq(q[v::delayTicks], 0) && InControl(q)) {
            if (eq(q[v::aimed], 1)) {
                Shoot(q);
            } else {
                Release(q);
            }
        }
        // Both run in the step that gave the orb up too: holding was taken at the start.
        Sparkle(q);
        if (!truth(q.call(f::audio_is_playing, q[v::soHold]))) PlayOnNode(q, index(soRepeater_Hold), 1, v::soHold);
    } else {
        q.call(f::audio_stop_sound, q[v::soHold]);
    }
    if (gt(q[v::rptrCooldown], 0)) q[v::rptrCooldown] -= 1;
}

QBL_SCRIPT(scRepeaterAnims) {
    q[v::aimImage] = kArrowFrames + Round(q[v::aimDir] / 45);
    q[v::animSpriteIndex] = truth(q[v::rptrIsHolding]) ? index(sRepeater_Full) : index(sRepeater_Empty);
    q[v::animImageIndex] += q[v::animSpeed];
    q[v::sprite_index] = q[v::animSpriteIndex];
    q[v::image_index] = q[v::animImageIndex];
}

QBL_SCRIPT(scRepeaterDraw) {
    q.call(f::draw_sprite_ext, q[v::sprite_index], std::trunc(q[v::image_index]), q[v::x], q[v::y], 1, 1, 0, kWhite, 1);
    if (eq(q[v::aimed], 1)) {
        q.call(f::draw_sprite_ext, index(sRepeaterDir), std::trunc(q[v::aimImage]), q[v::x], q[v::y], 1, 1, 0, kWhite, 1);
    }
}

QBL_EVENT(oRepeater, Create_0) {
    q.inherited();
    q.run(qbl_Script_scSetupClearInput);
    q.run(qbl_Script_scRepeaterSetup);
    q.run(qbl_Script_scNodeCreate);
    q[v::secretRadiusTarget] = 0;
    q[v::secretRadius] = 0;
}

QBL_EVENT(oRepeater, Step_0) {
    if (InControl(q)) {
        q.run(qbl_Script_scGetInput);
    } else {
        q.run(qbl_Script_scSetupClearInput);
    }
    q.run(qbl_Script_scRepeaterStep);
    q.run(qbl_Script_scRepeaterAnims);
}

QBL_EVENT(oRepeater, Draw_0) {
    q.run(qbl_Script_scRepeaterDraw);
    if (truth(global(v::showNodes))) q.run(qbl_Script_scNodeDraw, kTeal);
}
