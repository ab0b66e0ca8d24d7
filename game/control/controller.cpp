// The controller of every play room: the per-room globals and service
// objects at creation, the player brought in on the first begin step, the
// beaten test, hold-to-restart and the checkpoint rhythm.
#include "game/control/sound_nodes.h"
#include "game/menus/saved_state.h"
#include "game/puzzles/secret_walls.h"
#include "game/qbl.h"
#include "game/scenery/death_fades.h"
#include "game/scenery/scenery_surfaces.h"
#include "game/units/room_passage.h"

using namespace qbl;

namespace {

constexpr double kRestartFill = 0.025;
constexpr double kKeyT = 84;  // the debug jump to the shrine
constexpr double kMoveLimit = 4;  // as the checkpoint test counts a move

void BringInPlayer(const Scope& q) {
    q.call(f::instance_create, 0, 0, index(oFadeDiamond));
    const double spawnX = global(v::spawnX), spawnY = global(v::spawnY);
    const bool door = truth(global(v::didDoor));
    if (door) {
        q.call(f::instance_create, spawnX, spawnY, index(oPlayerEnterRoom));
    } else {
        q.run(qbl_Script_create_player, spawnX, spawnY);
    }
    // The first view is centred on the spawn point, not eased in from (0, 0).
    const double camera = index(oCamera);
    of(camera, v::targetX) = spawnX;
    of(camera, v::targetY) = spawnY - 32;
    of(camera, v::x) = spawnX;
    of(camera, v::y) = spawnY - 32;
    q[v::makePlayer] = 0;
    q.run(qbl_Script_scSafeBufferSave);
    // The checkpoint stands at the arrival until one is taken in play.
    q[v::arrivalX] = spawnX;
    q[v::arrivalY] = spawnY;
    q[v::arrivalPlayerX] = door ? spawnX + room_passage::kPlayerRight : spawnX;
    q[v::arrivalKnown] = 1;
    q[v::arrivalCheckpoint] = 1;
    q[v::leftArrival] = 0;
    q[v::respawnSteps] = -1;
}

// Every bunny caught and every super secret found; a room with neither is beaten.
void BeatenTest(const Scope& q) {
    q[v::gotBunny] = 1;
    q.with(index(oBunny), [](const Scope& b) {
        if (!truth(b[v::isCaught])) Scope{b.other, b.self}[v::gotBunny] = 0;
    });
    q[v::gotEye] = 1;
    q.with(index(oSuperSecret), [](const Scope& s) {
        if (!truth(s[v::isFound])) Scope{s.other, s.self}[v::gotEye] = 0;
    });
    q[v::roomBEAT] = b2r(truth(q[v::gotEye]) && truth(q[v::gotBunny]));
}

// Held: the press sound on the first step, the gradient fills in 40 steps.
// Released full: a diamond fade with the transition sound restarts from the save.
void Restart(const Scope& q) {
    q.run(qbl_Script_scRestartCheck);
    if (land(q[v::cButRestart], q[v::canRestart])) {
        if (eq(q[v::restartGradient], 0)) q.call(f::audio_play_sound, index(soRestart_Press), 5, 0);
        q[v::restartGradient] += kRestartFill;
        q[v::restartGradient] = q.call(f::clamp, q[v::restartGradient], 0, 1);
        return;
    }
    q.call(f::audio_stop_sound, index(soRestart_Press));
    if (eq(q[v::restartGradient], 1)) {
        const double fade = q.call(f::instance_create, 0, 0, index(oFadeDiamond));
        q.with(fade, [](const Scope& d) {
            d.call(f::audio_play_sound, index(soRestart_Transition), 5, 0);
            d[v::ticker] = 0;
            d[v::alpha] = 0;
            d[v::alphaDir] = 1;
        });
    }
    q[v::restartGradient] = 0;
}

}  // namespace

QBL_EVENT(oController, Create_0) {
    q.call(f::draw_texture_flush);
    q.run(qbl_Script_scResetIDs);
    q[v::init] = 1;
    q[v::cButStart] = 0;
    q[v::cButStartT] = 0;
    q[v::canRestart] = 1;
    q[v::restartGradient] = 0;
    q[v::safeCheckTicksMax] = 60;
    q[v::safeCheckTicks] = q[v::safeCheckTicksMax];
    q.run(qbl_Script_scSafeBufferSetup);
    global(v::secretGot) = 0;
    global(v::font) = q.call(f::font_add_sprite, index(sFont), 32, 1, 1);
    q.call(f::draw_set_font, global(v::font));
    global(v::timeTicker) = 0;
    q.run(qbl_Script_scLetterboxSetup);
    global(v::audioNodes) = 0;
    q.call(f::instance_create, 0, 0, index(oMusic));
    q.call(f::instance_create, 0, 0, index(oRenderer));
    q.run(qbl_Script_scLoadSettings, 0);
    q[v::SEWER] = 0;
    q[v::GRASS] = 1;
    q[v::LIBRARY] = 2;
    q[v::LIBRARY2] = 3;
    global(v::roomDesign) = q[v::SEWER];
    global(v::pause) = 0;
    global(v::inControl) = noone;
    global(v::plyrObject) = global(v::inControl);
    q[v::room_speed] = 60;
    q[v::makePlayer] = 1;
    global(v::cameraObject) = q.call(f::instance_create, 0, 0, index(oCamera));
    q.call(f::instance_create, q[v::x], q[v::y], index(oSFXEditor));
    q.call(f::random_set_seed, q[v::room]);
    q[v::roomBEAT] = 0;
    q[v::arrivalX] = 0;
    q[v::arrivalY] = 0;
    q[v::arrivalPlayerX] = 0;
    q[v::arrivalKnown] = 0;  // the intro makes the player itself
    q[v::arrivalCheckpoint] = 0;
    q[v::leftArrival] = 0;
    q[v::respawnX] = 0;
    q[v::respawnY] = 0;
    q[v::respawnSteps] = -1;
    q[v::leftRespawn] = 0;
}

// The units' snapshot is taken once the room has started; later snapshots
// are taken by the checkpoint test when it finds a change.
QBL_EVENT(oController, Step_1) {
    if (!truth(q[v::init])) return;
    q.call(f::instance_create, 0, 0, index(oBG));
    saved::KeepPlaced(q);
    q.run(qbl_Script_scLoadGame, 0, 1, 1);
    if (truth(q[v::makePlayer])) BringInPlayer(q);
    q[v::init] = b2r(!truth(q[v::init]));
    q.run(qbl_Script_scUnitState);
}

QBL_EVENT(oController, Step_0) {
    BeatenTest(q);
    if (truth(q.call(f::instance_exists, index(oSuperSecret)))) {
        global(v::secretGot) = of(index(oSuperSecret), v::isFound);
    }
    q.run(qbl_Script_scLetterboxStep);
    q.run(qbl_Script_scSecretWallControllerStep);
    if (truth(global(v::debugMode)) && truth(q.call(f::keyboard_check_pressed, kKeyT))) {
        q.run(qbl_Script_scPlayer_RoomGoto, index(rmGrassShrine), 700, 500);
    }
    global(v::timeTicker) += 1;
    if (lt(q[v::letterboxDist], 1) && truth(q.run(qbl_Script_scPauseCheck))) q.call(f::instance_create, 0, 0, index(oPause));
    Restart(q);
}

// A checkpoint is considered after 60 unbroken steps on the ground. Whether
// the player has gone from the arrival, and how long a respawned player has
// lived and whether it has gone from where it was made, are noted for the
// checkpoint's reload.
QBL_EVENT(oController, Step_2) {
    if (le(q[v::safeCheckTicks], 0)) {
        if (truth(q.run(qbl_Script_scPlayerIsSafeAndMoved))) {
            q.run(qbl_Script_scSafeBufferSave);
            q[v::arrivalCheckpoint] = 0;
        }
        q[v::safeCheckTicks] = q[v::safeCheckTicksMax];
    }
    const double player = global(v::plyrObject);
    const bool exists = truth(q.call(f::instance_exists, player));
    const auto from = [&q, player](const CompiledVariableRef& x, const CompiledVariableRef& y) {
        return q.call(f::point_distance, of(player, v::x), of(player, v::y), q[x], q[y]);
    };
    if (exists && gt(from(v::arrivalX, v::arrivalY), kMoveLimit)) q[v::leftArrival] = 1;
    if (exists && ge(q[v::respawnSteps], 0)) {
        q[v::respawnSteps] += 1;
        if (gt(from(v::respawnX, v::respawnY), kMoveLimit)) q[v::leftRespawn] = 1;
    }
    if (exists && truth(of(player, v::isOnGround))) {
        q[v::safeCheckTicks] -= 1;
    } else {
        q[v::safeCheckTicks] = q[v::safeCheckTicksMax];
    }
}

QBL_EVENT(oController, Other_4) { q.run(qbl_Script_scResetIDs); }

// The count of nodes counts calls, not live emitters, so a live emitter can
// sit above it: every emitter a node ever took is freed, up to the highest.
QBL_EVENT(oController, Other_5) {
    const double last = std::max(global(v::audioNodes)(), sound_nodes::HighestNode());
    for (q[v::i] = 0; le(q[v::i], last); q[v::i] += 1) q.call(f::audio_emitter_free, q[v::i]);
    // The checkpoint buffer is made again at every room start.
    q.call(f::buffer_delete, q[v::safeBuff]);
    // A death fade cut short by the room's end leaves its layer otherwise.
    for (const CompiledAssetRef* fade : {&oFadeDeath, &oFadeFromDeath}) q.with(index(*fade), death_fades::FreeLayer);
    scenery::FreeRoomSurfaces(q);
    // Neither the secret walls nor the sound editor (made in every room) free theirs.
    secret_walls::FreeSurfaces(q);
    q.with(index(oSFXEditor), [](const Scope& e) { e.call(f::surface_free, e[v::surfSFX]); });
}

QBL_EVENT(oController, Draw_0) { q.run(qbl_Script_scLetterboxDraw); }
