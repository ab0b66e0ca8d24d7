// The intro of a new game in the main shaft: crashes above, the figure falls
// through the view and lands prone far below, the camera pans down to it,
// dust rises, it gets up, and only then is a player made and the bars open.
// The figure is drawn here; no player exists while it plays. On a later
// visit the instance only sees that the player is in the room and goes.
#include <cmath>

#include "game/qbl.h"

using namespace qbl;

namespace {

constexpr double kWhite = 16777215;
// Where a new game's player gets up: the landing point.
constexpr double kLandX = 1024, kLandY = 3800;
// The camera is held this far above the landing point.
constexpr double kPanLine = 32;
constexpr double kPuffs = 8;

void Play(const Scope& q, const CompiledAssetRef& sound) { q.call(f::audio_play_sound, index(sound), 5, 0); }

void ShakeCamera(const Scope& q, double strength) {
    q.with(index(oCamera), [strength](const Scope& c) { c[v::cameraShake] = strength; });
}

// The controller usually has brought the player (or the walk-in after a
// door) in already at its room start; then there is nothing to place.
void LaterVisit(const Scope& q) {
    const bool placed = truth(q.call(f::instance_exists, index(oPlayer))) ||
                        truth(q.call(f::instance_exists, index(oPlayerEnterRoom)));
    if (!placed) {
        if (truth(global(v::didDoor))) {
            q.call(f::instance_create, global(v::spawnX), global(v::spawnY), index(oPlayerEnterRoom));
        } else {
            q.run(qbl_Script_create_player, global(v::spawnX), global(v::spawnY));
        }
    }
    q.call(f::instance_destroy);
}

void Begin(const Scope& q) {
    q.with(index(oCamera), [](const Scope& c) {
        const Scope intro{c.other, c.self};
        c[v::x] = intro[v::x]();
        c[v::y] = intro[v::y]();
        c[v::targetX] = intro[v::x]();
        c[v::targetY] = intro[v::y]();
    });
    // Closed over the whole screen, opening to the cinematic height.
    q.with(index(oController), [](const Scope& c) {
        c[v::letterboxDist] = 640;
        c[v::letterboxTarget] = 36;
    });
    q[v::init] = 0;
}

void Puffs(const Scope& q) {
    for (int n = 0; n < kPuffs; ++n) {
        // The height is drawn before the position across.
        const double y = global(v::spawnY) - q.call(f::random, 32);
        const double x = q[v::x] - 16 + q.call(f::irandom, 32);
        const double puff = q.call(f::instance_create, x, y, index(oParticleBigPuff));
        q.with(puff, [](const Scope& p) {
            p[v::xSpd] = p.call(f::random, 0.5) - 0.25;
            p[v::ySpd] = p.call(f::random, 0.5) - 0.25;
        });
    }
}

void Pan(const Scope& q) {
    q[v::panSpd] += 0.5;
    const double line = global(v::spawnY) - kPanLine;
    if (ge(of(index(oCamera), v::targetY), line)) {
        q.with(index(oCamera), [line](const Scope& c) { c[v::targetY] = line; });
    } else {
        const double step = q[v::panSpd];
        q.with(index(oCamera), [step](const Scope& c) { c[v::targetY] += step; });
    }
}

// The drawn figure goes and the player takes its place, in the same step.
void HandOver(const Scope& q) {
    q.with(index(oController), [](const Scope& c) { c[v::canRestart] = 1; });
    q.with(index(oController), [](const Scope& c) {
        c[v::letterboxTarget] = 0;
        c[v::canRestart] = 1;
        global(v::didIntro) = 1;
        c.run(qbl_Script_create_player, global(v::spawnX), global(v::spawnY));
        of(global(v::plyrObject), v::animSpriteIndex) = index(sPlayer_NoWand_Idle);
    });
    q[v::fallplayerY] = 0;
    q.call(f::instance_destroy);
}

void Cues(const Scope& q) {
    q[v::ticker] += 1;
    const double t = q[v::ticker];
    if (eq(t, q[v::tickerFirstCrash])) {
        Play(q, soIntro_Drop1);
        ShakeCamera(q, 32);
    }
    if (eq(t, q[v::tickerFallCreate])) {
        q[v::fallplayerY] = q[v::y] - 128;
        q[v::fallplayerYSpd] = 5;
    }
    if (eq(t, q[v::tickerSecondCrash])) {
        Play(q, soIntro_Drop2);
        ShakeCamera(q, 48);
        q[v::fallplayerY] = global(v::spawnY);
        q[v::fallplayerYSpd] = 0;
        q[v::fallplayerSprite] = index(sPlayer_NoWand_Prone);
        q[v::fallplayerImageIndex] = 0;
        q[v::fallplayerSpriteSpeed] = 0;
    }
    if (eq(t, q[v::tickerPuff])) Puffs(q);
    if (eq(t, q[v::tickerPan])) Play(q, soIntro_Drop3);
    if (ge(t, q[v::tickerPan])) Pan(q);
    if (eq(t, q[v::tickerStandUpBrushOff])) {
        q[v::fallplayerSprite] = index(sPlayer_NoWand_Getup);
        q[v::fallplayerImageIndex] = 0;
        q[v::fallplayerSpriteSpeed] = 0.2;
    }
    if (eq(t, q[v::tickerStandUpBrushOff] + 20)) Play(q, soIntro_Drop5);
    if (ge(t, q[v::tickerPlayerCreate])) HandOver(q);
    q[v::fallplayerY] += q[v::fallplayerYSpd];
    q[v::fallplayerImageIndex] += q[v::fallplayerSpriteSpeed];
}

void DrawFigure(const Scope& q, double x) {
    q.call(f::draw_sprite_ext, q[v::fallplayerSprite], std::trunc(q[v::fallplayerImageIndex]), x, q[v::fallplayerY], 1,
           1, 0, kWhite, 1);
}

}  // namespace

QBL_SCRIPT(scIntroCutsceneSetup) {
    q[v::init] = 1;
    q[v::ticker] = 0;
    q[v::tickerFirstCrash] = 180;
    q[v::tickerFallCreate] = 300;
    q[v::tickerSecondCrash] = 480;
    q[v::tickerPan] = 540;
    q[v::tickerPuff] = 660;
    q[v::tickerStandUpBrushOff] = 900;
    q[v::tickerPlayerCreate] = 1160;
    q[v::panSpd] = -8;
    q[v::fallplayerY] = 0;
    q[v::fallplayerYSpd] = 0;
    q[v::fallplayerSprite] = index(sPlayer_NoWand_IntroFall);
    q[v::fallplayerImageIndex] = 0;
    q[v::fallplayerSpriteSpeed] = 0.125;
    if (truth(global(v::didIntro))) return;
    global(v::spawnX) = kLandX;
    global(v::spawnY) = kLandY;
    // The controller's room start then brings nothing in, and no restart cuts the intro short.
    q.with(index(oController), [](const Scope& c) {
        c[v::makePlayer] = 0;
        c[v::canRestart] = 0;
    });
}

QBL_SCRIPT(scIntroCutsceneAutomate) {
    if (truth(global(v::didIntro))) {
        LaterVisit(q);
        return;
    }
    if (truth(q[v::init])) {
        Begin(q);
        return;
    }
    Cues(q);
}

// The figure's shadow 4 pixels to the right, then the figure.
QBL_SCRIPT(scIntroCutsceneDraw) {
    q.call(f::shader_set, index(shShadows));
    DrawFigure(q, q[v::x] + 4);
    q.call(f::shader_reset);
    DrawFigure(q, q[v::x]);
}

QBL_EVENT(oIntroCutscene, Create_0) { q.run(qbl_Script_scIntroCutsceneSetup); }
QBL_EVENT(oIntroCutscene, Step_2) { q.run(qbl_Script_scIntroCutsceneAutomate); }
QBL_EVENT(oIntroCutscene, Draw_0) { q.run(qbl_Script_scIntroCutsceneDraw); }
