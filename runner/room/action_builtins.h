// The drag-and-drop action builtins: each performs one action for the
// calling instance, reading the relative flag (g_ArgumentRelative) where the
// action has a relative form, and the one particle system the actions share.
#pragma once

#include <cstdint>

#include "runner/core/function_registry.h"

class CInstance;
struct RValue;

struct ActionRow {
    const char* name;
    BuiltinFunction function;
    int argumentCount;
};

// The rows in registration order, by family: motion and instances; rooms,
// the game, resources, questions and score; drawing, particles and CD audio.
const ActionRow* Action_MotionRows(int* count);
const ActionRow* Action_GameRows(int* count);
const ActionRow* Action_DrawRows(int* count);
// The registered flag: 1 for the names that change assets, draw in colour or
// work the particle system, the CD and a few others; 0 for the rest.
bool Action_BuiltinFlag(const char* name);

// The action particle system and its slots: indices into the particle
// tables, -1 when empty. Slots are 0 to 15.
constexpr int kActionParticleSlots = 16;
struct ActionParticles {
    int system = -1;
    int types[kActionParticleSlots];
    int emitters[kActionParticleSlots];
};
ActionParticles& Action_Particles();
void Action_EmptyParticleSlots();  // the system index included

// The display flags action_show_video stores.
struct ActionVideoFlags {
    bool fullScreen = false;
    bool windowed = true;
};
ActionVideoFlags& Action_VideoFlags();

namespace action {

// An action body: the arguments padded to the registered count with real 0,
// so a call with fewer arguments never reads past them.
using Body = void (*)(RValue* result, CInstance* self, CInstance* other, RValue* args);
void CallPadded(Body body, int count, RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);

// A point given to an action with a relative form: moved by self's position
// while the relative flag is set.
void Place(const CInstance* self, float* x, float* y);
bool Relative();
// An integer read as a flag: true above 0.
bool IntFlag(RValue* args, int n);
// The value's text form; with hashes turned into line breaks when asked.
char* TextForm(RValue* value, bool hashNewlines);  // free with QB_FREE
// Calls a registered builtin by name; false when no builtin has it.
bool CallByName(const char* name, CInstance* self, CInstance* other, RValue* result, int argc, RValue* args);
// 1 or 0 as a real.
void SetFlag(RValue* result, bool on);
// count against value: operation 1 below, 2 above, any other equal.
bool Compare(double count, double value, int operation);

}  // namespace action

// An action whose body reads up to N arguments.
#define QB_ACTION(Name, N)                                                                                   \
    constexpr int Name##_Count = N;                                                                          \
    void Name##_Body(RValue* result, CInstance* self, CInstance* other, RValue* args);                      \
    void Name(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args) {                  \
        action::CallPadded(Name##_Body, N, result, self, other, argc, args);                                \
    }                                                                                                        \
    void Name##_Body([[maybe_unused]] RValue* result, [[maybe_unused]] CInstance* self,                     \
                     [[maybe_unused]] CInstance* other, [[maybe_unused]] RValue* args)
// Its row: the name, the action and the count it reads.
#define QB_ACTION_ROW(text, Name) {text, Name, Name##_Count}
