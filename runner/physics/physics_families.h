// The physics builtins' families, each registered by its own file in the
// order the registrar calls them.
#pragma once

#include "runner/core/function_registry.h"

struct PhysicsRegistration {
    const char* name;
    BuiltinFunction function;
    int arguments;
    bool flag;
};

void Physics_Register(const PhysicsRegistration* family, int count);

void PhysicsDebug_RegisterFunctions();
void PhysicsJoint_RegisterFunctions();
void PhysicsParticle_RegisterFunctions();
