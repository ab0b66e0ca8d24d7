/*
 * Writes live game state into a DebugWriter as flat blocks for the debugger. The fields carry no
 * names, so the order of the writes is itself the format and a change here needs the same change
 * in the reader. Lists whose length is not known beforehand go through DebugCountedList: Add after
 * each entry, End after the last. Script values go through Debug_WriteValue, and
 * Debug_WriteSlotVariables serves instances, globals and locals alike, told apart by the base
 * added to the slot number.
 */
#include "runner/services/debugger_state.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "runner/core/array.h"
#include "runner/core/code.h"
#include "runner/core/value.h"
#include "runner/core/variable_list.h"
#include "runner/core/variables.h"
#include "runner/graphics/colour.h"
#include "runner/graphics/gpu_state.h"
#include "runner/graphics/mode_3d.h"
#include "runner/graphics/surface.h"
#include "runner/graphics/texture_table.h"
#include "runner/object/instance.h"
#include "runner/object/object_base.h"
#include "runner/services/debugger_handles.h"
#include "runner/services/debugger_values.h"
#include "runner/sprite/sprite_record.h"
#include "runner/sprite/sprite_table.h"
#include "runner/vm/call_record.h"
#include "runner/vm/vm_stack.h"
#include "runner/vm/interpreter.h"

namespace {

// Added to slot numbers so that the reader can tell the scopes apart: slot 5 goes out as 5 for a
// global, 100005 for an instance variable and 200005 for a local.
constexpr int32_t kInstanceVariableBase = 100000;
constexpr int32_t kLocalVariableBase = 200000;

// Calls fn(slot, value) for every set slot of the object: its flat slots in
// order, then those of its slot map.
template <typename Fn>
void ForEachSetSlot(ZZObjectBase* object, Fn fn) {
    // A null object yields no calls, so callers may pass a missing globals or locals object and
    // get an empty list.
    if (!object) return;
    if (object->m_slots) {
        for (int32_t n = 0; n < object->m_numSlots; ++n) {
            const RValue& v = object->FlatSlot(n);
            // The mask drops flag bits from the kind, which would otherwise make an unset slot
            // look set.
            if ((v.kind & MASK_KIND_RVALUE) != VALUE_UNSET) fn(n, &v);
        }
    }
    if (object->m_slotMap) {
        int32_t position = 0;
        int32_t key = 0;
        // GetNext keeps its place in position and hands back the key, so both must live outside
        // the loop. A cell can hold a null pointer, which is tested before the value's kind is
        // read.
        while (RValue** cell = object->m_slotMap->GetNext(&position, &key)) {
            if (*cell && ((*cell)->kind & MASK_KIND_RVALUE) != VALUE_UNSET) fn(key, *cell);
        }
    }
}

// A builtin variable of the instance as a single float (0 when it gives none).
float BuiltinReal(CInstance* instance, const char* name) {
    const int index = Variable_BuiltIn_Find(name);
    const BuiltinVariableRecord* record = Variable_BuiltIn_Record(index);
    // The lookup result goes straight on to the record, so an unknown name has to end here, as
    // does a builtin without a getter. Both read as 0.
    if (!record || !record->getter) return 0.0f;
    // Starting as undefined means a getter that reports success without storing anything matches
    // none of the number kinds below, and the result stays 0.
    RValue v{};
    v.kind = VALUE_UNDEFINED;
    if (!record->getter(instance, ARRAY_INDEX_NONE, &v)) return 0.0f;
    const uint32_t k = RValue_Kind(&v);
    float result = 0.0f;
    // Only number kinds are converted; a string or any other kind leaves 0. Large integers lose
    // their low digits in a float, which is exact only up to 2^24.
    if (k == VALUE_REAL || k == VALUE_BOOL) result = float(v.val);
    else if (k == VALUE_INT32) result = float(v.v32);
    else if (k == VALUE_INT64) result = float(v.v64);
    // The number is taken out before the release, since the getter may have handed over a value
    // that holds a reference.
    RValue_Free(&v);
    return result;
}

// Any non-zero number becomes 1, negative and fractional ones included.
uint32_t BuiltinFlag(CInstance* instance, const char* name) { return BuiltinReal(instance, name) != 0.0f ? 1 : 0; }

// The physics block: what the body's builtin variables give, or 18 zeros.
void WritePhysics(DebugWriter& w, CInstance* inst) {
    if (!inst->physicsObject) {
        // One zero word for each of the 18 fields written below, so the block keeps its length
        // without a body. The float fields can share the integer zero because 0.0f has all bits
        // clear. A field added below needs this count raised too.
        for (int i = 0; i < 18; ++i) w.U32(0);
        return;
    }
    w.U32(BuiltinFlag(inst, "phy_active"));
    w.U32(BuiltinFlag(inst, "phy_fixed_rotation"));
    w.F32(BuiltinReal(inst, "phy_angular_velocity"));
    w.F32(BuiltinReal(inst, "phy_linear_velocity_x"));
    w.F32(BuiltinReal(inst, "phy_linear_velocity_y"));
    w.F32(BuiltinReal(inst, "phy_speed_x"));
    w.F32(BuiltinReal(inst, "phy_speed_y"));
    w.F32(BuiltinReal(inst, "phy_position_x"));
    w.F32(BuiltinReal(inst, "phy_position_y"));
    w.F32(BuiltinReal(inst, "phy_rotation"));
    w.U32(BuiltinFlag(inst, "phy_bullet"));
    w.F32(BuiltinReal(inst, "phy_com_x"));
    w.F32(BuiltinReal(inst, "phy_com_y"));
    w.U32(BuiltinFlag(inst, "phy_dynamic"));
    w.U32(BuiltinFlag(inst, "phy_kinematic"));
    w.F32(BuiltinReal(inst, "phy_inertia"));
    w.F32(BuiltinReal(inst, "phy_mass"));
    w.U32(BuiltinFlag(inst, "phy_sleeping"));
}

// A call record's field, where the record lies (it need not be aligned).
#define QB_DEBUG_RECORD_FIELD(record, field) \
    VM_Load<decltype(VMCallRecord::field)>((record) + offsetof(VMCallRecord, field))

// A value that may lie unaligned in the interpreter's stack.
RValue LoadValue(const void* at) {
    // The byte copy takes no reference of its own, so it is for reading while the stack still
    // holds the value and must not be freed.
    RValue v;
    std::memcpy(static_cast<void*>(&v), at, sizeof v);
    return v;
}

void WriteValues(DebugWriter& w, const void* values, int32_t count) {
    const auto* at = static_cast<const uint8_t*>(values);
    for (int32_t i = 0; i < count; ++i) {
        // Values lie 16 bytes apart. No count is written here: the caller sends it first, and a
        // count of zero or less writes nothing.
        const RValue v = LoadValue(at + 16 * size_t(i));
        Debug_WriteValue(w, &v);
    }
}

}  // namespace

const CInstance* Debug_Instance(const CInstance* self) {
    // A frame's self may be a script object behind a CInstance pointer. It is therefore read
    // through the common base, and m_isInstance is tested before any instance field is touched.
    return self && reinterpret_cast<const ZZObjectBase*>(self)->m_isInstance ? self : nullptr;
}

uint32_t Debug_InstanceId(const CInstance* instance) {
    const CInstance* i = Debug_Instance(instance);
    return i ? uint32_t(i->id) : 0;
}

// The fixed-length fields come first and the variable list last, so every field before the list
// stays at a constant place in the record. The instance is read without a check and must not be
// null.
void Debug_WriteInstance(DebugWriter& w, CInstance* inst) {
    w.U32(uint32_t(inst->id));
    w.U32(uint32_t(inst->object_index));
    w.F32(inst->x);
    w.F32(inst->y);
    w.F32(inst->direction);
    w.F32(inst->friction);
    w.F32(inst->gravity);
    w.F32(inst->gravity_direction);
    w.F32(inst->hspeed);
    w.F32(inst->vspeed);
    w.F32(inst->speed);
    w.F32(inst->xprevious);
    w.F32(inst->yprevious);
    w.U32(uint32_t(inst->sprite_index));
    w.F32(inst->image_alpha);
    w.F32(inst->image_angle);
    w.U32(inst->image_blend);
    w.F32(inst->image_index);
    w.U32(uint32_t(inst->GetImageNumber()));
    w.F32(inst->image_speed);
    w.F32(inst->image_xscale);
    w.F32(inst->image_yscale);
    for (int i = 0; i < 12; ++i) w.U32(uint32_t(inst->GetAlarm(i)));
    w.U32(uint32_t(inst->path_index));
    w.F32(inst->path_position);
    w.F32(inst->path_positionprevious);
    w.U32(uint32_t(inst->path_endaction));
    w.F32(inst->path_scale);
    w.F32(inst->path_speed);
    w.F32(inst->path_orientation);
    w.F32(inst->xstart);
    w.F32(inst->ystart);
    w.U32(inst->persistent ? 1 : 0);
    w.F32(inst->depth);
    w.U32(inst->visible ? 1 : 0);
    w.S32(inst->mask_index);
    w.U32(inst->solid ? 1 : 0);
    // The box is refreshed only when marked dirty; without this the four sides could be those from
    // before the instance last changed.
    if (inst->bboxDirty) inst->Compute_BoundingBox(true);
    w.S32(inst->bbox_top);
    w.S32(inst->bbox_bottom);
    w.S32(inst->bbox_left);
    w.S32(inst->bbox_right);
    if (const CSprite* sprite = Sprite_Data(inst->sprite_index)) {
        // Size and origin are sent as drawn, scaled by the instance: a sprite 32 wide at
        // image_xscale 2 goes out as 64, and at -1 as -32.
        w.F32(float(sprite->m_width) * inst->image_xscale);
        w.F32(float(sprite->m_height) * inst->image_yscale);
        w.F32(float(sprite->m_xOrigin) * inst->image_xscale);
        w.F32(float(sprite->m_yOrigin) * inst->image_yscale);
    } else {
        // Without a sprite four zeros stand in, so the physics block that follows does not shift.
        for (int i = 0; i < 4; ++i) w.F32(0.0f);
    }
    WritePhysics(w, inst);
    w.U32(uint32_t(inst->timeline_index));
    w.U32(inst->timeline_running ? 1 : 0);
    w.F32(inst->timeline_speed);
    w.F32(inst->timeline_position);
    w.U32(inst->timeline_loop ? 1 : 0);
    Debug_WriteHashVariables(w, inst);
}

void Debug_WriteHashVariables(DebugWriter& w, CInstance* instance) {
    Debug_WriteSlotVariables(w, instance, kInstanceVariableBase);
}

void Debug_WriteSlotVariables(DebugWriter& w, ZZObjectBase* object, int32_t base) {
    // The set slots are counted as they are written, because their number is known only once both
    // the flat slots and the slot map have been walked.
    DebugCountedList list(w);
    ForEachSetSlot(object, [&](int32_t slot, const RValue* value) {
        w.S32(base + slot);
        Debug_WriteValue(w, value);
        list.Add();
    });
    list.End();
}

void Debug_WriteGlobals(DebugWriter& w) { Debug_WriteSlotVariables(w, g_pGlobal, 0); }

void Debug_WriteObjectProperties(DebugWriter& w, ZZObjectBase* object) {
    DebugCountedList list(w);
    const CVariableList* vars = object ? object->m_vars : nullptr;
    // The test of vars sits in the loop condition, so a missing object or variable list skips the
    // buckets and the function still ends the list properly.
    for (int b = 0; vars && b < CVariableList::kBuckets; ++b) {
        for (const CVariableListNode* n = vars->Bucket(b); n; n = n->next) {
            // A key is either the name itself or a variable number to be looked up. For another
            // kind a null name is still written, so that names and values stay in pairs.
            if (RValue_Kind(&n->key) == VALUE_STRING) {
                w.String(RValue_GetStringText(&n->key));
            } else if (RValue_Kind(&n->key) == VALUE_INT32) {
                w.String(Variable_GetName(nullptr, VARIABLE_SCOPE_INSTANCE, n->key.v32));
            } else {
                w.String(nullptr);
            }
            Debug_WriteValue(w, &n->value);
            list.Add();
        }
    }
    // Properties whose names have a numbered slot live in the slot.
    ForEachSetSlot(object, [&](int32_t slot, const RValue* value) {
        w.String(Variable_ScopeNameAt(VARIABLE_SCOPE_INSTANCE, slot));
        Debug_WriteValue(w, value);
        list.Add();
    });
    list.End();
}

void Debug_WriteCallStack(DebugWriter& w, VMFrame* f) {
    // Without a frame there is one zero for the arguments and one for the call records.
    if (!f) {
        w.U32(0);
        w.U32(0);
        return;
    }
    // Missing arguments or a negative count are sent as 0, so the count agrees with the values
    // that follow.
    const int32_t argc = VM_Args ? VM_ArgCount : 0;
    w.U32(uint32_t(argc < 0 ? 0 : argc));
    if (argc > 0) WriteValues(w, VM_Args, argc);
    DebugCountedList list(w);
    const uint8_t* record = f->recordTop;
    // The walk starts at the newest record and goes outwards. It is bounded by the frame's depth,
    // and also ends at a missing record or one without code.
    for (int32_t level = 0; record && level < f->depth; ++level) {
        CCode* code = QB_DEBUG_RECORD_FIELD(record, codeObject);
        if (!code) break;
        w.U64(Debug_CodeHandle(code));
        w.U32(uint32_t(QB_DEBUG_RECORD_FIELD(record, pc)));
        w.U32(Debug_InstanceId(QB_DEBUG_RECORD_FIELD(record, self)));
        w.U32(Debug_InstanceId(QB_DEBUG_RECORD_FIELD(record, other)));
        // The caller's arguments: inside the block by their distance from its end.
        const int32_t callerArgc = QB_DEBUG_RECORD_FIELD(record, argCount);
        const int64_t distance = QB_DEBUG_RECORD_FIELD(record, argsDistance);
        // A distance of zero or more places the arguments inside the stack block, so 64 means 64
        // before the block's end. A negative distance means they lie elsewhere, and the stored
        // pointer is used.
        const void* args = distance >= 0 ? static_cast<const void*>(VM_BlockEnd(f) - distance)
                                         : static_cast<const void*>(QB_DEBUG_RECORD_FIELD(record, callerArgs));
        // Null arguments or a count of zero or less become 0 before the count is written, so
        // WriteValues then reads nothing.
        const int32_t n = args && callerArgc > 0 ? callerArgc : 0;
        w.U32(uint32_t(n));
        WriteValues(w, args, n);
        Debug_WriteSlotVariables(w, QB_DEBUG_RECORD_FIELD(record, locals), kLocalVariableBase);
        list.Add();
        const int64_t up = QB_DEBUG_RECORD_FIELD(record, topOffset);
        // The offset is relative to the current record, in bytes; zero or less marks the outermost
        // one.
        record = up > 0 ? record + up : nullptr;
    }
    list.End();
}

void Debug_WriteInstanceList(DebugWriter& w) {
    DebugCountedList list(w);
    if (g_RoomActiveList) {
        for (CInstance* inst = g_RoomActiveList->first; inst; inst = inst->next) {
            w.U32(uint32_t(inst->id));
            w.U32(uint32_t(inst->object_index));
            list.Add();
        }
    }
    list.End();
}

void Debug_WriteGraphicsState(DebugWriter& w) {
    w.U32(38);
    // Cleared first, so that bytes WriteRenderStates leaves alone go out as zero.
    uint8_t states[140] = {};
    g_GPUState.WriteRenderStates(states);
    w.Bytes(states, sizeof states);
    const float alpha = GR_Draw_GetAlpha();
    // Clamping comes before scaling so the result fits a byte: 0.5 gives 127.5 and rounds to 128,
    // while 1.7 gives 255.
    const uint32_t alphaByte = uint32_t(std::lround(std::fmin(std::fmax(alpha, 0.0f), 1.0f) * 255.0f));
    // The draw colour is kept blue-green-red; the wire wants ARGB.
    const uint32_t bgr = GR_Draw_GetColor();
    // Swaps the outer bytes: 0x112233 becomes 0x332211, and with an alpha byte of 128 the word
    // sent is 0x80332211.
    const uint32_t rgb = (bgr & 0xFF) << 16 | (bgr & 0xFF00) | (bgr >> 16 & 0xFF);
    w.U32(alphaByte << 24 | rgb);
    w.U32(alphaByte);
    w.U32(g_3D.mode ? 1 : 0);
}

void Debug_WriteSurfaceList(DebugWriter& w) {
    w.S32(GR_Texture_Count());
    w.S32(g_AppSurface.id);
    DebugCountedList list(w);
    // The iterator holds the place between calls, so it is made once, outside the loop.
    SurfaceIterator it;
    while (SurfaceRecord* s = GR_Surface_IterNext(&it)) {
        w.U32(uint32_t(s->id));
        list.Add();
    }
    list.End();
}
