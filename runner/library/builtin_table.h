// A registrar's table of builtins: name, function, registered argument count
// (-1: any number) and flag, added to the registry in table order.
#pragma once

#include <cstddef>

#include "runner/core/function_registry.h"
#include "runner/core/value.h"

struct BuiltinTableEntry {
    const char* name;
    BuiltinFunction function;
    int argumentCount;
    bool flag;
};

template <size_t N>
void Builtin_AddTable(const BuiltinTableEntry (&entries)[N]) {
    for (const BuiltinTableEntry& e : entries) Function_Add(e.name, e.function, e.argumentCount, e.flag);
}

// The text of argument n when it is a string; null when missing or of another kind.
inline const char* Builtin_TextArg(RValue* args, int argc, int n) {
    if (n >= argc || RValue_Kind(&args[n]) != VALUE_STRING) return nullptr;
    return RValue_GetStringText(&args[n]);
}
