#include "game/qbl.h"

#include "runner/core/array.h"
#include "runner/core/error_report.h"
#include "runner/core/function_registry.h"
#include "runner/core/value_convert.h"
#include "runner/core/variables.h"
#include "runner/object/instance.h"
#include "runner/object/object.h"
#include "runner/object/object_base.h"
#include "runner/object/variable_access.h"

namespace qbl {

namespace v {
#define QBL_VARIABLE(name) CompiledVariableRef name{#name, -1};
#include "game/names/variables.def"
#undef QBL_VARIABLE
}  // namespace v

namespace f {
#define QBL_FUNCTION(name) CompiledFunctionRef name{#name, -1};
#include "game/names/functions.def"
#undef QBL_FUNCTION
}  // namespace f

#define QBL_ASSET(name) CompiledAssetRef name{#name, -1};
#include "game/names/assets.def"
#undef QBL_ASSET

namespace {

// The owner's name is looked up only for the error.
double SlotReal(RValue& slot, CInstance* owner, const CompiledVariableRef& var) {
    const uint32_t kind = RValue_Kind(&slot);
    if (kind == VALUE_REAL) return slot.val;
    if (kind == VALUE_UNSET) {
        Error_Runtime("Variable %s.%s(%d, %d) not set before reading it.", owner ? Object_Name(owner->object_index) : "global",
                      var.name, var.id, ARRAY_INDEX_NONE);
        return 0;
    }
    return RValue_ToReal(&slot);
}

void StoreReal(RValue& slot, double value) {
    if (RValue_HoldsRef(&slot)) RValue_Free(&slot);
    slot.val = value;
    slot.flags = 0;
    slot.kind = VALUE_REAL;
}

double TakeReal(RValue* r) {
    const double d = RValue_Kind(r) == VALUE_UNDEFINED ? 0.0 : RValue_ToReal(r);
    RValue_Free(r);
    return d;
}

RValue Real(double d) {
    RValue r;
    r.val = d;
    r.flags = 0;
    r.kind = VALUE_REAL;
    return r;
}

}  // namespace

double Get(CInstance* inst, const CompiledVariableRef& var) {
    if (var.id >= kVariableSlotBase) {
        return SlotReal(inst->GetSlotRef(var.id - kVariableSlotBase), inst, var);
    }
    RValue r{};
    r.kind = VALUE_UNDEFINED;
    Variable_GetValue(inst, var.id, ARRAY_INDEX_NONE, &r);
    return TakeReal(&r);
}

void Set(CInstance* inst, const CompiledVariableRef& var, double value) {
    if (var.id >= kVariableSlotBase) {
        StoreReal(inst->GetSlotRef(var.id - kVariableSlotBase), value);
        return;
    }
    RValue r = Real(value);
    Variable_SetValue(inst, var.id, ARRAY_INDEX_NONE, &r);
}

bool IsSet(CInstance* inst, const CompiledVariableRef& var) {
    return var.id < kVariableSlotBase || RValue_Kind(&inst->GetSlotRef(var.id - kVariableSlotBase)) != VALUE_UNSET;
}

double GetGlobal(const CompiledVariableRef& var) {
    return SlotReal(g_pGlobal->GetSlotRef(var.id - kVariableSlotBase), nullptr, var);
}

void SetGlobal(const CompiledVariableRef& var, double value) { StoreReal(g_pGlobal->GetSlotRef(var.id - kVariableSlotBase), value); }

void SetGlobalText(const CompiledVariableRef& var, const char* text) {
    RValue_SetString(&g_pGlobal->GetSlotRef(var.id - kVariableSlotBase), text);
}

double GetOn(double target, const CompiledVariableRef& var) {
    const int32_t t = Real_TruncInt32(target);
    RValue r{};
    r.kind = VALUE_UNSET;
    if (!Variable_GetValueOnTarget(t, var.id, ARRAY_INDEX_NONE, &r)) {
        Error_Runtime("Unable to find any instance for object index '%d' name '%s'", t, Object_Name(t));
        return 0;
    }
    if (RValue_Kind(&r) == VALUE_UNSET) {
        Error_Runtime("Variable %s.%s(%d, %d) not set before reading it.", Variable_TargetName(t), var.name, var.id,
                      ARRAY_INDEX_NONE);
        return 0;
    }
    return TakeReal(&r);
}

void SetOn(double target, const CompiledVariableRef& var, double value) {
    RValue r = Real(value);
    Variable_SetValueOnTarget(Real_TruncInt32(target), var.id, ARRAY_INDEX_NONE, &r);
}

double CallBuiltin(CInstance* self, CInstance* other, const CompiledFunctionRef& fn, int argc, const double* args) {
    RValue values[16];
    RValue* pointers[16];
    if (argc > 16) argc = 16;
    for (int i = 0; i < argc; ++i) {
        values[i] = Real(args[i]);
        pointers[i] = &values[i];
    }
    RValue result{};
    Function_CallByIndex(self, other, &result, argc, fn.index, pointers);
    return TakeReal(&result);
}

RValue CallBuiltinValue(CInstance* self, CInstance* other, const CompiledFunctionRef& fn, int argc, RValue* args) {
    RValue* pointers[16];
    if (argc > 16) argc = 16;
    for (int i = 0; i < argc; ++i) pointers[i] = &args[i];
    RValue result{};
    Function_CallByIndex(self, other, &result, argc, fn.index, pointers);
    return result;
}

RValue RealValue(double d) { return Real(d); }

std::optional<double> AnswerOf(RValue& r) {
    if (RValue_Kind(&r) == VALUE_UNDEFINED) return std::nullopt;
    return TakeReal(&r);
}

void SetValue(CInstance* inst, const CompiledVariableRef& var, const RValue& value) {
    RValue copy = value;
    Variable_SetValue(inst, var.id, ARRAY_INDEX_NONE, &copy);
}

void SetText(CInstance* inst, const CompiledVariableRef& var, const char* text) {
    RValue r{};
    RValue_SetString(&r, text);
    Variable_SetValue(inst, var.id, ARRAY_INDEX_NONE, &r);
    RValue_Free(&r);
}

double GetAt(CInstance* inst, const CompiledVariableRef& var, int n) {
    RValue r{};
    r.kind = VALUE_UNSET;
    Variable_GetValue(inst, var.id, n, &r);
    if (RValue_Kind(&r) == VALUE_UNSET) {
        Error_Runtime("Variable %s.%s(%d, %d) not set before reading it.", Object_Name(inst->object_index), var.name,
                      var.id, n);
        return 0;
    }
    return TakeReal(&r);
}

void SetAt(CInstance* inst, const CompiledVariableRef& var, int n, double value) {
    RValue r = Real(value);
    Variable_SetValue(inst, var.id, n, &r);
}

RValue ValueOf(CInstance* inst, const CompiledVariableRef& var) {
    RValue r{};
    r.kind = VALUE_UNSET;
    Variable_GetValue(inst, var.id, ARRAY_INDEX_NONE, &r);
    return r;
}

RValue GlobalValueOf(const CompiledVariableRef& var) {
    RValue r{};
    r.kind = VALUE_UNSET;
    Variable_GlobalGet(var.id, ARRAY_INDEX_NONE, &r);
    return r;
}

RValue TextValue(const char* text) {
    RValue r{};
    RValue_SetString(&r, text);
    return r;
}

RValue GetElementValue(CInstance* inst, const CompiledVariableRef& var, int n) {
    RValue r{};
    r.kind = VALUE_UNDEFINED;
    if (!Variable_GetValue(inst, var.id, n, &r)) {
        r = RValue{};
        r.kind = VALUE_UNDEFINED;
    }
    return r;
}

void SetElement(CInstance* inst, const CompiledVariableRef& var, int n, const RValue& value) {
    RValue copy = value;
    Variable_SetValue(inst, var.id, n, &copy);
}

RValue CallScriptValue(CInstance* self, CInstance* other, CompiledScriptFn script, int argc, const double* args) {
    RValue values[16];
    RValue* pointers[16];
    if (argc > 16) argc = 16;
    for (int i = 0; i < argc; ++i) {
        values[i] = Real(args[i]);
        pointers[i] = &values[i];
    }
    RValue result{};
    result.kind = VALUE_UNDEFINED;
    script(self, other, &result, argc, pointers);
    return result;
}

double CallScript(CInstance* self, CInstance* other, CompiledScriptFn script, int argc, const double* args) {
    RValue result = CallScriptValue(self, other, script, argc, args);
    return TakeReal(&result);
}

double Arg(int argc, RValue** argv, int n) {
    if (n >= argc || !argv || !argv[n]) return 0;
    return RValue_ToReal(argv[n]);
}

void Return(RValue* result, double value) {
    if (RValue_HoldsRef(result)) RValue_Free(result);
    *result = Real(value);
}

void Scope::inherited() const { call(f::event_inherited); }

namespace detail {

WithLoop::WithLoop(CInstance* s, CInstance* o, double target) : self(s), other(o) {
    m_count = With_Begin(&m_record, &self, &other, Real_TruncInt32(target));
}

}  // namespace detail

}  // namespace qbl
