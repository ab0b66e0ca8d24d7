// The seven pickups: the wand, three keys and three artefacts. Each bobs
// over a flickering glow and hums on a sound node; the player's touch sets
// its flag, stops the hum, plays its collect sound and removes it before the
// frame is drawn. The keys and artefacts show the counters panel; the wand
// taken in the wand room brings in the main theme. A pickup whose flag is
// already set goes in its first step.
#include <cmath>

#include "game/control/sound_nodes.h"
#include "game/puzzles/collectables.h"
#include "game/qbl.h"

using namespace qbl;

namespace {

struct Pickup {
    const CompiledVariableRef& flag;  // global
    double animSpeed;
    const CompiledAssetRef& hum;
    const CompiledAssetRef& collect;
};

const Pickup kWand{v::hasWand, 0.125, soWand_Loop, soWand_Pickup};
const Pickup kRedKey{v::hasRedKey, 0.2, soKey_Loop1, soKey_Collect1};
const Pickup kBlueKey{v::hasBlueKey, 0.2, soKey_Loop_2, soKey_Collect2};
const Pickup kGreenKey{v::hasGreenKey, 0.2, soKey_Loop_3, soKey_Collect3};
const Pickup kRedArtefact{v::hasSkull, 0.2, soSkull_Loop, soSkull_Collect};
const Pickup kBlueArtefact{v::hasBook, 0.2, soBook_Loop, soBook_Collect};
const Pickup kGreenArtefact{v::hasWateringCan, 0.2, soWateringCan_Loop, soWateringCan_Collect};

constexpr double kWandNodeOffset = 8;
constexpr double kBob = 4, kBobPeriod = 50;
constexpr double kWhite = 16777215, kYellow = 65535;
constexpr double kBlendNormal = 0, kBlendAdd = 1;

void Create(const Scope& q, const Pickup& p) {
    q[v::animIndex] = 0;
    q[v::animSpeed] = p.animSpeed;
    q[v::ticker] = 0;
    q.run(qbl_Script_scNodeCreate, 32, 96, 1);
    sound_nodes::PlayKept(q, index(p.hum), 1, v::soHum);
}

// A node found gone is made again with the default falloff, without the hum.
// With audio off the check answers nothing, and nothing is made.
void RestoreNode(const Scope& q) {
    const auto exists = q.answer(f::audio_emitter_exists, q[v::node]);
    if (exists && !truth(*exists)) q.run(qbl_Script_scNodeCreate);
}

// Taken: the hum stopped, the collect sound heard everywhere.
void Take(const Scope& q, const Pickup& p) {
    q.call(f::audio_stop_sound, q[v::soHum]);
    q.call(f::audio_play_sound, index(p.collect), 5, 0);
}

// In the wand room the main theme comes in at full gain: rewound when it
// plays, started when it does not.
void BringInMainTheme(const Scope& q) {
    q.with(index(oMusic), [](const Scope& m) {
        if (!truth(m[v::inWandRoom])) return;
        global(v::trackMainGAIN) = 1;
        m.call(f::audio_sound_set_track_position, global(v::trackMain), 0);
        m[v::inMain] = 1;
        if (!truth(global(v::trackMain))) global(v::trackMain) = m.call(f::audio_play_sound, m[v::MAIN], 5, 1);
    });
}

void Animate(const Scope& q) {
    q[v::animIndex] += q[v::animSpeed];
    q[v::ticker] += 1;
}

void WandStep(const Scope& q) {
    if (truth(global(kWand.flag))) {
        q.call(f::instance_destroy);
        return;
    }
    RestoreNode(q);
    if (truth(q.call(f::place_meeting, q[v::x], q[v::y], index(oPlayer)))) {
        global(kWand.flag) = 1;
        Take(q, kWand);
        BringInMainTheme(q);
        q.call(f::instance_destroy);
        return;
    }
    Animate(q);
    q.run(qbl_Script_scNodeStep, q[v::node], q[v::x] + kWandNodeOffset, q[v::y] + kWandNodeOffset);
}

void CounterStep(const Scope& q, const Pickup& p) {
    if (truth(global(p.flag))) {
        q.call(f::instance_destroy);
        return;
    }
    if (truth(q.call(f::place_meeting, q[v::x], q[v::y], index(oPlayer)))) {
        global(p.flag) = 1;
        collectables::ShowCounters(q);
        Take(q, p);
        q.call(f::instance_destroy);
        return;
    }
    Animate(q);
    RestoreNode(q);
    q.run(qbl_Script_scNodeStep, q[v::node], q[v::x], q[v::y]);
}

// The item bobs 4 pixels about its placed y over an additive glow that
// flickers between two frames.
void Draw(const Scope& q) {
    q[v::drawY] = Round(q[v::y] + std::sin(q[v::ticker] / kBobPeriod) * kBob);
    q.run(qbl_Script_draw_use_alpha, 1);
    q.call(f::draw_set_blend_mode, kBlendAdd);
    q.call(f::draw_sprite_ext, index(sPickupGlow), std::floor(q.call(f::random, 2)), q[v::x], q[v::drawY], 1, 1, 0,
           q.call(f::make_colour_rgb, 60, 40, 20), 1);
    q.call(f::draw_set_blend_mode, kBlendNormal);
    q.run(qbl_Script_draw_use_alpha, 0);
    q.call(f::draw_sprite_ext, q[v::sprite_index], q[v::animIndex], q[v::x], q[v::drawY], 1, 1, 0, kWhite, 1);
    if (truth(global(v::showNodes))) q.run(qbl_Script_scNodeDraw, kYellow);
}

void End(const Scope& q) {
    q.call(f::audio_stop_sound, q[v::soHum]);
    q.run(qbl_Script_scNodeFree, q[v::node]);
}

}  // namespace

#define QBL_PICKUP_EVENTS(object, pickup, step)       \
    QBL_EVENT(object, Create_0) { Create(q, pickup); } \
    QBL_EVENT(object, Step_0) { step; }                \
    QBL_EVENT(object, Draw_0) { Draw(q); }             \
    QBL_EVENT(object, Destroy_0) { End(q); }           \
    QBL_EVENT(object, Other_5) { End(q); }

QBL_PICKUP_EVENTS(oPickupWand, kWand, WandStep(q))
QBL_PICKUP_EVENTS(oPickRedKey, kRedKey, CounterStep(q, kRedKey))
QBL_PICKUP_EVENTS(oPickBlueKey, kBlueKey, CounterStep(q, kBlueKey))
QBL_PICKUP_EVENTS(oPickupGreenKey, kGreenKey, CounterStep(q, kGreenKey))
QBL_PICKUP_EVENTS(oPickupRedArtefact, kRedArtefact, CounterStep(q, kRedArtefact))
QBL_PICKUP_EVENTS(oPickupBlueArtefact, kBlueArtefact, CounterStep(q, kBlueArtefact))
QBL_PICKUP_EVENTS(oPickupGreenArtefact, kGreenArtefact, CounterStep(q, kGreenArtefact))
