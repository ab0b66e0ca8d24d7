// The collision subsystem's entry points for the frame: the collision pass,
// the motion step of one instance, the zero-radius-safe ellipse test, and the
// services it asks of the path and physics owners.
#pragma once

#include <cstdint>

#include "runner/object/instance.h"
#include "runner/sprite/sprite_record.h"

// The per-frame collision pass.
void HandleCollision();
// Friction, gravity and the path step of one instance; true when its path
// ended. Inline: the motion stage calls it for every instance, and most have
// neither friction, gravity nor a path.
inline bool Instance_AdvanceMotion(CInstance* instance) {
    if (instance->friction != 0.0f || instance->gravity != 0.0f) instance->ApplyFrictionGravity();
    return instance->path_index >= 0 && instance->UpdatePath();
}
bool Ellipse_ContainsPoint(const RectI& r, int x, int y);
// The collision stamp of the next pass with the spatial index.
int32_t Collision_CurrentStamp();

// Path geometry, filled by the owner of paths. Without it no path exists.
struct PathServices {
    // The path's length; 0 or less (or no service) when it does not exist.
    float (*length)(int path) = nullptr;
    // The point at a fraction of the length, with its speed factor.
    void (*position)(int path, float at, float* x, float* y, float* speed) = nullptr;
};
PathServices& Path_Services();

class CObject;
class CPhysicsWorld;
// The physics glue's fixture and body operations, filled by its owner.
// Without them no body is made.
struct PhysicsBodyServices {
    int (*fixtureCreate)() = nullptr;
    void (*setCircleShape)(int fixture, float radius) = nullptr;
    void (*setPolygonShape)(int fixture) = nullptr;
    void (*addPoint)(int fixture, float x, float y) = nullptr;
    // Density, restitution, group, damping, friction, sensor, awake and kinematic.
    void (*setProperties)(int fixture, const CObject* object) = nullptr;
    void (*createBody)(CPhysicsWorld* world, int fixture, CInstance* instance, float offsetX, float offsetY) = nullptr;
    void (*fixtureDelete)(int fixture) = nullptr;
};
PhysicsBodyServices& PhysicsBody_Services();
