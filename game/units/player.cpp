// The player: its object's events, its set-up and the movement phases of its
// step (ground and push probes, running, the jump with its wind-up and cut,
// pushing, landing, turning, friction and caps, facing, the cool-down) in
// their order among the others (the wand's in player_wand.cpp, the hand-overs
// in player_hazards.cpp), and create_player, which puts a player in the room
// and hands it control.
#include "game/qbl.h"
#include "game/units/player_hazards.h"
#include "game/units/player_wand.h"

using namespace qbl;

// Moves the player one step at a time, with each phase reading and writing variables on the player
// instance instead of passing values along. The probes at the start renew the ground and push
// flags, the middle phases turn input into speed, and the last ones bound that speed and fix the
// facing. Tick counters for the wind-up, swing, turn and switch cool-down keep phases from
// overlapping. The Step event fills or clears the input first, then runs the step script, physics
// and animation in that order. Sounds start on the player's node, and the returned voice is kept
// in a variable the caller names.
void player::Play(const Scope& q, double sound, const CompiledVariableRef& into) {
    const double args[] = {sound, 0, q[v::node]};
    RValue voice = CallScriptValue(q.self, q.other, qbl_Script_scNodePlay, 3, args);
    SetValue(q.self, into, voice);
    RValue_Free(&voice);
}

namespace {

using player::Play;

constexpr double vk_space = 32;

double Choose(const Scope& q, const CompiledAssetRef* const (&three)[3]) {
    return q.call(f::choose, index(*three[0]), index(*three[1]), index(*three[2]));
}

// One chance in four of a voice.
void Voice(const Scope& q, const CompiledAssetRef* const (&voices)[3], const CompiledVariableRef& into) {
    if (eq(q.call(f::irandom, 3), 1)) Play(q, Choose(q, voices), into);
}

// The material is a reference to a variable's key, not a value: its number is read from the player
// instance when Material compares it.
struct MaterialSounds {
    const CompiledVariableRef& material;
    const CompiledAssetRef* jump[3];
    const CompiledAssetRef* land[3];
};
const MaterialSounds kMaterials[] = {
    {v::STONE, {&soPlayer_Jump_Stone_1, &soPlayer_Jump_Stone_2, &soPlayer_Jump_Stone_3},
     {&soPlayer_Land_Stone_1, &soPlayer_Land_Stone_2, &soPlayer_Land_Stone_3}},
    {v::WOOD, {&soPlayer_Jump_Wood_1, &soPlayer_Jump_Wood_2, &soPlayer_Jump_Wood_3},
     {&soPlayer_Land_Wood_1, &soPlayer_Land_Wood_2, &soPlayer_Land_Wood_3}},
    {v::GRASS, {&soPlayer_Jump_Grass_1, &soPlayer_Jump_Grass_2, &soPlayer_Jump_Grass_3},
     {&soPlayer_Land_Grass_1, &soPlayer_Land_Grass_2, &soPlayer_Land_Grass_3}},
    {v::WATER, {&soPlayer_Jump_Water_1, &soPlayer_Jump_Water_2, &soPlayer_Jump_Water_3},
     {&soPlayer_Land_Water_1, &soPlayer_Land_Water_2, &soPlayer_Land_Water_3}},
    {v::METAL, {&soPlayer_Jump_Bucket_1, &soPlayer_Jump_Bucket_2, &soPlayer_Jump_Bucket_3},
     {&soPlayer_Land_Bucket_1, &soPlayer_Land_Bucket_2, &soPlayer_Land_Bucket_3}},
};
const CompiledAssetRef* const kJumpVoices[3] = {&soPlayer_Jump_Voice_1, &soPlayer_Jump_Voice_2, &soPlayer_Jump_Voice_3};
const CompiledAssetRef* const kLandVoices[3] = {&soPlayer_Land_Voice_1, &soPlayer_Land_Voice_2, &soPlayer_Land_Voice_3};

// The first material equal to the one below chooses; none matching plays nothing.
const MaterialSounds* Material(const Scope& q) {
    for (const MaterialSounds& m : kMaterials) {
        if (eq(q[v::phyMaterialBelow], q[m.material])) return &m;
    }
    return nullptr;
}

void ProbeGroundAndPush(const Scope& q) {
    q[v::isOnGround] = q.run(qbl_Script_collision_wall_location, q[v::x], q[v::y] + 1);
    // Cleared each step, so it is 1 later only if Run sees a direction held in this same step.
    q[v::isMoving] = 0;
    q[v::canPush] = 0;
    if (truth(q[v::isOnGround])) {
        const double y = q[v::y] - 16;
        // The line starts at the player's x, 16 pixels above its y, and reaches 7 pixels ahead: at
        // x 100 facing left it runs from 100 to 93. The last argument leaves the player itself
        // out.
        const double found = q.call(f::collision_line, q[v::x], y, q[v::x] + 7 * q[v::plyrFacingDir], y, index(oParSolid), 1, 1);
        q[v::canPush] = b2r(ne(found, noone));
    }
}

void Run(const Scope& q) {
    double control = 1;
    if (truth(q[v::isOnGround]) && eq(q[v::plyrPreJumpTicks], 0)) {
        q[v::didJump] = 0;
    } else {
        // The reduced control also applies on the ground during a jump's wind-up: 0.25 * 0.75 adds
        // 0.1875 a step instead of 0.25.
        control = q[v::plyrAirControl];
    }
    if (ne(q[v::cDeltaX], 0)) {
        q[v::xSpd] += q[v::plyrRunAccel] * q[v::cDeltaX] * control;
        q[v::isMoving] = 1;
    }
}

void Jump(const Scope& q) {
    if (truth(q[v::cBut1]) && eq(q[v::cBut1T], 0) && eq(q[v::switchCool], 0) && truth(q[v::isOnGround]) &&
        eq(q[v::plyrPreJumpTicks], 0) && eq(q[v::plyrSwingTicks], 0)) {
        // The block below already counts in this step, so 4 becomes 3 at once, then 2, then 1, and
        // the launch comes on the third step after the press.
        q[v::plyrPreJumpTicks] = 4;
    }
    if (gt(q[v::plyrPreJumpTicks], 0.5)) {
        if (eq(q[v::plyrPreJumpTicks], 1)) {
            q[v::ySpd] = -q[v::plyrJumpSpeed];
            // Cleared at once, so later phases of this step already treat the player as airborne:
            // friction is the air's and a turn is dropped.
            q[v::isOnGround] = 0;
            // Arms the release cut below: with the button up on a later step, a rise of -4 becomes
            // -2. Run disarms it once the player is on the ground with no wind-up.
            q[v::didJump] = 1;
            Voice(q, kJumpVoices, v::soJumpVoc);
            if (const MaterialSounds* m = Material(q)) Play(q, Choose(q, m->jump), v::soJump);
        }
        q[v::plyrPreJumpTicks] -= 1;
        // Losing the ground or swinging cancels the wind-up, so no jump fires later from mid-air.
        if (!truth(q[v::isOnGround]) || gt(q[v::plyrSwingTicks], 0.5)) q[v::plyrPreJumpTicks] = 0;
    } else if (!truth(q[v::cBut1]) && truth(q[v::didJump])) {
        // While the button is up a rise is cut; a fall is left alone.
        q[v::ySpd] = std::max(q[v::ySpd](), -q[v::plyrReleaseJumpSpeed]);
    }
}

void Push(const Scope& q) {
    q[v::isPushing] = 0;
    // The probe's short line only permits a push; the test below needs the player's own mask to
    // touch a solid one pixel ahead.
    if (truth(q[v::canPush]) && truth(q[v::isMoving]) && eq(q[v::plyrPreJumpTicks], 0) && eq(q[v::plyrSwingTicks], 0)) {
        q[v::isPushing] = b2r(truth(q.call(f::place_meeting, q[v::x] + q[v::plyrFacingDir], q[v::y], index(oParSolid))));
    }
}

void Land(const Scope& q) {
    // Counted down before the test, so a fresh landing leaves this step with the full 12.
    if (gt(q[v::plyrLandTicks], 0)) q[v::plyrLandTicks] -= 1;
    if (truth(q[v::didLand])) {
        q[v::plyrLandTicks] = 12;
        Voice(q, kLandVoices, v::soLandVoc);
        if (const MaterialSounds* m = Material(q)) Play(q, Choose(q, m->land), v::soLand);
        q[v::didLand] = 0;
    }
}

void Turn(const Scope& q) {
    if (truth(q[v::isOnGround]) && eq(q[v::plyrSwingTicks], 0) && eq(q[v::plyrPreJumpTicks], 0) &&
        eq(q[v::plyrChangeDirTicks], 0) && ne(q[v::cDeltaX], 0) && ne(q[v::cDeltaX], q[v::plyrFacingDir])) {
        q[v::plyrChangeDirTicks] = 20;
        // Holds the new direction, in spite of its name: facing 1 with -1 held stores -1, which
        // Face applies for as long as the turn lasts.
        q[v::plyrFacingLastDir] = -q[v::plyrFacingDir];
    }
    if (gt(q[v::plyrChangeDirTicks], 0)) {
        q[v::plyrChangeDirTicks] -= 1;
        if (!truth(q[v::isOnGround]) || ne(q[v::plyrSwingTicks], 0) || ne(q[v::plyrPreJumpTicks], 0)) q[v::plyrChangeDirTicks] = 0;
        // Counting from 20 with the decrement first, an uninterrupted turn brakes on readings 19
        // to 11, nine steps, and the rest passes without braking.
        if (gt(q[v::plyrChangeDirTicks], 10)) q[v::xSpd] *= 0.8;
    }
}

void FrictionAndCaps(const Scope& q) {
    const double friction = truth(q[v::isOnGround]) ? q[v::phyGroundFriction] : q[v::phyAirFriction];
    const double cap = truth(q[v::isPushing]) ? q[v::plyrPushSpeed] : q[v::plyrRunSpeed];
    if (!truth(q[v::isMoving])) {
        q[v::xSpd] *= friction;
    } else if (gt(Abs(q[v::xSpd]), cap)) {
        // Excess speed is halved but never taken below the cap: with a cap of 1.5, a speed of 4
        // becomes 2, and 1.75 becomes 1.5. The sign is put back afterwards.
        q[v::xSpd] = std::max(cap, Abs(q[v::xSpd]) * q[v::phyOverMaxFriction]) * Sign(q[v::xSpd]);
    }
    // The absolute value makes this limit rises as well as falls.
    if (gt(Abs(q[v::ySpd]), q[v::plyrFallSpeed])) {
        q[v::ySpd] = std::max(q[v::plyrFallSpeed](), Abs(q[v::ySpd]) * q[v::phyOverMaxFriction]) * Sign(q[v::ySpd]);
    }
}

void Face(const Scope& q) {
    // Later lines win: a catch's held direction beats a turn, which beats the speed's sign. At
    // zero speed the old facing stays.
    if (ne(q[v::xSpd], 0)) q[v::plyrFacingDir] = Sign(q[v::xSpd]);
    if (gt(q[v::plyrChangeDirTicks], 0)) q[v::plyrFacingDir] = q[v::plyrFacingLastDir];
    if (gt(q[v::isBunnyTicks], 0)) q[v::plyrFacingDir] = q[v::bunnyDirHold];
}

}  // namespace

QBL_SCRIPT(scPlayerSetup) {
    q[v::phyGroundFriction] = 0.85;
    q[v::phyAirFriction] = 0.95;
    q[v::phyOverMaxFriction] = 0.5;
    q[v::phyMoveWithBelow] = 1;
    q[v::phyMoveTop] = 0;
    q[v::phyIsBlock] = 0;

    q[v::plyrRunSpeed] = 1.5;
    q[v::plyrPushSpeed] = 0.75;
    q[v::plyrRunAccel] = 0.25;
    q[v::plyrAirControl] = 0.75;
    q[v::plyrJumpSpeed] = 4;
    q[v::plyrReleaseJumpSpeed] = 2;
    q[v::plyrFallSpeed] = 10;

    q[v::plyrFacingDir] = 1;
    q[v::plyrFacingLastDir] = q[v::plyrFacingDir];

    q[v::plyrPreJumpTicks] = 0;
    q[v::plyrLandTicks] = 0;
    q[v::plyrSwingTicks] = 0;
    q[v::plyrChangeDirTicks] = 0;
    // UseDoor counts down before testing, so a door can first be used on the tenth step.
    q[v::plyrNoDoorTicks] = 10;
    q[v::switchCool] = 10;

    q[v::canControl] = 1;
    q[v::isMoving] = 0;
    q[v::isOnGround] = 1;
    q[v::isPushing] = 0;
    q[v::didJump] = 0;
    q[v::didLand] = 0;
    q[v::canPush] = 0;
    q[v::isDeath] = 0;
    q[v::atDoor] = 0;
    q[v::isBunny] = noone;
    // -1 means no catch is running. CatchBunny takes 0 as the end of one, so starting at 0 would
    // seize control and reset the letterbox on the first step.
    q[v::isBunnyTicks] = -1;
    q[v::bunnyDirHold] = 1;

    q[v::animSpriteIndex] = index(sMaskNone);
    q[v::animImageIndex] = 0;
    q[v::animSpeed] = 0.125;
    const CompiledVariableRef* const states[] = {&v::IDLE, &v::RUN,  &v::JUMP,  &v::FALL,  &v::LAND,
                                                 &v::PUSH, &v::AIM,  &v::SWING, &v::BUNNY, &v::CHANGEDIR};
    // The states are instance variables numbered 0 to 9 in the list's order. They must stay
    // distinct, because the animation code compares them by value, and the bound must match the
    // list's length.
    for (int n = 0; n < 10; ++n) q[*states[n]] = n;
    q[v::animState] = q[v::IDLE];
    q[v::animLastState] = q[v::animState];
    q[v::canStepPuff] = 1;
    q[v::skidSound] = 0;
    q[v::canPushVocal] = 0;

    q[v::soStep] = -1;
    q[v::soJump] = -1;
    q[v::soLand] = -1;
    q[v::soShoot] = -1;
    q[v::soSkid] = -1;

    // A unit where the player appears is lifted once, out of the way.
    const double unit = q.call(f::instance_place, q[v::x], q[v::y], index(oParUnit));
    // instance_place gives a negative number when nothing is there, so only a real instance
    // passes.
    if (gt(unit, 0.5)) of(unit, v::y) -= 32;
}

// Later phases see what earlier ones wrote, so the order is the behaviour:
// probes, door detection, running, aim, jump, push, wand, landing, spike
// walls, death, door use, bunny catch, turning, ending trigger, friction and
// caps, facing, cool-down. A player destroyed by its death or a door exit
// skips the door and ending phases, so one step never both dies and leaves.
QBL_SCRIPT(scPlayerStep) {
    ProbeGroundAndPush(q);
    player::DetectDoor(q);
    Run(q);
    player::Aim(q);
    Jump(q);
    Push(q);
    player::Wand(q);
    Land(q);
    // Runs ahead of Die, so touching spikes kills in the same step.
    player::SpikeWalls(q);
    // Destroying the instance does not end the script, so the remaining phases still run and need
    // this flag.
    bool gone = player::Die(q);
    if (!gone) gone = player::UseDoor(q);
    player::CatchBunny(q);
    Turn(q);
    if (!gone) player::ReachEnding(q);
    FrictionAndCaps(q);
    Face(q);
    // Lowered last, so a value of 10 set at creation blocks jumps for ten whole steps.
    if (gt(q[v::switchCool], 0)) q[v::switchCool] -= 1;
}

QBL_EVENT(oPlayer, Create_0) {
    q.inherited();
    SetText(q.self, v::ID, "PLAYER");
    q.run(qbl_Script_scPhySetup);
    q.run(qbl_Script_scSetupClearInput);
    // Runs after scPhySetup, so where both set a variable, the player's value stands.
    q.run(qbl_Script_scPlayerSetup);
    // scNodeCreate stores the node (a number, or undefined with audio off) itself.
    q.run(qbl_Script_scNodeCreate, 60, 180, 1);
}

QBL_EVENT(oPlayer, Step_0) {
    q.inherited();
    if (truth(q.call(f::keyboard_check, vk_space)) && ge(std::trunc(global(v::debugMode)), 1)) q[v::ySpd] -= 0.5;
    if (eq(global(v::inControl), q[v::id])) {
        q.run(qbl_Script_scGetInput);
    } else {
        // Without control the input is blanked, but the step, physics and animation still run, so
        // the player keeps falling, slowing and landing.
        q.run(qbl_Script_scSetupClearInput);
    }
    q.run(qbl_Script_scPlayerStep);
    q.run(qbl_Script_scPhyAct);
    if (truth(global(v::hasWand))) {
        q.run(qbl_Script_scPlayerAnims);
    } else {
        q.run(qbl_Script_scPlayerNoWandAnims);
    }
}

QBL_EVENT(oPlayer, Draw_0) {
    q.inherited();
    q.run(qbl_Script_scPlayerDraw);
}

QBL_SCRIPT(create_player) {
    // With a player already present nothing happens: no move, no change of control and no save.
    if (truth(q.call(f::instance_exists, index(oPlayer)))) return;
    const double x = Arg(argc, argv, 0), y = Arg(argc, argv, 1);
    // The body runs in the controller's scope, so a room without a controller gets no player.
    q.with(index(oController), [x, y](const Scope& c) {
        // The new player's Create event runs inside this call, before plyrObject and inControl are
        // set, so it cannot rely on either.
        global(v::plyrObject) = c.call(f::instance_create, x, y, index(oPlayer));
        global(v::inControl) = global(v::plyrObject);
        c[v::IC] = global(v::inControl);
        c.run(qbl_Script_scSaveGame, 1, 0, 1);
    });
}
