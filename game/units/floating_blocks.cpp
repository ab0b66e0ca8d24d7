// The floating control blocks that steer in eight directions: the no-gravity
// block, the spiked block (kills the player it touches) and the powered block
// (steerable only while its trigger link powers it). Their hover steering is
// shared with the laser block (blocks.h); each step keeps its own order.
#include "game/puzzles/trigger_link.h"
#include "game/qbl.h"
#include "game/units/blocks.h"

using namespace qbl;

namespace blocks::hover {

void Setup(const Scope& q) {
    q[v::phyGrav] = 0;
    q[v::phyFriction] = 0.8;
    q[v::phyOverMaxFriction] = 0.85;
    q[v::phyXBePush] = 1;
    q[v::phyYBePush] = 1;
    q[v::phyMoveWithBelow] = 0;
    q[v::phyMoveTop] = 1;
    q[v::canControl] = 1;
    q[v::switchCool] = 2;
    q[v::blckMoveSpeed] = 1.25;
    q[v::blckMoveAccel] = 0.25;
    q[v::isMovingX] = 0;
    q[v::isMovingY] = 0;
    q[v::isOnGround] = 0;
    q[v::canPush] = 1;
    q[v::soHum] = -1;
    q[v::soHover] = -1;
}

double Moving(const Scope& q) {
    q[v::isMovingX] = b2r(ne(q[v::cDeltaX], 0));
    q[v::isMovingY] = b2r(ne(q[v::cDeltaY], 0));
    return q.call(f::point_direction, 0, 0, q[v::cDeltaX], q[v::cDeltaY]);
}

void Accelerate(const Scope& q, double direction) {
    if (truth(q[v::isMovingX])) q[v::xSpd] += q.call(f::lengthdir_x, q[v::blckMoveAccel], direction);
    if (truth(q[v::isMovingY])) q[v::ySpd] += q.call(f::lengthdir_y, q[v::blckMoveAccel], direction);
}

bool FreshRelease(const Scope& q) {
    return truth(q[v::cBut2]) && eq(q[v::cBut2T], 0) && eq(q[v::switchCool], 0);
}

namespace {

// One axis: eased toward its limit while steered and above it, else left; friction when not steered.
void LimitAxis(const Scope& q, const CompiledVariableRef& speed, const CompiledVariableRef& moving, double limit,
               double margin) {
    const double s = q[speed];
    if (truth(q[moving])) {
        if (gt(Abs(s) - limit - margin, 0)) q[speed] = Sign(s) * q.call(f::max, limit, Abs(s) * q[v::phyOverMaxFriction]);
    } else {
        q[speed] = s * q[v::phyFriction];
    }
}

// A looping sound on the block's node while `on`, started when not playing; stopped otherwise.
void Loop(const Scope& q, bool on, const CompiledVariableRef& voice, const CompiledAssetRef& sound) {
    if (on) {
        if (!truth(q.call(f::audio_is_playing, q[voice]))) q[voice] = Play(q, index(sound), 1);
    } else {
        q.call(f::audio_stop_sound, q[voice]);
    }
}

}  // namespace

void Limit(const Scope& q, double direction, double margin) {
    const double xmax = Abs(q.call(f::lengthdir_x, q[v::blckMoveSpeed], direction));
    const double ymax = Abs(q.call(f::lengthdir_y, q[v::blckMoveSpeed], direction));
    LimitAxis(q, v::xSpd, v::isMovingX, xmax, margin);
    LimitAxis(q, v::ySpd, v::isMovingY, ymax, margin);
}

void CoolDownAndLoops(const Scope& q) {
    if (gt(q[v::switchCool], 0)) q[v::switchCool] -= 1;
    const bool steered = Steered(q);
    Loop(q, steered, v::soHum, soFloatBlock_Hum);
    Loop(q, steered && lor(q[v::isMovingX], q[v::isMovingY]), v::soHover, soFloatBlock_Hover);
}

int InputPair(const Scope& q) {
    static constexpr double kPairs[9][2] = {{0, 0}, {1, 0}, {1, -1}, {0, -1}, {-1, -1}, {-1, 0}, {-1, 1}, {0, 1}, {1, 1}};
    for (int n = 0; n < 9; ++n) {
        if (eq(q[v::cDeltaX], kPairs[n][0]) && eq(q[v::cDeltaY], kPairs[n][1])) return n;
    }
    return -1;
}

}  // namespace blocks::hover

namespace {

using namespace blocks;

void Draw(const Scope& q) {
    q.inherited();
    q.call(f::draw_self);
}

// Powered exactly when one of startActive and active is true.
bool Powered(const Scope& q) { return puzzles::Engaged(q[v::startActive], q[v::active]); }

}  // namespace

// ---- the no-gravity block ----------------------------------------------------------

QBL_SCRIPT(scBlockNoGravSetup) { hover::Setup(q); }

QBL_SCRIPT(scBlockNoGravStep) {
    const double direction = hover::Moving(q);
    hover::Accelerate(q, direction);
    if (hover::FreshRelease(q)) Release(q);
    q.run(qbl_Script_scAlign);
    hover::Limit(q, direction, 0);
    hover::CoolDownAndLoops(q);
}

// Frame 0 free; 1 controlled, 2 to 9 by the input's eight directions.
QBL_SCRIPT(scBlockNoGravAnims) {
    if (!Steered(q)) {
        q[v::image_index] = 0;
        return;
    }
    const int pair = hover::InputPair(q);
    q[v::image_index] = pair < 0 ? 1 : 1 + pair;
}

QBL_EVENT(oControlBlockNoGrav, Create_0) { Create(q, qbl_Script_scBlockNoGravSetup); }
QBL_EVENT(oControlBlockNoGrav, Step_0) { Step(q, qbl_Script_scBlockNoGravStep, qbl_Script_scBlockNoGravAnims); }
QBL_EVENT(oControlBlockNoGrav, Draw_0) { Draw(q); }

// ---- the spiked block --------------------------------------------------------------

QBL_SCRIPT(scBlockSpikesSetup) {
    hover::Setup(q);
    q[v::phyYBePush] = 0;
    q[v::blckMoveSpeed] = 1;
    q[v::animImageIndex] = 0;
    q[v::animSpeed] = 0.125;
}

// The hover step with the kill test after the steering, and no aligner.
QBL_SCRIPT(scBlockSpikesStep) {
    const double direction = hover::Moving(q);
    hover::Accelerate(q, direction);
    const double hit = q.call(f::collision_circle, q[v::x], q[v::y], 14, global(v::plyrObject), 0, 1);
    if (ne(hit, noone)) of(hit, v::isDeath) = 1;
    if (hover::FreshRelease(q)) Release(q);
    hover::Limit(q, direction, 0);
    hover::CoolDownAndLoops(q);
}

// The lit sprite while controlled; the two-frame loop keeps its phase across the switch.
QBL_SCRIPT(scBlockSpikesAnims) {
    q[v::sprite_index] = index(Steered(q) ? sControlBlockSpikes_On : sControlBlockSpikes_Off);
    q[v::animImageIndex] += q[v::animSpeed];
    q[v::image_index] = q[v::animImageIndex];
}

QBL_EVENT(oControlBlockSpike, Create_0) { Create(q, qbl_Script_scBlockSpikesSetup); }
QBL_EVENT(oControlBlockSpike, Step_0) { Step(q, qbl_Script_scBlockSpikesStep, qbl_Script_scBlockSpikesAnims); }
QBL_EVENT(oControlBlockSpike, Draw_0) { Draw(q); }

// ---- the powered block -------------------------------------------------------------

QBL_SCRIPT(scBlockPoweredSetup) {
    hover::Setup(q);
    q[v::phyYBePush] = 0;
    q[v::blckMoveSpeed] = 1;
    q[v::active] = 0;
    q[v::startActive] = 0;
    q[v::targetTrigger] = q[v::id];
    q[v::didLand] = 0;
}

// Steered only while powered; losing power takes control away at once.
QBL_SCRIPT(scBlockPoweredStep) {
    const double direction = hover::Moving(q);
    q[v::active] = puzzles::LinkActive(q);
    if (Powered(q)) {
        hover::Accelerate(q, direction);
        q[v::canControl] = 1;
    } else {
        q[v::canControl] = 0;
        Release(q);
    }
    if (hover::FreshRelease(q)) Release(q);
    q.run(qbl_Script_scAlign);
    hover::Limit(q, direction, kEpsilon);
    hover::CoolDownAndLoops(q);
}

// Frame 0 unpowered, 1 powered and free, 2 controlled, 3 to 10 by the input's eight directions.
QBL_SCRIPT(scBlockPoweredAnims) {
    if (!Powered(q)) {
        q[v::image_index] = 0;
    } else if (!Steered(q)) {
        q[v::image_index] = 1;
    } else {
        const int pair = hover::InputPair(q);
        q[v::image_index] = pair < 0 ? 2 : 2 + pair;
    }
}

QBL_EVENT(oControlBlockPowered, Create_0) { Create(q, qbl_Script_scBlockPoweredSetup); }
QBL_EVENT(oControlBlockPowered, Step_0) { Step(q, qbl_Script_scBlockPoweredStep, qbl_Script_scBlockPoweredAnims); }
QBL_EVENT(oControlBlockPowered, Draw_0) { Draw(q); }
