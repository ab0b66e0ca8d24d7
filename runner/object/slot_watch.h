// Watched variable slots: every GetSlotRef of a watched slot (read or write:
// a write of a slot always fetches it that way first) appends the object to a
// log, so that a reader keeping an index over one slot's values across many
// instances looks again only at the objects named since it last read the log.
//
// Invariant: an access of a watched slot through GetSlotRef is on the log at
// a place at or after the position a reader holds, unless the log's epoch has
// moved since the reader took that position (the log was emptied: the reader
// looks at everything again).
#pragma once

#include <cstddef>
#include <cstdint>

class ZZObjectBase;

// Slots below the limit may be watched; 0 when none is.
extern uint32_t g_slotWatchLimit;
extern const uint8_t* g_slotWatched;

// Watches a slot from now on (for as long as the program runs).
void SlotWatch_Add(int slot);
// Whether the slot is watched.
bool SlotWatch_Watched(int slot);
// The log: the objects noted since it was last emptied, oldest first.
const ZZObjectBase* const* SlotWatch_Log();
size_t SlotWatch_LogSize();
// Moves on whenever the log is emptied.
uint64_t SlotWatch_Epoch();
// Out of line: appends to the log.
void SlotWatch_Note(const ZZObjectBase* object);

inline void SlotWatch_Access(const ZZObjectBase* object, int slot) {
    if (static_cast<uint32_t>(slot) < g_slotWatchLimit && g_slotWatched[slot]) SlotWatch_Note(object);
}
