// The instance, collision, room and geometry builtins that
// Game_RegisterFunctions registers, and the entries compiled code calls
// without the dispatcher.
#pragma once

#include "runner/core/function_registry.h"

class CInstance;
struct RValue;

#define QB_GAME_BUILTIN(name)                                                                      \
    void name([[maybe_unused]] RValue* result, [[maybe_unused]] CInstance* self, [[maybe_unused]] CInstance* other, \
              [[maybe_unused]] int argc, [[maybe_unused]] RValue* args)

// Direct entries.
int Instance_CreateAt(float x, float y, int object);
void Instance_DestroySelf(CInstance* instance);
void Room_GotoNextRequest();
void Game_EndRequest();

// Up to `tries` random places in the room, snapped to the grid where a snap is
// above 0; the first free of solid instances becomes self's position.
void Instance_MoveRandom(CInstance* self, int hsnap, int vsnap, int tries);
// Whether self's x and y lie on the grids (a snap of 0 or less always passes).
bool Instance_IsSnapped(const CInstance* self, double hsnap, double vsnap);

// The registrar's parts, each in registration order.
void GameBuiltins_RegisterMotion();
void GameBuiltins_RegisterPlanning();
void GameBuiltins_RegisterInstances();
void GameBuiltins_RegisterActivation();
void GameBuiltins_RegisterRooms();
void GameBuiltins_RegisterGeometry();

// The activation queue: instances whose deactivated flag changed during the
// current stage, each queued once.
void Instance_QueueActivation(CInstance* instance);

// Sets a result to an instance's id as a real, or noone.
void GameBuiltins_SetInstance(RValue* result, const CInstance* instance);
void GameBuiltins_SetBool(RValue* result, bool value);
// The result of the creation and find builtins: with the script-object
// runtime on, the instance itself as an object value; else its id, or
// missing when there is none.
void GameBuiltins_SetFound(RValue* result, CInstance* instance, double missing);
