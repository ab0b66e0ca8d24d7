// Code objects: one piece of game code (an object event, a script, a room's
// or an instance's creation code) and how it runs.
//
// Invariant: every code object made from an index of 0 or more is on
// CodeObjectList (newest first) until destroyed, and the list's count is the
// number of objects on it; CodeObjectTable's entries 0..count-1 are the
// objects (or null) that Code_AddCodeObject made, and count <= capacity.
#pragma once

#include <cstdint>

#include "runner/core/compiled_game.h"
#include "runner/core/error_report.h"
#include "runner/core/launch_options.h"
#include "runner/core/profile_markers.h"

struct RValue;
class CInstance;

class VMBuffer {
public:
    virtual ~VMBuffer();

    int32_t m_size = 0;          // bytes of instruction words
    int32_t m_locals = 0;
    int32_t m_second = 0;
    const uint32_t* m_words = nullptr;
    void** m_handlers = nullptr;
    int32_t* m_indexMap = nullptr;
    uint8_t* m_leftovers = nullptr;  // the interpreter's: what a call level leaves where it ends
    void* m_fast = nullptr;          // the interpreter's pre-decoded ops
    // The script-object runtime's: whether the code can never reach a call's
    // locals or arguments objects save through its own arguments' elements
    // (1), never at all (2), can (0) or is not yet looked at (-1); with 1 or
    // 2, bit 4 tells that it cannot reach the call's this either.
    int8_t m_callObjectsHidden = -1;
};

// Called as a bytecode buffer goes, so that nothing (the interpreter's
// breakpoint table) keeps an address inside it; null when nobody asks.
extern void (*g_VMBufferDestroyHook)(const VMBuffer* buffer);

class CCode {
public:
    CCode(int32_t codeIndex, int32_t kindFlag);
    virtual ~CCode();
    CCode(const CCode&) = delete;
    CCode& operator=(const CCode&) = delete;

    CCode* m_next = nullptr;
    CCode* m_previous = nullptr;  // on the list: so that leaving it walks nothing
    int32_t m_kind = 1;
    int32_t m_reserved = 1;
    const char* m_source = nullptr;
    VMBuffer* m_code = nullptr;
    VMBuffer* m_lineTable = nullptr;
    const char* m_sourceShown = nullptr;
    const char* m_name = nullptr;
    int32_t m_index;
    const CompiledEntry* m_entry = nullptr;
    int32_t m_startOffset = 0;
    int32_t m_locals = 0;
    int32_t m_second = 0;
    bool m_ownsBuffers = false;  // the buffers were made for this object
};

// How code objects without a compiled entry get and run their bytecode: the
// data file fills `load` (the bytecode of the code index) and the interpreter
// `execute` at start-up; without them such code objects run nothing.
struct CodeBytecodeHooks {
    void (*load)(CCode* code) = nullptr;
    void (*execute)(CCode* code, CInstance* self, CInstance* other, RValue* result) = nullptr;
};
CodeBytecodeHooks& Code_BytecodeHooks();

// The compiled game's entry table: the default one (the compiled game's, set
// by the data-file loader) unless another is set here (tests and the binding
// of another table; a count of -1 returns to the default).
void Code_SetDefaultEntries(const CompiledEntry* entries, int count);
// The compiled game's descriptor as the data-file loader had it filled (empty
// before a load and in a runner without a compiled game).
CompiledGameDescriptor& Code_Descriptor();

// The code chunks of the loaded file, as the loader found them: whether there
// is a CODE chunk and its entry count, and the GLOB chunk's list of code
// indices run at start (its count, then the indices; null when none).
struct LoadedCodeChunks {
    bool present = false;
    uint32_t count = 0;
    const uint8_t* globalInit = nullptr;
};
LoadedCodeChunks& Code_LoadedChunks();
void Code_SetCompiledEntries(const CompiledEntry* entries, int count);
const CompiledEntry* Code_CompiledEntries();
int Code_CompiledEntryCount();

int Code_AddCodeObject(int32_t codeIndex, int32_t kindFlag);
CCode* Code_GetCodeObject(int index);
int Code_CodeObjectCount();
int Code_CodeObjectCapacity();
void Code_FreeCodeObjects();

CCode* CodeObjectList_Head();
int CodeObjectList_Count();

// Runs a code object on (self, other); answers true on every path. A
// compiled event, the call every frame makes most, runs inline; the rest
// through Code_ExecuteOther.
bool Code_ExecuteOther(CInstance* self, CInstance* other, CCode* code, RValue* result, int word);
// The compiled event that Code_Execute would run for the code object, or null.
inline CompiledEventFn Code_CompiledEvent(const CCode* code) {
    return g_Launch.newCodeExecutor && code && code->m_kind > 0 && code->m_entry ? code->m_entry->event : nullptr;
}
// Code_Execute of a code object whose Code_CompiledEvent is event.
inline void Code_RunCompiledEvent(CompiledEventFn event, const CCode* code, CInstance* self, CInstance* other) {
    ErrorReport_ClearPending();
    const ProfilerMarkerScope marker(kProfilerGroupCode, uint32_t(code->m_index));
    event(self, other);
}
inline bool Code_Execute(CInstance* self, CInstance* other, CCode* code, RValue* result, int word) {
    if (CompiledEventFn event = Code_CompiledEvent(code)) {
        Code_RunCompiledEvent(event, code, self, other);
        return true;
    }
    return Code_ExecuteOther(self, other, code, result, word);
}
inline bool Code_ExecuteOrReport(CInstance* self, CInstance* other, CCode* code, RValue* result, int word) {
    return Code_Execute(self, other, code, result, word);
}
bool Code_ExecuteOrErrorValue(CInstance* self, CInstance* other, CCode* code, RValue* result, int word);
