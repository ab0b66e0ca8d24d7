// The remote debugger's encodings of values and data structures, and the
// setters that replace one element of a structure with a value it sends.
#pragma once

#include <cstdint>

#include "runner/services/debugger_wire.h"

struct RValue;

enum : uint32_t {
    kDebugDsList = 0,
    kDebugDsMap = 1,
    kDebugDsStack = 2,
    kDebugDsQueue = 3,
    kDebugDsPriority = 4,
    kDebugDsGrid = 5,
};

// At most this many elements of a data structure, and rows of an array, per reply.
constexpr int32_t kDebugDsLimit = 50;
constexpr int32_t kDebugArrayRowLimit = 10;
// A whole grid goes in one reply up to this many cells.
constexpr int64_t kDebugGridWholeCells = 400;

// The kind word, then the payload of its kind.
void Debug_WriteValue(DebugWriter& w, const RValue* value);

// The range of a data structure: u32 total and u32 count (negative when the
// start lies past the end); the start comes back adjusted.
int32_t Debug_WriteRange(DebugWriter& w, int32_t total, int32_t* start);
// The count of an array's rows from a start (adjusted the same way): 0 to 10.
int32_t Debug_ArrayRowCount(int32_t total, int32_t* start);

// The block of one structure of a kind (0xFFFFFFFF when it does not exist);
// false for an unknown kind, which writes nothing.
bool Debug_WriteDSBlock(DebugWriter& w, uint32_t kind, int32_t id, int32_t start);
// The six slot counts: lists, stacks, maps, queues, priority queues, grids.
void Debug_WriteDSCounts(DebugWriter& w);

// Replaces element `index` (a grid: cell (index, row)) of a structure; false,
// with nothing changed, when the structure or the element does not exist.
bool Debug_SetDSElement(uint32_t kind, int32_t id, int32_t index, int32_t row, const RValue* value);
