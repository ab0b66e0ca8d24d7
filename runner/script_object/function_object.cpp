// The Function prototype with toString, call, apply and bind, and the
// Function constructor, which calling or constructing leaves as it was.
#include <cstdio>
#include <optional>

#include "runner/core/memory_manager.h"
#include "runner/object/object_base.h"
#include "runner/script_object/script_object.h"

namespace {

bool HasOwnCall(ZZObjectBase* f) {
    return f && JS_ObjectIsCallable(f);
}

// The this value of call and apply: an object as it is, a primitive as its
// wrapper for the call (in *made), anything else (undefined, null, none)
// the global object.
ZZObjectBase* ThisValue(int argc, RValue* args, std::optional<JS_AccessWrapper>* made) {
    if (argc < 1) return JS_GlobalScope();
    if (JS_IsObject(&args[0])) return args[0].pObj;
    if (JS_IsPrimitive(&args[0])) {
        made->emplace(&args[0]);
        if (ZZObjectBase* wrapper = (*made)->object()) return wrapper;
    }
    return JS_GlobalScope();
}

// The argument block of apply: one value per index below "length", in one
// block of the memory manager.
constexpr uint64_t kMaxBlockValues = MemoryManager::kLargestBlock / sizeof(RValue);

}  // namespace

void JS_Function_prototype_toString(RValue* result, CInstance* self, CInstance*, int, RValue*) {
    if (!JS_HasClass(JS_AsObject(self), "Function")) return JS_ThrowTypeError("NoMessage");
    RValue_SetString(result, "function () {}");
}

void JS_Function_prototype_call(RValue* result, CInstance* self, CInstance*, int argc, RValue* args) {
    ZZObjectBase* f = JS_AsObject(self);
    if (!HasOwnCall(f)) return JS_ThrowTypeError("Using Function.prototype.call on a non-callable object");
    std::optional<JS_AccessWrapper> made;
    ZZObjectBase* thisObject = ThisValue(argc, args, &made);
    JS_CallFunctionObject(thisObject, result, f, argc > 0 ? argc - 1 : 0, argc > 1 ? args + 1 : nullptr);
    if (made) made->End(result);
}

void JS_Function_prototype_apply(RValue* result, CInstance* self, CInstance*, int argc, RValue* args) {
    ZZObjectBase* f = JS_AsObject(self);
    if (!HasOwnCall(f)) return JS_ThrowTypeError("Using Function.prototype.apply on a non-callable object");
    std::optional<JS_AccessWrapper> made;
    ZZObjectBase* thisObject = ThisValue(argc, args, &made);
    const uint32_t kind = argc > 1 ? JS_Kind(&args[1]) : VALUE_UNDEFINED;
    if (kind == VALUE_UNDEFINED || kind == VALUE_NULL) {
        JS_CallFunctionObject(thisObject, result, f, 0, nullptr);
        if (made) made->End(result);
        return;
    }
    if (!JS_IsObject(&args[1])) return JS_ThrowTypeError("Second argument to Function.prototype.apply is not an object");
    ZZObjectBase* list = args[1].pObj;
    RValue length = JS_Unset(), count = JS_Unset();
    JS_Get(list, &length, "length");
    if (JS_Unwinding()) return RValue_Free(&length);
    if (JS_Kind(&length) == VALUE_UNSET) length = JS_Undefined();
    const int status = F_JS_ToUint32(&count, &length);
    RValue_Free(&length);
    if (status != 0) return;
    const uint64_t n = uint64_t(count.val);
    // A "length" whose block the memory manager would refuse is refused
    // before anything is allocated.
    if (n > kMaxBlockValues) return JS_ThrowRangeError("NoMessage");
    auto* block = static_cast<RValue*>(QB_ALLOC(size_t(n) * sizeof(RValue), true));
    uint64_t read = 0;
    // A later element's getter, or a native callee, may collect while the
    // block alone holds the values read (the rest are zero: reals).
    const GCHeldValues held(block, int(n));
    for (; read < n; ++read) {
        char name[32];
        std::snprintf(name, sizeof name, "%d", int(read));
        block[read] = JS_Unset();
        JS_Get(list, &block[read], name);
        if (JS_Unwinding()) {
            ++read;
            break;
        }
        if (JS_Kind(&block[read]) == VALUE_UNSET) block[read] = JS_Undefined();
    }
    if (!JS_Unwinding()) JS_CallFunctionObject(thisObject, result, f, int(n), block);
    for (uint64_t i = 0; i < read; ++i) RValue_Free(&block[i]);
    QB_FREE(block);
    if (made) made->End(result);
}

void JS_InitFunction() {
    JS_Runtime& r = JS_Holders();
    RValue v = JS_Unset();
    JS_NewPlainObject(&v);
    ZZObjectBase* prototype = v.pObj;
    // Recorded first: the members made below take it as their prototype.
    r.functionPrototype = prototype;
    prototype->AddString("[[Class]]", "[[Function]]", 0);
    prototype->AddBool("[[Extensible]]", true, 0);
    const struct {
        const char* name;
        int32_t length;
        BuiltinFunction routine;
    } members[] = {
        {"toString", 0, JS_Function_prototype_toString},
        {"apply", 1, JS_Function_prototype_apply},
        {"call", 1, JS_Function_prototype_call},
        {"bind", 0, JS_UnimplementedFunction},
    };
    for (const auto& m : members) {
        prototype->AddObject(m.name, JS_NewNativeFunctionObject(m.routine, m.length, false), JS_WRITABLE | JS_CONFIGURABLE);
    }
    prototype->AddPtr("[[Call_Cpp]]", reinterpret_cast<void*>(JS_FunctionPrototype_Call), 0);
    prototype->AddInt("length", 0, 0);

    ZZObjectBase* constructor = RValue_NewObject(&v);
    JS_SetPrototype(constructor, prototype);
    constructor->AddString("[[Class]]", "Function", 0);
    constructor->AddBool("[[Extensible]]", true, 0);
    constructor->AddPtr("[[Call_Cpp]]", reinterpret_cast<void*>(JS_EmptyNative), 0);
    constructor->AddPtr("[[HasInstance]]", reinterpret_cast<void*>(JS_Function_HasInstance), 0);
    constructor->AddInt("length", 0, 0);
    constructor->AddPtr("[[Construct]]", reinterpret_cast<void*>(JS_EmptyNative), 0);
    prototype->AddObject("constructor", constructor, 0);
    JS_SetObject(&constructor->GetSlotRef(0), prototype, JS_WRITABLE | JS_CONFIGURABLE);
    if (g_pGlobal) g_pGlobal->AddObject("Function", constructor, 0);
}
