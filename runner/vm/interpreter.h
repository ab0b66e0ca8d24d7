// The bytecode interpreter: frames, the byte stack, the loops and the
// breakpoint table.
//
// Invariant: the byte stack grows down from the end of its block; the current
// call level's entries lie between the stack pointer and the record top (the
// innermost call record, or the sentinel at depth 0), and every buffer that
// runs was checked first, so no handler reads past the record top or writes
// below the block's headroom. String entries are 32-bit handles that own one
// reference; Variable entries are whole values (16 bytes, not necessarily
// 8-byte aligned, so they are copied in and out).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "runner/core/code.h"
#include "runner/vm/bytecode_format.h"
#include "runner/vm/vm_hooks.h"

struct RValue;
class CInstance;
class CCode;
class VMBuffer;
class ZZObjectBase;
struct VMFrame;
struct VMFastCode;
struct VMFastOp;

using VMHandler = uint8_t* (*)(uint32_t word, uint8_t* sp, const uint8_t* operand, VMFrame* frame);

// Whose a level's locals object is (VMFrame::localsGiven): the level's own,
// made on first use and freed at its end; given by the caller or captured by
// a function made in the level, left to the collector; or given for the
// level alone, freed at its end (VMHooks::freeGivenLocals) with the
// arguments object in their slot 0 (kLocalsGivenOwn), without it when the
// code may have taken it as a value (kLocalsGivenArgumentsOut), or neither
// when something reached the locals while the level ran (kLocalsGivenReached).
constexpr int32_t kLocalsOwn = 0, kLocalsKept = 1, kLocalsGivenOwn = 2, kLocalsGivenArgumentsOut = 3,
                  kLocalsGivenReached = 4;

// Every member starts as zero bits (VM_Execute clears a new frame's bytes).
struct VMFrame {
    VMFrame* child = nullptr;
    VMFrame* parent = nullptr;
    uint8_t* stackBlock = nullptr;
    int32_t localsGiven = 0;
    ZZObjectBase* locals = nullptr;
    CInstance* self = nullptr;
    CInstance* other = nullptr;
    uint8_t* recordTop = nullptr;
    // The running code object and its buffer; what else a level reports or
    // runs by (its handlers, words, name, lines) is read through them.
    VMBuffer* code = nullptr;
    CCode* codeObject = nullptr;
    int32_t stackSize = 0;
    int32_t pc = 0;
    int32_t instructionIndex = 0;
    int32_t depth = 0;
    int32_t codeSize = 0;
    int32_t currentOffset = 0;
    const VMFastCode* fast = nullptr;  // the running code's pre-decoded ops
    // The plain loop's kept view of self's slots (see VMHooks::selfSlots),
    // valid while `viewSelf` is the running self.
    const CInstance* viewSelf = nullptr;
    VMSlotView selfView{nullptr, 0, 0};
    bool returned = false;  // a ret left the run's value on top
    bool ended = false;     // ret, exit or an abandonment ended the run (its stack is settled)
    bool paused = false;    // the debugger holds it before its current instruction (operands on the stack)
    // Self or other may be a script object that is no instance: set wherever
    // one may become either, kept with each call level, worked out again
    // where a with block gives back the pair it saved. While it is set, a
    // builtin that takes only instances gets null in place of such an
    // object (VM_InstanceSelves); while clear, both are instances or null.
    bool objectSelves = false;
};

inline VMHandler* VM_FrameHandlers(const VMFrame* f) { return reinterpret_cast<VMHandler*>(f->code->m_handlers); }
inline const int32_t* VM_FrameIndexMap(const VMFrame* f) { return f->code->m_indexMap; }
inline const uint32_t* VM_FrameWords(const VMFrame* f) { return f->code->m_words; }
inline const char* VM_FrameName(const VMFrame* f) { return f->codeObject ? f->codeObject->m_name : nullptr; }
inline const char* VM_FrameSource(const VMFrame* f) { return f->codeObject ? f->codeObject->m_sourceShown : nullptr; }
inline VMBuffer* VM_FrameLineTable(const VMFrame* f) { return f->codeObject ? f->codeObject->m_lineTable : nullptr; }

// One nested call level, laid on the stack below the callee's arguments
// (call_record.h writes and reads it).
struct VMCallRecord {
    int32_t pc;
    int32_t argCount;              // the caller's VM_ArgCount
    int64_t topOffset;             // caller's record top - this record (both move with the stack); 0 none
    CInstance* self;
    CInstance* other;
    CCode* codeObject;             // null: the sentinel; its code, line table, source and name are the level's
    ZZObjectBase* locals;
    int32_t localsGiven;
    uint8_t argsCopied;            // the callee's VM_Args is an aligned copy of its arguments, freed at return
    uint8_t objectSelves;          // the caller's VMFrame::objectSelves
    int64_t argsDistance;          // end of block - caller's VM_Args; -1 outside the block
    RValue* callerArgs;            // caller's VM_Args when outside the block (written only then)
    // The caller's op where its run goes on after the return, when the call
    // came from the plain loop and an op starts there; null otherwise. A
    // buffer's ops are built once and live as long as the buffer.
    const VMFastOp* resumeOp;
};
constexpr int kCallRecordSize = sizeof(VMCallRecord);

constexpr int32_t VM_StackChunk = 16384;
constexpr int32_t kStackLimit = 32 * 1024 * 1024;
constexpr int32_t kCallDepthLimit = 10000;
constexpr int32_t kNestedRunLimit = 256;
// Native stack a nested run or a compiled script call leaves free for the
// builtins it may call.
constexpr size_t kNativeStackReserve = 256 * 1024;

// Whether an object a frame runs as (self or other) is a script object that
// is no instance: the object layer's instance flag reads 0. Nothing is one
// while that flag's place is unknown.
inline bool VM_IsScriptObject(const CInstance* object) {
    const int32_t at = g_VMHooks.instanceFlagOffset;
    if (!object || at < 0) return false;
    int32_t flag;
    std::memcpy(&flag, reinterpret_cast<const uint8_t*>(object) + at, sizeof flag);
    return flag == 0;
}
// Works VMFrame::objectSelves out afresh from the frame's self and other.
inline void VM_NoteSelves(VMFrame* f) {
    f->objectSelves = VM_IsScriptObject(f->self) || (f->other != f->self && VM_IsScriptObject(f->other));
}
// The self and other a builtin that takes only instances is given: null in
// place of a script object (it acts as with no instance).
void VM_InstanceSelves(CInstance** self, CInstance** other);

extern VMFrame* VM_CurrentFrame;
extern int32_t VM_ArgCount;
extern RValue* VM_Args;
extern uint32_t VM_BranchCount;
extern bool VM_CodeDumpFlag;
extern int32_t VM_StepMode;
extern bool VM_BreakRequested;
extern VMHandler VM_HandlerTable[32];

// Runs a code object's bytecode; result (may be null) receives the value a
// ret left. Arguments are borrowed. With given locals, the arguments object
// of the script-object runtime goes into their slot 0.
void VM_Execute(CCode* code, CInstance* self, CInstance* other, RValue* result, ZZObjectBase* locals, int argc,
                RValue* args, int unused, void* argumentsObject);
void VM_Run(VMFrame* frame, RValue* result);
// While one lives (an event walk), the runs of VM_Execute at the nesting it
// was made in keep one locals object from run to run, its values released
// (VMHooks::resetLocals), rather than take one from the pool and give it
// back: the object stays registered meanwhile, so no collection may fall
// within its life. Its end gives the kept object back.
class VMLocalsReuse {
public:
    VMLocalsReuse();
    ~VMLocalsReuse();
    VMLocalsReuse(const VMLocalsReuse&) = delete;
    VMLocalsReuse& operator=(const VMLocalsReuse&) = delete;

private:
    int m_outerLevel;
    ZZObjectBase* m_outerKept;
    uint32_t m_outerCount;
};
// One interpreted event walk: the runs of one code object's bytecode on
// instance after instance (self and other the same), all at the nesting it
// is made in. It checks once what each run would check at its start and
// keeps the frame and stack block ready; Run() only resets them and runs.
// When a check fails (or a debugger, trace or dump watches), ready() is
// false and the walk takes the general call.
class VMEventWalk {
public:
    explicit VMEventWalk(CCode* code);
    ~VMEventWalk();
    VMEventWalk(const VMEventWalk&) = delete;
    VMEventWalk& operator=(const VMEventWalk&) = delete;
    bool ready() const { return m_ready; }
    // The run of the code on self, as VM_Execute(code, self, self, ...)
    // would make it, the value it returns let go.
    void Run(CInstance* self);

private:
    VMFrame m_frame;
    bool m_ready;
};
// VM_Execute with locals given for the run's first level alone: `given` is
// how they go at its end (kLocalsGivenOwn or kLocalsGivenArgumentsOut),
// also when the run does not start.
void VM_ExecuteCall(CCode* code, CInstance* self, CInstance* other, RValue* result, ZZObjectBase* locals, int32_t given,
                    int argc, RValue* args, void* argumentsObject);
// Something outside the level's own code reached its locals object (a
// function made in it keeps them as its scope, a getter got them as this, a
// debugger watch ran on them): they stay for the collector.
void VM_KeepLocals(VMFrame* frame);
// Slot 0 of a call's locals holds its arguments object (flags 5).
void VM_SetArgumentsObject(ZZObjectBase* locals, void* argumentsObject);
// "Stack overflow..." through the hook (a message box in a run), else the debug console.
void VM_ReportStackOverflow(const char* codeName);
void VM_RunDebug(VMFrame* frame, RValue* result);
void VM_Init();
// The code object layer's way in: installs VM_Execute as the runner of code
// objects without a compiled entry.
void VM_InstallCodeRunner();

uint8_t* VM_PopCallFrame(uint8_t* sp, VMFrame* frame);
// Ends every call level of the frame and its run (errors and overflows).
void VM_AbandonFrame(VMFrame* frame);
// Releases what the current call level leaves on the stack (from sp) where
// instruction `instruction` ends it, as the check found.
void VM_ReleaseLeftovers(VMFrame* frame, uint8_t* sp, int32_t instruction);
// The offset of the call a caller level waits at (its pc is past it).
int32_t VM_CallerInstruction(const VMFrame* f);
// Makes room for `need` bytes below sp; null when the stack would pass its limit.
uint8_t* VM_GrowStack(uint8_t* sp, VMFrame* frame, int32_t need);
// Calls script `index` (a script id less 100000) with the argc values at args.
uint8_t* VM_CallScriptIndex(int32_t index, int argc, uint8_t* args, VMFrame* f);
// call.i of registry builtin `index` with the argc values at sp, as its
// handler makes it; *plain tells that the result took their place (false:
// the builtin is not registered or threw, and the answer is where the run
// goes on).
uint8_t* VM_CallBuiltin(int32_t index, int argc, uint8_t* sp, VMFrame* f, bool* plain);
// Enters a script with the argc values at args as a new call level of the
// frame (an arguments object goes into given locals, as for VM_Execute).
uint8_t* VM_CallScript(CCode* script, const char* scriptName, int argc, uint8_t* args, VMFrame* frame,
                       ZZObjectBase* locals, void* argumentsObject);
// Checks a buffer and builds its handler and index tables once; false (after
// VM_Error) when the bytecode is bad.
bool VM_BuildIndex(VMBuffer* buffer, const char* codeName, int32_t start, VMFrame* frame);
// The debugging loop's look at a word before it runs: the word to run (a
// break when the loop decides to stop).
uint32_t VM_DebugStep(VMFrame* frame, uint32_t word);

// Breakpoints.
void VM_AddBreakpoint(uint32_t* address);
void VM_RemoveBreakpoint(uint32_t* address);
void VM_ClearBreakpoints();
void VM_ArmBreakpoints();
void VM_DisarmBreakpoints();
int VM_BreakpointCount();
bool VM_BreakpointsArmed();
// The word the code holds at an address: the one an armed breakpoint replaced.
uint32_t VM_CodeWord(const uint32_t* address);
// The debugger's last stop, from which step requests count new lines and
// depth: a place is its code object and line (code objects may share a source).
void VM_SetLastStop(const CCode* code, int line, int depth);
// Whether a byte offset starts an instruction of the buffer (armed
// breakpoints read as the words they replaced).
bool VM_IsInstructionStart(const VMBuffer* buffer, int32_t offset);
// For every word of the buffer, whether an instruction starts there (read as above).
std::vector<bool> VM_InstructionStarts(const VMBuffer* buffer);
// A deadline on the runner's clock (microseconds; 0: none) for the code that
// runs while it is set: work that must not hold the game, a debugger watch.
// Past it no run and no builtin starts, and a run still going ends as an
// error ends it, at its next 4,096th branch, try hook, return from a builtin
// or long text; VM_DeadlinePassed then tells.
void VM_SetDeadline(int64_t deadline);
bool VM_DeadlinePassed();
// Whether the deadline has passed (read on the clock; marks it passed).
bool VM_PastDeadline();
extern int64_t VM_RunDeadline;
// A run with a deadline must not wait on the user, a child or time: each
// builtin that would wait asks first, and is refused (true) while a deadline
// is set. The run then stops as at its deadline, without counting as late;
// VM_WaitRefused tells (until the next VM_SetDeadline).
bool VM_RefuseWait();
bool VM_WaitRefused();
// Whether the run with a deadline must stop: refused a wait or a request of
// memory (MemoryBudget), or past its deadline.
bool VM_RunStopped();
inline bool VM_RunMustStop() { return VM_RunDeadline != 0 && VM_RunStopped(); }
// The string table a debugger watch's pushes of type 7 read (set only while
// the watch runs; its texts outlive the run).
extern const char* const* VM_DebugStrings;
extern int32_t VM_DebugStringCount;
void VM_Free(void* block);

// Moves the frame past the instruction at its pc, which becomes the current
// offset; answers the instruction's word, its operand at *operand.
inline uint32_t VM_Fetch(VMFrame* f, const uint8_t** operand) {
    const int32_t pc = f->pc;
    f->currentOffset = pc;
    const uint32_t word = VM_FrameWords(f)[pc / 4];
    *operand = reinterpret_cast<const uint8_t*>(VM_FrameWords(f) + pc / 4 + 1);
    f->pc = pc + 4 + (VM_HasOperand(word) ? VM_OperandSize[VM_Type1(word)] : 0);
    return word;
}

// Runs the instruction at the frame's pc through its pre-resolved handler.
inline uint8_t* VM_Step(VMFrame* f, uint8_t* sp) {
    const int32_t pc = f->pc;
    const uint8_t* operand;
    const uint32_t word = VM_Fetch(f, &operand);
    return VM_FrameHandlers(f)[VM_FrameIndexMap(f)[pc / 4]](word, sp, operand, f);
}

// The current level's locals object, made on first use when the level has
// none of its own yet; null without the object layer.
ZZObjectBase* VM_Locals(VMFrame* f);
// The slot of local variable `id` of the current level; null without one.
RValue* VM_LocalSlot(VMFrame* f, int32_t id);
// What pop does with a local: the value (taken off the stack) is stored,
// whole or as element `index`, and released.
void VM_StoreLocal(RValue* slot, RValue* value, int32_t index);

// The reports of push and pop of a variable of target `target` (as the
// word names it), for the plain loop's ops that read or write one directly:
// a read that found nothing or an unset value, a write that failed.
void VM_ReportPush(VMFrame* f, int32_t target, int32_t id, int32_t index, const RValue& out, bool found);
void VM_ReportPop(VMFrame* f, int32_t target, int32_t id, int32_t index);
// The record push.s of string constant `index` pushes, with a reference for
// the caller; null where it pushes no text.
RefCountedString* VM_ConstantString(uint32_t index);

// Handlers.
uint8_t* Push(uint32_t, uint8_t*, const uint8_t*, VMFrame*);
uint8_t* Pop(uint32_t, uint8_t*, const uint8_t*, VMFrame*);
uint8_t* DoPushLocal(uint32_t, uint8_t*, const uint8_t*, VMFrame*);
uint8_t* DoPushGlobal(uint32_t, uint8_t*, const uint8_t*, VMFrame*);
uint8_t* DoPushBuiltin(uint32_t, uint8_t*, const uint8_t*, VMFrame*);
uint8_t* DoPushInt(uint32_t, uint8_t*, const uint8_t*, VMFrame*);
uint8_t* DoDup(uint32_t, uint8_t*, const uint8_t*, VMFrame*);
uint8_t* DoPushEnv(uint32_t, uint8_t*, const uint8_t*, VMFrame*);
uint8_t* DoPopEnv(uint32_t, uint8_t*, const uint8_t*, VMFrame*);
uint8_t* DoCall(uint32_t, uint8_t*, const uint8_t*, VMFrame*);
uint8_t* VM_CallScriptById(uint32_t, uint8_t*, const uint8_t*, VMFrame*);
uint8_t* VM_CallBuiltinFast(uint32_t, uint8_t*, const uint8_t*, VMFrame*);
uint8_t* DoBranch(uint32_t, uint8_t*, const uint8_t*, VMFrame*);
uint8_t* DoBranchTrue(uint32_t, uint8_t*, const uint8_t*, VMFrame*);
uint8_t* DoBranchFalse(uint32_t, uint8_t*, const uint8_t*, VMFrame*);
uint8_t* DoRet(uint32_t, uint8_t*, const uint8_t*, VMFrame*);
uint8_t* DoExit(uint32_t, uint8_t*, const uint8_t*, VMFrame*);
uint8_t* DoPopNull(uint32_t, uint8_t*, const uint8_t*, VMFrame*);
uint8_t* DoBreak(uint32_t, uint8_t*, const uint8_t*, VMFrame*);
uint8_t* VM_PushIntAsVariable(uint32_t, uint8_t*, const uint8_t*, VMFrame*);
uint8_t* DoPopLocal(uint32_t, uint8_t*, const uint8_t*, VMFrame*);
uint8_t* DoAdd(uint32_t, uint8_t*, const uint8_t*, VMFrame*);
uint8_t* DoSub(uint32_t, uint8_t*, const uint8_t*, VMFrame*);
uint8_t* DoMul(uint32_t, uint8_t*, const uint8_t*, VMFrame*);
uint8_t* DoDiv(uint32_t, uint8_t*, const uint8_t*, VMFrame*);
uint8_t* DoRem(uint32_t, uint8_t*, const uint8_t*, VMFrame*);
uint8_t* DoMod(uint32_t, uint8_t*, const uint8_t*, VMFrame*);
uint8_t* DoNeg(uint32_t, uint8_t*, const uint8_t*, VMFrame*);
uint8_t* DoSet(uint32_t, uint8_t*, const uint8_t*, VMFrame*);
uint8_t* DoAnd(uint32_t, uint8_t*, const uint8_t*, VMFrame*);
uint8_t* DoOr(uint32_t, uint8_t*, const uint8_t*, VMFrame*);
uint8_t* DoXor(uint32_t, uint8_t*, const uint8_t*, VMFrame*);
uint8_t* DoShl(uint32_t, uint8_t*, const uint8_t*, VMFrame*);
uint8_t* DoShr(uint32_t, uint8_t*, const uint8_t*, VMFrame*);
uint8_t* DoNot(uint32_t, uint8_t*, const uint8_t*, VMFrame*);
uint8_t* DoConv(uint32_t, uint8_t*, const uint8_t*, VMFrame*);
// Throws a ReferenceError or TypeError of the script-object runtime; the
// handler then lets go of its operands and goes on with VM_Unwind
// (try_state.h). Without the runtime nothing catches and the run ends.
void VM_ThrowReferenceError(VMFrame* frame, const char* message);
void VM_ThrowTypeError(VMFrame* frame, const char* message);
// The ECMAScript forms of the operators (form: bits 8-11 of the word).
uint8_t* VM_ScriptUnary(uint32_t opcode, uint32_t form, uint32_t word, uint8_t* sp, VMFrame* frame);
// The abstract relational comparison (out: real 1 or 0, or undefined) and
// the abstract equality (out's payload 1.0 or 0.0): status 0, 1 (a TypeError
// thrown) or 2 (a conversion threw).
int VM_JSCompare(RValue* out, RValue* x, RValue* y, bool leftFirst);
int VM_JSAbstractEquals(RValue* out, RValue* x, RValue* y);
uint8_t* VM_ScriptCompare(uint32_t kind, uint32_t word, uint8_t* sp, VMFrame* frame);
uint8_t* VM_ScriptBinary(uint32_t opcode, uint32_t form, uint32_t word, uint8_t* sp, VMFrame* frame);
