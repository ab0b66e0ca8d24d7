// The general ds_* builtins, those of stacks, queues and priority queues, and
// the registration of them all.
#include "runner/library/ds_builtins.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include "runner/core/function_registry.h"
#include "runner/library/builtin_table.h"
#include "runner/library/ds_builtin_args.h"
#include "runner/library/ds_grid.h"
#include "runner/library/ds_list.h"
#include "runner/library/ds_map.h"
#include "runner/library/ds_secure_map.h"
#include "runner/library/ds_priority.h"
#include "runner/library/ds_stack_queue.h"

using namespace ds_builtin;

namespace {

// Script calls arrive as a result slot and an argument array. The stack, queue and priority
// builtins turn argument 0 into a live structure through Lookup, forward the other arguments to
// that structure's method and copy what it returns into the result. When Lookup finds nothing it
// has already reported, and the result keeps whatever the caller put there. DS_RegisterFunctions
// publishes these builtins together with the list, map, grid and text groups. The helpers at the
// end serve callers in the runner, two of them by calling a builtin with an argument array they
// build themselves.
DS_BUILTIN(F_DsSetPrecision) {
    (void)result;
    DS_SetPrecision(Real(argc, args, 0));
}

// The second argument picks the table: 1 map, 2 list, 3 stack, 4 queue, 5 grid, 6 priority queue.
// Nothing is reported here, so a script can probe a dead index quietly. An unlisted type answers
// 0, and so does a missing one, which reads as 0 and falls to the default case.
DS_BUILTIN(F_DsExists) {
    RValue_SetReal(result, 1.0);
    const int32_t index = I32(argc, args, 0);
    bool live = false;
    switch (I32(argc, args, 1)) {
        case 1: live = DS_Maps().Get(index); break;
        case 2: live = DS_Lists().Get(index); break;
        case 3: live = DS_Stacks().Get(index); break;
        case 4: live = DS_Queues().Get(index); break;
        case 5: live = DS_Grids().Get(index); break;
        case 6: live = DS_Priorities().Get(index); break;
        default: break;
    }
    if (!live) RValue_SetReal(result, 0.0);
}

// Create and destroy of stacks, queues and priority queues.
template <typename T, DsTable<T>& (*Table)()>
struct Kind : ds_builtin::Common<T, Table> {
    static DS_BUILTIN(Create) {
        (void)argc;
        (void)args;
        // The new object's pointer goes to the table alone; the script holds just the index that
        // Add returns.
        RValue_SetReal(result, Table().Add(new T()));
    }
    static DS_BUILTIN(Destroy) {
        (void)result;
        // Lookup serves only as the check and the report. A dead index stops here, so Destroy is
        // reached for a live one only.
        if (!Lookup(Table(), argc, args)) return;
        Table().Destroy(I32(argc, args, 0));
    }
};

using StackCommon = Kind<CDS_Stack, DS_Stacks>;
using QueueCommon = Kind<CDS_Queue, DS_Queues>;
using PriorityCommon = Kind<CDS_Priority, DS_Priorities>;

DS_BUILTIN(F_DsStackPush) {
    (void)result;
    // A call without a value gives the missing-structure report even when the index is live, since
    // the lookup has not run yet. F_DsQueueEnqueue returns silently in the same case.
    if (argc < 2) {
        ReportMissing();
        return;
    }
    if (CDS_Stack* s = Lookup(DS_Stacks(), argc, args)) {
        // Argument 0 is the index, so values start at 1: with argc 4, args[1], args[2] and args[3]
        // are pushed in that order.
        for (int i = 1; i < argc; ++i) s->Push(&args[i]);
    }
}

DS_BUILTIN(F_DsStackPop) {
    // Pop returns a pointer, copied into the result at once; a null one becomes undefined.
    if (CDS_Stack* s = Lookup(DS_Stacks(), argc, args)) ResultCopy(result, s->Pop());
}

DS_BUILTIN(F_DsStackTop) {
    if (CDS_Stack* s = Lookup(DS_Stacks(), argc, args)) ResultCopy(result, s->Top());
}

DS_BUILTIN(F_DsQueueEnqueue) {
    (void)result;
    if (argc < 2) return;
    if (CDS_Queue* q = Lookup(DS_Queues(), argc, args)) {
        for (int i = 1; i < argc; ++i) q->Enqueue(&args[i]);
    }
}

DS_BUILTIN(F_DsQueueDequeue) {
    // Declared before the copy and so destroyed after it: whatever Dequeue hands to released lasts
    // until the result holds its own copy.
    DS_Releases released;
    if (CDS_Queue* q = Lookup(DS_Queues(), argc, args)) ResultCopy(result, q->Dequeue(released));
}

DS_BUILTIN(F_DsQueueHead) {
    if (CDS_Queue* q = Lookup(DS_Queues(), argc, args)) ResultCopy(result, q->Head());
}

DS_BUILTIN(F_DsQueueTail) {
    if (CDS_Queue* q = Lookup(DS_Queues(), argc, args)) ResultCopy(result, q->Tail());
}

DS_BUILTIN(F_DsPriorityAdd) {
    (void)result;
    // Arg supplies undefined for an argument that was not passed, so a short call does not read
    // past the array.
    if (CDS_Priority* p = Lookup(DS_Priorities(), argc, args)) p->Add(Arg(argc, args, 1), Arg(argc, args, 2));
}

DS_BUILTIN(F_DsPriorityChangePriority) {
    (void)result;
    if (CDS_Priority* p = Lookup(DS_Priorities(), argc, args)) p->ChangePriority(Arg(argc, args, 1), Arg(argc, args, 2));
}

DS_BUILTIN(F_DsPriorityFindPriority) {
    if (CDS_Priority* p = Lookup(DS_Priorities(), argc, args)) ResultCopy(result, p->FindPriority(Arg(argc, args, 1)));
}

DS_BUILTIN(F_DsPriorityDeleteValue) {
    (void)result;
    if (CDS_Priority* p = Lookup(DS_Priorities(), argc, args)) p->DeleteValue(Arg(argc, args, 1));
}

DS_BUILTIN(F_DsPriorityDeleteMin) {
    // DeleteMin and DeleteMax fill the result themselves, while the two find builtins get a
    // pointer back and copy from it.
    if (CDS_Priority* p = Lookup(DS_Priorities(), argc, args)) p->DeleteMin(result);
}

DS_BUILTIN(F_DsPriorityDeleteMax) {
    if (CDS_Priority* p = Lookup(DS_Priorities(), argc, args)) p->DeleteMax(result);
}

DS_BUILTIN(F_DsPriorityFindMin) {
    if (CDS_Priority* p = Lookup(DS_Priorities(), argc, args)) ResultCopy(result, p->FindMin());
}

DS_BUILTIN(F_DsPriorityFindMax) {
    if (CDS_Priority* p = Lookup(DS_Priorities(), argc, args)) ResultCopy(result, p->FindMax());
}


}  // namespace

// In the tables the number after the function is the argument count, index included. It is -1 for
// the push and enqueue builtins, which loop up to argc.
void DS_RegisterFunctions() {
    static const BuiltinTableEntry kGeneral[] = {
        {"ds_set_precision", F_DsSetPrecision, 1, true},
        {"ds_exists", F_DsExists, 2, true},
    };
    static const BuiltinTableEntry kStacks[] = {
        {"ds_stack_create", StackCommon::Create, 0, true},
        {"ds_stack_destroy", StackCommon::Destroy, 1, true},
        {"ds_stack_clear", StackCommon::Clear, 1, true},
        {"ds_stack_copy", StackCommon::Copy, 2, true},
        {"ds_stack_size", StackCommon::Size, 1, true},
        {"ds_stack_empty", StackCommon::Empty, 1, true},
        {"ds_stack_push", F_DsStackPush, -1, true},
        {"ds_stack_pop", F_DsStackPop, 1, true},
        {"ds_stack_top", F_DsStackTop, 1, true},
    };
    static const BuiltinTableEntry kQueues[] = {
        {"ds_queue_create", QueueCommon::Create, 0, true},
        {"ds_queue_destroy", QueueCommon::Destroy, 1, true},
        {"ds_queue_clear", QueueCommon::Clear, 1, true},
        {"ds_queue_copy", QueueCommon::Copy, 2, true},
        {"ds_queue_size", QueueCommon::Size, 1, true},
        {"ds_queue_empty", QueueCommon::Empty, 1, true},
        {"ds_queue_enqueue", F_DsQueueEnqueue, -1, true},
        {"ds_queue_dequeue", F_DsQueueDequeue, 1, true},
        {"ds_queue_head", F_DsQueueHead, 1, true},
        {"ds_queue_tail", F_DsQueueTail, 1, true},
    };
    static const BuiltinTableEntry kPriorities[] = {
        {"ds_priority_create", PriorityCommon::Create, 0, true},
        {"ds_priority_destroy", PriorityCommon::Destroy, 1, true},
        {"ds_priority_clear", PriorityCommon::Clear, 1, true},
        {"ds_priority_copy", PriorityCommon::Copy, 2, true},
        {"ds_priority_size", PriorityCommon::Size, 1, true},
        {"ds_priority_empty", PriorityCommon::Empty, 1, true},
        {"ds_priority_add", F_DsPriorityAdd, 3, true},
        {"ds_priority_change_priority", F_DsPriorityChangePriority, 3, true},
        {"ds_priority_find_priority", F_DsPriorityFindPriority, 2, true},
        {"ds_priority_delete_value", F_DsPriorityDeleteValue, 2, true},
        {"ds_priority_delete_min", F_DsPriorityDeleteMin, 1, true},
        {"ds_priority_find_min", F_DsPriorityFindMin, 1, true},
        {"ds_priority_delete_max", F_DsPriorityDeleteMax, 1, true},
        {"ds_priority_find_max", F_DsPriorityFindMax, 1, true},
    };
    // Each kind's group together, its text forms with it.
    Builtin_AddTable(kGeneral);
    Builtin_AddTable(kStacks);
    DS_RegisterTextFunctions(DS_TEXT_STACK);
    Builtin_AddTable(kQueues);
    DS_RegisterTextFunctions(DS_TEXT_QUEUE);
    // This call registers the list and map text forms itself, so there is no DS_TEXT_LIST or
    // DS_TEXT_MAP line here. The grid group does not, which is why DS_TEXT_GRID follows it below.
    DS_RegisterListMapFunctions();
    DS_RegisterSecureMapFunctions();
    Builtin_AddTable(kPriorities);
    DS_RegisterTextFunctions(DS_TEXT_PRIORITY);
    DS_RegisterGridFunctions();
    DS_RegisterTextFunctions(DS_TEXT_GRID);
}

// Runner helpers over the queue builtins.

void DsQueue_Dequeue(int32_t index, RValue* result) {
    // A negative index returns with no report and the result untouched. A dead index that is not
    // negative still goes through the builtin and is reported.
    if (index < 0) return;
    RValue arg = {{static_cast<double>(index)}, 0, VALUE_REAL};
    F_DsQueueDequeue(result, nullptr, nullptr, 1, &arg);
}

int32_t DsQueue_Size(int32_t index) {
    if (index < 0) return 0;
    RValue arg = {{static_cast<double>(index)}, 0, VALUE_REAL};
    // Starts undefined because Size writes a real only for a live queue. The kind test below
    // therefore turns a failed lookup into 0, while a size of 3.0 comes back as 3.
    RValue result = {{0.0}, 0, VALUE_UNDEFINED};
    QueueCommon::Size(&result, nullptr, nullptr, 1, &arg);
    return RValue_Kind(&result) == VALUE_REAL ? static_cast<int32_t>(std::lround(result.val)) : 0;
}

int32_t DsStack_Create() { return DS_Stacks().Add(new CDS_Stack()); }
