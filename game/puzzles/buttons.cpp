// The floor button: a trigger that is on in every step in which a unit meets
// one of five short press segments along its top. The segments turn with
// `image_angle`, so a button on a wall or a ceiling senses the same way.
// The elevator button looks and sounds the same but senses along one level
// segment and, as it goes down, calls the bucket lift to its stop.
#include "game/puzzles/emitter_marker.h"
#include "game/qbl.h"

using namespace qbl;

namespace {

// Along the button from its origin, in the order they are tried.
constexpr double kOffsets[] = {17, 8, 0, -8, -17};
constexpr double kSegmentLength = 5;
constexpr double kElevatorReach = 17;

// Whether a unit meets a press segment; the tests after the first hit are skipped.
bool Pressed(const Scope& q) {
    const double a = q[v::image_angle];
    const double dx = q.call(f::lengthdir_x, kSegmentLength, a + 90);
    const double dy = q.call(f::lengthdir_y, kSegmentLength, a + 90);
    for (const double d : kOffsets) {
        // A negative offset is the positive one the other way.
        const double along = d < 0 ? -d : d, dir = d < 0 ? a + 180 : a;
        const double bx = q[v::x] + q.call(f::lengthdir_x, along, dir);
        const double by = q[v::y] + q.call(f::lengthdir_y, along, dir);
        if (ne(q.call(f::collision_line, bx, by, bx + dx, by + dy, index(oParUnit), 1, 1), noone)) return true;
    }
    return false;
}

// The design's look, chosen once; any other design keeps the object's own sprite.
void ChooseSprite(const Scope& q) {
    const double design = q[v::myDesign];
    if (eq(design, 0)) q[v::sprite_index] = index(sButton);
    if (eq(design, 1)) q[v::sprite_index] = index(sButtonGrass);
    if (eq(design, 2) || eq(design, 3)) q[v::sprite_index] = index(sButtonLibrary);
}

// The sounds belong to the change only: a unit that stays keeps it pressed in
// silence. `goingDown` runs at the press, before its sound.
template <class GoingDown>
void Follow(const Scope& q, bool pressed, GoingDown goingDown) {
    if (pressed) {
        if (!truth(q[v::triggerActive])) {
            q[v::triggerActive] = 1;
            goingDown();
            q[v::soPress] = q.run(qbl_Script_scNodePlay, index(soButton_Press), 0, q[v::node]);
        }
        q[v::image_index] = 1;
    } else {
        if (truth(q[v::triggerActive])) {
            q[v::triggerActive] = 0;
            q[v::soUnpress] = q.run(qbl_Script_scNodePlay, index(soButton_Unpress), 0, q[v::node]);
        }
        q[v::image_index] = 0;
    }
}

}  // namespace

QBL_SCRIPT(scTriggerButtonSetup) {
    q[v::triggerActive] = 0;
    q[v::soPress] = -1;
    q[v::soUnpress] = -1;
    q[v::image_speed] = 0;
}

QBL_SCRIPT(scTriggerButtonStep) {
    Follow(q, Pressed(q), [] {});
}

QBL_EVENT(oTriggerButton, Create_0) {
    q.inherited();
    q.run(qbl_Script_scTriggerButtonSetup);
    q[v::phyMaterial] = 0;
    q[v::init] = 0;
    q[v::myDesign] = global(v::roomDesign);
    q[v::fallOff] = 256;
}

// The emitter is made before the press test, so a unit placed on the button
// is heard in the first step; the creation code may have changed the falloff.
QBL_EVENT(oTriggerButton, Step_0) {
    if (!truth(q[v::init])) {
        q.run(qbl_Script_scNodeCreate, 96, q[v::fallOff], 1);
        ChooseSprite(q);
        q[v::init] = 1;
    }
    q.run(qbl_Script_scTriggerButtonStep);
    q[v::shadowRot] = q[v::image_angle];
}

// The debug view marks the emitter with fixed circles, not its falloff.
static void DrawButton(const Scope& q) {
    q.call(f::draw_self);
    if (truth(global(v::showNodes))) puzzles::DrawEmitterMarker(q);
}

QBL_EVENT(oTriggerButton, Draw_0) { DrawButton(q); }

QBL_SCRIPT(scTriggerElevatorButtonSetup) {
    q[v::triggerActive] = 0;
    q[v::soPress] = -1;
    q[v::soUnpress] = -1;
    q[v::targetFloor] = 0;
    q[v::init] = 0;
    q[v::myDesign] = global(v::roomDesign);
}

// Only the going down calls the bucket, and only a bucket standing still:
// one on its way keeps its course and the stop stays as it was.
QBL_SCRIPT(scTriggerElevatorButtonStep) {
    const double y = q[v::y] - kSegmentLength;
    const double unit = q.call(f::collision_line, q[v::x] - kElevatorReach, y, q[v::x] + kElevatorReach, y,
                               index(oParUnit), 1, 1);
    Follow(q, ne(unit, noone), [&q] {
        const double floor = q[v::targetFloor];
        q.with(index(oBucket), [floor](const Scope& b) {
            if (truth(b[v::isMoving])) return;
            SetAt(b.self, v::stopUnlocked, static_cast<int>(floor), 1);
            b[v::currentTargetStop] = floor;
            b[v::startValue] = b[v::y];
            b[v::changeInValue] = GetAt(b.self, v::stopY, static_cast<int>(b[v::currentTargetStop])) - b[v::y];
            b[v::ticks] = 0;
            b[v::isMoving] = 1;
        });
    });
    if (!truth(q[v::init])) {
        ChooseSprite(q);
        q[v::init] = 1;
    }
}

QBL_EVENT(oTriggerElevatorButton, Create_0) {
    q.inherited();
    q.run(qbl_Script_scTriggerElevatorButtonSetup);
    q.run(qbl_Script_scNodeCreate);
    q[v::phyMaterial] = 0;
}

QBL_EVENT(oTriggerElevatorButton, Step_0) {
    q.run(qbl_Script_scTriggerElevatorButtonStep);
    q[v::shadowRot] = q[v::image_angle];
}

QBL_EVENT(oTriggerElevatorButton, Draw_0) { DrawButton(q); }
