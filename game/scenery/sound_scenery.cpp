// Scenery that gives off a positional sound: the drain pipes' leaks and the
// nature sounds. Each keeps a sound node (`node`) with its loop (`soLoop`,
// the voice, or undefined when none was started) from its create to its
// room's end. A node found gone is made again with the default falloff and
// its loop started on it again; with audio off the emitter check answers
// nothing, and nothing is made again. Room end stops only a loop that was
// started: a play that started nothing leaves undefined (no node), 0 (its
// sound's group not loaded) or -1, and 0 taken as a sound would stop every
// voice of sound 0.
#include "game/qbl.h"

using namespace qbl;

namespace {

constexpr double kLime = 65280, kFuchsia = 16711935;
constexpr double kSewer = 0, kGrass = 1, kLibrary = 2;

void PlayLoop(const Scope& q, const CompiledAssetRef& sound) {
    const double args[] = {index(sound), 1, q[v::node]};
    RValue voice = CallScriptValue(q.self, q.other, qbl_Script_scNodePlay, 3, args);
    SetValue(q.self, v::soLoop, voice);
    RValue_Free(&voice);
}

void StartNode(const Scope& q, double reference, double maximum, const CompiledAssetRef& sound) {
    q.run(qbl_Script_scNodeCreate, reference, maximum, 1);
    PlayLoop(q, sound);
}

void RestoreNode(const Scope& q, const CompiledAssetRef& sound) {
    const auto exists = q.answer(f::audio_emitter_exists, q[v::node]);
    if (!exists || truth(*exists)) return;
    q.run(qbl_Script_scNodeCreate);
    PlayLoop(q, sound);
}

void EndNode(const Scope& q) {
    RValue loop = ValueOf(q.self, v::soLoop);
    if (RValue_Kind(&loop) == VALUE_REAL && gt(loop.val, 0)) q.call(f::audio_stop_sound, loop.val);
    RValue_Free(&loop);
    q.run(qbl_Script_scNodeFree, q[v::node]);
}

void DrawNode(const Scope& q, double colour) {
    if (truth(global(v::showNodes))) q.run(qbl_Script_scNodeDraw, colour);
}

// The large pipes: the node at the sprite's centre, set once.
void LargePipeCreate(const Scope& q) {
    q[v::image_speed] = 0.2;
    StartNode(q, 128, 320, soDrainpipe_Leaking);
    q.run(qbl_Script_scNodeStep, q[v::node], q[v::x] + 32, q[v::y] + 32);
}

}  // namespace

QBL_EVENT(oDrainPipe, Create_0) {
    q[v::init] = 0;
    q[v::image_speed] = 0.2;
    StartNode(q, 64, 256, soDrainPipe_Leak);
}

// The sprite is chosen on the first step, when the room's design is known;
// other designs keep the object's own.
QBL_EVENT(oDrainPipe, Step_0) {
    if (!truth(q[v::init])) {
        const double design = global(v::roomDesign);
        if (eq(design, kSewer) || eq(design, kLibrary)) q[v::sprite_index] = index(sDrainAlpha);
        if (eq(design, kGrass)) q[v::sprite_index] = index(sDrainAlphaGrass);
        q[v::init] = 1;
    }
    RestoreNode(q, soDrainPipe_Leak);
    q.run(qbl_Script_scNodeStep, q[v::node], q[v::x] + 16, q[v::y] + 16);
}

QBL_EVENT(oDrainPipeLarge, Create_0) { LargePipeCreate(q); }
QBL_EVENT(oDrainPipeLarge, Step_0) { RestoreNode(q, soDrainpipe_Leaking); }
QBL_EVENT(oDrainPipeLargeGrass, Create_0) { LargePipeCreate(q); }
QBL_EVENT(oDrainPipeLargeGrass, Step_0) { RestoreNode(q, soDrainpipe_Leaking); }

#define QBL_PIPE_END_AND_DRAW(object)            \
    QBL_EVENT(object, Other_5) { EndNode(q); }   \
    QBL_EVENT(object, Draw_0) {                  \
        q.call(f::draw_self);                    \
        DrawNode(q, kLime);                      \
    }

QBL_PIPE_END_AND_DRAW(oDrainPipe)
QBL_PIPE_END_AND_DRAW(oDrainPipeLarge)
QBL_PIPE_END_AND_DRAW(oDrainPipeLargeGrass)

QBL_EVENT(oNatureSounds, Create_0) { StartNode(q, 128, 640, soEnd_Amb); }
QBL_EVENT(oNatureSounds, Step_0) {
    RestoreNode(q, soEnd_Amb);
    q.run(qbl_Script_scNodeStep, q[v::node], q[v::x] + 16, q[v::y] + 16);
}
QBL_EVENT(oNatureSounds, Other_5) { EndNode(q); }
QBL_EVENT(oNatureSounds, Draw_0) { DrawNode(q, kLime); }

// A wide node with nothing played on it.
QBL_EVENT(oNatureAmbience, Create_0) { q.run(qbl_Script_scNodeCreate, 1024, 2048, 1); }
QBL_EVENT(oNatureAmbience, Other_5) { EndNode(q); }
QBL_EVENT(oNatureAmbience, Draw_0) { DrawNode(q, kFuchsia); }
