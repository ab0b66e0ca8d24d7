// The ds_*_write and ds_*_read builtins: each structure's text form.
#include "runner/core/memory_manager.h"
#include "runner/library/builtin_table.h"
#include "runner/library/ds_builtin_args.h"
#include "runner/library/ds_builtins.h"
#include "runner/library/ds_grid.h"
#include "runner/library/ds_list.h"
#include "runner/library/ds_map.h"
#include "runner/library/ds_priority.h"
#include "runner/library/ds_stack_queue.h"

using namespace ds_builtin;

namespace {

// Table is the accessor of the kind's id table, fixed at compile time, so each instantiation gives
// plain static functions whose addresses fit the registration rows below.
template <typename T, DsTable<T>& (*Table)()>
struct TextForm {
    static DS_BUILTIN(Write) {
        const T* s = Lookup(Table(), argc, args);
        if (!s) return;
        // The text comes back allocated and is freed here once the result is set; it is null when
        // the work poll stopped the writing part way.
        char* text = s->WriteText();
        RValue_SetString(result, text);
        QB_FREE(text);
    }
    // The legacy flag is read only when exactly three arguments arrive.
    static DS_BUILTIN(Read) {
        (void)result;
        T* s = Lookup(Table(), argc, args);
        if (!s) return;
        const char* text = argc >= 2 ? ZZGS(args, 1) : nullptr;
        // The outcome is dropped, so the script gets no sign of a rejected text: a stack, queue or
        // grid then keeps its old content, while a map has already been emptied.
        s->ReadText(text, argc == 3 && ZZGI32(args, 2) > 0);
    }
};

DS_BUILTIN(F_DsListRead) {
    (void)result;
    CDS_List* l = Lookup(DS_Lists(), argc, args);
    const char* text = l && argc >= 2 ? ZZGS(args, 1) : nullptr;
    // Unlike the shared Read, a null text never reaches ReadText and the list stays as it was.
    if (text) l->ReadText(text, argc == 3 && ZZGI32(args, 2) > 0);
}

DS_BUILTIN(F_DsPriorityRead) {
    (void)result;
    CDS_Priority* p = Lookup(DS_Priorities(), argc, args);
    // The flag is taken as a boolean here, not as a number above 0.
    if (p) p->ReadText(argc >= 2 ? ZZGS(args, 1) : nullptr, argc == 3 && ZZGB(args, 2));
}

using StackText = TextForm<CDS_Stack, DS_Stacks>;
using QueueText = TextForm<CDS_Queue, DS_Queues>;
using ListText = TextForm<CDS_List, DS_Lists>;
using MapText = TextForm<CDS_Map, DS_Maps>;
using PriorityText = TextForm<CDS_Priority, DS_Priorities>;
using GridText = TextForm<CDS_Grid, DS_Grids>;

}  // namespace

// The kind indexes the rows directly, so DsTextKind must number them in this order from 0: stack,
// queue, list, map, priority, grid.
void DS_RegisterTextFunctions(DsTextKind kind) {
    // Each kind's pair: its write, then its read.
    static const BuiltinTableEntry kEntries[][2] = {
        {{"ds_stack_write", StackText::Write, 1, true}, {"ds_stack_read", StackText::Read, 2, true}},
        {{"ds_queue_write", QueueText::Write, 1, true}, {"ds_queue_read", QueueText::Read, 2, true}},
        {{"ds_list_write", ListText::Write, 1, true}, {"ds_list_read", F_DsListRead, 2, true}},
        {{"ds_map_write", MapText::Write, 1, true}, {"ds_map_read", MapText::Read, 2, true}},
        {{"ds_priority_write", PriorityText::Write, 1, true}, {"ds_priority_read", F_DsPriorityRead, 2, true}},
        {{"ds_grid_write", GridText::Write, 1, true}, {"ds_grid_read", GridText::Read, 2, true}},
    };
    Builtin_AddTable(kEntries[kind]);
}
