// The path table: paths owned by index with their names, filled from the
// PATH chunk and by the path builtins while the game runs.
//
// Invariant: paths and names have count entries; a slot holds a path and a
// name, or neither. Indices are never reused: deleting leaves the slot empty
// and the count never shrinks. Every path in the table is its own: copies are
// deep, so changing one path never changes another.
#pragma once

#include <cstdint>

class CPath;

// Deletes every path and name and empties the table.
void Path_FreeAll();
// Empties the table as at start-up; the paths it held are freed too.
void Path_Forget();
// The PATH chunk (checked before it is read): u32 count, count record offsets.
bool Path_Load(const uint8_t* chunk, uint32_t size, const uint8_t* base);
int Path_Count();
bool Path_Exists(int index);
const char* Path_Name(int index);  // "<undefined>" when absent
int Path_Find(const char* name);   // exact and case-sensitive; -1 when none
CPath* Path_Data(int index);       // null when absent
// A new empty path at the next index, named "__newpath<index>".
int Path_Add();
bool Path_Remove(int index);    // false unless the path exists
int Path_Duplicate(int index);  // -1 unless the path exists
// False unless the source exists and the target index is below the count
// (an empty target slot gets a new path); a path assigned to itself is
// reported "ERROR: Can not assign a path to itself!".
bool Path_Assign(int target, int source);
// Fills the path motion's hooks (Path_Services) from this table.
void Path_InstallServices();
