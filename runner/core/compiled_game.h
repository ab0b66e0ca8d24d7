// What the compiled game hands the runner at start-up.
#pragma once

#include <cstddef>
#include <cstdint>

struct RValue;
struct StackTraceRecord;
class CInstance;

// Object events and room creation codes.
using CompiledEventFn = void (*)(CInstance* self, CInstance* other);
// Scripts: fill and return the result.
using CompiledScriptFn = RValue* (*)(CInstance* self, CInstance* other, RValue* result, int argc, RValue** args);

// Entry i is the native code of code index i; exactly one of the two
// functions is set, by the kind of code.
struct CompiledEntry {
    const char* name;
    CompiledEventFn event;
    CompiledScriptFn script;
};

struct CompiledVariableRef {
    const char* name;
    int32_t id;  // written by the binding
};

struct CompiledFunctionRef {
    const char* name;
    int32_t index;  // written by the binding; -1 when not found
};

// An asset (object, sprite, sound, room ...) the compiled code names: bound
// by name as asset_get_index finds it, -1 when nothing has the name.
struct CompiledAssetRef {
    const char* name;
    int32_t index;  // written by the binding
};

struct CompiledGameDescriptor {
    uint8_t* dataFile = nullptr;  // embedded data file, worked on in place; null when none
    size_t dataFileSize = 0;
    int32_t globalSlots = 0;
    int32_t instanceSlots = 0;
    int32_t entryCount = 0;
    CompiledVariableRef** variables = nullptr;  // null-terminated
    CompiledFunctionRef** functions = nullptr;  // null-terminated
    const CompiledEntry* entries = nullptr;     // entryCount entries
    CompiledAssetRef** assets = nullptr;        // null-terminated; null when none
    StackTraceRecord** stackTraceHead = nullptr;
};

// Filled by the compiled game (or left empty by a runner without one).
using CompiledGameFillFn = void (*)(CompiledGameDescriptor* descriptor);
