// Binding a fixture definition to instances, shared by the bind builtins.
#pragma once

#include <cstdint>

class CInstance;

// Target -1 self, -3 every usable instance of the room, 100000 and above an
// instance id, otherwise an object's usable instances. The bound-fixture id
// of the last bind, or -1.
int32_t Physics_BindFixture(int32_t fixtureId, int32_t target, CInstance* self, float offsetX, float offsetY);
