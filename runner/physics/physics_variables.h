// The phy_* builtin variables, in their registration order; the room layer
// registers them with the other instance variables.
#pragma once

#include "runner/core/variables.h"

struct PhysicsVariable {
    const char* name;
    BuiltinVariableGetter getter;
    BuiltinVariableSetter setter;  // null: read only
};

const PhysicsVariable* Physics_Variables(int* count);
