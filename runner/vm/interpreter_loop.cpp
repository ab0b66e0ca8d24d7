#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <type_traits>

#include "runner/core/code.h"
#include "runner/core/console.h"
#include "runner/core/error_report.h"
#include "runner/core/function_registry.h"
#include "runner/core/game_options.h"
#include "runner/core/launch_options.h"
#include "runner/core/memory_manager.h"
#include "runner/core/threads.h"
#include "runner/core/value.h"
#include "runner/vm/bytecode_check.h"
#include "runner/vm/bytecode_format.h"
#include "runner/vm/call_record.h"
#include "runner/vm/debug_info.h"
#include "runner/vm/disassembler.h"
#include "runner/vm/fast_code.h"
#include "runner/vm/interpreter.h"
#include "runner/vm/level_plans.h"
#include "runner/vm/safe_points.h"
#include "runner/vm/string_handles.h"
#include "runner/vm/try_state.h"
#include "runner/vm/vm_hooks.h"
#include "runner/vm/vm_stack.h"

VMFrame* VM_CurrentFrame = nullptr;
int32_t VM_ArgCount = 0;
RValue* VM_Args = nullptr;
uint32_t VM_BranchCount = 0;
bool VM_CodeDumpFlag = false;

namespace {

int g_nestedRuns = 0;

// The locals kept by the innermost VMLocalsReuse, for the runs at its
// nesting (-1: none), and their slot count.
int g_reuseLevel = -1;
ZZObjectBase* g_reuseKept = nullptr;
uint32_t g_reuseCount = 0;

void ReportOverflow(VMFrame* f) { VM_ReportStackOverflow(f ? VM_FrameName(f) : nullptr); }

}  // namespace

ZZObjectBase* VM_KeptLocals() { return g_reuseKept; }

void VM_ReportStackOverflow(const char* codeName) {
    const char* name = codeName ? codeName : "<unknown>";
    // Its dialog would hold a run with a deadline: the run stops instead.
    if (g_VMHooks.stackOverflow && !VM_RefuseWait()) {
        g_VMHooks.stackOverflow(name);
    } else {
        dbg_csol->Output("Stack overflow...: %s\n", name);
    }
}

VMHooks g_VMHooks;

void VM_Free(void* block) { QB_FREE(block); }

uint8_t* VM_EntryToValue(RValue* out, uint32_t type, uint8_t* sp) {
    switch (type) {
        case VM_DOUBLE:
            *out = VM_Real(VM_Load<double>(sp));
            return sp + 8;
        case VM_FLOAT:
            *out = VM_Real(VM_Load<float>(sp));
            return sp + 4;
        case VM_INT:
            *out = VM_Real(VM_Load<int32_t>(sp));
            return sp + 4;
        case VM_LONG:
            *out = VM_Real(double(VM_Load<int64_t>(sp)));
            return sp + 8;
        case VM_BOOL:
            *out = VM_Real(VM_Load<int32_t>(sp) != 0 ? 1.0 : 0.0);
            out->kind = VALUE_BOOL;
            return sp + 4;
        case VM_STRING: {
            RefCountedString* record = VM_StringHandleTake(VM_Load<uint32_t>(sp));
            out->pRefString = record;
            out->flags = 0;
            out->kind = VALUE_STRING;
            if (!record) out->pRefString = new RefCountedString("");
            return sp + 4;
        }
        case VM_VARIABLE:
            *out = VM_Load<RValue>(sp);
            return sp + 16;
        default:
            out->v64 = 0;
            out->flags = 0;
            out->kind = VALUE_UNDEFINED;
            return sp;
    }
}

uint8_t* VM_DropEntry(uint32_t type, uint8_t* sp) {
    if (type == VM_STRING) VM_StringHandleRelease(VM_Load<uint32_t>(sp));
    if (type == VM_VARIABLE) VM_FreeValueAt(sp);
    return sp + VM_StackEntrySize(type);
}

bool VM_BuildIndex(VMBuffer* buffer, const char* codeName, int32_t start, VMFrame* frame) {
    if (buffer->m_handlers) return true;
    // The check reads the code's own words, not armed breakpoints.
    const bool armed = VM_BreakpointsArmed();
    if (armed) VM_DisarmBreakpoints();
    const VMCheckResult check = VM_CheckBytecode(buffer->m_words, buffer->m_size, start);
    if (!check.ok) {
        if (armed) VM_ArmBreakpoints();
        VM_Error(frame, "Bad bytecode in %s: %s", codeName ? codeName : "<unknown>", check.error.c_str());
        return false;
    }
    const int32_t count = check.instructionCount;
    auto** handlers = static_cast<VMHandler*>(QB_ALLOC(sizeof(VMHandler) * size_t(count + 1), true));
    auto* indexMap = static_cast<int32_t*>(QB_ALLOC(size_t(buffer->m_size / 4) * 4 + 4, true));
    for (int32_t n = 0; n < count; ++n) {
        const int32_t pc = check.starts[size_t(n)];
        const uint32_t word = buffer->m_words[pc / 4];
        indexMap[pc / 4] = n;
        VMHandler h = VM_HandlerTable[(word >> 24) & 0x1F];
        const uint32_t opcode = VM_Opcode(word);
        if (opcode == OP_CONV && ((word >> 16) & 0xFF) == 0x52 && ((word >> 8) & 0xF) == 0) h = VM_PushIntAsVariable;
        if (opcode == OP_POP && ((word >> 16) & 0xFF) == 0x55 && (word & 0xFFFF) == 0xFFF9) h = DoPopLocal;
        if (opcode == OP_CALL && VM_Type1(word) == VM_INT) {
            const int32_t id = int32_t(buffer->m_words[pc / 4 + 1]);
            if (id >= 0 && id < 100000) h = VM_CallBuiltinFast;
            if (id >= 100000 && id < 500000 && id != 499999) h = VM_CallScriptById;
        }
        handlers[n] = h;
    }
    indexMap[buffer->m_size / 4] = count;
    uint8_t* plans = VM_MakeLevelPlans(check);
    buffer->m_leftovers = plans;
    QB_FREE(buffer->m_fast);
    buffer->m_fast = VM_BuildFastCode(buffer->m_words, buffer->m_size, check.starts.data(), count,
                                        reinterpret_cast<const VMLevelPlans*>(plans));
    buffer->m_indexMap = indexMap;
    buffer->m_handlers = reinterpret_cast<void**>(handlers);
    if (armed) VM_ArmBreakpoints();
    return true;
}

uint8_t* VM_MakeLevelPlans(const VMCheckResult& check) {
    const size_t count = size_t(check.instructionCount);
    const size_t endsAt = 2 * count + 1 + check.entries.size();
    const size_t bytes = sizeof(VMLevelPlans) + 4 * (endsAt + 2 * check.finallyEnds.size());
    auto* block = static_cast<uint8_t*>(QB_ALLOC(bytes, false));
    auto* plans = reinterpret_cast<VMLevelPlans*>(block);
    plans->stackNeed = check.maxDepthBytes + kLevelSlack;
    plans->count = check.instructionCount;
    plans->endsAt = int32_t(endsAt);
    plans->endCount = int32_t(check.finallyEnds.size());
    auto* words = reinterpret_cast<int32_t*>(plans + 1);
    std::memcpy(words, check.below.data(), 4 * (count + 1));
    std::memcpy(words + count + 1, check.before.data(), 4 * count);
    auto* entries = reinterpret_cast<uint32_t*>(words) + 2 * count + 1;
    for (size_t e = 0; e < check.entries.size(); ++e)
        entries[e] = uint32_t(check.entries[e].below) << 2 | check.entries[e].kind;
    for (size_t k = 0; k < check.finallyEnds.size(); ++k) {
        words[endsAt + 2 * k] = check.finallyEnds[k].first;
        words[endsAt + 2 * k + 1] = check.finallyEnds[k].second;
    }
    return block;
}

int32_t VM_LevelFinallyOf(const VMLevelPlans* plans, int32_t offset) {
    const int32_t* ends = reinterpret_cast<const int32_t*>(plans + 1) + plans->endsAt;
    int32_t lo = 0, hi = plans->endCount;
    while (lo < hi) {
        const int32_t mid = (lo + hi) / 2;
        if (ends[2 * mid] < offset) lo = mid + 1;
        else hi = mid;
    }
    return lo < plans->endCount && ends[2 * lo] == offset ? ends[2 * lo + 1] : -1;
}

int32_t VM_LevelBytes(const VMLevelPlans* plans, int32_t stack) {
    const uint32_t* entries = VM_LevelEntries(plans);
    int32_t bytes = 0;
    for (; stack > 0; stack = int32_t(entries[stack] >> 2)) bytes += kVMEntryBytes[entries[stack] & 3];
    return bytes;
}

void VM_ReleaseEntry(uint32_t kind, uint8_t* at) {
    switch (kind) {
        case VM_ENTRY_STRING:
            VM_StringHandleRelease(VM_Load<uint32_t>(at));
            break;
        case VM_ENTRY_VALUE:
            VM_FreeValueAt(at);
            break;
        case VM_ENTRY_WITH:
            // A with record: its list array when it has one (form -1, third word).
            if (VM_Load<int64_t>(at) == -1) QB_FREE(VM_Load<void*>(at + 16));
            break;
        default:
            break;
    }
}

void VM_ReleaseStack(const VMLevelPlans* plans, int32_t stack, uint8_t* sp) {
    const uint32_t* entries = VM_LevelEntries(plans);
    for (; stack > 0; stack = int32_t(entries[stack] >> 2)) {
        VM_ReleaseEntry(entries[stack] & 3, sp);
        sp += kVMEntryBytes[entries[stack] & 3];
    }
}

uint8_t* VM_GrowStack(uint8_t* sp, VMFrame* f, int32_t need) {
    if (sp - f->stackBlock >= need) return sp;
    // The block at least doubles, so that deep recursion copies it a few
    // times rather than once per 16 KB step.
    int32_t grow = std::max(VM_StackChunk, f->stackSize);
    while (sp - f->stackBlock + grow < need) grow += VM_StackChunk;
    if (int64_t(f->stackSize) + grow > kStackLimit) grow = kStackLimit - f->stackSize;
    if (grow <= 0 || sp - f->stackBlock + grow < need) return nullptr;
    const int32_t newSize = f->stackSize + grow;
    auto* block = static_cast<uint8_t*>(QB_ALLOC(size_t(newSize), true));
    std::memcpy(block + grow, f->stackBlock, size_t(f->stackSize));
    // Everything keeps its distance from the block's end.
    const ptrdiff_t shift = (block + grow) - f->stackBlock;
    uint8_t* oldBlock = f->stackBlock;
    uint8_t* oldEnd = VM_BlockEnd(f);
    auto inside = [&](const void* p) {
        return static_cast<const uint8_t*>(p) >= oldBlock && static_cast<const uint8_t*>(p) < oldEnd;
    };
    if (VM_Args && inside(VM_Args)) VM_Args = reinterpret_cast<RValue*>(reinterpret_cast<uint8_t*>(VM_Args) + shift);
    if (f->recordTop) f->recordTop += shift;
    sp += shift;
    f->stackBlock = block;
    f->stackSize = newSize;
    QB_FREE(oldBlock);
    return sp;
}

uint8_t* VM_PopCallFrame(uint8_t*, VMFrame* f) { return VM_PopCallRecord(f); }

void VM_AbandonFrame(VMFrame* f) {
    if (!f || !f->stackBlock || f->ended) return;
    // The innermost level stopped in an instruction, whose handler lets go of
    // its own operands: what lies below them goes here.
    if (const VMLevelPlans* plans = VM_LevelPlans(f->code)) {
        const int32_t stack = VM_LevelPlan(plans, VM_FrameIndexMap(f)[f->currentOffset / 4]);
        if (stack > 0) VM_ReleaseStack(plans, stack, f->recordTop - VM_LevelBytes(plans, stack));
    }
    // Each caller waits at its call (an instruction with a 4-byte operand):
    // what it holds below the arguments goes.
    while (f->depth > 0) {
        uint8_t* rest = VM_PopCallFrame(f->recordTop, f);
        if (f->depth >= 0 && f->pc >= 4) VM_ReleaseLeftovers(f, rest, VM_FrameIndexMap(f)[VM_CallerInstruction(f) / 4]);
    }
    f->depth = 0;
    f->pc = f->codeSize;
    f->returned = false;
    f->ended = true;
}

void VM_ReleaseLeftovers(VMFrame* f, uint8_t* sp, int32_t instruction) {
    const VMLevelPlans* plans = VM_LevelPlans(f->code);
    if (!plans) return;
    const int32_t stack = VM_LevelPlan(plans, instruction);
    if (stack > 0) VM_ReleaseStack(plans, stack, sp);
}

namespace {

// A call that would pass the bounds: the whole run ends, the call's
// arguments with it.
void Overflow(VMFrame* f, uint8_t* args, int argc) {
    ReportOverflow(f);
    VM_FreeArguments(args, argc);
    VM_AbandonFrame(f);
}

}  // namespace

uint8_t* VM_CallScript(CCode* script, const char* name, int argc, uint8_t* args, VMFrame* f, ZZObjectBase* locals,
                       void* argumentsObject) {
    if (!script) {
        VM_Error(f, "call to non-existent script\n");
        VM_FreeArguments(args, argc);
        return args;
    }
    VMBuffer* code = script->m_code;
    if (!code || code->m_size <= 0) {
        // Nothing to run: the arguments go and a real 0 takes their place.
        VM_FreeArguments(args, argc);
        uint8_t* sp = args + 16 * argc - 16;
        VM_Store(sp, VM_Real(0));
        return sp;
    }
    if (f->depth >= kCallDepthLimit) {
        Overflow(f, args, argc);
        return args;
    }
    if (!code->m_handlers && !VM_BuildIndex(code, script->m_name, script->m_startOffset, f)) {
        VM_FreeArguments(args, argc);
        return args;
    }
    if (g_Launch.trace) dbg_csol->Output("script call = %s\n", name ? name : "<unknown>");
    // The record, then the callee's level.
    const int32_t need = kCallRecordSize + VM_LevelPlans(code)->stackNeed;
    if (args - f->stackBlock < need) {
        uint8_t* grown = VM_GrowStack(args, f, need);
        if (!grown) {
            Overflow(f, args, argc);
            return args;
        }
        args = grown;
    }
    // Values in the stack need not be aligned; the callee reads its arguments
    // through VM_Args, so it gets an aligned copy when they are not.
    RValue* argsCopy = nullptr;
    if (argc > 0 && (reinterpret_cast<uintptr_t>(args) & 7)) {
        argsCopy = static_cast<RValue*>(QB_ALLOC(sizeof(RValue) * size_t(argc), false));
        std::memcpy(static_cast<void*>(argsCopy), args, 16 * size_t(argc));
    }
    VM_SetArgumentsObject(locals, argumentsObject);
    return VM_PushCallRecord(f, script, argc, args, argsCopy ? argsCopy : reinterpret_cast<RValue*>(args),
                             argsCopy != nullptr, locals);
}

namespace {

// Runs of one chunk's stack (every event and nearly every call from native
// code) reuse the blocks of runs that ended, a few kept for nested runs:
// a block is written before it is read, so it need not be cleared again.
constexpr int kKeptStackBlocks = 4;
thread_local uint8_t* t_keptBlocks[kKeptStackBlocks];
thread_local int t_keptCount = 0;

uint8_t* TakeStackBlock(int32_t size) {
    if (size == VM_StackChunk && t_keptCount > 0) return t_keptBlocks[--t_keptCount];
    return static_cast<uint8_t*>(QB_ALLOC(size_t(size), true));
}

void GiveStackBlock(uint8_t* block, int32_t size) {
    if (size == VM_StackChunk && t_keptCount < kKeptStackBlocks) {
        t_keptBlocks[t_keptCount++] = block;
        return;
    }
    QB_FREE(block);
}

// The loops share everything but how a word finds its handler.
template <bool kDebug>
void RunLoop(VMFrame* f, RValue* result) {
    VM_CurrentFrame = f;
    uint8_t* sp = f->recordTop;
    const int32_t argCount = VM_ArgCount;
    for (;;) {
        while (f->pc < f->codeSize) {
            if constexpr (kDebug) {
                const int32_t pc = f->pc;
                const uint8_t* operand;
                uint32_t word = VM_Fetch(f, &operand);
                // Break words (armed or injected) go to their slot; the rest
                // run as the plain loop runs them.
                word = VM_DebugStep(f, word);
                VM_CurrentFrame = f;
                const VMHandler h = VM_Opcode(word) == OP_BREAK ? VM_HandlerTable[31] : VM_FrameHandlers(f)[VM_FrameIndexMap(f)[pc / 4]];
                sp = h(word, sp, operand, f);
                VM_CurrentFrame = f;
            } else {
                // The pre-decoded ops where one starts at pc, else one
                // instruction through its handler.
                const int32_t n = f->fast ? f->fast->opAt[f->pc / 4] : -1;
                sp = n >= 0 ? VM_RunFast(f, f->fast, n, sp) : VM_Step(f, sp);
            }
        }
        if (!f->ended) VM_ReleaseLeftovers(f, sp, VM_FrameIndexMap(f)[f->codeSize / 4]);
        if (f->depth <= 0) break;
        // A script that runs off its end returns real 0.
        sp = VM_PopCallFrame(sp, f) - 16;
        VM_Store(sp, VM_Real(0));
    }
    VM_ArgCount = argCount;
    if (result && f->returned && sp < f->recordTop) {
        RValue_Free(result);
        *result = VM_Load<RValue>(sp);
    } else if (f->returned && sp < f->recordTop) {
        VM_FreeValueAt(sp);
    }
}

}  // namespace

void VM_Run(VMFrame* f, RValue* result) { RunLoop<false>(f, result); }
void VM_RunDebug(VMFrame* f, RValue* result) { RunLoop<true>(f, result); }

static_assert(std::is_aggregate_v<VMFrame> && std::is_trivially_destructible_v<VMFrame>,
              "VM_Execute makes its frame by clearing bytes");

namespace {

// A run's own locals at its end: kept for the next run of a VMLocalsReuse's
// walk when the walk keeps none yet, else given back.
void KeepOrFreeLocals(ZZObjectBase* locals) {
    if (g_nestedRuns == g_reuseLevel && !g_reuseKept && g_VMHooks.resetLocals) {
        if (const uint32_t count = g_VMHooks.resetLocals(locals)) {
            g_reuseKept = locals;
            g_reuseCount = count;
            return;
        }
    }
    if (g_VMHooks.freeLocals) g_VMHooks.freeLocals(locals);
}

}  // namespace

VMLocalsReuse::VMLocalsReuse() : m_outerLevel(g_reuseLevel), m_outerKept(g_reuseKept), m_outerCount(g_reuseCount) {
    g_reuseLevel = g_nestedRuns;
    g_reuseKept = nullptr;
}

VMLocalsReuse::~VMLocalsReuse() {
    if (g_reuseKept && g_VMHooks.freeLocals) g_VMHooks.freeLocals(g_reuseKept);
    g_reuseLevel = m_outerLevel;
    g_reuseKept = m_outerKept;
    g_reuseCount = m_outerCount;
}

namespace {

// What a run's frame holds beside its code fields: the caller's argument
// view, put back at its end.
struct RunEntry {
    int32_t savedCount;
    RValue* savedArgs;
};

// A run of f (its code entered, its stack block in place) on (self, other)
// with the argc values at args and the given locals (null: its own).
__attribute__((always_inline)) inline RunEntry EnterRun(VMFrame& f, CInstance* self, CInstance* other, ZZObjectBase* locals, int argc,
                                                        const RValue* args, int32_t given = kLocalsKept) {
    uint8_t* argsAt = VM_BlockEnd(&f) - 16 - 16 * argc;
    if (argc > 0) std::memcpy(argsAt, static_cast<const void*>(args), 16 * size_t(argc));
    const RunEntry entry{VM_ArgCount, VM_Args};
    VM_ArgCount = argc;
    VM_Args = reinterpret_cast<RValue*>(argsAt);
    // The sentinel record: all zero but argsDistance, written in place (a
    // record built aside and copied would read back a store not yet settled).
    f.recordTop = argsAt - kCallRecordSize;
    std::memset(f.recordTop, 0, kCallRecordSize);
    VM_Store(f.recordTop + offsetof(VMCallRecord, argsDistance), int64_t(-1));
    // The caller's arguments, for the collector's walk of the frames.
    VM_Store(f.recordTop + offsetof(VMCallRecord, argCount), entry.savedCount);
    VM_Store(f.recordTop + offsetof(VMCallRecord, callerArgs), entry.savedArgs);
    f.self = self;
    f.other = other;
    VM_NoteSelves(&f);
    f.parent = VM_CurrentFrame;
    if (f.parent) f.parent->child = &f;
    VM_CurrentFrame = &f;
    f.locals = locals;
    f.localsGiven = locals ? given : kLocalsOwn;
    // The locals the walk's last run left, for a level of as many.
    if (!locals && g_reuseKept && g_nestedRuns == g_reuseLevel && f.codeObject && f.codeObject->m_locals > 0 &&
        uint32_t(f.codeObject->m_locals) == g_reuseCount) {
        f.locals = g_reuseKept;
        g_reuseKept = nullptr;
    }
    return entry;
}

// The end of a run begun by EnterRun; its stack block goes back when the
// run owns it (giveBlock).
__attribute__((always_inline)) inline void LeaveRun(VMFrame& f, const RunEntry& entry, bool giveBlock) {
    // Most runs set no try hook and throw nothing: two reads, no calls.
    if (VM_TryLevelsHold()) VM_TryDropHooks(&f, -1);
    // A throw that nothing catches ends every run; the outermost one ends it.
    if (!f.parent && g_VMTry.unwinding) VM_TryEndWithoutHandler();
    if (giveBlock) GiveStackBlock(f.stackBlock, f.stackSize);
    if (f.localsGiven == kLocalsOwn && f.locals) KeepOrFreeLocals(f.locals);
    if (f.localsGiven >= kLocalsGivenOwn) g_VMHooks.freeGivenLocals(f.locals, f.localsGiven);
    if (f.parent) f.parent->child = nullptr;
    VM_CurrentFrame = f.parent;
    VM_ArgCount = entry.savedCount;
    VM_Args = entry.savedArgs;
}

// A new frame, every member zero bits. Cleared 64 bytes at a time, the
// compiler writes a few vector stores; one clear of the whole frame becomes
// a string instruction slow to start, paid by every event run.
__attribute__((always_inline)) inline VMFrame& ClearFrame(unsigned char (&bytes)[sizeof(VMFrame)]) {
    for (size_t at = 0; at < sizeof bytes; at += 64) std::memset(bytes + at, 0, std::min<size_t>(64, sizeof bytes - at));
    return *std::launder(reinterpret_cast<VMFrame*>(bytes));
}

void ExecuteCode(CCode* code, CInstance* self, CInstance* other, RValue* result);

}  // namespace

namespace {

// VM_Execute, the given locals for the first level alone when `given` says so.
void Execute(CCode* code, CInstance* self, CInstance* other, RValue* result, ZZObjectBase* locals, int32_t given,
             int argc, RValue* args, void* argumentsObject) {
    // A run that does not start still ends its locals as a run would.
    const auto notRun = [&] {
        if (locals && given >= kLocalsGivenOwn && g_VMHooks.freeGivenLocals) {
            VM_SetArgumentsObject(locals, argumentsObject);
            g_VMHooks.freeGivenLocals(locals, given);
        }
    };
    if (!code || !code->m_code || code->m_code->m_size <= 0) return notRun();
    // No code runs while a thrown value travels to its handler, nor past a deadline.
    if (g_VMTry.unwinding) return notRun();
    if (VM_RunMustStop()) return notRun();
    if (argc < 0 || !args) argc = 0;
    alignas(VMFrame) unsigned char frameBytes[sizeof(VMFrame)];
    VMFrame& f = ClearFrame(frameBytes);
    if (g_nestedRuns >= kNestedRunLimit || Thread_StackRemaining() < kNativeStackReserve) {
        VM_ReportStackOverflow(code->m_name);
        return notRun();
    }
    // Built once per buffer: the check stays here, the call only the first time.
    if (!code->m_code->m_handlers && !VM_BuildIndex(code->m_code, code->m_name, code->m_startOffset, nullptr))
        return notRun();
    if (g_Launch.trace) dbg_csol->Output("script = %s\n", code->m_name ? code->m_name : "<unknown>");
    if (VM_CodeDumpFlag) VM_DumpCode(code->m_name, code->m_code, dbg_csol);
    const int64_t need = 16 + 16 * int64_t(argc) + kCallRecordSize + VM_LevelPlans(code->m_code)->stackNeed;
    int32_t size = VM_StackChunk;
    while (size < need) size += VM_StackChunk;
    f.stackBlock = TakeStackBlock(size);
    f.stackSize = size;
    f.pc = code->m_startOffset;
    VM_EnterCode(&f, code);
    const RunEntry entry = EnterRun(f, self, other, locals, argc, args, given);
    VM_SetArgumentsObject(locals, argumentsObject);
    ++g_nestedRuns;
    {
        const ProfilerMarkerScope marker(kProfilerGroupCode, uint32_t(code->m_index));
        if (g_VMHooks.debuggerConnected && g_VMHooks.debuggerConnected()) {
            VM_RunDebug(&f, result);
        } else {
            VM_Run(&f, result);
        }
    }
    --g_nestedRuns;
    LeaveRun(f, entry, true);
}

}  // namespace

void VM_InstanceSelves(CInstance** self, CInstance** other) {
    if (VM_IsScriptObject(*self)) *self = nullptr;
    if (VM_IsScriptObject(*other)) *other = nullptr;
}

void VM_Execute(CCode* code, CInstance* self, CInstance* other, RValue* result, ZZObjectBase* locals, int argc,
                RValue* args, int, void* argumentsObject) {
    Execute(code, self, other, result, locals, kLocalsKept, argc, args, argumentsObject);
}

void VM_ExecuteCall(CCode* code, CInstance* self, CInstance* other, RValue* result, ZZObjectBase* locals, int32_t given,
                    int argc, RValue* args, void* argumentsObject) {
    Execute(code, self, other, result, locals, given, argc, args, argumentsObject);
}

void VM_KeepLocals(VMFrame* f) {
    if (!f || !f->locals) return;
    f->localsGiven = f->localsGiven >= kLocalsGivenOwn ? kLocalsGivenReached : kLocalsKept;
}

VMEventWalk::VMEventWalk(CCode* code) : m_frame(), m_ready(false) {
    // Only runs the general call would make through VM_Execute, unobserved
    // (no debugger, trace or dump) and far from the nesting and native stack
    // limits: a run from Run() sits a few frames higher on the native stack
    // than the general call's, so the margin keeps the same runs refused.
    if (Code_BytecodeHooks().execute != ExecuteCode || !g_Launch.newCodeExecutor || !code || code->m_kind <= 0 ||
        code->m_entry || !code->m_code || code->m_code->m_size <= 0 || !code->m_code->m_handlers)
        return;
    if (g_nestedRuns >= kNestedRunLimit || Thread_StackRemaining() < kNativeStackReserve + 16384) return;
    if (g_Launch.trace || VM_CodeDumpFlag || VM_RunDeadline != 0 ||
        (g_VMHooks.debuggerConnected && g_VMHooks.debuggerConnected()))
        return;
    const int64_t need = 16 + kCallRecordSize + VM_LevelPlans(code->m_code)->stackNeed;
    int32_t size = VM_StackChunk;
    while (size < need) size += VM_StackChunk;
    m_frame.pc = code->m_startOffset;
    VM_EnterCode(&m_frame, code);
    m_frame.stackBlock = TakeStackBlock(size);
    m_frame.stackSize = size;
    m_ready = true;
}

VMEventWalk::~VMEventWalk() {
    if (m_ready) GiveStackBlock(m_frame.stackBlock, m_frame.stackSize);
}

void VMEventWalk::Run(CInstance* self) {
    if (g_VMTry.unwinding) return;
    VMFrame f = m_frame;
    const RunEntry entry = EnterRun(f, self, self, nullptr, 0, nullptr);
    ++g_nestedRuns;
    {
        const ProfilerMarkerScope marker(kProfilerGroupCode, uint32_t(f.codeObject->m_index));
        VM_Run(&f, nullptr);
    }
    --g_nestedRuns;
    // A run that grew the stack leaves the larger block to the next.
    m_frame.stackBlock = f.stackBlock;
    m_frame.stackSize = f.stackSize;
    LeaveRun(f, entry, false);
}

void VM_SetArgumentsObject(ZZObjectBase* locals, void* argumentsObject) {
    if (!locals || !argumentsObject || !g_VMHooks.slotRef) return;
    RValue* slot = g_VMHooks.slotRef(locals, 0);
    RValue_Free(slot);
    slot->kind = VALUE_OBJECT;
    slot->flags = 5;
    slot->pObj = static_cast<ZZObjectBase*>(argumentsObject);
}

namespace {

void ExecuteCode(CCode* code, CInstance* self, CInstance* other, RValue* result) {
    VM_Execute(code, self, other, result, nullptr, 0, nullptr, 0, nullptr);
}

void AbandonOnError(VMFrame* frame) { VM_AbandonFrame(frame); }

// Where the innermost run stands, for the error report.
bool BytecodePosition(ErrorBytecodePosition* out) {
    static std::string name;
    const VMFrame* f = VM_CurrentFrame;
    if (!f) return false;
    out->codeName = VM_FrameName(f) ? VM_FrameName(f) : "";
    const VMLineEntry* entry = DebugInfo_FindLineEntry(VM_FrameLineTable(f), f->currentOffset);
    if (!entry || !VM_FrameSource(f)) return true;
    char* directive = nullptr;
    out->hasDebugInfo = true;
    out->line = DebugInfo_FindLineDirective(entry, VM_FrameSource(f), &directive);
    name = directive ? directive : out->codeName;
    std::free(directive);
    out->positionName = name.c_str();
    out->sourceLine = DebugInfo_GetSourceLine(entry, VM_FrameSource(f));
    return true;
}

}  // namespace

void VM_InstallCodeRunner() {
    Code_BytecodeHooks().execute = ExecuteCode;
    ErrorReport_Hooks().abandonFrame = AbandonOnError;
    ErrorReport_Hooks().bytecodePosition = BytecodePosition;
    Function_SetRunGate([] { return VM_RunMustStop(); });
}
