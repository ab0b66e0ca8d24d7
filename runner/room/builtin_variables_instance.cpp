// The instance variables: fields of the instance the access is made on.
// Accessors answer false (and do nothing) without an instance.
#include <cstddef>

#include "runner/core/timing.h"
#include "runner/core/variables.h"
#include "runner/graphics/device_state.h"
#include "runner/library/async_requests.h"
#include "runner/object/instance.h"
#include "runner/physics/physics_variables.h"
#include "runner/room/builtin_variable_support.h"
#include "runner/room/builtin_variables.h"
#include "runner/room/instance_changes.h"
#include "runner/room/layer_model.h"
#include "runner/room/live_rooms.h"
#include "runner/sprite/sprite_table.h"
#include "runner/vm/vm_hooks.h"

using namespace bvar;

namespace {

// Pastes expr into a function body after the null test, so expr may dereference self freely and
// may also use index, as Alarm does. The result passes through double, so a flag field reads 1 or
// 0.
#define QB_GET(Name, expr)                                                   \
    bool GV_##Name(CInstance* self, int32_t index, RValue* result) {         \
        (void)index;                                                         \
        if (!self) return false;                                             \
        return SetReal(result, static_cast<double>(expr));                   \
    }
// stmt is pasted as it stands and sees self, index and value. It may hold several statements or an
// if with an else, but a comma in it has to sit inside parentheses: braces do not stop the
// preprocessor from splitting the argument there.
#define QB_SET(Name, stmt)                                                   \
    bool SV_##Name(CInstance* self, int32_t index, RValue* value) {          \
        (void)index;                                                         \
        if (!self) return false;                                             \
        stmt;                                                                \
        return true;                                                         \
    }
// A plain field with a conversion of the setter table.
#define QB_FIELD(Name, field, Convert) \
    QB_GET(Name, self->field)          \
    QB_SET(Name, self->field = Convert(value))

// Assigning one coordinate passes the other back unchanged, and the write goes through SetPosition
// instead of storing the field. hspeed, vspeed, direction and speed likewise go through the
// geometry table, while xprevious, xstart and their like are stored directly.
QB_GET(X, self->x)
QB_SET(X, self->SetPosition(Single(value), self->y))
QB_GET(Y, self->y)
QB_SET(Y, self->SetPosition(self->x, Single(value)))
QB_FIELD(Xprevious, xprevious, Single)
QB_FIELD(Yprevious, yprevious, Single)
QB_FIELD(Xstart, xstart, Single)
QB_FIELD(Ystart, ystart, Single)
QB_GET(Hspeed, self->hspeed)
QB_SET(Hspeed, BuiltinVariables_GeometryOps().setHspeed(self, Single(value)))
QB_GET(Vspeed, self->vspeed)
QB_SET(Vspeed, BuiltinVariables_GeometryOps().setVspeed(self, Single(value)))
QB_GET(Direction, self->direction)
QB_SET(Direction, BuiltinVariables_GeometryOps().setDirection(self, Single(value)))
QB_GET(Speed, self->speed)
QB_SET(Speed, BuiltinVariables_GeometryOps().setSpeed(self, Single(value)))
// Friction and gravity can set a still instance moving.
QB_GET(Friction, self->friction)
QB_SET(Friction, self->friction = Single(value); Instance_MotionChanged())
QB_GET(Gravity, self->gravity)
QB_SET(Gravity, self->gravity = Single(value); Instance_MotionChanged())
QB_FIELD(GravityDirection, gravity_direction, Single)
QB_GET(ObjectIndex, self->object_index)
QB_GET(Id, self->id)
QB_GET(Alarm, self->GetAlarm(Slot(index, 12)))
QB_SET(Alarm, self->SetAlarm(Slot(index, 12), FieldInt(value)))
QB_FIELD(Solid, solid, Nonzero)
QB_FIELD(Visible, visible, Nonzero)
QB_FIELD(Persistent, persistent, Nonzero)
QB_GET(Depth, self->depth)
// Only a changed depth moves the instance in the room's list after the stage.
QB_SET(Depth, const float d = Single(value); if (d != self->depth) {
    // Stored before the two calls below, so both find the new depth in self. An equal value skips
    // the whole block, and no change is queued.
    self->depth = d;
    Run_QueueDepthChange(self);
    // The layer manager is told separately from the queued change, and is given the current room
    // as it is at the moment of the assignment.
    CLayerManager::InstanceDepthChanged(Room_Current(), self);
})

// The box is brought up to date before it is read.
int32_t BoxEdge(CInstance* self, int32_t CInstance::*edge) {
    // The flag is tested on every read, so whichever edge is asked for first brings the box up to
    // date and the order of reads does not matter. Reading the member before this step could
    // return an edge from before the last move.
    if (self->bboxDirty) BuiltinVariables_GeometryOps().computeBoundingBox(self);
    // edge is a pointer to a member, which lets one function with one freshness check serve four
    // getters: BboxLeft passes &CInstance::bbox_left and receives self->bbox_left.
    return self->*edge;
}
QB_GET(BboxLeft, BoxEdge(self, &CInstance::bbox_left))
QB_GET(BboxRight, BoxEdge(self, &CInstance::bbox_right))
QB_GET(BboxTop, BoxEdge(self, &CInstance::bbox_top))
QB_GET(BboxBottom, BoxEdge(self, &CInstance::bbox_bottom))

QB_GET(SpriteIndex, self->sprite_index)
QB_SET(SpriteIndex, self->SetSpriteIndex(RValue_ToInt32(value)))
QB_FIELD(ImageIndex, image_index, Single)
QB_GET(ImageSingle, self->image_speed == 0.0f ? self->image_index : -1.0f)
QB_SET(ImageSingle, const double v = Real(value); if (v < 0) {
    // A negative value sets the animation running again and leaves image_index where it was. After
    // image_single = -1 the speed is 1, so the getter answers -1.
    self->image_speed = 1;
} else {
    // A value of 0 or more pins the image: image_single = 3 gives image_index 3 and image_speed 0,
    // and the getter then reads 3.
    self->image_index = Narrow(v);
    // The getter recognises a pinned image by a speed of exactly 0. With a speed of 0.5 left in
    // place, image_single would read -1 straight after being assigned 3.
    self->image_speed = 0;
})
QB_GET(ImageNumber, self->GetImageNumber())
const CSprite* SpriteOf(const CInstance* self) { return Sprite_Data(self->sprite_index); }
// The drawn size: the sprite's size at the instance's scales; 0 without a sprite.
QB_GET(SpriteWidth, SpriteOf(self) ? SpriteOf(self)->m_width * self->image_xscale : 0.0f)
QB_GET(SpriteHeight, SpriteOf(self) ? SpriteOf(self)->m_height * self->image_yscale : 0.0f)
QB_GET(SpriteXoffset, SpriteOf(self) ? SpriteOf(self)->m_xOrigin * self->image_xscale : 0.0f)
QB_GET(SpriteYoffset, SpriteOf(self) ? SpriteOf(self)->m_yOrigin * self->image_yscale : 0.0f)
QB_GET(ImageXscale, self->image_xscale)
QB_SET(ImageXscale, self->SetImageXscale(Single(value)))
QB_GET(ImageYscale, self->image_yscale)
QB_SET(ImageYscale, self->SetImageYscale(Single(value)))
QB_GET(ImageAngle, self->image_angle)
QB_SET(ImageAngle, self->SetImageAngle(Single(value)))
QB_FIELD(ImageAlpha, image_alpha, Single)
QB_GET(ImageBlend, self->image_blend)
QB_SET(ImageBlend, self->image_blend = static_cast<uint32_t>(FieldInt(value)))
QB_FIELD(ImageSpeed, image_speed, Single)
QB_GET(MaskIndex, self->mask_index)
QB_SET(MaskIndex, self->SetMaskIndex(FieldInt(value)))
QB_GET(PathIndex, self->path_index)
QB_GET(PathPosition, self->path_position)
QB_SET(PathPosition, self->SetPathPosition(Single(value)))
QB_GET(PathPositionprevious, self->path_positionprevious)
QB_SET(PathPositionprevious, self->SetPathPositionPrevious(Single(value)))
QB_GET(PathSpeed, self->path_speed)
QB_SET(PathSpeed, self->SetPathSpeed(Single(value)))
QB_FIELD(PathScale, path_scale, Single)
QB_FIELD(PathOrientation, path_orientation, Single)
QB_FIELD(PathEndaction, path_endaction, FieldInt)
QB_FIELD(TimelineIndex, timeline_index, FieldInt)
QB_FIELD(TimelinePosition, timeline_position, Single)
QB_FIELD(TimelineSpeed, timeline_speed, Single)
QB_FIELD(TimelineRunning, timeline_running, Flag)
QB_FIELD(TimelineLoop, timeline_loop, Flag)

bool GV_AsyncLoad(CInstance*, int32_t, RValue* result) { return SetReal(result, g_AsyncLoad); }

// The sample counts the device takes (2, 4, 8, 16), each as its own bit value;
// the device keeps sample count n at bit n.
bool GV_DisplayAa(CInstance*, int32_t, RValue* result) {
    // Works without an instance, as the mask belongs to the device. With bits 2 and 4 set in the
    // mask (0x14) the loop collects 2 | 4 and the variable reads 6; with none of the four bits set
    // it reads 0.
    uint32_t levels = 0;
    // Each n is used twice, as a bit position in the mask and as the value merged into the result.
    // The merged values stay distinguishable because all four are powers of two.
    for (uint32_t n : {2u, 4u, 8u, 16u}) {
        if ((g_D3D.multisampleMask >> n) & 1u) levels |= n;
    }
    return SetReal(result, levels);
}
// Reads the shared frame timing and ignores self, so instances asking between two updates of that
// timing get the same number.
bool GV_DeltaTime(CInstance*, int32_t, RValue* result) { return SetReal(result, double(g_FrameTiming.delta)); }
// A constant: neither the device nor an instance is consulted.
bool GV_WebglEnabled(CInstance*, int32_t, RValue* result) { return SetReal(result, 1); }
// Automatic layers are the manager's own: scripts never see their ids.
int32_t NamedLayerOf(const CInstance* self) {
    // The layer field alone does not prove membership: SV_Layer stores the assigned id even when
    // no layer has it. The onLayer flag is therefore tested before the id is used.
    if (!self->onLayer) return -1;
    // The id is resolved against the current room on each read, so an id that this room does not
    // know gives a null layer and then -1.
    const CLayer* layer = CLayerManager::FindLayerById(Room_Current(), self->layer);
    // An automatic layer answers -1, just as no layer does, so a script cannot tell the two apart
    // through this variable.
    return layer && !layer->automatic ? layer->id : -1;
}
// The setter removes the instance before it overwrites self->layer, so the old id is still in
// place during the removal. An id that names no layer in the room leaves the instance added to
// none, although the id itself is stored.
QB_GET(Layer, NamedLayerOf(self))
QB_SET(Layer, {
    CRoom* room = Room_Current();
    CLayerManager::RemoveInstance(room, self);
    self->layer = Real_TruncInt32(Real(value));
    if (CLayer* layer = CLayerManager::FindLayerById(room, self->layer)) CLayerManager::AddInstanceElement(room, layer, self);
})

#undef QB_FIELD
#undef QB_SET
#undef QB_GET

// Builtins whose getter is a plain read of a float field: the interpreter
// reads the field itself (the record's getter must still be the one named).
int32_t FloatFieldOf(int32_t id) {
    // Turns a builtin's id into the byte offset of its field in CInstance. A result of -1 means
    // there is no direct read for it, which covers an unknown id as well as a getter missing from
    // the table.
    const BuiltinVariableRecord* r = Variable_BuiltIn_Record(id);
    if (!r) return -1;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    // A row is right only while its getter returns the bare field and that field is a float. If a
    // getter gains a calculation or a freshness check, its row has to go, or the interpreter would
    // skip the new step. The bbox edges and image_single compute their answer and so have no row.
    const struct {
        // The key is the function itself and not the variable's name, so a record given another
        // getter stops matching and falls back to the ordinary call.
        BuiltinVariableGetter getter;
        size_t offset;
    } fields[] = {
        {GV_X, offsetof(CInstance, x)},
        {GV_Y, offsetof(CInstance, y)},
        {GV_Xprevious, offsetof(CInstance, xprevious)},
        {GV_Yprevious, offsetof(CInstance, yprevious)},
        {GV_Xstart, offsetof(CInstance, xstart)},
        {GV_Ystart, offsetof(CInstance, ystart)},
        {GV_Hspeed, offsetof(CInstance, hspeed)},
        {GV_Vspeed, offsetof(CInstance, vspeed)},
        {GV_Direction, offsetof(CInstance, direction)},
        {GV_Speed, offsetof(CInstance, speed)},
        {GV_Friction, offsetof(CInstance, friction)},
        {GV_Gravity, offsetof(CInstance, gravity)},
        {GV_GravityDirection, offsetof(CInstance, gravity_direction)},
        {GV_Depth, offsetof(CInstance, depth)},
        {GV_ImageIndex, offsetof(CInstance, image_index)},
        {GV_ImageSpeed, offsetof(CInstance, image_speed)},
        {GV_ImageAlpha, offsetof(CInstance, image_alpha)},
        {GV_ImageXscale, offsetof(CInstance, image_xscale)},
        {GV_ImageYscale, offsetof(CInstance, image_yscale)},
        {GV_ImageAngle, offsetof(CInstance, image_angle)},
    };
#pragma GCC diagnostic pop
    // The rows are searched one after another. Their order has no effect on the answer because
    // each getter appears once.
    for (const auto& f : fields) {
        // Offset 0 would be a legitimate answer for a field at the start of the object, so callers
        // must compare with -1 and not treat 0 as a failure.
        if (r->getter == f.getter) return int32_t(f.offset);
    }
    return -1;
}

}  // namespace

namespace bvar {

// Adds the name, getter and setter of each variable that belongs to an instance. A new variable
// defined with the macros above stays unknown to scripts until it has a line here.
void RegisterInstanceFields() {
    // FloatFieldOf looks the record up when it is called, so it can be installed before the
    // records exist: until then it answers -1.
    VM_Hooks().builtinFloatField = FloatFieldOf;
    Add("x", GV_X, SV_X);
    Add("y", GV_Y, SV_Y);
    Add("xprevious", GV_Xprevious, SV_Xprevious);
    Add("yprevious", GV_Yprevious, SV_Yprevious);
    Add("xstart", GV_Xstart, SV_Xstart);
    Add("ystart", GV_Ystart, SV_Ystart);
    Add("hspeed", GV_Hspeed, SV_Hspeed);
    Add("vspeed", GV_Vspeed, SV_Vspeed);
    Add("direction", GV_Direction, SV_Direction);
    Add("speed", GV_Speed, SV_Speed);
    Add("friction", GV_Friction, SV_Friction);
    Add("gravity", GV_Gravity, SV_Gravity);
    Add("gravity_direction", GV_GravityDirection, SV_GravityDirection);
    // No setter is passed for this variable or for id.
    Add("object_index", GV_ObjectIndex);
    Add("id", GV_Id);
    // The index goes through Slot with a size of 12, so alarm[0] to alarm[11] are distinct and any
    // other index lands on slot 0.
    Add("alarm", GV_Alarm, SV_Alarm);
    Add("solid", GV_Solid, SV_Solid);
    Add("visible", GV_Visible, SV_Visible);
    Add("persistent", GV_Persistent, SV_Persistent);
    Add("depth", GV_Depth, SV_Depth);
    Add("bbox_left", GV_BboxLeft);
    Add("bbox_right", GV_BboxRight);
    Add("bbox_top", GV_BboxTop);
    Add("bbox_bottom", GV_BboxBottom);
    Add("sprite_index", GV_SpriteIndex, SV_SpriteIndex);
    Add("image_index", GV_ImageIndex, SV_ImageIndex);
    Add("image_single", GV_ImageSingle, SV_ImageSingle);
    Add("image_number", GV_ImageNumber);
    // Computed on each read and keeps the sign of the scale: a sprite 32 wide at image_xscale -2
    // reads -64. There is no setter; the scale is what a script changes.
    Add("sprite_width", GV_SpriteWidth);
    Add("sprite_height", GV_SpriteHeight);
    Add("sprite_xoffset", GV_SpriteXoffset);
    Add("sprite_yoffset", GV_SpriteYoffset);
    Add("image_xscale", GV_ImageXscale, SV_ImageXscale);
    Add("image_yscale", GV_ImageYscale, SV_ImageYscale);
    Add("image_angle", GV_ImageAngle, SV_ImageAngle);
    Add("image_alpha", GV_ImageAlpha, SV_ImageAlpha);
    Add("image_blend", GV_ImageBlend, SV_ImageBlend);
    Add("image_speed", GV_ImageSpeed, SV_ImageSpeed);
    Add("mask_index", GV_MaskIndex, SV_MaskIndex);
    // Has no setter. F_PathStart and F_PathEnd change the path through StartPath, which takes the
    // speed and end action along with it.
    Add("path_index", GV_PathIndex);
    Add("path_position", GV_PathPosition, SV_PathPosition);
    Add("path_positionprevious", GV_PathPositionprevious, SV_PathPositionprevious);
    Add("path_speed", GV_PathSpeed, SV_PathSpeed);
    Add("path_scale", GV_PathScale, SV_PathScale);
    Add("path_orientation", GV_PathOrientation, SV_PathOrientation);
    Add("path_endaction", GV_PathEndaction, SV_PathEndaction);
    Add("timeline_index", GV_TimelineIndex, SV_TimelineIndex);
    Add("timeline_position", GV_TimelinePosition, SV_TimelinePosition);
    Add("timeline_speed", GV_TimelineSpeed, SV_TimelineSpeed);
    Add("timeline_running", GV_TimelineRunning, SV_TimelineRunning);
    Add("timeline_loop", GV_TimelineLoop, SV_TimelineLoop);
    // The one variable in this list whose getter ignores self, so it can be read without an
    // instance.
    Add("async_load", GV_AsyncLoad);
}

// Registers the variables listed in the physics table, taking name, getter and setter from each
// row as they stand.
void RegisterPhysics() {
    // Filled in by Physics_Variables. Starting from 0 means the loop adds nothing if the count is
    // left untouched.
    int count = 0;
    const PhysicsVariable* variables = Physics_Variables(&count);
    for (int i = 0; i < count; ++i) Add(variables[i].name, variables[i].getter, variables[i].setter);
}

// Adds its four variables in a call of their own, apart from the instance fields. Of the four,
// only layer needs an instance; the others answer with self null.
void RegisterInstanceLast() {
    Add("display_aa", GV_DisplayAa);
    Add("delta_time", GV_DeltaTime);
    Add("webgl_enabled", GV_WebglEnabled);
    Add("layer", GV_Layer, SV_Layer);
}

}  // namespace bvar
