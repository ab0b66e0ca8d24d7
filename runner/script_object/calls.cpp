// Calls of function objects (script, native and builtin-variable accessors),
// getters and setters, the arguments object, [[HasInstance]], and the
// operators new, instanceof and the script reference.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "runner/core/argument_getters.h"
#include "runner/core/code.h"
#include "runner/core/function_registry.h"
#include "runner/core/variables.h"
#include "runner/object/object_base.h"
#include "runner/script_object/script_object.h"
#include "runner/vm/bytecode_format.h"
#include "runner/vm/interpreter.h"
#include "runner/vm/vm_hooks.h"
#include "runner/vm/vm_stack.h"

namespace {

// A builtin a call's code may call without reaching the call's this: an
// object operator that neither answers nor passes on its self or other.
bool SeesNoSelf(int32_t index) {
    const BuiltinFunctionRecord* record = index >= 0 && index < kScriptIndexBase ? Function_Record(index) : nullptr;
    if (!record || std::strncmp(record->name, "@@", 2) != 0) return false;
    for (const char* reaching : {"@@This@@", "@@Other@@", "@@script_ref@@", "@@new@@"}) {
        if (std::strcmp(record->name, reaching) == 0) return false;
    }
    return true;
}

// Bits of a buffer's plan (VMBuffer::m_callObjectsHidden, worked out once).
// kDecoded: its instructions could be read; without it every call keeps its
// objects. kReadsArguments: it reads an element of its call's own
// arguments object (the enclosing-argument target at depth 0).
// kArgumentsOut: it names slot 0 of its locals (the arguments object) as
// a variable, so may take the object as a value or put another there.
// kMakesFunctions: it calls "@@script_ref@@", whose function keeps the
// locals as its scope (noted as it happens, VM_KeepLocals) and may read
// the arguments object's elements. kThisHidden: it cannot reach its call's
// this (every call names a builtin that sees no self, no callv, pushenv,
// popenv, break or variable of a target from the stack). kNoScope: no
// variable may have target -12 or -13.
constexpr int8_t kDecoded = 1, kReadsArguments = 2, kThisHidden = 4, kNoScope = 8, kArgumentsOut = 16,
                 kMakesFunctions = 32;

// The plan of a buffer. Nothing but these can reach a call's locals or
// arguments object: the locals are no value the code can name (the
// targets -7, -8 and -12 name their slots, and -12 and -13 go on to the
// function's scope, which a function made earlier keeps), so a call of a
// value, a with block or a global's write cannot reach them; what does is
// noted as it happens (VM_KeepLocals). The arguments object becomes a
// value only through slot 0.
int8_t CallObjectsPlan(const VMBuffer* buffer) {
    // Looked up for each buffer (once): the builtins can be registered again.
    int scriptRef = -1;
    if (!Function_Find("@@script_ref@@", &scriptRef)) scriptRef = -1;
    const int32_t size = buffer->m_size;
    int8_t plan = kDecoded | kThisHidden | kNoScope;
    for (int32_t offset = 0; offset + 4 <= size;) {
        // Read past an armed breakpoint: the instruction it stands for counts.
        const uint32_t word = VM_CodeWord(&buffer->m_words[offset / 4]);
        const uint32_t opcode = VM_Opcode(word);
        const int32_t operandBytes = VM_HasOperand(word) ? VM_DataTypeSize(VM_Type1(word)) : 0;
        if (operandBytes < 0 || offset + 4 + operandBytes > size) return 0;
        uint32_t operand = 0;
        if (operandBytes >= 4) std::memcpy(&operand, &buffer->m_words[offset / 4 + 1], 4);
        switch (opcode) {
            case OP_CALLV: case OP_PUSHENV: case OP_POPENV: case OP_BREAK:
                plan &= ~kThisHidden;
                break;
            case OP_CALL:
                if (VM_HasOperand(word) && VM_Type1(word) == VM_INT && int32_t(operand) == scriptRef) plan |= kMakesFunctions;
                if (!VM_HasOperand(word) || VM_Type1(word) != VM_INT || !SeesNoSelf(int32_t(operand))) plan &= ~kThisHidden;
                break;
            default:
                break;
        }
        // A variable named by the operand: push and pop (pop's integer form
        // names one as well), and push.l, whose target is the locals.
        const bool named = VM_HasOperand(word) && operandBytes == 4 &&
                           (VM_Type1(word) == VM_VARIABLE || (opcode == OP_POP && VM_Type1(word) == VM_INT));
        if (named && opcode != OP_PUSHGLB && opcode != OP_PUSHBLTN) {
            const uint32_t id = operand & 0x0FFFFFFFu;
            const bool fixed = opcode == OP_PUSHLOC || (operand & 0x20000000u);
            const int32_t target = opcode == OP_PUSHLOC ? -7 : (operand & 0x40000000u) ? 0 : VM_Field16(word);
            const bool depthZero = ((id >> 8) & 0xFF) == 0;
            if (!fixed) plan &= ~(kThisHidden | kNoScope);
            if (id == uint32_t(kVariableSlotBase) && (!fixed || target == -7 || target == -8 || target == -12))
                plan |= kArgumentsOut;
            if (depthZero && (!fixed || target == -13)) plan |= kReadsArguments;
            if (fixed && (target == -12 || target == -13)) plan &= ~kNoScope;
        }
        offset += 4 + operandBytes;
    }
    return plan;
}

// An own internal pointer property, or null.
void* OwnPointer(ZZObjectBase* o, const JS_Name& name, bool* present = nullptr) {
    const RValue* v = JS_FindOwnNode(o, name);
    const bool is = v && JS_Kind(v) == VALUE_PTR;
    if (present) *present = is;
    return is ? v->ptr : nullptr;
}

// Runs a script function object's code with `self` as this. The call's
// objects go at its end unless something reached them: a comparator run a
// million times in one sort must not leave a million of each for the
// collector.
void CallScript(ZZObjectBase* self, RValue* result, ZZObjectBase* function, void* scriptRecord, int argc, RValue* args) {
    auto* code = static_cast<CCode*>(scriptRecord);
    if (g_JS_WrappersInFlight && JS_CodeReachesThis(code)) JS_NoteThisHandedSlow(self);
    bool needsArguments = true;
    const int32_t given = JS_CallObjectsGiven(code, &needsArguments);
    ZZObjectBase* locals = JS_NewCallLocals(function, code);
    RValue arguments = JS_Unset();
    // Making the arguments object may run a getter (the callee's length).
    const GCHeldObject heldLocals(&locals);
    const GCHeldValues heldArguments(&arguments);
    if (needsArguments) JS_CreateArgumentsObject(&arguments, function, argc, args, false);
    VM_ExecuteCall(code, JS_AsInstance(self), JS_AsInstance(self), result, locals, given, argc, args,
                   JS_IsObject(&arguments) ? arguments.pObj : nullptr);
}

// The getter (half 0) or setter (half 1) of an accessor record.
ZZObjectBase* AccessorHalf(RValue* accessor, int half) {
    if (!JS_IsAccessorRecord(accessor)) return nullptr;
    RValue& slot = accessor->pObj->FlatSlot(half);
    return (JS_Kind(&slot) == VALUE_ACCESSOR || JS_Kind(&slot) == VALUE_OBJECT) && slot.pObj ? slot.pObj : nullptr;
}

}  // namespace

namespace {

// The buffer's plan (0 when there is no code to look at).
int8_t Plan(CCode* code) {
    VMBuffer* buffer = code ? code->m_code : nullptr;
    if (!buffer || !buffer->m_words) return 0;
    if (buffer->m_callObjectsHidden < 0) buffer->m_callObjectsHidden = CallObjectsPlan(buffer);
    return buffer->m_callObjectsHidden;
}

}  // namespace

int32_t JS_CallObjectsGiven(CCode* code, bool* needsArguments) {
    const int8_t plan = Plan(code);
    *needsArguments = !(plan & kDecoded) || (plan & (kReadsArguments | kArgumentsOut | kMakesFunctions));
    if (!(plan & kDecoded)) return kLocalsKept;
    return plan & kArgumentsOut ? kLocalsGivenArgumentsOut : kLocalsGivenOwn;
}

bool JS_CodeReachesThis(CCode* code) {
    const int8_t plan = Plan(code);
    return !(plan & kDecoded) || !(plan & kThisHidden);
}

namespace {

// A decoded plan of code that reaches no enclosing scope and keeps neither
// its locals nor its arguments.
inline bool NeedsNoCallObjects(int8_t plan) {
    return (plan & (kDecoded | kNoScope | kReadsArguments | kArgumentsOut | kMakesFunctions)) == (kDecoded | kNoScope);
}

}  // namespace

bool JS_CodeNeedsNoCallObjects(CCode* code) { return NeedsNoCallObjects(Plan(code)); }

namespace {

// JS_PlainScriptCall in full; with `recordMissed` the callee's list is
// known to hold no "[[Call_Script]]" node of the name's record.
__attribute__((noinline)) CCode* PlainScriptCall(const uint8_t* sp, CInstance** self, void** native, bool recordMissed) {
    const RValue callee = VM_Load<RValue>(sp), thisValue = VM_Load<RValue>(sp + 16);
    if (JS_Kind(&callee) != VALUE_OBJECT || !callee.pObj) return nullptr;
    const CVariableList* vars = callee.pObj->m_vars;
    const CVariableListNode* byText =
        recordMissed ? vars->FindByName(JS_NameRecord(kJS_CallScript)->m_thing, kJS_CallScript.hash) : nullptr;
    const RValue* script = recordMissed ? (byText ? &byText->value : nullptr) : JS_FindOwnNodeIn(vars, kJS_CallScript);
    // As CallValue looks: "[[Call_Cpp]]" only where no script is.
    if (!script || JS_Kind(script) != VALUE_PTR || !script->ptr) {
        const RValue* routine = JS_FindOwnNodeIn(vars, kJS_CallCpp);
        if (routine && JS_Kind(routine) == VALUE_PTR) *native = routine->ptr;
        return nullptr;
    }
    if (JS_Kind(&thisValue) != VALUE_OBJECT || !thisValue.pObj) return nullptr;
    auto* code = static_cast<CCode*>(script->ptr);
    if (!JS_CodeNeedsNoCallObjects(code)) return nullptr;
    *self = JS_AsInstance(thisValue.pObj);
    return code;
}

}  // namespace

// The common case first, with no call on its way: a method on an object
// whose "[[Call_Script]]" node shares the name's record and whose plan is
// worked out. Everything else takes the full look-up.
CCode* JS_PlainScriptCall(const uint8_t* sp, CInstance** self, void** native) {
    const RValue callee = VM_Load<RValue>(sp), thisValue = VM_Load<RValue>(sp + 16);
    const RefCountedString* record = g_JS_NameRecords[kJS_CallScript.id];
    bool recordMissed = false;
    if (JS_IsObject(&callee) && callee.pObj->m_vars && record) {
        const CVariableList* vars = callee.pObj->m_vars;
        const CVariableListNode* n = vars->FindByRecord(record, kJS_CallScript.hash);
        recordMissed = !n;
        // No node carries the hash: no script, so a native routine's node of the record answers.
        const RefCountedString* routine = g_JS_NameRecords[kJS_CallCpp.id];
        if (!n && routine && !vars->MayHoldName(kJS_CallScript.hash)) {
            const CVariableListNode* r = vars->FindByRecord(routine, kJS_CallCpp.hash);
            if (r && JS_Kind(&r->value) == VALUE_PTR) {
                *native = r->value.ptr;
                return nullptr;
            }
        }
        if (n && JS_Kind(&n->value) == VALUE_PTR && n->value.ptr) {
            auto* code = static_cast<CCode*>(n->value.ptr);
            const VMBuffer* buffer = code->m_code;
            const int8_t plan = buffer && buffer->m_words ? buffer->m_callObjectsHidden : -1;
            if (plan >= 0 && JS_IsObject(&thisValue) && NeedsNoCallObjects(plan)) {
                *self = JS_AsInstance(thisValue.pObj);
                return code;
            }
        }
    }
    return PlainScriptCall(sp, self, native, recordMissed);
}

void JS_FreeCallLocals(ZZObjectBase* locals, int32_t given) {
    // Something reached the locals: they, their arguments object and a
    // wrapper the level held stay for the collector.
    JS_FreeLevelWrapper(locals, given != kLocalsGivenReached);
    if (given == kLocalsGivenReached) return;
    // Holders first: each is freed before what it holds.
    const RValue& slot = locals->GetSlotRef(0);
    ZZObjectBase* arguments = given == kLocalsGivenOwn && JS_IsObject(&slot) ? slot.pObj : nullptr;
    ZZObjectBase* store = arguments ? JS_ElementStore(arguments) : nullptr;
    ZZObjectBase::Free(locals);
    if (arguments) ZZObjectBase::Free(arguments);
    if (store) ZZObjectBase::Free(store);
}

ZZObjectBase* JS_NewCallLocals(ZZObjectBase* function, CCode* code) {
    ZZObjectBase* locals = Object_NewWithSlots(std::max(code->m_locals, 1));
    const RValue* scope = JS_FindOwnNode(function, kJS_Scope);
    if (scope && JS_IsObject(scope)) locals->m_pOuter = scope->pObj;
    return locals;
}

namespace {

// A native routine that native code calls: past a run's deadline none
// starts, and its return is a check, as for a builtin the interpreter calls.
void CallNative(void* native, RValue* result, ZZObjectBase* self, int argc, RValue* args) {
    if (VM_RunMustStop()) return;
    CInstance* instance = JS_AsInstance(self);
    CInstance* other = instance;
    if (self && !self->m_isInstance) JS_InstanceSelves(native, &instance, &other);
    reinterpret_cast<BuiltinFunction>(native)(result, instance, other, argc, args);
    if (VM_RunDeadline != 0) VM_RunStopped();
}

}  // namespace

void JS_InstanceSelves(const void* routine, CInstance** self, CInstance** other) {
    if (!Function_NeedsInstance(routine)) return;
    if (*self && !JS_AsObject(*self)->m_isInstance) *self = nullptr;
    if (*other && !JS_AsObject(*other)->m_isInstance) *other = nullptr;
}

CInstance* JS_InstanceOrNull(ZZObjectBase* object) { return object && object->m_isInstance ? JS_AsInstance(object) : nullptr; }

int JS_CallFunctionObject(ZZObjectBase* self, RValue* result, ZZObjectBase* function, int argc, RValue* args) {
    bool present = false;
    void* script = OwnPointer(function, kJS_CallScript, &present);
    if (present && script) {
        CallScript(self, result, function, script, argc, args);
    } else if (void* native = OwnPointer(function, kJS_CallCpp)) {
        JS_NoteNativeThis(self, native);
        CallNative(native, result, self, argc, args);
    }
    return JS_Unwinding() ? 2 : 0;
}

int JS_CallFunctionValue(ZZObjectBase* self, RValue* result, RValue* function, int argc, RValue* args) {
    if (!JS_IsObject(function)) return 1;
    return JS_CallFunctionObject(self, result, function->pObj, argc, args);
}

void JS_CallGetter(ZZObjectBase* self, RValue* result, RValue* accessor) {
    if (!JS_IsAccessorRecord(accessor)) return;
    ZZObjectBase* getter = AccessorHalf(accessor, 0);
    RValue_Free(result);
    *result = JS_Undefined();
    if (!getter) return;
    if (void* script = OwnPointer(getter, kJS_CallScript)) {
        CallScript(self, result, getter, script, 0, nullptr);
    } else if (void* native = OwnPointer(getter, kJS_CallCpp)) {
        JS_NoteNativeThis(self, native);
        CallNative(native, result, self, 0, nullptr);
    } else if (void* variable = OwnPointer(getter, kJS_CallCppBuiltin)) {
        JS_NoteThisHanded(self);
        reinterpret_cast<BuiltinVariableGetter>(variable)(JS_InstanceOrNull(self), 0, result);
    }
}

void JS_CallSetter(ZZObjectBase* self, RValue* value, RValue* accessor) {
    ZZObjectBase* setter = AccessorHalf(accessor, 1);
    if (!setter) return;
    RValue scratch = JS_Undefined();
    if (void* script = OwnPointer(setter, kJS_CallScript)) {
        CallScript(self, &scratch, setter, script, 1, value);
    } else if (void* native = OwnPointer(setter, kJS_CallCpp)) {
        JS_NoteNativeThis(self, native);
        CallNative(native, &scratch, self, 1, value);
    } else if (void* variable = OwnPointer(setter, kJS_CallCppBuiltin)) {
        JS_NoteThisHanded(self);
        reinterpret_cast<BuiltinVariableSetter>(variable)(JS_InstanceOrNull(self), 0, value);
    }
    RValue_Free(&scratch);
}

void JS_CreateArgumentsObject(RValue* result, ZZObjectBase* callee, int argc, RValue* args, bool strict) {
    JS_NewPlainObject(result);
    ZZObjectBase* o = result->pObj;
    if (!o) return;
    o->AddBool("[[Extensible]]", true, 0);
    o->AddPtr("[[GetOwnProperty]]", reinterpret_cast<void*>(JS_Arguments_GetOwnProperty), 0);
    o->AddString("[[Class]]", "Arguments", 0);
    o->AddInt("length", argc, JS_WRITABLE | JS_CONFIGURABLE);
    double length = 0;
    if (callee) {
        RValue l = JS_Unset();
        JS_GetProperty(callee, &l, "length");
        RValue n = JS_Undefined();
        if (JS_Kind(&l) != VALUE_UNSET && F_JS_ToNumber(&n, &l) == 0 && JS_Kind(&n) == VALUE_REAL && std::isfinite(n.val))
            length = std::round(n.val);
        RValue_Free(&l);
    }
    const int count = std::max(argc, int(std::clamp(length, 0.0, 65535.0)));
    ZZObjectBase* store = JS_NewElementStore(count);
    for (int i = 0; i < argc; ++i) {
        RValue_Assign(&JS_Element(store, i), &args[i]);
        JS_Element(store, i).flags = JS_ENUMERABLE | JS_CONFIGURABLE | JS_WRITABLE;
    }
    JS_SetObject(&o->GetSlotRef(1), store);
    if (!strict && callee) {
        RValue desc = JS_Unset();
        JS_SetObject(&desc, callee, JS_WRITABLE | JS_CONFIGURABLE);
        JS_DefineOwnProperty(o, "callee", &desc, false);
    }
}

void JS_Arguments_GetOwnProperty(ZZObjectBase* o, RValue* out, const char* name) {
    uint32_t index;
    ZZObjectBase* store = JS_ElementStore(o);
    if (JS_ArrayIndexName(name, &index) && store && index < uint32_t(JS_ElementCount(store))) {
        RValue_Free(out);
        *out = JS_Unset();
        RValue_Assign(out, &JS_Element(store, int(index)));
        return;
    }
    JS_DefaultGetOwnProperty(o, out, name);
}

int JS_Function_HasInstance(ZZObjectBase* function, RValue* value) {
    if (!JS_IsObject(value)) return 0;
    const RValue& prototype = function->GetSlotRef(0);
    if (!JS_IsObject(&prototype)) return 2;
    int steps = 0;
    for (ZZObjectBase* o = JS_Prototype(value->pObj); o && steps < 100000; o = JS_Prototype(o), ++steps) {
        if (o == prototype.pObj) return 1;
    }
    return 0;
}

void JS_FunctionPrototype_Call(RValue* result, CInstance*, CInstance*, int, RValue*) { RValue_SetUndefined(result); }
void JS_EmptyNative(RValue*, CInstance*, CInstance*, int, RValue*) {}

void JS_ScriptFunction_Construct(RValue* result, CInstance* functionObject, CInstance*, int argc, RValue* args) {
    ZZObjectBase* function = JS_AsObject(functionObject);
    RValue made = JS_Unset();
    JS_NewPlainObject(&made);
    ZZObjectBase* n = made.pObj;
    ZZObjectBase* prototype = nullptr;
    if (function) {
        const RValue& slot = function->GetSlotRef(0);
        if (JS_IsObject(&slot)) prototype = slot.pObj;
    }
    JS_SetPrototype(n, prototype);
    if (function && OwnPointer(function, kJS_CallScript)) {
        RValue scratch = JS_Undefined();
        JS_CallFunctionObject(n, &scratch, function, argc, args);
        RValue_Free(&scratch);
    }
    RValue_Free(result);
    *result = made;
}

void F_JS_ScriptRef(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    const int32_t index = (argc > 0 ? ZZGI32(args, 0) : -1) - kScriptIndexBase;
    const VMHooks& hooks = VM_Hooks();
    if (!hooks.scriptExists || !hooks.scriptExists(index)) return;
    CCode* code = hooks.scriptCode ? hooks.scriptCode(index) : nullptr;
    JS_NewPlainObject(result);
    ZZObjectBase* f = result->pObj;
    if (!f) return;
    JS_Runtime& r = JS_Holders();
    JS_SetPrototype(f, r.functionPrototype);
    f->AddString("[[Class]]", "Function", 0);
    f->AddBool("[[Extensible]]", true, 0);
    ZZObjectBase* scope = nullptr;
    if (VMFrame* frame = VM_CurrentFrame) {
        // The function keeps the level's locals: the collector, not the
        // level's end, frees them now.
        if ((scope = VM_Locals(frame))) VM_KeepLocals(frame);
    }
    RValue scopeValue = JS_Unset();
    if (scope) JS_SetObject(&scopeValue, scope);
    // The code object the interpreter runs stands for the script.
    const JS_InternalValue internals[] = {
        {&kJS_CallCpp, JS_PtrValue(nullptr)},
        {&kJS_HasInstance, JS_PtrValue(reinterpret_cast<void*>(JS_Function_HasInstance))},
        {&kJS_Scope, scopeValue},
        {&kJS_FormalParameters, JS_PtrValue(nullptr)},
        {&kJS_Code, JS_PtrValue(code)},
        {&kJS_CallScript, JS_PtrValue(code)},
    };
    if (scope) {
        JS_AddNewInternals(f, internals, 6);
    } else {
        JS_AddNewInternals(f, internals, 2);
        JS_AddNewInternals(f, internals + 3, 3);
    }
    f->AddInt("length", code ? code->m_second : 0, 0);
    const JS_InternalValue construct = {&kJS_Construct, JS_PtrValue(reinterpret_cast<void*>(JS_ScriptFunction_Construct))};
    JS_AddNewInternals(f, &construct, 1);
    RValue prototype = JS_Unset();
    JS_NewPlainObject(&prototype);
    prototype.pObj->AddObject("constructor", f, JS_WRITABLE | JS_CONFIGURABLE);
    JS_SetObject(&f->GetSlotRef(0), prototype.pObj, JS_WRITABLE | JS_CONFIGURABLE);
}

void F_JS_New(RValue* result, CInstance*, CInstance* other, int argc, RValue* args) {
    RValue missing = JS_Unset();
    RValue* constructor = argc > 0 ? &args[0] : &missing;
    if (JS_Kind(constructor) == VALUE_UNSET) {
        JS_ThrowReferenceError("Trying to find a constructor which does not exist");
        return;
    }
    if (!JS_IsObject(constructor)) {
        JS_ThrowTypeError("Trying to construct something which isn't an object");
        return;
    }
    if (void* construct = OwnPointer(constructor->pObj, kJS_Construct)) {
        reinterpret_cast<BuiltinFunction>(construct)(result, JS_AsInstance(constructor->pObj), other, argc - 1, args + 1);
        return;
    }
    JS_ThrowTypeError("Trying to construct something that isn't a function");
}

void F_JS_InstanceOf(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    JS_SetBool(result, false);
    RValue missing = JS_Unset();
    RValue* right = argc > 0 ? &args[0] : &missing;
    RValue* left = argc > 1 ? &args[1] : &missing;
    if (JS_Kind(left) == VALUE_UNSET) return JS_ThrowReferenceError("lhs of instanceof does not exist");
    if (JS_Kind(right) == VALUE_UNSET) return JS_ThrowReferenceError("rhs of instanceof does not exist");
    if (!JS_IsObject(right)) return JS_ThrowTypeError("Trying to look for instances of something which isn't an object");
    RValue method = JS_Unset();
    JS_GetProperty(right->pObj, &method, "[[HasInstance]]");
    if (JS_Kind(&method) != VALUE_PTR) {
        RValue_Free(&method);
        return JS_ThrowTypeError("Trying to find instances of something which isn't a function (2)");
    }
    if (!method.ptr) return JS_ThrowTypeError("Trying to find instances of something which isn't a function (1)");
    const int answer = reinterpret_cast<JS_HasInstanceMethod>(method.ptr)(right->pObj, left);
    if (answer == 2) return JS_ThrowTypeError("Left-hand side of instanceof is not an object");
    JS_SetBool(result, answer == 1);
}
