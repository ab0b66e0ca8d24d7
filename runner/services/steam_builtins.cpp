// The store builtins: thin fronts that answer a fixed result while the glue
// is not started and otherwise hand their arguments to the part's back end.

#include <utility>

#include "runner/core/function_registry.h"
#include "runner/core/value.h"
#include "runner/services/steam_backends.h"
#include "runner/services/steam_glue.h"

namespace {

// A single table, expanded from the .def list, drives this code: RegisterAll walks its indexes at
// compile time and registers one Front per row, under the row's name and argument count. The index
// is a template argument, so a Front finds its own row without being passed anything that names
// it. On each call it tests whether the glue is started, then either answers the row's fixed value
// or runs the row's back end.
enum NotStarted { kMinusOne, kZero, kEmpty, kInt64MinusOne, kNone };

struct SteamBuiltin {
    const char* name;
    int argc;
    NotStarted notStarted;
    SteamBackEnd backEnd;
};

constexpr SteamBuiltin kBuiltins[] = {
#define STEAM_BUILTIN(name, argc, notStarted, backEnd) {#name, argc, notStarted, backEnd},
#include "runner/services/steam_builtins.def"
#undef STEAM_BUILTIN
};
constexpr size_t kCount = sizeof kBuiltins / sizeof kBuiltins[0];

void AnswerNotStarted(RValue* result, NotStarted kind) {
    switch (kind) {
        case kMinusOne: RValue_SetReal(result, -1); break;
        case kZero: RValue_SetReal(result, 0); break;
        case kEmpty: RValue_SetString(result, ""); break;
        case kInt64MinusOne: Steam_SetInt64(result, -1); break;
        // The result stays exactly as the caller handed it in.
        case kNone: break;
    }
}

template <size_t I>
void Front(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    if (!Steam_IsInitialised()) {
        AnswerNotStarted(result, kBuiltins[I].notStarted);
        return;
    }
    kBuiltins[I].backEnd(result, argc, args);
}

template <size_t... I>
void RegisterAll(std::index_sequence<I...>) {
    (Function_Add(kBuiltins[I].name, Front<I>, kBuiltins[I].argc, false), ...);
}

}  // namespace

// One index per table row, so a new .def entry is registered without a change here.
void Steam_RegisterBuiltins() { RegisterAll(std::make_index_sequence<kCount>()); }

void SB_initialised(RValue* result, int, RValue*) { RValue_SetReal(result, Steam_IsInitialised() ? 1 : 0); }
