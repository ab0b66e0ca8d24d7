// The seven error classes, error objects, their toString, and the routines
// through which native code throws a TypeError, SyntaxError, RangeError or
// ReferenceError.
#include <cstdio>
#include <cstring>

#include "runner/core/argument_getters.h"
#include "runner/object/instance.h"
#include "runner/object/object_base.h"
#include "runner/script_object/script_object.h"
#include "runner/vm/try_state.h"

namespace {

// Creates the error prototypes and constructors, builds error objects from them and throws them
// for native code. A class number picks the name, prototype and constructor alike, so this enum,
// kNames and the table in JS_InitErrors must keep one order. The throw helpers pass through Throw,
// which makes sure the classes exist, builds the object with its message and hands it to
// F_JS_Throw.
enum ErrorClass { kError, kEvalError, kRangeError, kReferenceError, kSyntaxError, kTypeError, kURIError };
const char* const kNames[] = {"Error", "EvalError", "RangeError", "ReferenceError", "SyntaxError", "TypeError", "URIError"};

void Construct(int c, RValue* result, CInstance* self, CInstance* other, int argc, RValue* args) {
    JS_NewErrorObject(kNames[c], JS_Holders().errorPrototypes[c], result, self, other, argc, args);
}

// The classes are made when the runtime starts; a throw before that (script
// objects off) makes them first, so that its report names the error.
void EnsureClasses() {
    // Testing Error alone is enough, because JS_InitErrors makes the seven classes together.
    if (!JS_Holders().errorPrototypes[kError]) JS_InitErrors();
}

// Control can come back here after the throw, so native callers must return at once themselves and
// leave their remaining work undone.
void Throw(int c, const char* message) {
    EnsureClasses();
    RValue text = JS_Unset();
    RValue_SetString(&text, message);
    RValue error = JS_Unset();
    Construct(c, &error, nullptr, nullptr, 1, &text);
    F_JS_Throw(nullptr, nullptr, nullptr, 1, &error);
    RValue_Free(&text);
    RValue_Free(&error);
}

}  // namespace

// The seven constructors: the same whether called or constructed.
#define QB_ERROR_CONSTRUCTOR(Class)                                                                          \
    void JS_##Class##_Construct(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args) { \
        Construct(k##Class, result, self, other, argc, args);                                                \
    }
// The argument is pasted into both the function name and the enum constant, so it must be an
// ErrorClass name without its k.
QB_ERROR_CONSTRUCTOR(Error)
QB_ERROR_CONSTRUCTOR(EvalError)
QB_ERROR_CONSTRUCTOR(RangeError)
QB_ERROR_CONSTRUCTOR(ReferenceError)
QB_ERROR_CONSTRUCTOR(SyntaxError)
QB_ERROR_CONSTRUCTOR(TypeError)
QB_ERROR_CONSTRUCTOR(URIError)
#undef QB_ERROR_CONSTRUCTOR

ZZObjectBase* JS_InitErrorClass(const char* className, BuiltinFunction construct, ZZObjectBase** prototypeOut,
                                ZZObjectBase* parent) {
    RValue v = JS_Unset();
    JS_NewPlainObject(&v);
    ZZObjectBase* prototype = v.pObj;
    *prototypeOut = prototype;
    ZZObjectBase* constructor = JS_NewNativeFunctionObject(construct, 0, false);
    // The same routine serves a plain call and construction, so both give a new error object.
    constructor->AddPtr("[[Construct]]", reinterpret_cast<void*>(construct), 0);
    JS_SetObject(&constructor->GetSlotRef(0), prototype, JS_WRITABLE | JS_CONFIGURABLE);
    prototype->AddString("[[Class]]", "Error", 0);
    // Error itself has no parent. If there is no object prototype yet either, an explicit null
    // ends its prototype chain.
    if (parent) {
        prototype->AddObject("[[Prototype]]", parent, 0);
    } else if (!JS_Holders().objectPrototype) {
        prototype->AddNull("[[Prototype]]", 0);
    }
    prototype->AddBool("[[Extensible]]", true, 0);
    prototype->AddString("name", className, 0);
    // Defaults for lookups that reach the prototype; error objects built by JS_NewErrorObject
    // carry their own "name" and "message".
    prototype->AddString("message", "", 0);
    prototype->AddObject("toString", JS_NewNativeFunctionObject(JS_Error_prototype_toString, 0, false), 0);
    prototype->AddObject("constructor", constructor, 0);
    // The global object shows them only while script objects are on.
    if (g_pGlobal && ScriptObjects_Enabled()) g_pGlobal->AddObject(className, constructor, 0);
    return constructor;
}

void JS_InitErrors() {
    static const BuiltinFunction kConstructors[] = {
        JS_Error_Construct,       JS_EvalError_Construct, JS_RangeError_Construct, JS_ReferenceError_Construct,
        JS_SyntaxError_Construct, JS_TypeError_Construct, JS_URIError_Construct};
    JS_Runtime& r = JS_Holders();
    for (int c = kError; c <= kURIError; ++c) {
        // Error has number 0 and is made in the first pass, so its prototype is ready as the
        // parent of the other six.
        ZZObjectBase* parent = c == kError ? nullptr : r.errorPrototypes[kError];
        r.errorConstructors[c] = JS_InitErrorClass(kNames[c], kConstructors[c], &r.errorPrototypes[c], parent);
    }
}

void JS_NewErrorObject(const char* className, ZZObjectBase* prototype, RValue* out, CInstance*, CInstance*, int argc,
                       RValue* args) {
    RValue message = JS_Unset();
    if (argc > 0) {
        // An object is not turned into text here, unlike other arguments, which go through ZZGS.
        if (JS_Kind(&args[0]) == VALUE_OBJECT) {
            RValue_SetString(&message, nullptr);
        } else {
            RValue_SetString(&message, ZZGS(args, 0));
        }
    } else {
        RValue_SetString(&message, "");
    }
    // Built in a local and moved to out as the last step, so out keeps its old value while the
    // arguments are read. The final assignment hands the reference over, which is why made is not
    // freed.
    RValue made = JS_Unset();
    JS_NewPlainObject(&made);
    ZZObjectBase* o = made.pObj;
    JS_SetPrototype(o, prototype);
    o->AddString("[[Class]]", "Error", 0);
    o->AddBool("[[Extensible]]", true, 0);
    o->AddRValue("message", &message, 0);
    o->AddString("name", className, 0);
    // Slot 0 gets a fresh object whose "constructor" is the error itself, so the two refer to each
    // other.
    RValue slot0 = JS_Unset();
    JS_NewPlainObject(&slot0);
    slot0.pObj->AddObject("constructor", o, JS_WRITABLE | JS_CONFIGURABLE);
    JS_SetObject(&o->GetSlotRef(0), slot0.pObj, JS_WRITABLE | JS_CONFIGURABLE);
    RValue_Free(&message);
    RValue_Free(out);
    *out = made;
}

void JS_Error_prototype_toString(RValue* result, CInstance* self, CInstance*, int, RValue*) {
    ZZObjectBase* o = JS_AsObject(self);
    if (!o || !JS_HasClass(o, "Error")) {
        JS_ThrowTypeError("NoMessage");
        return;
    }
    RValue texts[2] = {JS_Unset(), JS_Unset()};
    const char* names[2] = {"name", "message"};
    for (int i = 0; i < 2; ++i) {
        RValue v = JS_Unset();
        JS_Get(o, &v, names[i]);
        // A property that was not found is converted as undefined.
        if (JS_Kind(&v) == VALUE_UNSET) v = JS_Undefined();
        const int status = F_JS_ToString(&texts[i], &v);
        RValue_Free(&v);
        // Status 2 gives up with result untouched. If "name" failed, the second text is still
        // unset, and both are freed alike.
        if (status == 2) {
            RValue_Free(&texts[0]);
            RValue_Free(&texts[1]);
            return;
        }
    }
    const char* name = RValue_GetStringText(&texts[0]);
    const char* message = RValue_GetStringText(&texts[1]);
    name = name ? name : "";
    message = message ? message : "";
    // The colon appears only between two non-empty parts: "TypeError" and "bad" give "TypeError:
    // bad", while an empty message leaves just the name.
    std::string text = !*name ? message : !*message ? name : std::string(name) + ": " + message;
    RValue_SetString(result, text.c_str());
    // Freed last, because name and message point to text held by these values until the joined
    // string is made.
    RValue_Free(&texts[0]);
    RValue_Free(&texts[1]);
}

void JS_ThrowTypeError(const char* message) { Throw(kTypeError, message); }
void JS_ThrowSyntaxError(const char* message) { Throw(kSyntaxError, message); }
void JS_ThrowRangeError(const char* message) { Throw(kRangeError, message); }
void JS_ThrowReferenceError(const char* message) { Throw(kReferenceError, message); }

// True means a TypeError has been thrown and the caller must give up its write; false means
// nothing happened.
bool JS_RefuseInternalName(const char* name) {
    if (!JS_IsInternalName(name)) return false;
    char message[128];
    // The name is cut at 64 bytes, so with the 35 characters before it and the final zero the
    // message takes at most 100 of the 128 bytes.
    std::snprintf(message, sizeof message, "Cannot write the internal property %.64s", name);
    JS_ThrowTypeError(message);
    return true;
}
