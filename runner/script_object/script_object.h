// Script objects: ECMAScript objects on the object base. A property is one
// value of the object's variable list (or of the numbered slot its name
// names), its attribute bits (1 enumerable, 2 configurable, 4 writable) in
// the value's flags word; internal properties are names beginning with "[[";
// an accessor property holds an accessor record (an object of slot kind 11,
// its kind word: getter in slot 0, setter in slot 1, each a function object
// referred to with kind 11).
//
// Result codes: 0 done; 1 not possible, no exception (the caller raises its
// own); 2 an exception is travelling to its handler: stop and pass 2 on.
#pragma once

#include <cstdint>
#include <unordered_set>
#include <vector>

#include "runner/core/crc32.h"
#include "runner/core/function_registry.h"
#include "runner/core/js_number.h"
#include "runner/core/value.h"
#include "runner/core/variable_list.h"
#include "runner/core/variables.h"

class ZZObjectBase;
class CCode;

constexpr uint32_t JS_ENUMERABLE = 1, JS_CONFIGURABLE = 2, JS_WRITABLE = 4;

// Internal methods.
using JS_GetOwnPropertyMethod = void (*)(ZZObjectBase* object, RValue* out, const char* name);
using JS_DefineOwnPropertyMethod = int (*)(ZZObjectBase* object, const char* name, RValue* descriptor, bool throwFlag);
using JS_DeleteMethod = void (*)(ZZObjectBase* object, RValue* out, const char* name, bool throwFlag);
using JS_HasInstanceMethod = int (*)(ZZObjectBase* function, RValue* value);

// The runtime's holders: objects made once at the runtime's start.
struct JS_Runtime {
    ZZObjectBase* objectPrototype = nullptr;
    ZZObjectBase* functionPrototype = nullptr;
    ZZObjectBase* arrayPrototype = nullptr;
    ZZObjectBase* stringPrototype = nullptr;
    ZZObjectBase* numberPrototype = nullptr;
    ZZObjectBase* booleanPrototype = nullptr;
    ZZObjectBase* regExpPrototype = nullptr;
    ZZObjectBase* datePrototype = nullptr;
    ZZObjectBase* engineGlobals = nullptr;  // "qb"
    ZZObjectBase* errorPrototypes[7] = {};  // Error, EvalError, RangeError, ReferenceError, SyntaxError, TypeError, URIError
    ZZObjectBase* errorConstructors[7] = {};
    // One accessor record serves every Array's "length", and one per builtin
    // variable every instance: an own accessor is only ever read through its
    // getter and written through its setter, with the object as this.
    ZZObjectBase* arrayLength = nullptr;
    std::vector<ZZObjectBase*> instanceAccessors;  // by builtin-variable index; null until first made
};
JS_Runtime& JS_Holders();
// Forgets the holders and deletes the for-in iterators still live (a new
// game, tests).
void JS_ResetRuntime();
// Fills the interpreter's and the value code's hooks; once at start-up.
void JS_InstallHooks();

// Values.
inline uint32_t JS_Kind(const RValue* v) { return v->kind & MASK_KIND_RVALUE; }
inline bool JS_IsObject(const RValue* v) { return JS_Kind(v) == VALUE_OBJECT && v->pObj; }
inline RValue JS_Unset() {
    RValue v;
    v.v64 = 0, v.flags = 0, v.kind = VALUE_UNSET;
    return v;
}
inline RValue JS_Undefined() {
    RValue v;
    v.v64 = 0, v.flags = 0, v.kind = VALUE_UNDEFINED;
    return v;
}
void JS_SetObject(RValue* v, ZZObjectBase* object, uint32_t flags = 0);
void JS_SetBool(RValue* v, bool b);
// A value an accessor record is.
bool JS_IsAccessorRecord(const RValue* v);
ZZObjectBase* JS_NewAccessorRecord();

// Names the runtime looks up over and over (the internal properties, and
// the texts of the classes), with their hash worked out by the compiler and
// one text record each for the whole run (never freed), which every node
// keyed by the name shares: their lookups hash nothing and their nodes copy
// no text.
struct JS_Name {
    const char* text;
    uint32_t hash;  // CRC32_String(text)
    int32_t id;     // its place among the names
};
#define JS_NAME(text, id) (JS_Name{text, CRC32_Constant(text), id})
inline constexpr JS_Name kJS_Prototype = JS_NAME("[[Prototype]]", 0);
inline constexpr JS_Name kJS_Class = JS_NAME("[[Class]]", 1);
inline constexpr JS_Name kJS_Extensible = JS_NAME("[[Extensible]]", 2);
inline constexpr JS_Name kJS_GetOwnProperty = JS_NAME("[[GetOwnProperty]]", 3);
inline constexpr JS_Name kJS_Delete = JS_NAME("[[Delete]]", 4);
inline constexpr JS_Name kJS_DefineOwnProperty = JS_NAME("[[DefineOwnProperty]]", 5);
inline constexpr JS_Name kJS_CallScript = JS_NAME("[[Call_Script]]", 6);
inline constexpr JS_Name kJS_CallCpp = JS_NAME("[[Call_Cpp]]", 7);
inline constexpr JS_Name kJS_CallCppBuiltin = JS_NAME("[[Call_Cpp_Builtin]]", 8);
inline constexpr JS_Name kJS_Construct = JS_NAME("[[Construct]]", 9);
inline constexpr JS_Name kJS_HasInstance = JS_NAME("[[HasInstance]]", 10);
inline constexpr JS_Name kJS_Scope = JS_NAME("[[Scope]]", 11);
inline constexpr JS_Name kJS_ObjectText = JS_NAME("Object", 12);
inline constexpr JS_Name kJS_FunctionText = JS_NAME("Function", 13);
inline constexpr JS_Name kJS_ArgumentsText = JS_NAME("Arguments", 14);
inline constexpr JS_Name kJS_FormalParameters = JS_NAME("[[FormalParameters]]", 15);
inline constexpr JS_Name kJS_Code = JS_NAME("[[Code]]", 16);
inline constexpr JS_Name kJS_PrimitiveValue = JS_NAME("[[PrimitiveValue]]", 17);
inline constexpr int32_t kJS_NameCount = 18;
// The records, made at first use.
extern RefCountedString* g_JS_NameRecords[kJS_NameCount];
RefCountedString* JS_MakeNameRecord(const JS_Name& name);
inline RefCountedString* JS_NameRecord(const JS_Name& name) {
    RefCountedString* record = g_JS_NameRecords[name.id];
    return record ? record : JS_MakeNameRecord(name);
}
// The value of a list's node of an internal name, or null: JS_FindOwnNode's
// search, in line for the calls that look up their callee's code each time.
// A node keyed by the name's record is found by its pointer; one keyed by
// another record of the text (an adder given the text) by text after that.
inline RValue* JS_FindOwnNodeIn(const CVariableList* vars, const JS_Name& name) {
    if (!vars) return nullptr;
    const RefCountedString* record = JS_NameRecord(name);
    CVariableListNode* n = vars->FindByRecord(record, name.hash);
    if (!n) n = vars->FindByName(record->m_thing, name.hash);
    return n ? &n->value : nullptr;
}

// An internal property for JS_AddNewInternals: its name and its value (a
// string value holds a record the property takes a reference of).
struct JS_InternalValue {
    const JS_Name* name;
    RValue value;
};
// Gives an object internal properties (distinct names) in order, as the
// property adders would one by one; when none of the names is there yet,
// their nodes share the names' records.
void JS_AddNewInternals(ZZObjectBase* object, const JS_InternalValue* items, int count);
// Value makers for it.
inline RValue JS_PtrValue(void* p) {
    RValue v;
    v.ptr = p, v.flags = 0, v.kind = VALUE_PTR;
    return v;
}
inline RValue JS_RealValue(double d) {
    RValue v;
    v.val = d, v.flags = 0, v.kind = VALUE_REAL;
    return v;
}
inline RValue JS_TextValue(const JS_Name& text) {
    RValue v;
    v.pRefString = JS_NameRecord(text), v.flags = 0, v.kind = VALUE_STRING;
    return v;
}
RValue JS_PrototypeValue(ZZObjectBase* prototype);  // the object, or null for none

// Object model.
RValue* JS_FindOwnNode(ZZObjectBase* object, const char* name);  // the named property's value, or null
RValue* JS_FindOwnNode(ZZObjectBase* object, const JS_Name& name);
RValue* JS_FindSlot(ZZObjectBase* object, const char* name);     // the numbered slot of that name when set
int JS_SlotOfName(ZZObjectBase* object, const char* name);       // Variable_FindSlot: -1 when none
ZZObjectBase* JS_Prototype(ZZObjectBase* object);                // "[[Prototype]]" when an object
void JS_SetPrototype(ZZObjectBase* object, ZZObjectBase* prototype);  // null: the null prototype
void* JS_FindInternalMethod(ZZObjectBase* object, const JS_Name& name, bool* found);
bool JS_ObjectIsCallable(ZZObjectBase* object);
bool JS_IsCallable(const RValue* value);
bool JS_HasClass(ZZObjectBase* object, const char* className);
// Numbered slot n as it stands (flat or in the slot map), without making
// it; null when it has none.
RValue* JS_PeekSlot(ZZObjectBase* object, int slot);
// The element store of an Array or Arguments object (slot 1), or null.
ZZObjectBase* JS_ElementStore(ZZObjectBase* object);
ZZObjectBase* JS_NewElementStore(int count);
int JS_ElementCount(ZZObjectBase* store);
RValue& JS_Element(ZZObjectBase* store, int index);
// Array indices: whole numbers 0 .. 2^32 - 2. A name is an index when it is
// an index's own decimal text (no sign, no leading zero); a key (a property
// key value) when it is a number holding an index or such a text. Elements
// of Array and Arguments objects are named only by indices.
constexpr uint32_t kArrayIndexLimit = 4294967294u;
bool JS_ArrayIndexName(const char* name, uint32_t* index);
bool JS_ArrayIndexKey(const RValue* key, uint32_t* index);

// Plain and function objects.
void JS_NewPlainObject(RValue* out, ...);
ZZObjectBase* JS_NewNativeFunctionObject(BuiltinFunction routine, int32_t length, bool constructible);
ZZObjectBase* JS_NewBuiltinFunctionObject(void* accessor, int32_t length);
// Own "[[Extensible]]" written whatever it held (the property writers stop
// at a non-extensible object).
void JS_SetExtensible(ZZObjectBase* object, bool extensible);
// Wrappers ToObject makes of primitives.
void JS_Number_Construct(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_String_Construct(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Boolean_Construct(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);

// Internal property names (longer than two characters, beginning with
// "[["): the runtime's own set-up writes them; script code neither writes
// nor reads them.
// (The variable lists' own test: their filter of plain names relies on it.)
inline bool JS_IsInternalName(const char* name) { return VariableList_IsInternalName(name); }
// A write of that name from script code: true, after the TypeError, when
// the name is internal (the write must not happen).
bool JS_RefuseInternalName(const char* name);

// Property access and definition.
void JS_DefaultGetOwnProperty(ZZObjectBase* object, RValue* out, const char* name);
void JS_GetOwnProperty(ZZObjectBase* object, RValue* out, const char* name);
void JS_GetProperty(ZZObjectBase* object, RValue* out, const char* name);
void JS_Get(ZZObjectBase* object, RValue* out, const char* name);
bool JS_CanPut(ZZObjectBase* object, const char* name);
int JS_DefaultDefineOwnProperty(ZZObjectBase* object, const char* name, RValue* descriptor, bool throwFlag);
// Writes a definition's value with an attribute word under the name.
using JS_DefinitionStore = void (*)(ZZObjectBase* object, const char* name, const RValue* value, uint32_t attributes);
// The steps of the default [[DefineOwnProperty]] over a property that now
// holds `current` (unset: none), each write made by `store`: the same
// refusals for an element kept in a store as for a named property.
int JS_DefineOver(ZZObjectBase* object, const char* name, RValue* current, RValue* descriptor, bool throwFlag,
                  JS_DefinitionStore store);
int JS_DefineOwnProperty(ZZObjectBase* object, const char* name, RValue* descriptor, bool throwFlag);
void JS_DefaultDelete(ZZObjectBase* object, RValue* out, const char* name, bool throwFlag);
// The object's "[[Delete]]" (along the chain), else the default.
void JS_Delete(ZZObjectBase* object, RValue* out, const char* name, bool throwFlag);
int JS_ToPropertyDescriptor(RValue* out, RValue* value);
bool JS_SameValue(const RValue* x, const RValue* y);
bool JS_SameKindEqual(const RValue* x, const RValue* y);
// The element an index key names on an Array object (undefined outside the
// store), or on any other object the property whose key equals the value;
// false when there is none (a key that is no index on an Array included).
// An accessor comes back as its record, as the descriptor routines want it.
bool JS_ArrayGetElement(RValue* array, RValue* index, RValue* out);
// An element as script code takes it: an accessor record in `value` (a copy
// of the element) becomes what its getter answers with the array as this
// (undefined without a getter); anything else stays. False while an
// exception travels.
bool JS_ElementForScript(ZZObjectBase* array, RValue* value);
void JS_ElementPut(ZZObjectBase* object, RValue* descriptor, const char* name);
// [[Put]]; a TypeError "NoMessage" with the throw flag when it may not.
void JS_Put(ZZObjectBase* object, RValue* value, const char* name, bool throwFlag);
// The own property as it is stored: an accessor as its record (no getter
// runs), an element through the object's own "[[GetOwnProperty]]".
void JS_GetOwnPropertyStored(ZZObjectBase* object, RValue* out, const char* name);

// Descriptors and accessors.
// A descriptor object of a stored property; undefined when it is absent.
void JS_FromPropertyDescriptor(RValue* out, const RValue* property);
// An accessor record of a builtin variable's getter and setter (either may be null).
ZZObjectBase* JS_NewAccessorPair(BuiltinVariableGetter getter, BuiltinVariableSetter setter);
// An accessor record of two native routines (either may be null), each of "length" 0.
ZZObjectBase* JS_NewNativeAccessor(BuiltinFunction getter, BuiltinFunction setter);
// A new instance's accessor properties: every builtin variable that is not
// one of the game as a whole (attribute word 1).
void JS_AddInstanceAccessors(CInstance* instance);
// Whether a builtin variable belongs to the game as a whole (byte for byte).
bool Variable_IsBuiltinName(const char* name);

// Arrays: an Array object keeps its elements in the element store of slot 1,
// flat slots whose count is the length; an unset slot is a hole.
void JS_Array_New(RValue* result, int32_t count);
// Stores a copy at index, growing the store; false after the RangeError
// "Unable to resize array" (a slot array larger than the memory manager's
// largest block).
bool JS_ArrayStore_Set(ZZObjectBase* store, uint64_t index, const RValue* value);
// The element write of the define and put paths: an Array and a real index
// go to the store, anything else (or a store that cannot grow) to a named
// property keyed by the index.
void JS_ArraySetElement(RValue* array, RValue* index, RValue* value);
void JS_Array_PutByName(ZZObjectBase* array, RValue* value, const char* name);
void JS_Array_GetOwnProperty(ZZObjectBase* array, RValue* out, const char* name);
int JS_Array_DefineOwnProperty(ZZObjectBase* array, const char* name, RValue* descriptor, bool throwFlag);
void JS_Array_GetLength(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Array_SetLength(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);

// Property iteration: numbered slots from 2, elements, named properties in
// bucket order, then (when following) the prototype chain, where a name is
// yielded only while the root's lookup gives the same value.
class JS_PropertyIterator {
public:
    JS_PropertyIterator() = default;
    ~JS_PropertyIterator();
    JS_PropertyIterator(const JS_PropertyIterator&) = delete;
    JS_PropertyIterator& operator=(const JS_PropertyIterator&) = delete;

    ZZObjectBase* object = nullptr;
    int32_t state = 0;  // 0 numbered slots, 1 elements, 2 named properties, 3 prototype chain
    int32_t index = 0;
    int32_t mask = 0;   // 0: every attribute word
    uint8_t followPrototypes = 0;
    uint8_t includeInternal = 0;
    ZZObjectBase* root = nullptr;
    // The names of the property list, taken when the walk reaches it: a
    // property deleted before its turn is passed over, one added is not seen.
    std::vector<RValue> names;
    size_t nextName = 0;
    // Following prototypes, the walk moves on to each in turn; the objects
    // walked so far end a chain that comes back on itself.
    std::unordered_set<ZZObjectBase*> walked;
    // A for-in loop's wrapper of the plain value it walks, given back at
    // the loop's end; null for an object.
    ZZObjectBase* wrapper = nullptr;
};
void JS_PropertyIteratorInit(JS_PropertyIterator* iterator, ZZObjectBase* object, int32_t mask);
// The next name (a string value the caller releases); with `value`, the
// property as stored, with its attribute word. False at the end.
bool JS_PropertyIteratorNext(JS_PropertyIterator* iterator, RValue* name, RValue* value = nullptr);
bool JS_PropertyIteratorStep(JS_PropertyIterator* iterator, RValue* name, RValue* value);
// The for-in builtins.
void F_JS_ForInIterator(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_JS_ForInIteratorGetNext(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_JS_ForInIteratorDelete(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
int JS_ForInIteratorsLive();
void JS_FreeForInIterators();

// A list of values in the order they were added. Its mode says whether it
// holds a reference to each value: 1 and 3 do (clearing releases them), 2
// and 0 only borrow them (clearing frees the nodes alone).
struct JS_ValueListNode {
    RValue value;
    JS_ValueListNode* next;
};
struct JS_ValueList {
    JS_ValueListNode* head = nullptr;
    JS_ValueListNode* tail = nullptr;
    int32_t count = 0;
    int32_t mode = 1;
};
void JS_ValueList_Add(JS_ValueList* list, const RValue* value);
void JS_ValueList_Clear(JS_ValueList* list);

// The operator builtins that compiled code calls, registered in every run.
void JS_RegisterOperatorFunctions();
void F_JS_Typeof(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);

// The runtime's start: the builders in their order.
void JS_Init();
void JS_InitFunction();
void JS_InitGlobalObject();
void JS_InitObject();
void JS_InitArray();
void JS_InitString();
void JS_InitMath();
void JS_InitBoolean();
void JS_InitNumber();
void JS_InitDate();
void JS_InitRegExp();
void JS_InitJSON();
// Members that are registered but not implemented: ReferenceError "unimplemented function".
void JS_UnimplementedFunction(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
// The object at the head of the scope chain (the global object).
ZZObjectBase* JS_GlobalScope();

// Arrays: the constructor and Array.prototype.
void JS_Array_Construct(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
// The element store's length made n as the "length" setter does (new slots
// undefined, or holes); false after the RangeError "Unable to resize array".
bool JS_ArrayStore_SetLength(ZZObjectBase* store, uint64_t n, bool holes);

// Strings.
void JS_String_GetOwnProperty(ZZObjectBase* object, RValue* out, const char* name);
int JS_ToUint16(RValue* out, RValue* value);

// Date arithmetic (UTC only; NaN propagates).
double JS_DaysInYear(double y);
double JS_DayFromYear(double y);
double JS_TimeFromYear(double y);
double JS_YearFromTime(double t);
double JS_MonthFromTime(double t);
double JS_DateFromTime(double t);
double JS_MakeTime(double hour, double min, double sec, double ms);
double JS_MakeDay(double year, double month, double date);
double JS_MakeDate(double day, double time);
double JS_TimeClip(double t);
void JS_NewDateObject(RValue* out, double time);
void JS_Date_Construct(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Date_Call(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Date_now(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Date_UTC(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Date_parse(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Date_prototype_toISOString(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);

// JSON.
struct json_object;
void JS_JSON_parse(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_JSON_stringify(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
// A new plain object in the result from a JSON object, nested objects too.
void JS_JSON_ToObject(json_object* json, RValue* result);

// Core members of Boolean, Math and Number.
void JS_Boolean_Call(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Number_Call(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_String_Call(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Math_random(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
// The state of Math.random's generator: 1 until the first draw, never seeded.
uint32_t& JS_MathRandomState();
void JS_RadixIntegerDigits(char* out, double integer, int radix);
void JS_RadixFractionDigits(char* out, size_t size, double fraction, int radix);
bool JS_SignBitClear(double d);
bool JS_IsNaNOrInfinite(double d);
int JS_SortAbortCode(int conversionCode);
// The comparisons every sort made so far, in the default order or by a
// comparator: the sort's work, which tests bound.
extern uint64_t g_JS_SortComparisons;

// Object and Function: constructors and members.
void JS_Object_Construct(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Object_Call(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Object_prototype_toString(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Function_prototype_toString(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Function_prototype_call(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_Function_prototype_apply(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);

// Calls.
// How a call of the code gives its locals object (worked out once per
// buffer): for its first level alone (kLocalsGivenOwn), their arguments
// object left out when the code may take it as a value
// (kLocalsGivenArgumentsOut), or kLocalsKept when the code cannot be read.
// *needsArguments tells whether the call needs an arguments object at all.
int32_t JS_CallObjectsGiven(CCode* code, bool* needsArguments);
// Whether a call of the code needs neither an arguments object nor locals
// scoped in its function's: its code reads no arguments object and names no
// variable of an enclosing scope, and cannot reach its locals, so its level
// may make its own (at first use, if ever) and let them go at its end.
bool JS_CodeNeedsNoCallObjects(CCode* code);
// callv's callee at sp with its this below: the code of a script function
// value called on an object (*self) whose code needs no call objects, which
// the plain loop enters itself; null for every other call. A callee with no
// script but a native routine gives that in *native.
CCode* JS_PlainScriptCall(const uint8_t* sp, CInstance** self, void** native);
// The end of a call's locals given for its level alone (`given` as the
// level's VMFrame::localsGiven): freed, with the arguments object in their
// slot 0 and its element store for kLocalsGivenOwn; for kLocalsGivenReached
// only the level's wrapper tie goes.
void JS_FreeCallLocals(ZZObjectBase* locals, int32_t given);
// The locals object of a call of a script function object: scoped in the
// function's "[[Scope]]".
ZZObjectBase* JS_NewCallLocals(ZZObjectBase* function, CCode* code);
int JS_CallFunctionObject(ZZObjectBase* self, RValue* result, ZZObjectBase* function, int argc, RValue* args);
int JS_CallFunctionValue(ZZObjectBase* self, RValue* result, RValue* function, int argc, RValue* args);
void JS_CallGetter(ZZObjectBase* self, RValue* result, RValue* accessor);
void JS_CallSetter(ZZObjectBase* self, RValue* value, RValue* accessor);
void JS_CreateArgumentsObject(RValue* result, ZZObjectBase* callee, int argc, RValue* args, bool strict);
void JS_Arguments_GetOwnProperty(ZZObjectBase* object, RValue* out, const char* name);
int JS_Function_HasInstance(ZZObjectBase* function, RValue* value);
void JS_FunctionPrototype_Call(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_EmptyNative(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_ScriptFunction_Construct(RValue* result, CInstance* function, CInstance* other, int argc, RValue* args);
// The operator builtins of calls: "@@script_ref@@", "@@new@@", "@@instanceof@@".
void F_JS_ScriptRef(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_JS_New(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_JS_InstanceOf(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);

// Wrappers of plain values made for one access (wrappers.cpp): given back
// when the access ends, unless handed as this to a callee that may keep it
// or reached by the access's result.
class JS_AccessWrapper {
public:
    // The wrapper of a primitive value (ToObject); none (object() null) for
    // any other value.
    explicit JS_AccessWrapper(RValue* value);
    ~JS_AccessWrapper();
    JS_AccessWrapper(const JS_AccessWrapper&) = delete;
    JS_AccessWrapper& operator=(const JS_AccessWrapper&) = delete;
    ZZObjectBase* object() const { return m_object; }
    // Ends the access now: the wrapper goes unless kept or reached by `result`.
    void End(const RValue* result);
    // Hands the wrapper to a method level whose code cannot reach its this
    // and whose locals go at its end (JS_FreeCallLocals): it goes with them.
    ZZObjectBase* TieToLevel(ZZObjectBase* locals);

private:
    ZZObjectBase* m_object = nullptr;
    size_t m_mark = 0;
};
extern bool g_JS_WrappersInFlight;
void JS_NoteThisHandedSlow(ZZObjectBase* self);
// `self` is handed as this to a callee that may keep it: a wrapper in
// flight that it is stays for the collector.
inline void JS_NoteThisHanded(ZZObjectBase* self) {
    if (g_JS_WrappersInFlight) JS_NoteThisHandedSlow(self);
}
// Native routines that use their this only to read it (the members of the
// String, Number and Boolean prototypes, and those of Object.prototype that
// return no object); any this they hand on goes through the calls that note it.
void JS_NoteRoutineLeavesThis(BuiltinFunction routine);
bool JS_RoutineLeavesThis(void* routine);
// `self` is the this of a call of the native routine.
inline void JS_NoteNativeThis(ZZObjectBase* self, void* routine) {
    if (g_JS_WrappersInFlight && !JS_RoutineLeavesThis(routine)) JS_NoteThisHandedSlow(self);
}
// Whether the code can reach the this of a call running it: it calls a
// script, or a builtin other than the object operators that see no self.
bool JS_CodeReachesThis(CCode* code);
// Ends the tie of a wrapper to the level of these locals, if any: the
// wrapper is given back, or left to the collector when something reached
// the level (giveBack false).
void JS_FreeLevelWrapper(ZZObjectBase* locals, bool giveBack);
// Frees a wrapper nothing else can reach (with the holder a Boolean's keeps).
void JS_GiveBackWrapper(ZZObjectBase* wrapper);

// Exceptions: "@@try_hook@@", "@@try_unhook@@", "@@throw@@", "@@finish_catch@@", "@@finish_finally@@".
void F_JS_TryHook(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_JS_TryUnhook(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_JS_Throw(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_JS_FinishCatch(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_JS_FinishFinally(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_DispatchException();
// Whether a thrown value is travelling to its handler.
bool JS_Unwinding();

// Error objects.
void JS_InitErrors();
// One class: its prototype (stored through prototypeOut, "[[Prototype]]" the
// parent, or the Object prototype for none) and the constructor it answers.
ZZObjectBase* JS_InitErrorClass(const char* className, BuiltinFunction construct, ZZObjectBase** prototypeOut,
                                ZZObjectBase* parent);
// The constructors: a new error object of the class, called or constructed.
void JS_Error_Construct(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_EvalError_Construct(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_RangeError_Construct(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_ReferenceError_Construct(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_SyntaxError_Construct(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_TypeError_Construct(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_URIError_Construct(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_NewErrorObject(const char* className, ZZObjectBase* prototype, RValue* out, CInstance* self, CInstance* other,
                       int argc, RValue* args);
void JS_Error_prototype_toString(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void JS_ThrowTypeError(const char* message);
void JS_ThrowSyntaxError(const char* message);
void JS_ThrowRangeError(const char* message);
void JS_ThrowReferenceError(const char* message);

// Conversions and comparisons.
bool JS_ToBoolean(const RValue* value);
bool JS_IsPrimitive(const RValue* value);
int F_JS_ToObject(RValue* out, RValue* value);
int JS_ToObjectBuiltin(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
int JS_ToObjectStrict(RValue* out, RValue* value);
int JS_Object_DefaultValue(RValue* result, ZZObjectBase* object, int hint);
int F_JS_ToPrimitive(RValue* out, RValue* value, int hint);
int F_JS_ToString(RValue* out, RValue* value);
double F_JS_ToInteger(RValue* value);
int F_JS_ToUint32(RValue* out, RValue* value);
int F_JS_ToInt32(RValue* out, RValue* value);
int JS_Compare(RValue* out, RValue* x, RValue* y, bool leftFirst);
int JS_AbstractEquals(RValue* out, RValue* x, RValue* y);

// Natives get the this object where the builtin signature has its instance.
inline CInstance* JS_AsInstance(ZZObjectBase* object) { return reinterpret_cast<CInstance*>(object); }
inline ZZObjectBase* JS_AsObject(CInstance* instance) { return reinterpret_cast<ZZObjectBase*>(instance); }
// The object as an instance, or null when it is a script object (what a
// builtin-variable accessor is given: it acts as with no instance).
CInstance* JS_InstanceOrNull(ZZObjectBase* object);
// The self and other of a native routine's call: a registry builtin that
// takes only instances gets null in place of a script object.
void JS_InstanceSelves(const void* routine, CInstance** self, CInstance** other);
