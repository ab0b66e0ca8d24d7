// The walk through a door. The player's step leaves a figure that glides
// onto the door's centre line, turns into it and fades, and after 60 steps
// hands the door to a closing diamond fade, which changes the room. In the
// new room the controller stands a second figure at the arrival point,
// which fades in, walks out and after 90 steps makes the new player. Bars
// close while either figure plays and open when the player takes over.
#include <cmath>

#include "game/qbl.h"
#include "game/units/room_passage.h"

using namespace qbl;

namespace {

constexpr double kWhite = 16777215;
constexpr double kBars = 36;
constexpr double kFadeSteps = 30;  // the figures fade over their last (or first) 30 steps
constexpr double kShadowOffset = 4;
constexpr double kRevealRadius = 48;

void Letterbox(const Scope& q, double target) {
    q.with(index(oController), [target](const Scope& c) { c[v::letterboxTarget] = target; });
}

// The shadow at full strength, then the figure in quarter steps of opacity.
void DrawFigure(const Scope& q, double xscale) {
    q.call(f::shader_set, index(shShadows));
    q.call(f::draw_sprite_ext, q[v::sprite_index], q[v::image_index], q[v::x] + kShadowOffset, q[v::y], q[v::dir], 1, 0,
           kWhite, 1);
    q.call(f::shader_reset);
    q.run(qbl_Script_draw_use_alpha, 1);
    q.call(f::draw_sprite_ext, q[v::sprite_index], q[v::image_index], q[v::x], q[v::y], xscale, 1, 0, kWhite,
           1 - std::floor(q[v::alpha] / 0.25) * 0.25);
    q.run(qbl_Script_draw_use_alpha, 0);
}

}  // namespace

QBL_EVENT(oPlayerLeaveRoom, Create_0) {
    q[v::image_speed] = 0.2;
    q[v::doorID] = noone;
    q[v::ticks] = 60;
    q[v::alpha] = 0;
    q[v::dir] = 1;
    q.call(f::audio_play_sound, index(soPlayer_Stairway_Disappear), 5, 0);
    Letterbox(q, kBars);
}

QBL_EVENT(oPlayerLeaveRoom, Step_0) {
    q[v::x] += (of(q[v::doorID], v::x) - q[v::x]) * 0.1;
    q[v::ticks] -= 1;
    if (eq(q[v::ticks], 0)) {
        const double fade = q.call(f::instance_create, 0, 0, index(oFadeDiamond));
        const double door = q[v::doorID];
        q.with(fade, [door](const Scope& d) {
            global(v::inControl) = noone;
            d[v::doorID] = door;
            d[v::ticker] = 0;
            d[v::alpha] = 0;
            d[v::alphaDir] = 1;
        });
    }
    if (lt(q[v::ticks], kFadeSteps)) q[v::alpha] = 1 - q[v::ticks] / kFadeSteps;
}

// The turn (6 frames at 0.2) is over: the walk-in repeats from now on.
QBL_EVENT(oPlayerLeaveRoom, Other_7) { q[v::sprite_index] = index(sPlayer_NoWand_DoorIn); }

QBL_EVENT(oPlayerLeaveRoom, Draw_0) { DrawFigure(q, q[v::dir]); }

QBL_EVENT(oPlayerEnterRoom, Create_0) {
    q[v::image_speed] = 0.2;
    q[v::ticks] = 90;
    q[v::alpha] = 1;
    q[v::shadowLength] = 4;
    q[v::dir] = 1;
    // The bars stand closed at once.
    q.with(index(oController), [](const Scope& c) {
        c[v::letterboxTarget] = kBars;
        c[v::letterboxDist] = kBars;
    });
}

QBL_EVENT(oPlayerEnterRoom, Step_0) {
    q[v::ticks] -= 1;
    if (eq(q[v::ticks], 55)) q.call(f::audio_play_sound, index(soPlayer_Stairway_Appear), 5, 0);
    if (eq(q[v::ticks], 0)) {
        q.run(qbl_Script_create_player, q[v::x] + room_passage::kPlayerRight, q[v::y]);
        // The new player reveals secret walls at full size at once.
        of(global(v::plyrObject), v::secretRadius) = kRevealRadius;
        global(v::didDoor) = 0;
    }
    if (eq(q[v::ticks], -1)) {
        q.call(f::instance_destroy);
        Letterbox(q, 0);
    }
    q[v::alpha] = q[v::ticks] / kFadeSteps;
}

QBL_EVENT(oPlayerEnterRoom, Draw_0) { DrawFigure(q, 1); }

// The controller's debug jump: the next room makes the player there directly.
QBL_SCRIPT(scPlayer_RoomGoto) {
    global(v::spawnX) = Arg(argc, argv, 1);
    global(v::spawnY) = Arg(argc, argv, 2);
    q.call(f::room_goto, Arg(argc, argv, 0));
}
