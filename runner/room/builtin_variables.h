// The builtin variables: names that scripts read and assign like variables
// but that the runner implements, registered once at start-up. A variable's
// id is its registry position; compiled code binds to the ids by name.
#pragma once

#include <cstdint>

struct RValue;
class CInstance;

// Clears the registry and registers the instance, then the game-wide variables.
void Variable_BuiltIn_Init();
void Variable_BuiltIn_RegisterInstance();
void Variable_BuiltIn_RegisterGlobal();
// Records the game's folder for working_directory the first time it is called.
void Variable_InitProgramDirectory();
// Forgets the recorded folder (a new game, tests).
void Variable_ResetProgramDirectory();

// Called directly by instance_id_get.
bool GV_InstanceId(CInstance* self, int32_t index, RValue* result);

// The motion and box operations behind the speeds, direction and the bbox
// variables: the instance's own, unless a test puts others in.
struct InstanceGeometryOps {
    void (*setDirection)(CInstance* instance, float direction) = nullptr;
    void (*setSpeed)(CInstance* instance, float speed) = nullptr;
    void (*setHspeed)(CInstance* instance, float hspeed) = nullptr;
    void (*setVspeed)(CInstance* instance, float vspeed) = nullptr;
    void (*computeBoundingBox)(CInstance* instance) = nullptr;
};
InstanceGeometryOps& BuiltinVariables_GeometryOps();
