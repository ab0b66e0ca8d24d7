// The instance record of saved games: 252 bytes of fields (s32, f32 and u32,
// little-endian), then the variable list when script objects are on, then
// the slot count and each slot's serialised value.
#pragma once

class CInstance;
class BufferValueStream;

// The box is brought up to date first, so the saved box is current.
void Instance_SaveToBuffer(CInstance* instance, BufferValueStream& buffer);
// Reads a record into a fresh instance. The object binding enters the
// object's lists only with enterLists and when the record is not
// deactivated; an object index that names no object leaves the instance
// without an object. False when the record is cut short.
bool Instance_LoadFromBuffer(CInstance* instance, BufferValueStream& buffer, bool enterLists);
