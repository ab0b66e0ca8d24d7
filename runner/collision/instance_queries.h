// The shared back ends of the collision, position and motion builtins: find
// the first instance of a target (all -3, an instance id, or an object with
// its descendants) that meets a shape, count and find instances, test places
// and step an instance to contact, out of collision or off a wall.
#pragma once

class CInstance;

constexpr int kTargetSelf = -1;
constexpr int kTargetOther = -2;
constexpr int kTargetAll = -3;
constexpr int kTargetNoone = -4;
constexpr int kFirstInstanceIdTarget = 100000;

CInstance* Command_CollisionPoint(CInstance* self, float x, float y, int target, bool precise, bool notme);
CInstance* Command_CollisionRectangle(CInstance* self, float x1, float y1, float x2, float y2, int target, bool precise, bool notme);
CInstance* Command_CollisionEllipse(CInstance* self, float x1, float y1, float x2, float y2, int target, bool precise, bool notme);
CInstance* Command_CollisionLine(CInstance* self, float x1, float y1, float x2, float y2, int target, bool precise, bool notme);
CInstance* Command_InstancePosition(float x, float y, int target);
bool Command_PositionOccupied(float x, float y, int target);
// position_meeting: through the spatial index the point is taken as whole numbers.
bool Command_PositionMeeting(float x, float y, int target);
CInstance* Command_InstancePlace(CInstance* self, float x, float y, int target);
bool Command_PlaceMeeting(CInstance* self, int target, float x, float y);
bool Command_PlaceEmpty(CInstance* self, float x, float y);
bool Command_PlaceFree(CInstance* self, float x, float y);
int Command_InstanceNumber(int target);
CInstance* Command_InstanceNearest(float x, float y, int target);
CInstance* Command_InstanceFurthest(float x, float y, int target);
// Whether the target names a live instance, counting one reactivated during
// the current stage that has not yet moved to the active list.
bool Instance_Exists(CInstance* self, CInstance* other, int target);
// Whether the instance's object is the object or descends from it.
bool Instance_IsOf(const CInstance* instance, int object);

void Command_MoveContact(CInstance* self, float direction, float maximum, bool all);
bool Command_MoveOutside(CInstance* self, float direction, float maximum, bool all);
void Command_MoveBounce(CInstance* self, bool advanced, bool all);
void Command_MoveSnap(CInstance* self, float hgrid, float vgrid);
void Command_MoveTowardsPoint(CInstance* self, float x, float y, float speed);
