// The variable_global_* and variable_local_* builtins: a variable reached by
// its name at run time, on the global object or on the instance the builtin
// runs for. The plain forms reach the whole variable, the array forms one
// element by its flat index (row × 32000 + column).
#include <cstdint>

#include "runner/core/argument_getters.h"
#include "runner/core/array.h"
#include "runner/core/error_report.h"
#include "runner/core/value.h"
#include "runner/core/variables.h"
#include "runner/library/builtin_table.h"
#include "runner/object/instance.h"
#include "runner/object/object_base.h"
#include "runner/object/variable_access.h"
#include "runner/script_object/script_object.h"
#include "runner/services/misc_builtins.h"

namespace {

constexpr int32_t kRowLength = 32000;

// Reads the index arguments from argument 1 on: none for the plain forms,
// one (i) or two (i, j). False, after the script error, when an index is
// 32000 or more or the flat index leaves the 32-bit range.
bool FlatIndex(RValue* args, int indices, int32_t* flat) {
    if (indices == 0) {
        *flat = ARRAY_INDEX_NONE;
        return true;
    }
    const int32_t i = ZZGI32(args, 1);
    const int32_t j = indices == 2 ? ZZGI32(args, 2) : 0;
    if (i >= kRowLength || j >= kRowLength) {
        Error_ReportScript("Array index >= 32000", false);
        return false;
    }
    // Both are below 32000, so only a negative row can leave the range.
    const int64_t index = indices == 2 ? int64_t(i) * kRowLength + j : i;
    if (index <= INT32_MIN || index > INT32_MAX) {
        Error_ReportScript("Array index out of range", false);
        return false;
    }
    *flat = int32_t(index);
    return true;
}

// A read into a scratch value: true when the variable holds something.
bool Read(CInstance* self, bool global, int32_t id, int32_t index, RValue* out) {
    if (global) return Variable_GlobalGet(id, index, out);
    return self && Variable_GetValue(self, id, index, out);
}

template <bool Global, int Indices>
void Get(RValue* result, CInstance* self, CInstance*, int, RValue* args) {
    const int32_t id = Variable_GetIdByName(ZZGS(args, 0));
    int32_t index = 0;
    if (!FlatIndex(args, Indices, &index)) return;
    RValue value{};
    value.kind = VALUE_UNSET;
    Read(self, Global, id, index, &value);
    RValue_Free(result);
    *result = value;
}

// A name that is internal to script objects, given to write the global
// object (a script object while they are on) or a script object that is no
// instance: true after the TypeError.
bool Refused(bool global, CInstance* self, const char* name) {
    const bool scriptObject = global ? ScriptObjects_Enabled() : self && !JS_AsObject(self)->m_isInstance;
    return scriptObject && JS_RefuseInternalName(name);
}

template <bool Global, int Indices>
void Set(RValue*, CInstance* self, CInstance*, int, RValue* args) {
    if (Refused(Global, self, ZZGS(args, 0))) return;
    const int32_t id = Variable_GetIdByName(ZZGS(args, 0));
    int32_t index = 0;
    if (!FlatIndex(args, Indices, &index)) return;
    RValue* value = &args[Indices + 1];
    if (Global) {
        // A name the game never bound becomes a global here; a builtin
        // variable's name stores nothing.
        Variable_GlobalSet(id, index, value);
    } else if (self) {
        Variable_SetValue(self, id, index, value);
    }
}

template <bool Global>
void Exists(RValue* result, CInstance* self, CInstance*, int, RValue* args) {
    const int32_t id = Variable_GetIdByName(ZZGS(args, 0));
    RValue scratch{};
    scratch.kind = VALUE_UNSET;
    const bool found = Read(self, Global, id, ARRAY_INDEX_NONE, &scratch) && RValue_Kind(&scratch) != VALUE_UNSET;
    RValue_Free(&scratch);
    RValue_SetReal(result, found ? 1.0 : 0.0);
}

}  // namespace

void Variable_RegisterFunctions() {
    static const BuiltinTableEntry kEntries[] = {
        {"variable_global_exists", Exists<true>, 1, false},
        {"variable_global_get", Get<true, 0>, 1, false},
        {"variable_global_array_get", Get<true, 1>, 2, false},
        {"variable_global_array2_get", Get<true, 2>, 3, false},
        {"variable_global_set", Set<true, 0>, 2, false},
        {"variable_global_array_set", Set<true, 1>, 3, false},
        {"variable_global_array2_set", Set<true, 2>, 4, false},
        {"variable_local_exists", Exists<false>, 1, false},
        {"variable_local_get", Get<false, 0>, 1, false},
        {"variable_local_array_get", Get<false, 1>, 2, false},
        {"variable_local_array2_get", Get<false, 2>, 3, false},
        {"variable_local_set", Set<false, 0>, 2, false},
        {"variable_local_array_set", Set<false, 1>, 3, false},
        {"variable_local_array2_set", Set<false, 2>, 4, false},
    };
    Builtin_AddTable(kEntries);
    // A script object's own variables are its properties: the local forms
    // read and write them by name on such a self.
    for (BuiltinFunction f : {Exists<false>, Get<false, 0>, Get<false, 1>, Get<false, 2>, Set<false, 0>, Set<false, 1>,
                              Set<false, 2>}) {
        Function_TakesObjects(f);
    }
}
