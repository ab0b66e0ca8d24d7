// The six id tables of data structures (maps, lists, stacks, queues, priority
// queues, grids): scripts name a structure by its kind and an index.
//
// Invariant: slots 0 .. used - 1 exist, each holding the live structure of
// that index or null; used <= capacity; used never decreases and the slot
// array never shrinks; no slot below `m_freeHint` is null, so an index handed
// out but not yet filled is handed out again, as the lowest free one. The table owns the
// structures in its slots.
#pragma once

#include <cstddef>
#include <cstdint>

struct RValue;
class CDS_Map;
class CDS_List;
class CDS_Stack;
class CDS_Queue;
class CDS_Priority;
class CDS_Grid;

class DsTableBase {
public:
    int32_t Capacity() const { return m_capacity; }
    int32_t Used() const { return m_used; }
    // A new index (the lowest free one); its slot stays null for the caller.
    int32_t AllocIndex();
    // Empties the slot and hands its structure to the caller.
    void* Take(int32_t index);
    void Put(int32_t index, void* structure) { m_slots[index] = structure; }
    void* GetRaw(int32_t index) const { return index >= 0 && index < m_used ? m_slots[index] : nullptr; }
    void* const* RawSlots() const { return m_slots; }
    // Forgets every slot (the structures must be gone already).
    void Reset();

private:
    int32_t m_capacity = 0;
    int32_t m_used = 0;
    int32_t m_freeHint = 0;
    void** m_slots = nullptr;
};

template <typename T>
class DsTable : public DsTableBase {
public:
    // The live structure of that index, or null.
    T* Get(int32_t index) const { return static_cast<T*>(GetRaw(index)); }
    int32_t Add(T* structure) {
        const int32_t index = AllocIndex();
        Put(index, structure);
        return index;
    }
    // Gives the index back: the structure is deleted, the slot emptied.
    void Destroy(int32_t index) { delete static_cast<T*>(Take(index)); }
    T* const* Slots() const { return reinterpret_cast<T* const*>(RawSlots()); }
    void DestroyAll() {
        for (int32_t i = 0; i < Used(); ++i) {
            if (GetRaw(i)) Destroy(i);
        }
        Reset();
    }
};

DsTable<CDS_Map>& DS_Maps();
DsTable<CDS_List>& DS_Lists();
DsTable<CDS_Stack>& DS_Stacks();
DsTable<CDS_Queue>& DS_Queues();
DsTable<CDS_Priority>& DS_Priorities();
DsTable<CDS_Grid>& DS_Grids();

// Destroys the list or map a marked value names (the map mark wins), unless
// it is gone or is being cleared already, which ends mark cycles.
void DS_DestroyNested(const RValue* value);

// A list or map being emptied while its scope lives: a mark that leads back
// to it leaves it alone. Kept apart from the structure, so that a release
// that destroys the structure leaves nothing of it to write back.
class DS_Busy {
public:
    explicit DS_Busy(const void* structure);
    ~DS_Busy();
    DS_Busy(const DS_Busy&) = delete;
    DS_Busy& operator=(const DS_Busy&) = delete;
    static bool Is(const void* structure);
    // A structure being deleted is busy no more (a new one may take its address).
    static void Forget(const void* structure);

private:
    size_t m_at;
};

// Calls visit on every value every live structure holds (keys included), for
// the collector of script objects.
using DsValueVisitor = void (*)(const RValue* value, void* context);
void DS_MarkValues(DsValueVisitor visit, void* context);

// Destroys every structure and empties the tables (shut-down and tests).
void DS_FreeAll();

// Table walkers of the stack, queue, priority and grid tables: the slot
// array, with its used count stored in *used.
CDS_Stack* const* DS_GetStacks(int32_t* used);
CDS_Queue* const* DS_GetQueues(int32_t* used);
CDS_Priority* const* DS_GetPriorities(int32_t* used);
CDS_Grid* const* DS_GetGrids(int32_t* used);
