// The area music: eight looping tracks play at once from the first step;
// every step picks which should be heard from the room, the wand and, in the
// main shaft, the player's depth, and moves each gain 1% of the way there.
// The voices and gains live in globals, so they carry over room changes.
#include <initializer_list>

#include "game/qbl.h"

using namespace qbl;

namespace {

struct Track {
    const CompiledVariableRef& asset;   // the sound, in oMusic's own variable
    const CompiledAssetRef& sound;
    const CompiledVariableRef& voice;   // global
    const CompiledVariableRef& gain;    // global
    const CompiledVariableRef& target;  // oMusic's
};

// In the order every per-track step visits them.
const Track kTracks[] = {
    {v::PIANO, musPianoTheme, v::trackPiano, v::trackPianoGAIN, v::trackPianoTARGET},
    {v::MAIN, musMainTheme, v::trackMain, v::trackMainGAIN, v::trackMainTARGET},
    {v::SHRINE, musShrineTheme, v::trackShrine, v::trackShrineGAIN, v::trackShrineTARGET},
    {v::GRASS, musGrassTheme, v::trackGrass, v::trackGrassGAIN, v::trackGrassTARGET},
    {v::LIBRARY, musLibrary, v::trackLibrary, v::trackLibraryGAIN, v::trackLibraryTARGET},
    {v::WELL1, musWell_1, v::trackWell1, v::trackWell1GAIN, v::trackWell1TARGET},
    {v::WELL2, musWell_2, v::trackWell2, v::trackWell2GAIN, v::trackWell2TARGET},
    {v::WELL3, musWell_3, v::trackWell3, v::trackWell3GAIN, v::trackWell3TARGET},
};
const Track& kPiano = kTracks[0];
const Track& kMain = kTracks[1];
const Track& kShrine = kTracks[2];
const Track& kGrass = kTracks[3];
const Track& kLibrary = kTracks[4];
const Track& kWell1 = kTracks[5];
const Track& kWell2 = kTracks[6];
const Track& kWell3 = kTracks[7];

struct RoomSet {
    const CompiledVariableRef& flag;
    std::initializer_list<const CompiledAssetRef*> rooms;
};

// In the order the flags are computed.
const RoomSet kRoomSets[] = {
    {v::inShrineRoom, {&rmGrassShrine, &rmLibraryShrine, &rmSewerBonus, &rmGrassBonus, &rmLibraryBonus}},
    {v::inWandRoom, {&rmWandRoom}},
    {v::inSecret, {&rmGrassSecret, &rmLibrarySecret, &rmGrassLand4, &rmLibrary6, &rmLibrary7}},
    {v::inGrassLand,
     {&rmGrassLand, &rmGrassLand2, &rmGrassLand3, &rmGrassLand3B, &rmGrassLand3A, &rmGrassLand3AB, &rmGrassSecret,
      &rmGrassBramble}},
    {v::inLibrary, {&rmLibrary1, &rmLibrary2, &rmLibrary3, &rmLibrary4, &rmLibrary5, &rmLibrarySecret}},
    {v::inMainShaft, {&rmMainShaft}},
    {v::inEnd, {&rmEnding}},
};

constexpr double kFadeRate = 0.01;
constexpr double kSnap = 0.05;

// A fully silent track starts again from its beginning when chosen.
void Select(const Scope& q, const Track& t) {
    if (eq(global(t.gain), 0)) q.call(f::audio_sound_set_track_position, global(t.voice), 0);
    q[t.target] = 1;
}

void Hear(const Scope& q, const Track& t, bool on) { q[t.target] = b2r(on); }

// The wells by the player's depth, then the main theme at the bottom.
void ShaftByDepth(const Scope& q) {
    if (!truth(q.call(f::instance_exists, index(oPlayer)))) return;
    const double y = of(index(oPlayer), v::y);
    const double band = lt(y, 2000) ? 3 : lt(y, 2800) ? 2 : lt(y, 3500) ? 1 : 0;
    Hear(q, kWell3, eq(band, 3));
    Hear(q, kWell2, eq(band, 2));
    Hear(q, kWell1, eq(band, 1));
    if (eq(band, 0)) Hear(q, kMain, true);
}

void ChooseTargets(const Scope& q) {
    if (!truth(global(v::hasWand))) {
        if (truth(q[v::inWandRoom])) {
            q[kPiano.target] = 0;
        } else {
            Select(q, kPiano);
        }
        return;
    }
    if (truth(q[v::inGrassLand])) Select(q, kGrass);
    if (truth(q[v::inShrineRoom])) Select(q, kShrine);
    // Secret rooms add no track.
    if (truth(q[v::inMainShaft])) ShaftByDepth(q);
    if (truth(q[v::inLibrary])) Select(q, kLibrary);
    if (truth(q[v::inMain])) Select(q, kMain);
    if (truth(q[v::inWandRoom])) Select(q, kMain);
}

}  // namespace

QBL_EVENT(oMusic, Create_0) {
    for (const Track& t : kTracks) q[t.asset] = index(t.sound);
    for (const RoomSet& s : kRoomSets) q[s.flag] = 0;
    q[v::inMain] = 0;
}

QBL_EVENT(oMusic, Step_0) {
    for (const Track& t : kTracks) q[t.target] = 0;
    // A track that is not playing (never started, or every sound stopped)
    // starts again silent; its stored gain is applied below in the same step.
    for (const Track& t : kTracks) {
        if (truth(q.call(f::audio_is_playing, global(t.voice)))) continue;
        q.call(f::audio_stop_sound, q[t.asset]);
        global(t.voice) = q.call(f::audio_play_sound, q[t.asset], 5, 1);
        q.call(f::audio_sound_gain, global(t.voice), 0, 0);
    }
    const double room = q[v::room];
    for (const RoomSet& s : kRoomSets) {
        bool in = false;
        for (const CompiledAssetRef* r : s.rooms) in = in || eq(room, index(*r));
        q[s.flag] = b2r(in);
    }
    q[v::inMain] = b2r(!truth(q[v::inShrineRoom]) && !truth(q[v::inGrassLand]) && !truth(q[v::inLibrary]) &&
                       !truth(q[v::inMainShaft]) && !truth(q[v::inSecret]) && !truth(q[v::inEnd]));
    ChooseTargets(q);
    for (const Track& t : kTracks) global(t.gain) += (q[t.target] - global(t.gain)) * kFadeRate;
    for (const Track& t : kTracks) {
        if (lt(Abs(q[t.target] - global(t.gain)), kSnap)) global(t.gain) = q[t.target];
    }
    for (const Track& t : kTracks) q.call(f::audio_sound_gain, global(t.voice), global(t.gain), 0);
}

QBL_EMPTY_EVENT(oMusic, Draw_0)
QBL_EMPTY_EVENT(oMusic, Draw_64)
