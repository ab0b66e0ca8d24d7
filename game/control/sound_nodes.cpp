// Sound nodes: the positional sound source of a game instance, an audio
// emitter kept in its `node`, moved to it every step, played on and freed
// when it leaves. `global.audioNodes` counts creations minus frees.
#include "game/control/sound_nodes.h"

#include "game/qbl.h"

using namespace qbl;

namespace {

double g_highestNode = -1;

constexpr double kLinearDistance = 3;  // audio_falloff_linear_distance
constexpr double kWhite = 16777215;

}  // namespace

double sound_nodes::HighestNode() { return g_highestNode; }

void sound_nodes::PlayKept(const Scope& q, double sound, double loop, const CompiledVariableRef& into) {
    const double args[] = {sound, loop, q[v::node]};
    RValue voice = CallScriptValue(q.self, q.other, qbl_Script_scNodePlay, 3, args);
    SetValue(q.self, into, voice);
    RValue_Free(&voice);
}

QBL_SCRIPT(scNodeCreate) {
    global(v::audioNodes) += 1;
    // With audio off the emitter builtin answers nothing: the node then holds undefined.
    RValue made = CallBuiltinValue(q.self, q.other, f::audio_emitter_create, 0, nullptr);
    SetValue(q.self, v::node, made);
    q.call(f::audio_emitter_position, q[v::node], q[v::x], q[v::y], 0);
    // The one global model, set again on every creation.
    q.call(f::audio_falloff_set_model, kLinearDistance);
    if (argc == 3) {
        q[v::falloffReference] = Arg(argc, argv, 0);
        q[v::falloffMax] = Arg(argc, argv, 1);
        q[v::falloffFactor] = Arg(argc, argv, 2);
    } else {
        q[v::falloffReference] = 96;
        q[v::falloffMax] = 256;
        q[v::falloffFactor] = 1;
    }
    q.call(f::audio_emitter_falloff, q[v::node], q[v::falloffReference], q[v::falloffMax], q[v::falloffFactor]);
    if (const auto node = AnswerOf(made)) {
        if (*node > g_highestNode) g_highestNode = *node;
        Return(result, *node);
    }
}

QBL_SCRIPT(scNodeStep) {
    q.call(f::audio_emitter_position, Arg(argc, argv, 0), Arg(argc, argv, 1), Arg(argc, argv, 2), 0);
}

// The voice of the new sound, or undefined when the node is gone.
QBL_SCRIPT(scNodePlay) {
    q[v::i] = Arg(argc, argv, 2);
    if (truth(q.call(f::audio_emitter_exists, q[v::i]))) {
        Return(result, q.call(f::audio_play_sound_on, q[v::i], Arg(argc, argv, 0), Arg(argc, argv, 1), 5));
    }
}

// Counts calls, not live emitters: a second free of one node counts again.
QBL_SCRIPT(scNodeFree) {
    q.call(f::audio_emitter_free, Arg(argc, argv, 0));
    global(v::audioNodes) -= 1;
}

QBL_SCRIPT(scNodeFreeAll) {
    q[v::i] = 0;
    while (le(q[v::i], global(v::audioNodes))) {
        q.call(f::audio_emitter_free, q[v::i]);
        q[v::i] += 1;
    }
}

// The debug view of the caller's node: its falloff circles and its object's
// name at the emitter, in the given colour; white again afterwards.
QBL_SCRIPT(scNodeDraw) {
    q.call(f::draw_set_colour, Arg(argc, argv, 0));
    const double ex = q.call(f::audio_emitter_get_x, q[v::node]);
    const double ey = q.call(f::audio_emitter_get_y, q[v::node]);
    q.call(f::draw_circle, ex, ey, q[v::falloffReference], 1);
    q.call(f::draw_circle, ex, ey, q[v::falloffMax], 1);
    RValue name[] = {RealValue(q[v::object_index])};
    RValue text[] = {RealValue(ex), RealValue(ey), CallBuiltinValue(q.self, q.other, f::object_get_name, 1, name)};
    RValue drawn = CallBuiltinValue(q.self, q.other, f::draw_text, 3, text);
    RValue_Free(&drawn);
    RValue_Free(&text[2]);
    q.call(f::draw_set_colour, kWhite);
}
