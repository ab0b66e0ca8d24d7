// The JSON object: parse builds plain objects from a JSON object text
// through json-c's tokenizer; stringify writes one level of an object's own
// enumerable properties through the runner's value encoder.
#include <json-c/json.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "runner/core/memory_budget.h"
#include "runner/library/json.h"
#include "runner/object/object_base.h"
#include "runner/script_object/script_object.h"
#include "runner/vm/work_poll.h"

namespace {

constexpr uint32_t kMemberAttributes = JS_ENUMERABLE | JS_CONFIGURABLE | JS_WRITABLE;

}  // namespace

void JS_JSON_ToObject(json_object* json, RValue* result) {
    JS_NewPlainObject(result);
    ZZObjectBase* o = result->pObj;
    if (!o) return;
    json_object_object_foreach(json, name, member) {
        // A member of an internal name would set the object's prototype,
        // class or call routine: it is left out like a null.
        if (JS_IsInternalName(name)) continue;
        RValue v = JS_Undefined();
        switch (json_object_get_type(member)) {
            case json_type_null: continue;
            case json_type_object: JS_JSON_ToObject(member, &v); break;
            case json_type_array: RValue_SetReal(&v, 0.0); break;
            default: Json_DecodeValue(member, &v); break;
        }
        o->AddRValue(name, &v, kMemberAttributes);
        RValue_Free(&v);
    }
}

void JS_JSON_parse(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue undefined = JS_Undefined(), text = JS_Unset();
    const int status = F_JS_ToString(&text, argc > 0 ? &args[0] : &undefined);
    if (status == 2 || JS_Unwinding()) return RValue_Free(&text);
    if (status != 0 || JS_Kind(&text) != VALUE_STRING) {
        RValue_Free(&text);
        return JS_ThrowTypeError("Could not convert JSON.parse argument to string before parsing");
    }
    const char* chars = RValue_GetStringText(&text);
    const size_t length = std::strlen(chars ? chars : "");
    json_tokener* tokener = json_tokener_new();
    json_object* json = json_tokener_parse_ex(tokener, chars ? chars : "", int(length));
    const size_t end = json_tokener_get_parse_end(tokener);
    const bool failed = json_tokener_get_error(tokener) != json_tokener_success;
    json_tokener_free(tokener);
    RValue_Free(&text);
    if (end < length) {
        Json_Release(json);
        char message[128];
        std::snprintf(message, sizeof message, "JSON.parse - unexpected non-whitespace character at pos %d of input",
                      int(end));
        return JS_ThrowSyntaxError(message);
    }
    // Only an object converts: any other top-level value is refused too.
    if (failed || json_object_get_type(json) != json_type_object) {
        Json_Release(json);
        return JS_ThrowSyntaxError("JSON.parse - error parsing input data");
    }
    JS_JSON_ToObject(json, result);
    Json_Release(json);
}

void JS_JSON_stringify(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    // Only an object has a form here: anything else gives undefined.
    if (argc < 1 || !JS_IsObject(&args[0])) {
        RValue_Free(result);
        *result = JS_Undefined();
        return;
    }
    ZZObjectBase* o = args[0].pObj;
    json_object* json = json_object_new_object();
    JS_PropertyIterator it;
    JS_PropertyIteratorInit(&it, o, JS_ENUMERABLE);
    RValue name = JS_Unset(), value = JS_Unset();
    // A run with a deadline or a memory budget (a watch) stops the text
    // unmade: the members are read against both.
    VM_WorkPoll poll;
    bool stopped = false;
    // Each value read as [[Get]] reads it: a getter-backed property gives
    // the getter's value; a getter's exception ends the text unmade.
    while (!stopped && JS_PropertyIteratorNext(&it, &name)) {
        const char* key = RValue_GetStringText(&name);
        JS_Get(o, &value, key ? key : "");
        if (JS_Unwinding()) break;
        json_object_object_add(json, key ? key : "", Json_EncodeValue(&value));
        stopped = poll.Stop() || MemoryBudget::Refused() || VM_DeadlinePassed();
    }
    RValue_Free(&name);
    RValue_Free(&value);
    if (JS_Unwinding() || stopped) return Json_Release(json);
    std::string text;
    const bool printed = Json_PrintText(json, &text);
    Json_Release(json);
    if (printed && MemoryBudget::Allow(uint64_t{text.size()} + 1)) RValue_SetString(result, text.c_str());
}

void JS_InitJSON() {
    RValue v = JS_Unset();
    JS_NewPlainObject(&v);
    v.pObj->AddObject("parse", JS_NewNativeFunctionObject(JS_JSON_parse, 0, false), JS_WRITABLE | JS_CONFIGURABLE);
    v.pObj->AddObject("stringify", JS_NewNativeFunctionObject(JS_JSON_stringify, 0, false),
                      JS_WRITABLE | JS_CONFIGURABLE);
    if (g_pGlobal) g_pGlobal->AddObject("JSON", v.pObj, 0);
}
