// The remote debugger's blocks of game state: instance records, variables
// of instances, locals, globals and script objects, the call stack, the
// instance list, the graphics state and the surface list.
#pragma once

#include <cstdint>

#include "runner/services/debugger_wire.h"

class CInstance;
class ZZObjectBase;
struct VMFrame;

void Debug_WriteInstance(DebugWriter& w, CInstance* instance);
// {s32 100000 + slot, value} for every set variable of the instance.
void Debug_WriteHashVariables(DebugWriter& w, CInstance* instance);
// {s32 base + slot, value} for every set slot of an object (an empty list for none).
void Debug_WriteSlotVariables(DebugWriter& w, ZZObjectBase* object, int32_t base);
void Debug_WriteGlobals(DebugWriter& w);
// {name, value} for every own property of a script object.
void Debug_WriteObjectProperties(DebugWriter& w, ZZObjectBase* object);
// The arguments of the running code, then the call records outwards.
void Debug_WriteCallStack(DebugWriter& w, VMFrame* frame);
void Debug_WriteInstanceList(DebugWriter& w);
void Debug_WriteGraphicsState(DebugWriter& w);
void Debug_WriteSurfaceList(DebugWriter& w);
// What a frame runs as (self or other), as an instance: null for none or
// a script object (no instance fields to show).
const CInstance* Debug_Instance(const CInstance* self);
// The id of a frame's self or other for the wire: 0 for none or a script object.
uint32_t Debug_InstanceId(const CInstance* instance);
