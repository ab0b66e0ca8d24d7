/*
 * Moves one instance between memory and a saved-game buffer, as a flat run of words with no tags
 * or field names. The writer and the reader therefore have to visit the same fields in the same
 * order and width: a field added to one needs its twin at the same place in the other. Saving
 * refreshes a stale box first; loading binds the object early, takes the box as saved and notes
 * the change for the broad phase. Both finish with the variable list and the slots, and loading
 * learns of a short buffer from the buffer's failed flag.
 */
#include "runner/room/instance_save.h"

#include "runner/core/console.h"
#include "runner/core/variable_list.h"
#include "runner/object/instance.h"
#include "runner/room/saved_values.h"

namespace {

// Each serialised value takes at least its 4-byte kind word.
constexpr int32_t kSmallestValue = 4;

}  // namespace

void Instance_SaveToBuffer(CInstance* i, BufferValueStream& buffer) {
    if (i->bboxDirty) i->Compute_BoundingBox(true);
    SaveWriter w{buffer};
    w.S32(i->id);
    w.S32(i->deactivated ? 1 : 0);
    w.S32(i->object_index);
    w.S32(i->sprite_index);
    for (float f : {i->image_index, i->image_speed, i->image_xscale, i->image_yscale, i->image_angle, i->image_alpha}) {
        w.F32(f);
    }
    w.U32(i->image_blend);
    w.S32(i->mask_index);
    w.F32(i->depth);
    w.S32(i->precise ? 1 : 0);
    for (float f : {i->x, i->y, i->xstart, i->ystart, i->xprevious, i->yprevious, i->direction, i->speed, i->friction,
                    i->gravity_direction, i->gravity, i->hspeed, i->vspeed}) {
        w.F32(f);
    }
    for (int32_t v : {i->bbox_left, i->bbox_right, i->bbox_top, i->bbox_bottom}) w.S32(v);
    for (uint8_t f : {i->visible, i->solid, i->persistent}) w.S32(f ? 1 : 0);
    for (int32_t a : i->alarm) w.S32(a);
    w.S32(i->marked ? 1 : 0);
    w.S32(i->path_index);
    for (float f : {i->path_position, i->path_positionprevious, i->path_speed, i->path_scale, i->path_orientation}) {
        w.F32(f);
    }
    w.S32(i->path_endaction);
    w.F32(i->pathOriginX);
    w.F32(i->pathOriginY);
    w.S32(i->timeline_index);
    w.F32(i->timelinePrevious);
    w.F32(i->timeline_position);
    w.F32(i->timeline_speed);
    for (uint8_t f : {i->timeline_running, i->timeline_loop, i->outsideRoom}) w.S32(f ? 1 : 0);
    // Nothing in the record says whether this list was written. The loader goes by its own
    // instance's m_vars, so both sides must agree on having one.
    if (i->m_vars) i->m_vars->Serialise(&buffer);
    const int count = Instance_SlotCount();
    w.S32(count);
    for (int n = 0; n < count; ++n) RValue_Serialise(&i->GetSlotRef(n), &buffer);
}

bool Instance_LoadFromBuffer(CInstance* i, BufferValueStream& buffer, bool enterLists) {
    Instance_MotionChanged();
    SaveReader r{buffer};
    i->id = r.S32();
    i->deactivated = r.Flag();
    const int32_t object = r.S32();
    // Tested before the binding, so an index from a cut-off record never reaches SetObjectIndex.
    if (buffer.failed) return false;
    // An index that names no object leaves the instance without one: it is
    // on no object's lists and gets no events.
    i->SetObjectIndex(object, enterLists && !i->deactivated);
    i->sprite_index = r.S32();
    for (float* f : {&i->image_index, &i->image_speed, &i->image_xscale, &i->image_yscale, &i->image_angle,
                     &i->image_alpha}) {
        *f = r.F32();
    }
    i->image_blend = r.U32();
    i->mask_index = r.S32();
    i->depth = r.F32();
    i->precise = r.Flag();
    for (float* f : {&i->x, &i->y, &i->xstart, &i->ystart, &i->xprevious, &i->yprevious, &i->direction, &i->speed,
                     &i->friction, &i->gravity_direction, &i->gravity, &i->hspeed, &i->vspeed}) {
        *f = r.F32();
    }
    for (int32_t* v : {&i->bbox_left, &i->bbox_right, &i->bbox_top, &i->bbox_bottom}) *v = r.S32();
    for (uint8_t* f : {&i->visible, &i->solid, &i->persistent}) *f = r.Flag();
    for (int32_t& a : i->alarm) a = r.S32();
    i->marked = r.Flag();
    i->path_index = r.S32();
    for (float* f : {&i->path_position, &i->path_positionprevious, &i->path_speed, &i->path_scale,
                     &i->path_orientation}) {
        *f = r.F32();
    }
    i->path_endaction = r.S32();
    i->pathOriginX = r.F32();
    i->pathOriginY = r.F32();
    i->timeline_index = r.S32();
    i->timelinePrevious = r.F32();
    i->timeline_position = r.F32();
    i->timeline_speed = r.F32();
    for (uint8_t* f : {&i->timeline_running, &i->timeline_loop, &i->outsideRoom}) *f = r.Flag();
    // The box is the saved one: no recomputation is queued.
    i->bboxDirty = 0;
    // A link's list pointer tells where it hangs: the instance leaves this queue and the next one
    // only if it is really on them.
    InstanceLinkList& spatial = Instance_SpatialUpdateQueue();
    if (i->spatialLink.list == &spatial) spatial.Unlink(&i->spatialLink);
    InstanceLinkList& tree = Instance_TreeUpdateList();
    if (i->treeLink.list == &tree) tree.Unlink(&i->treeLink);
    // The broad phase files the saved box and position.
    Instance_NoteBoxChange(i);
    // One test covers the whole run of plain fields above. On false the instance is already bound
    // and partly filled, so the caller can't use it as loaded.
    if (buffer.failed) return false;
    if (i->m_vars) {
        i->m_vars->Deserialise(&buffer);
        if (buffer.failed) return false;
    }
    int32_t count = 0;
    if (!r.Count(&count, kSmallestValue)) return false;
    // A mismatch only warns. Slots are matched by number and the saved count drives the loop: 5
    // saved values against 8 slots fill 0 to 4 and leave 5 to 7 as they were.
    if (count != Instance_SlotCount()) dbg_csol->Output("WARNING! game_load variable mismatch - unpredictable results!\n");
    for (int32_t n = 0; n < count && !buffer.failed; ++n) RValue_Deserialise(&i->GetSlotRef(n), &buffer);
    return !buffer.failed;
}
