// The bunny and its catch. A bunny idles where it was placed, turning at
// random and calling once a loop of its animation; the player's touch
// catches it unless one of the four blocking kinds of block stands over it.
// Caught, it stays in the room unseen and silent, and a catch figure takes
// its place: it rests 60 steps, then hops toward the player and bursts into
// puffs when it touches the player, or after 182 steps.
#include <cmath>

#include "game/control/sound_nodes.h"
#include "game/puzzles/collectables.h"
#include "game/qbl.h"

using namespace qbl;

namespace {

constexpr double kAnimSpeed = 0.2;
constexpr double kCatchBelow = 2;
constexpr double kRest = 60, kCatchSteps = 180;
constexpr double kFriction = 0.9;
constexpr double kHopPhase = 3, kHopSoundPhase = 1, kLandPhase = 5;
constexpr double kPuffs = 5, kPuffSpread = 12;
constexpr double kWhite = 16777215, kYellow = 65535;

// These blocks over a bunny keep it from being caught; spiked and powered ones do not.
const CompiledAssetRef* const kBlockers[] = {&oControlBlock, &oControlBlockPushOnly, &oControlBlockNoGrav,
                                             &oControlBlockLaser};

bool Catchable(const Scope& q) {
    if (!truth(q.call(f::place_meeting, q[v::x], q[v::y], global(v::plyrObject)))) return false;
    for (const CompiledAssetRef* block : kBlockers) {
        if (truth(q.call(f::place_meeting, q[v::x], q[v::y], index(*block)))) return false;
    }
    return true;
}

void Catch(const Scope& q) {
    q[v::isCaught] = 1;
    q.call(f::instance_create, q[v::x], q[v::y] + kCatchBelow, index(oBunnyCatch));
    of(global(v::plyrObject), v::isBunny) = q[v::id];
    global(v::bunnyCount) += 1;
    collectables::ShowCounters(q);
}

double Phase(const Scope& q) { return std::fmod(q[v::animIndex](), q[v::image_number]()); }

double Choose(const Scope& q, const CompiledAssetRef& a, const CompiledAssetRef& b, const CompiledAssetRef& c) {
    return q.call(f::choose, index(a), index(b), index(c));
}

// Five puffs about the catch (each one's rise drawn before its spread), the
// collect sound, and the catch removed; the rest of its step still runs.
void Burst(const Scope& q) {
    for (int n = 0; n < kPuffs; ++n) {
        const double up = q.call(f::irandom, kPuffSpread);
        const double across = q.call(f::irandom, kPuffSpread);
        q.call(f::instance_create, q[v::x] - kPuffSpread / 2 + across, q[v::y] - up, index(oParticlePuff));
    }
    q.call(f::audio_play_sound, index(soPlayer_Bunny_Collect), 5, 0);
    q.call(f::instance_destroy);
}

void Hop(const Scope& q) {
    const double phase = Phase(q);
    if (eq(Round(phase), kHopPhase)) {
        if (eq(q[v::didHop], 0)) {
            q[v::didHop] = 1;
            q[v::xSpd] = -q[v::dir];
        }
    } else {
        q[v::didHop] = 0;
    }
    if (eq(phase, kHopSoundPhase) && !truth(q.call(f::audio_is_playing, q[v::soHop]))) {
        sound_nodes::PlayKept(q, Choose(q, soBunny_Hop_1, soBunny_Hop_2, soBunny_Hop_3), 0, v::soHop);
    }
    if (eq(phase, kLandPhase) && !truth(q.call(f::audio_is_playing, q[v::soLand]))) {
        sound_nodes::PlayKept(q, Choose(q, soBunny_Land_1, soBunny_Land_2, soBunny_Land_3), 0, v::soLand);
    }
}

// Whole pixels only, the fraction carried; nothing stops it.
void Move(const Scope& q) {
    q[v::xDec] += q[v::xSpd];
    q[v::xSpdNew] = Round(q[v::xDec]);
    q[v::xDec] -= q[v::xSpdNew];
    q[v::xSpd] *= q[v::xFrict];
    q[v::x] += q[v::xSpdNew];
}

}  // namespace

QBL_EVENT(oBunny, Create_0) {
    q.inherited();
    q.run(qbl_Script_scSetID);
    q[v::animSpeed] = kAnimSpeed;
    q[v::animIndex] = q.call(f::irandom, q[v::image_number]);
    q[v::dir] = q.call(f::choose, -1, 1);
    q[v::flip] = 1;
    q[v::isCaught] = 0;
    q.run(qbl_Script_scNodeCreate);
    q[v::soLoop] = -1;
}

QBL_EVENT(oBunny, Step_0) {
    if (truth(q[v::isCaught])) {
        q[v::visible] = 0;
        return;
    }
    if (Catchable(q)) Catch(q);
    // A turn and a call at the first step of each loop.
    if (lt(Phase(q), 1)) {
        if (!truth(q[v::flip])) {
            q[v::dir] = q.call(f::choose, -1, 1);
            q[v::flip] = 1;
            q.call(f::audio_stop_sound, q[v::soLoop]);
            sound_nodes::PlayKept(q, index(soBunny_Idle), 0, v::soLoop);
        }
    } else {
        q[v::flip] = 0;
    }
    q[v::animIndex] += q[v::animSpeed];
    q[v::image_index] = q[v::animIndex];
    q[v::image_xscale] = q[v::dir];
    q[v::visible] = 1;
}

QBL_EVENT(oBunny, Draw_0) {
    if (!truth(q[v::isCaught])) {
        q.call(f::draw_sprite_ext, q[v::sprite_index], q[v::animIndex], q[v::x], q[v::y], q[v::dir], 1, 0, kWhite, 1);
    }
    if (truth(global(v::showNodes))) q.run(qbl_Script_scNodeDraw, kYellow);
}

namespace {

void BunnyEnd(const Scope& q) {
    q.call(f::audio_stop_sound, q[v::soLoop]);
    q.run(qbl_Script_scNodeFree, q[v::node]);
}

}  // namespace

QBL_EVENT(oBunny, Destroy_0) { BunnyEnd(q); }
QBL_EVENT(oBunny, Other_5) { BunnyEnd(q); }

QBL_EVENT(oBunnyCatch, Create_0) {
    q.inherited();
    q[v::preTicks] = kRest;
    q[v::dir] = 0;
    q[v::xSpd] = 0;
    q[v::xDec] = 0;
    q[v::xSpdNew] = 0;
    q[v::xFrict] = kFriction;
    q[v::animSpeed] = kAnimSpeed;
    q[v::animIndex] = 0;
    q[v::didHop] = 0;
    q.run(qbl_Script_scNodeCreate);
    q[v::soLand] = -1;
    q[v::soHop] = -1;
    q[v::ticks] = kCatchSteps;
}

// While the player does not exist (it died during the catch) the catch keeps
// its side and no contact is tested, so it still ends by its time.
QBL_EVENT(oBunnyCatch, Step_0) {
    const auto exists = q.answer(f::audio_emitter_exists, q[v::node]);
    if (exists && !truth(*exists)) q.run(qbl_Script_scNodeCreate);
    const double player = global(v::plyrObject);
    const bool playerHere = truth(q.call(f::instance_exists, player));
    if (playerHere) {
        q[v::dir] = Sign(q[v::x] - of(player, v::x));
        q[v::image_xscale] = q[v::dir];
    }
    if (gt(q[v::preTicks], 0)) {
        q[v::preTicks] -= 1;
        q[v::sprite_index] = index(sBunny);
    } else {
        q[v::sprite_index] = index(sBunnyHop);
        if ((playerHere && truth(q.call(f::place_meeting, q[v::x], q[v::y], player))) || lt(q[v::ticks], 0)) Burst(q);
    }
    if (eq(q[v::sprite_index], index(sBunnyHop))) Hop(q);
    Move(q);
    q[v::animIndex] += q[v::animSpeed];
    q[v::image_index] = q[v::animIndex];
    q.run(qbl_Script_scNodeStep, q[v::node], q[v::x], q[v::y]);
    q[v::ticks] -= 1;
}

namespace {

void CatchEnd(const Scope& q) {
    q.call(f::audio_stop_sound, q[v::soHop]);
    q.call(f::audio_stop_sound, q[v::soLand]);
    q.run(qbl_Script_scNodeFree, q[v::node]);
}

}  // namespace

QBL_EVENT(oBunnyCatch, Destroy_0) { CatchEnd(q); }
QBL_EVENT(oBunnyCatch, Other_5) { CatchEnd(q); }

// The sign beside a bunny: a plain caster, drawn as it stands.
QBL_EVENT(oBunnySign, Create_0) { q.inherited(); }
QBL_EVENT(oBunnySign, Draw_0) { q.call(f::draw_self); }
