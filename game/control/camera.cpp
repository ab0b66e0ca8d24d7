// The camera: after every unit has moved it picks a target point (the steered
// unit, the orb, a camera region, the player's look up or down), eases view 0
// towards it with a decaying shake, slides the GUI and carries the listener.
#include "game/qbl.h"

using namespace qbl;

namespace {

// The listener far outside every room, where no node is heard.
constexpr double kParked = -2000;
// The main shaft's centre line, which pulls the camera sideways there.
constexpr double kShaftCentre = 1024;

void Region(const Scope& q) {
    const double target = q[v::target];
    const double region =
        q.call(f::instance_position, of(target, v::x), of(target, v::y) - 16, index(oCameraTarget));
    q.with(region, [](const Scope& r) {
        const Scope camera{r.other, r.self};
        camera[v::target] = r[v::id];
        if (truth(r[v::camDoX])) {
            camera[v::targetX] += (r[v::x] + r[v::camOffX] - camera[v::targetX]) * r[v::camWeightX];
        }
        if (truth(r[v::camDoY])) {
            camera[v::targetY] += (r[v::y] + r[v::camOffY] - camera[v::targetY]) * r[v::camWeightY];
        }
    });
}

// Up or down held on two steps in a row counts down, then looks 6 pixels a step.
void FollowPlayer(const Scope& q, double player) {
    const double deltaY = of(player, v::cDeltaY);
    if (ne(deltaY, 0) && eq(deltaY, q[v::lastDeltaY])) {
        if (lt(q[v::lookTicks], 1)) {
            q[v::lookOffset] += deltaY * q[v::lookSpeed];
            q[v::lookOffset] = q.call(f::clamp, q[v::lookOffset], -q[v::lookDist], q[v::lookDist]);
        } else {
            q[v::lookTicks] -= 1;
        }
    } else {
        q[v::lookOffset] = 0;
        q[v::lookTicks] = q[v::lookTicksMax];
    }
    q[v::targetY] = of(player, v::y) - 16 + q[v::lookOffset];
    if (eq(q[v::room], index(rmMainShaft))) q[v::targetX] += (kShaftCentre - of(player, v::x)) / 7.5;
    q[v::lastDeltaY] = deltaY;
}

}  // namespace

QBL_SCRIPT(scCameraSetup) {
    q[v::cameraShake] = 0;
    q[v::target] = q[v::id];
    q[v::targetX] = 0;
    q[v::targetY] = 0;
    q[v::tweenFactorX] = 0.075;
    q[v::tweenFactorY] = 0.1;
    q[v::startTweenFactorX] = q[v::tweenFactorX];
    q[v::startTweenFactorY] = q[v::tweenFactorY];
    q[v::lastDeltaY] = 0;
    q[v::lookOffset] = 0;
    q[v::lookSpeed] = 6;
    q[v::lookDist] = 64;
    q[v::lookTicksMax] = 30;
    q[v::lookTicks] = q[v::lookTicksMax];
    q[v::guiSlide] = 128;
    q[v::guiSlideTarget] = 128;
    q[v::guiSlideMax] = 128;
    q[v::guiDisplayTicks] = 0;
    q[v::guiDisplayTicksMax] = 180;
    q[v::keyAnimIndex] = 0;
    q[v::keyAnimSpeed] = 0.25;
    // Looking along +z with (0, -1, 0) up: room y grows downwards.
    q.call(f::audio_listener_orientation, 0, 0, 1000, 0, -1, 0);
    q[v::listenerDelay] = 45;
}

QBL_SCRIPT(scCameraStep) {
    q[v::target] = noone;
    q[v::tweenFactorX] = q[v::startTweenFactorX];
    q[v::tweenFactorY] = q[v::startTweenFactorY];

    const double steered = global(v::inControl);
    if (truth(q.call(f::instance_exists, steered))) {
        q[v::target] = steered;
        q[v::targetX] = of(steered, v::x);
        q[v::targetY] = of(steered, v::y);
    }
    if (truth(q.call(f::instance_exists, index(oOrb)))) {
        q[v::target] = index(oOrb);
        q[v::targetX] = (q[v::targetX] + of(index(oOrb), v::x)) / 2;
        q[v::targetY] = (q[v::targetY] + of(index(oOrb), v::y)) / 2;
    }
    if (truth(q.call(f::instance_exists, q[v::target]))) {
        Region(q);
        if (eq(of(q[v::target], v::object_index), index(oBucket))) {
            q[v::targetY] += 32;
            q[v::tweenFactorY] = 0.15;
        }
    }

    const double player = global(v::plyrObject);
    if (truth(q.call(f::instance_exists, player))) {
        if (eq(q[v::target], player)) FollowPlayer(q, player);
    } else {
        if (truth(q.call(f::instance_exists, index(oDeadPlayer)))) {
            q[v::target] = index(oDeadPlayer);
            q[v::targetX] = of(index(oDeadPlayer), v::x) - 2;
            q[v::targetY] = of(index(oDeadPlayer), v::y) - 16;
        }
        q[v::lookOffset] = 0;
        q[v::lookTicks] = q[v::lookTicksMax];
        q[v::lastDeltaY] = 0;
    }

    // The shake enters the target point, so the easing smooths it too.
    q[v::cameraShakeX] = q.call(f::random, q[v::cameraShake] * 2) - q[v::cameraShake];
    q[v::cameraShakeY] = q.call(f::random, q[v::cameraShake] * 2) - q[v::cameraShake];
    q[v::cameraShake] -= q[v::cameraShake] / 4;

    q[v::xSpd] = (q[v::targetX] + q[v::cameraShakeX] - q[v::x]) * q[v::tweenFactorX];
    q[v::ySpd] = (q[v::targetY] + q[v::cameraShakeY] - q[v::y]) * q[v::tweenFactorY];
    q[v::x] += q[v::xSpd];
    q[v::y] += q[v::ySpd];

    // One pixel more each way: the renderer's sub-pixel shift uncovers an edge.
    q[v::view_wview] = 321;
    q[v::view_hview] = 181;
    q[v::view_wport] = 321;
    q[v::view_hport] = 181;
    q[v::view_xview] = q[v::x] - 160;
    q[v::view_yview] = q[v::y] - 90;

    if (gt(q[v::guiDisplayTicks], 0)) {
        q[v::guiDisplayTicks] -= 1;
        q[v::guiSlideTarget] = 0;
    } else {
        q[v::guiSlideTarget] = q[v::guiSlideMax];
    }
    q[v::guiSlide] += (q[v::guiSlideTarget] - q[v::guiSlide]) * 0.125;

    if (truth(q[v::listenerDelay])) {
        q[v::listenerDelay] -= 1;
        q.call(f::audio_listener_position, kParked, kParked, 0);
    } else {
        q.call(f::audio_listener_position, q[v::x], q[v::y], 0);
    }
}

QBL_EVENT(oCamera, Create_0) {
    q.run(qbl_Script_scCameraSetup);
    q.call(f::instance_create, 0, 0, index(oPlantRenderer));
}

QBL_EVENT(oCamera, Step_2) { q.run(qbl_Script_scCameraStep); }

QBL_EVENT(oCamera, Other_5) { q.call(f::audio_listener_position, kParked, kParked, 0); }

QBL_EVENT(oCamera, Draw_0) {
    if (truth(q.call(f::instance_exists, index(oController)))) q.run(qbl_Script_scCameraGUI);
}

QBL_EVENT(oCameraTarget, Create_0) {
    q[v::camDoX] = 1;
    q[v::camDoY] = 1;
    q[v::camOffX] = 0;
    q[v::camOffY] = 0;
    q[v::camWeightX] = 1;
    q[v::camWeightY] = 1;
}
