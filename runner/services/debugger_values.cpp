/*
 * Encodes script values and data structures for the debugger, and writes single elements back.
 * Debug_WriteValue is the common encoding: a kind word, then a payload that depends on the kind.
 * Debug_WriteDSBlock finds a structure by kind and id and passes it to its writer, which sends the
 * sizes before the entries. Debug_SetDSElement counts positions the same way as those writers, so
 * a position seen in a block names the same element when it is set, as long as the structure has
 * not changed in between.
 */
#include "runner/services/debugger_values.h"

#include <algorithm>

#include "runner/core/console.h"
#include "runner/core/value.h"
#include "runner/library/ds_grid.h"
#include "runner/library/ds_list.h"
#include "runner/library/ds_map.h"
#include "runner/library/ds_priority.h"
#include "runner/library/ds_stack_queue.h"
#include "runner/library/ds_table.h"
#include "runner/library/ds_value.h"
#include "runner/services/debugger_handles.h"

namespace {

// Takes the place of a block's first word, the total or the grid's width, when the id names no
// structure.
constexpr uint32_t kMissing = 0xFFFFFFFFu;

int32_t Clamp32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

void WriteList(DebugWriter& w, CDS_List* list, int32_t start) {
    // Debug_WriteRange also changes start, turning a negative one into 0, so start may be used as
    // a position only after this call.
    const int32_t count = Debug_WriteRange(w, list->Size(), &start);
    for (int32_t k = 0; k < count; ++k) Debug_WriteValue(w, list->GetValue(start + k));
}

void WriteMap(DebugWriter& w, CDS_Map* map, int32_t start) {
    const int32_t size = map->Size();
    const int32_t count = Debug_WriteRange(w, size, &start);
    MapElement* e = map->FindFirst();
    // The map is reached by walking, not by position, so the entries before start are stepped
    // over. Positions follow the map's own iteration order.
    for (int32_t skipped = 0; e && skipped < start; ++skipped) e = map->Next(e);
    for (int32_t k = 0; k < count; ++k) {
        if (!e) {
            dbg_csol->Output("GetDSMap ERROR: mapSize=%d startIndex=%d count=%d\n", size, start, count);
            continue;
        }
        Debug_WriteValue(w, &e->key);
        Debug_WriteValue(w, &e->value);
        e = map->Next(e);
    }
}

void WriteStack(DebugWriter& w, CDS_Stack* stack, int32_t start) {
    const int32_t total = stack->Size();
    // With 5 entries and a start of 1, the first slot read is 5 - 1 - 1 - 0 = 3, one below the top
    // slot 4.
    const int32_t count = Debug_WriteRange(w, total, &start);
    // From the top down: the start counts from the top.
    for (int32_t k = 0; k < count; ++k) Debug_WriteValue(w, stack->Slot(total - start - 1 - k));
}

void WriteQueue(DebugWriter& w, CDS_Queue* queue, int32_t start) {
    const int32_t count = Debug_WriteRange(w, queue->Size(), &start);
    // Queue slots are counted from the head's position, not from zero: with the head at 3 and a
    // start of 2, slot 5 is read first.
    const int32_t head = queue->HeadPosition();
    for (int32_t k = 0; k < count; ++k) Debug_WriteValue(w, queue->Slot(head + start + k));
}

void WritePriority(DebugWriter& w, CDS_Priority* queue, int32_t start) {
    const int32_t count = Debug_WriteRange(w, queue->Size(), &start);
    for (int32_t k = 0; k < count; ++k) {
        Debug_WriteValue(w, queue->ValueAt(start + k));
        // The priority follows its value as a bare double, without the kind word that
        // Debug_WriteValue puts in front.
        w.F64(queue->PriorityAt(start + k)->val);
    }
}

void WriteGrid(DebugWriter& w, CDS_Grid* grid, int32_t start) {
    const int32_t width = grid->Width(), height = grid->Height();
    w.U32(uint32_t(width));
    w.U32(uint32_t(height));
    // For a grid, start chooses a single column. A negative start asks for the whole grid, which
    // is sent only when it is small enough.
    int32_t first = start, columns = 0;
    if (start >= 0) {
        // A column at or beyond the width names no cells: none is sent.
        columns = start < width ? 1 : 0;
    } else {
        first = 0;
        // The product is taken in 64 bits because large sides overflow 32: 65536 by 65536 is 2^32
        // cells. A grid over the limit still reports its size, with 0 columns.
        columns = int64_t(width) * height <= kDebugGridWholeCells ? width : 0;
    }
    w.U32(uint32_t(columns));
    // Cells go column by column, height values for each, so the reader can place them from the
    // three numbers already sent.
    for (int32_t x = first; x < first + columns; ++x) {
        for (int32_t y = 0; y < height; ++y) Debug_WriteValue(w, grid->Cell(x, y));
    }
}

}  // namespace

void Debug_WriteValue(DebugWriter& w, const RValue* value) {
    if (!value) {
        // A null pointer is sent as undefined: the kind word alone, with no payload.
        w.U32(VALUE_UNDEFINED);
        return;
    }
    w.U32(value->kind);
    // The whole kind word has been sent, flags included, but the payload is chosen without its top
    // four bits.
    switch (value->kind & 0x0FFFFFFFu) {
        case VALUE_REAL:
        case VALUE_BOOL:
            w.F64(value->val);
            break;
        case VALUE_STRING:
            w.String(RValue_GetStringText(value));
            break;
        case VALUE_ARRAY:
            w.U64(Debug_ArrayHandle(value->pRefArray));
            // Arrays, like objects below, go out as a handle instead of their contents, so nested
            // or self-containing values need no recursion here.
            break;
        case VALUE_PTR:
            // Shown, never taken back: no command reads through a pointer.
            w.U64(uint64_t(reinterpret_cast<uintptr_t>(value->ptr)));
            break;
        case VALUE_OBJECT:
            w.U64(Debug_ObjectHandle(value->pObj));
            break;
        case VALUE_INT32:
            w.S32(value->v32);
            break;
        case VALUE_INT64:
            w.U64(uint64_t(value->v64));
            break;
        // Every other kind has no payload, so the next item follows directly after the kind word.
        default:
            break;
    }
}

// Sends the total and then the count of entries to follow. A start of 4 in a total of 10 leaves 6,
// cut to kDebugDsLimit if that is lower. A negative start asks for everything from 0, but gets no
// entries when the total is over the limit; the total still tells the reader how many there are.
int32_t Debug_WriteRange(DebugWriter& w, int32_t total, int32_t* start) {
    int32_t count;
    if (*start >= 0) {
        count = Clamp32(std::min<int64_t>(int64_t(total) - *start, kDebugDsLimit));
    } else {
        *start = 0;
        count = total <= kDebugDsLimit ? total : 0;
    }
    w.U32(uint32_t(total));
    w.U32(uint32_t(count));
    return count;
}

// Writes nothing itself, unlike Debug_WriteRange. A start beyond the end gives 0 rows: a total of
// 10 and a start of 12 make -2, which is clamped.
int32_t Debug_ArrayRowCount(int32_t total, int32_t* start) {
    if (*start >= 0) return Clamp32(std::clamp<int64_t>(int64_t(total) - *start, 0, kDebugArrayRowLimit));
    *start = 0;
    return total <= kDebugArrayRowLimit ? total : 0;
}

// True means the kind is known and something was written, even if only kMissing for an unknown id.
// False means an unknown kind, with nothing written.
bool Debug_WriteDSBlock(DebugWriter& w, uint32_t kind, int32_t id, int32_t start) {
    switch (kind) {
        case kDebugDsList:
            if (CDS_List* list = DS_Lists().Get(id)) WriteList(w, list, start);
            else w.U32(kMissing);
            return true;
        case kDebugDsMap:
            if (CDS_Map* map = DS_Maps().Get(id)) WriteMap(w, map, start);
            else w.U32(kMissing);
            return true;
        case kDebugDsStack:
            if (CDS_Stack* stack = DS_Stacks().Get(id)) WriteStack(w, stack, start);
            else w.U32(kMissing);
            return true;
        case kDebugDsQueue:
            if (CDS_Queue* queue = DS_Queues().Get(id)) WriteQueue(w, queue, start);
            else w.U32(kMissing);
            return true;
        case kDebugDsPriority:
            if (CDS_Priority* queue = DS_Priorities().Get(id)) WritePriority(w, queue, start);
            else w.U32(kMissing);
            return true;
        case kDebugDsGrid:
            if (CDS_Grid* grid = DS_Grids().Get(id)) WriteGrid(w, grid, start);
            else w.U32(kMissing);
            return true;
        default:
            return false;
    }
}

// The counts carry no labels, so their order matters; stacks come before maps here.
void Debug_WriteDSCounts(DebugWriter& w) {
    w.U32(uint32_t(DS_Lists().Used()));
    w.U32(uint32_t(DS_Stacks().Used()));
    w.U32(uint32_t(DS_Maps().Used()));
    w.U32(uint32_t(DS_Queues().Used()));
    w.U32(uint32_t(DS_Priorities().Used()));
    w.U32(uint32_t(DS_Grids().Used()));
}

// Returns false, with nothing changed, when the kind is unknown or no element is found. The row
// matters only for grids, where index is the column.
bool Debug_SetDSElement(uint32_t kind, int32_t id, int32_t index, int32_t row, const RValue* value) {
    RValue* target = nullptr;
    switch (kind) {
        case kDebugDsList:
            if (CDS_List* list = DS_Lists().Get(id)) target = list->GetValue(index);
            break;
        case kDebugDsMap:
            if (CDS_Map* map = DS_Maps().Get(id); map && index >= 0 && index < map->Size()) {
                MapElement* e = map->FindFirst();
                // The same walk as in WriteMap, so the n-th pair sent is the one found. Its value
                // is replaced and its key stays.
                for (int32_t n = 0; e && n < index; ++n) e = map->Next(e);
                if (e) target = &e->value;
            }
            break;
        case kDebugDsStack:
            // Index 0 is the top of the stack, as in WriteStack: with 5 entries it names slot 4.
            if (CDS_Stack* stack = DS_Stacks().Get(id); stack && index >= 0 && index < stack->Size())
                target = stack->Slot(stack->Size() - index - 1);
            break;
        case kDebugDsQueue:
            if (CDS_Queue* queue = DS_Queues().Get(id); queue && index >= 0 && index < queue->Size())
                target = queue->Slot(queue->HeadPosition() + index);
            break;
        case kDebugDsPriority:
            if (CDS_Priority* queue = DS_Priorities().Get(id); queue && index >= 0 && index < queue->Size())
                target = queue->ValueAt(index);
            break;
        case kDebugDsGrid:
            if (CDS_Grid* grid = DS_Grids().Get(id); grid && grid->Inside(index, row)) {
                // Grid cells are set through the grid's own function, so this case returns by
                // itself and does not reach the shared write below.
                DSGrid_SetCell(grid, index, row, value);
                return true;
            }
            return false;
        default:
            return false;
    }
    if (!target) return false;
    // What the slot held goes last: its release may write to the structure.
    DS_Releases released;
    released.Write(target, value);
    return true;
}
