/*
 * Both registration functions are empty, so calling them registers no builtins.
 */
#include "runner/physics/physics_families.h"
void PhysicsDebug_RegisterFunctions() {}
void PhysicsParticle_RegisterFunctions() {}
