// The step planners, which move an instance towards a goal around
// obstacles, and the path planners, which simulate those steps into a path
// and leave the instance where it was.
#pragma once

class CInstance;
class CPath;

// One set for the whole run; mp_potential_settings changes it.
struct PotentialSettings {
    float maxRotation = 30;   // degrees one potential step may turn
    float rotationStep = 10;  // degrees between trial directions
    float aheadFactor = 3;    // steps ahead the first free test looks
    bool rotateOnSpot = true;  // with no direction free, turn by maxRotation
};
const PotentialSettings& MP_GetPotentialSettings();
// Each number below 1 becomes 1.
void MP_PotentialSettings(float maxRotation, float rotationStep, float aheadFactor, bool rotateOnSpot);

// A path planner gives up after this many steps (the points so far stay in
// the path): a goal millions of steps away would take minutes and gigabytes.
constexpr int kPlannerStepCap = 100000;

// Whether the instance could stand at (x, y): with an object other than all
// (-3), not meeting it; with all, no instance at all (checkAll) or no solid one.
bool MP_IsFree(CInstance* instance, float x, float y, int object, bool checkAll);
// 0 to 360, 0 to the right and 90 up.
float MP_PointDirection(float x1, float y1, float x2, float y2);
// 0 to 180.
float MP_AngleDifference(float a, float b);

bool MP_LinearStep(CInstance* instance, float x, float y, float stepSize, int object, bool checkAll);
bool MP_PotentialStep(CInstance* instance, float x, float y, float stepSize, int object, bool checkAll);
bool MP_TryDirection(float direction, CInstance* instance, float stepSize, int object, bool checkAll);
bool MP_LinearPath(CInstance* instance, CPath* path, float x, float y, float stepSize, int object, bool checkAll);
bool MP_PotentialPath(CInstance* instance, CPath* path, float x, float y, float stepSize, float factor, int object,
                      bool checkAll);
