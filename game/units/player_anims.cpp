// The player's two animation state machines, with the wand and before it.
// Both choose the state afresh each step from what the step and the physics
// left, advance one fractional frame counter and write the picture; they
// differ in their sprites, the landing's rate, and which frames sound the
// footsteps and grunts (and how much dust those make).
#include "game/qbl.h"
#include "game/units/player_wand.h"

using namespace qbl;

namespace {

using player::Play;

// The sounds of a material: eight footsteps and three skids.
struct MaterialSounds {
    const CompiledVariableRef& material;
    const CompiledAssetRef* steps[8];
    const CompiledAssetRef* skids[3];
};
const MaterialSounds kMaterials[] = {
    {v::STONE,
     {&soPlayer_Step_Stone_1, &soPlayer_Step_Stone_2, &soPlayer_Step_Stone_3, &soPlayer_Step_Stone_4,
      &soPlayer_Step_Stone_5, &soPlayer_Step_Stone_6, &soPlayer_Step_Stone_7, &soPlayer_Step_Stone_8},
     {&soPlayer_Skid_Stone_1, &soPlayer_Skid_Stone_2, &soPlayer_Skid_Stone_3}},
    {v::WOOD,
     {&soPlayer_Step_Wood_1, &soPlayer_Step_Wood_2, &soPlayer_Step_Wood_3, &soPlayer_Step_Wood_4,
      &soPlayer_Step_Wood_5, &soPlayer_Step_Wood_6, &soPlayer_Step_Wood_7, &soPlayer_Step_Wood_8},
     {&soPlayer_Skid_Wood_1, &soPlayer_Skid_Wood_2, &soPlayer_Skid_Wood_3}},
    {v::GRASS,
     {&soPlayer_Step_Grass_1, &soPlayer_Step_Grass_2, &soPlayer_Step_Grass_3, &soPlayer_Step_Grass_4,
      &soPlayer_Step_Grass_5, &soPlayer_Step_Grass_6, &soPlayer_Step_Grass_7, &soPlayer_Step_Grass_8},
     {&soPlayer_Skid_Grass_1, &soPlayer_Skid_Grass_2, &soPlayer_Skid_Grass_3}},
    {v::WATER,
     {&soPlayer_Step_Water_1, &soPlayer_Step_Water_2, &soPlayer_Step_Water_3, &soPlayer_Step_Water_4,
      &soPlayer_Step_Water_5, &soPlayer_Step_Water_6, &soPlayer_Step_Water_7, &soPlayer_Step_Water_8},
     {&soPlayer_Skid_Water_1, &soPlayer_Skid_Water_2, &soPlayer_Skid_Water_3}},
    // Metal steps sound of the bucket and skids on it of stone.
    {v::METAL,
     {&soPlayer_Step_Bucket_1, &soPlayer_Step_Bucket_2, &soPlayer_Step_Bucket_3, &soPlayer_Step_Bucket_4,
      &soPlayer_Step_Bucket_5, &soPlayer_Step_Bucket_6, &soPlayer_Step_Bucket_7, &soPlayer_Step_Bucket_8},
     {&soPlayer_Skid_Stone_1, &soPlayer_Skid_Stone_2, &soPlayer_Skid_Stone_3}},
};

// The first material equal to the one below; none when nothing matches.
const MaterialSounds* Material(const Scope& q) {
    for (const MaterialSounds& m : kMaterials) {
        if (eq(q[v::phyMaterialBelow], q[m.material])) return &m;
    }
    return nullptr;
}

double ChooseStep(const Scope& q, const MaterialSounds& m) {
    const CompiledAssetRef* const* s = m.steps;
    return q.call(f::choose, index(*s[0]), index(*s[1]), index(*s[2]), index(*s[3]), index(*s[4]), index(*s[5]),
                  index(*s[6]), index(*s[7]));
}
double ChooseSkid(const Scope& q, const MaterialSounds& m) {
    return q.call(f::choose, index(*m.skids[0]), index(*m.skids[1]), index(*m.skids[2]));
}
double ChooseGrunt(const Scope& q) {
    return q.call(f::choose, index(soPlayer_Push_Voice_1), index(soPlayer_Push_Voice_2), index(soPlayer_Push_Voice_3),
                  index(soPlayer_Push_Voice_4), index(soPlayer_Push_Voice_5), index(soPlayer_Push_Voice_6));
}

// Dust at the feet: a column within 8 pixels of x, then its two speeds, drawn in that order.
void Puffs(const Scope& q, int count) {
    for (int n = 0; n < count; ++n) {
        const double column = q[v::x] - 8 + q.call(f::irandom, 16);
        const double puff = q.call(f::instance_create, column, q[v::y], index(oParticlePuff));
        q.with(puff, [](const Scope& p) {
            p[v::xSpd] = p.call(f::random, 0.5) - 0.25;
            p[v::ySpd] = p.call(f::random, 0.5) - 0.25;
        });
    }
}

// What sets the two machines apart.
struct Machine {
    const CompiledAssetRef& idle;
    const CompiledAssetRef& idleUp;
    const CompiledAssetRef& idleDown;
    const CompiledAssetRef& run;
    const CompiledAssetRef& jump;
    const CompiledAssetRef& fall;
    const CompiledAssetRef& land;
    const CompiledAssetRef& changeDir;
    double landSpeed;
    bool wand;
};
const Machine kWithWand{sPlayer_Idle, sPlayer_Idle_Up, sPlayer_Idle_Down, sPlayer_Run,       sPlayer_Jump,
                        sPlayer_Fall, sPlayer_Land,    sPlayer_ChangeDir, 0.375,             true};
const Machine kNoWand{sPlayer_NoWand_Idle, sPlayer_NoWand_Idle_Up, sPlayer_NoWand_Idle_Down, sPlayer_NoWand_Run,
                      sPlayer_NoWand_Jump, sPlayer_NoWand_Fall,    sPlayer_NoWand_Land,      sPlayer_NoWand_ChangeDir,
                      0.25,                false};

bool In(const Scope& q, const CompiledVariableRef& state) { return eq(q[v::animState], q[state]); }

// Later tests override earlier ones, so the last that holds wins.
void ChooseState(const Scope& q) {
    const bool onGround = truth(q[v::isOnGround]);
    double state;
    if (eq(global(v::inControl), q[v::id])) {
        if (onGround) {
            state = truth(q[v::isMoving]) && gt(Abs(q[v::xSpd]), 0.5) ? q[v::RUN] : q[v::IDLE];
            if (truth(q[v::isPushing])) state = q[v::PUSH];
            if (gt(q[v::plyrLandTicks], 0)) state = q[v::LAND];
            if (gt(q[v::plyrPreJumpTicks], 0)) state = q[v::JUMP];
            if (gt(q[v::plyrChangeDirTicks], 0)) state = q[v::CHANGEDIR];
        } else {
            state = lt(q[v::ySpd], 0) ? q[v::JUMP] : q[v::FALL];
        }
    } else {
        if (onGround) {
            state = q[v::AIM];
            if (gt(q[v::isBunnyTicks], 0)) state = q[v::BUNNY];
            if (gt(q[v::plyrLandTicks], 0)) state = q[v::LAND];
            if (gt(q[v::plyrPreJumpTicks], 0)) state = q[v::JUMP];
        } else {
            state = lt(q[v::ySpd], 0) ? q[v::JUMP] : q[v::FALL];
        }
        if (gt(q[v::plyrSwingTicks], 0)) state = q[v::SWING];
    }
    q[v::animState] = state;
}

void Show(const Scope& q, const CompiledAssetRef& sprite, double speed) {
    q[v::animSpriteIndex] = index(sprite);
    q[v::animSpeed] = speed;
}

// A counter past the last frame goes back to `to`.
void Loop(const Scope& q, double to) {
    if (gt(q[v::animImageIndex], 6)) q[v::animImageIndex] = to;
}

// The orb in flight, or whoever holds control, is looked at from where the
// orb leaves the wand; the player turns towards it unless it is straight
// above or below.
void AimFrame(const Scope& q) {
    double target = noone;
    if (truth(q.call(f::instance_exists, index(oOrb)))) target = index(oOrb);
    if (truth(q.call(f::instance_exists, global(v::inControl)))) target = global(v::inControl);
    if (!truth(q.call(f::instance_exists, target))) return;
    const double tx = of(target, v::x), ty = of(target, v::y);
    q[v::animImageIndex] = Round(q.call(f::point_direction, q[v::x], q[v::y] - 12, tx, ty) / 45);
    if (ne(tx, q[v::x])) q[v::plyrFacingDir] = Sign(tx - q[v::x]);
}

// The second phase of a catch: the hat comes off on 145 (two voices at
// once), and the hat animation holds at 6, then at 12.
void Catch(const Scope& q) {
    if (gt(q[v::isBunnyTicks], 160)) {
        Show(q, sPlayer_NoWand_Idle, 0.125);
        return;
    }
    Show(q, sPlayer_NoWand_GETINTHEHAT, 0.2);
    if (eq(q[v::isBunnyTicks], 145)) {
        q.run(qbl_Script_scNodePlay, index(soPlayer_Hat_Off), 0, q[v::node]);
        q.run(qbl_Script_scNodePlay, index(soPlayer_Hat_Off), 0, q[v::node]);
    }
    const double hold = gt(q[v::isBunnyTicks], 30) ? 6 : 12;
    if (gt(q[v::animImageIndex], hold)) q[v::animImageIndex] = hold;
}

// Once per turn, on the step the counter reads exactly 1.
void Skid(const Scope& q, const Machine& m) {
    if (!eq(q[v::animImageIndex], 1) || truth(q[v::skidSound])) return;
    if (const MaterialSounds* s = Material(q)) {
        Play(q, ChooseSkid(q, *s), v::soSkid);
        if (!m.wand && &s->material == &v::STONE) Puffs(q, 2);
    }
    q[v::skidSound] = 1;
}

void StateBlock(const Scope& q, const Machine& m) {
    if (In(q, v::IDLE)) {
        const CompiledAssetRef* sprite = &m.idle;
        if (eq(q[v::cDeltaY], -1)) sprite = &m.idleUp;
        if (eq(q[v::cDeltaY], 1)) sprite = &m.idleDown;
        Show(q, *sprite, 0.125);
    } else if (In(q, v::RUN)) {
        Show(q, m.run, 0.2);
        Loop(q, 0);
    } else if (In(q, v::JUMP)) {
        Show(q, m.jump, 0.3);
        Loop(q, 2);
    } else if (In(q, v::FALL)) {
        Show(q, m.fall, 0.2);
        Loop(q, 2);
    } else if (In(q, v::LAND)) {
        Show(q, m.land, m.landSpeed);
    } else if (In(q, v::PUSH)) {
        Show(q, sPlayer_Push, 0.2);
    } else if (In(q, v::AIM)) {
        Show(q, sPlayer_Aim, 0);
        AimFrame(q);
    } else if (In(q, v::SWING)) {
        const CompiledAssetRef* sprite = &sPlayer_Swing;
        if (eq(q[v::plyrAimDir], 90)) sprite = &sPlayer_Swing_Up;
        if (eq(q[v::plyrAimDir], -90)) sprite = &sPlayer_Swing_Down;
        Show(q, *sprite, 0.25);
    } else if (In(q, v::BUNNY)) {
        Catch(q);
    } else if (In(q, v::CHANGEDIR)) {
        Skid(q, m);
        Show(q, m.changeDir, 0.2);
    }
    if (!In(q, v::CHANGEDIR)) q[v::skidSound] = 0;
}

// With the wand a grunt needs its own latch, set by any other frame, and
// sounds on frame 2; the footsteps fall on frames 2 and 5 of a run (5 of a
// push) with one puff. Without it the grunt and a push's footstep share
// frame 3, and a run steps on 0 and 3 with two puffs.
void Footsteps(const Scope& q, const Machine& m) {
    const bool run = In(q, v::RUN), push = In(q, v::PUSH);
    if (!run && !push) {
        q[v::canStepPuff] = 1;
        return;
    }
    const double frame = std::fmod(Round(q[v::animImageIndex]), 6);
    const double pushFrame = m.wand ? 5 : 3;
    const bool stepFrame = (run && (m.wand ? eq(frame, 2) || eq(frame, 5) : eq(frame, 0) || eq(frame, 3))) ||
                           (push && eq(frame, pushFrame));
    if (push && truth(q[v::canStepPuff])) {
        if (!m.wand) {
            if (eq(frame, 3)) Play(q, ChooseGrunt(q), v::soPushVoc);
        } else if (eq(frame, 2)) {
            if (truth(q[v::canPushVocal])) {
                q[v::canPushVocal] = 0;
                Play(q, ChooseGrunt(q), v::soPushVoc);
            }
        } else {
            q[v::canPushVocal] = 1;
        }
    }
    if (!stepFrame) {
        q[v::canStepPuff] = 1;
        return;
    }
    if (!truth(q[v::canStepPuff])) return;
    q[v::canStepPuff] = 0;
    Puffs(q, m.wand ? 1 : 2);
    if (const MaterialSounds* s = Material(q)) Play(q, ChooseStep(q, *s), v::soStep);
}

void Animate(const Scope& q, const Machine& m) {
    q[v::animLastState] = q[v::animState];
    ChooseState(q);
    if (eq(q[v::animState], q[v::animLastState])) {
        q[v::animImageIndex] += q[v::animSpeed];
    } else {
        q[v::animImageIndex] = 0;
    }
    StateBlock(q, m);

    q[v::sprite_index] = q[v::animSpriteIndex];
    q[v::image_index] = std::fmod(q[v::animImageIndex], q[v::image_number]);
    q[v::image_xscale] = q[v::plyrFacingDir];

    if (ne(q[v::animState], q[v::animLastState]) && In(q, v::LAND)) Puffs(q, 8);
    Footsteps(q, m);
}

}  // namespace

QBL_SCRIPT(scPlayerAnims) { Animate(q, kWithWand); }

QBL_SCRIPT(scPlayerNoWandAnims) { Animate(q, kNoWand); }
