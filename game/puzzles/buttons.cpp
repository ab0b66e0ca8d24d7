// The floor button: a trigger that is on in every step in which a unit meets
// one of five short press segments along its top. The segments turn with
// `image_angle`, so a button on a wall or a ceiling senses the same way.
#include "game/qbl.h"

using namespace qbl;

namespace {

// Along the button from its origin, in the order they are tried.
constexpr double kOffsets[] = {17, 8, 0, -8, -17};
constexpr double kSegmentLength = 5;
constexpr double kGreen = 65280;
constexpr double kWhite = 16777215;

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

}  // namespace

QBL_SCRIPT(scTriggerButtonSetup) {
    q[v::triggerActive] = 0;
    q[v::soPress] = -1;
    q[v::soUnpress] = -1;
    q[v::image_speed] = 0;
}

// The sounds belong to the change only: a unit that stays keeps it pressed in silence.
QBL_SCRIPT(scTriggerButtonStep) {
    if (Pressed(q)) {
        if (!truth(q[v::triggerActive])) {
            q[v::triggerActive] = 1;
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
QBL_EVENT(oTriggerButton, Draw_0) {
    q.call(f::draw_self);
    if (!truth(global(v::showNodes))) return;
    q.call(f::draw_set_colour, kGreen);
    const double ex = q.call(f::audio_emitter_get_x, q[v::node]);
    const double ey = q.call(f::audio_emitter_get_y, q[v::node]);
    q.call(f::draw_circle, ex, ey, 16, 1);
    q.call(f::draw_circle, ex, ey, 64, 1);
    RValue name = q.callValue(f::object_get_name, q[v::object_index]);
    RValue drawn = q.callValue(f::draw_text, ex, ey, name);
    RValue_Free(&drawn);
    RValue_Free(&name);
    q.call(f::draw_set_colour, kWhite);
}
