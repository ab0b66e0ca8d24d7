// The laser block: a floating block (the hover steering of blocks.h) that
// turns in quarter turns and passes a beam that reaches it on in its target
// direction. The drawn angle follows the target on a damped spring; the
// target is never wrapped, and the spring turns the shortest way.
#include <cmath>

#include "game/qbl.h"
#include "game/units/blocks.h"

using namespace qbl;

namespace {

using namespace blocks;

constexpr double c_white = 16777215;

void StopLoops(const Scope& q) {
    q.call(f::audio_stop_sound, q[v::soHum]);
    q.call(f::audio_stop_sound, q[v::soHover]);
}

// Lit when a shooter's latest beam passed through this block.
void BeamTest(const Scope& q) {
    q.with(index(oLaserShooter), [](const Scope& s) {
        const double count = s[v::pointCount];
        for (int i = 0; le(i, count); ++i) {
            if (eq(GetAt(s.self, v::pointInst, i), Get(s.other, v::id))) Set(s.other, v::isActive, 1);
        }
    });
}

}  // namespace

QBL_SCRIPT(scBlockLaserSetup) {
    hover::Setup(q);
    q[v::blckRotateCurrent] = q[v::image_angle];
    q[v::blckRotateTarget] = q[v::blckRotateCurrent];
    q[v::blckRotateSpeed] = 0;
    q[v::blckRotateFactor] = 0.1;
    q[v::blckRotateDampening] = 0.7;
    q[v::blckNoLaserTicks] = 10;
    q[v::animDirIndicator] = 3;
    q[v::isActive] = 0;
    q[v::didLand] = 0;
}

QBL_SCRIPT(scBlockLaserStep) {
    q[v::isActive] = 0;
    const double direction = hover::Moving(q);
    hover::Accelerate(q, direction);
    if (truth(q[v::cBut1]) && eq(q[v::cBut1T], 0)) {
        q[v::blckRotateTarget] += 90;
        q[v::blckNoLaserTicks] = 20;
        Play(q, q.call(f::choose, index(soLaserBlock_Rotate_1), index(soLaserBlock_Rotate_2), index(soLaserBlock_Rotate_3)), 0);
    }
    if (gt(q[v::blckNoLaserTicks], 0)) q[v::blckNoLaserTicks] -= 1;
    BeamTest(q);
    if (hover::FreshRelease(q)) Release(q);
    q.run(qbl_Script_scAlign);
    hover::Limit(q, direction, kEpsilon);
    hover::CoolDownAndLoops(q);
}

// The overlay's frame (4 to 11 by the input's eight directions, 0 for none),
// then one step of the turning spring.
QBL_SCRIPT(scBlockLaserAnims) {
    q[v::image_index] = 0;
    q[v::animDirIndicator] = 0;
    if (Steered(q)) {
        const int pair = hover::InputPair(q);
        if (pair > 0) q[v::animDirIndicator] = 3 + pair;
    }
    q[v::blckRotateSpeed] -= q.call(f::angle_difference, q[v::blckRotateCurrent], q[v::blckRotateTarget]) * q[v::blckRotateFactor];
    q[v::blckRotateCurrent] += q[v::blckRotateSpeed];
    q[v::blckRotateSpeed] *= q[v::blckRotateDampening];
    q[v::shadowRot] = q[v::blckRotateCurrent];
}

// The body turned to the drawn angle (frames 0 to 3: controlled, lit), then the overlay unturned.
QBL_SCRIPT(scBlockLaserDraw) {
    const double frame = std::trunc(b2r(Steered(q)) + 2 * q[v::isActive]);
    q.call(f::draw_sprite_ext, index(sControlBlockLaser), frame, q[v::x], q[v::y], 1, 1, Round(q[v::blckRotateCurrent]),
           c_white, 1);
    if (gt(q[v::animDirIndicator], 0)) {
        q.call(f::draw_sprite_ext, index(sControlBlockLaser), q[v::animDirIndicator], q[v::x], q[v::y], 1, 1, 0, c_white, 1);
    }
}

QBL_EVENT(oControlBlockLaser, Create_0) { Create(q, qbl_Script_scBlockLaserSetup); }
QBL_EVENT(oControlBlockLaser, Step_0) { Step(q, qbl_Script_scBlockLaserStep, qbl_Script_scBlockLaserAnims); }

QBL_EVENT(oControlBlockLaser, Draw_0) {
    q.inherited();
    q.run(qbl_Script_scBlockLaserDraw);
}

QBL_EVENT(oControlBlockLaser, Other_5) {
    StopLoops(q);
    q.inherited();
}
