/*
 * Prepares the interpreter for tests that use script objects, and supplies small native functions
 * by which bytecode makes and probes such objects. SetUp turns two header flags on, fills the
 * function and name tables, then builds the two base prototypes and the errors in the runtime
 * holders. A test's text passes through Ids, which swaps builtin names for ids, before it is
 * assembled and run; TextOf goes on to turn the result into a string. TearDown lets go of
 * references first and collects afterwards, then restores the flags.
 */
#include "script_object/script_object_fixture.h"

#include <cstring>
#include <utility>
#include <vector>

#include "runner/core/argument_getters.h"
#include "runner/core/function_registry.h"
#include "runner/core/game_options.h"
#include "runner/core/variables.h"
#include "runner/object/object_base.h"
#include "runner/vm/try_state.h"

namespace sotest {
namespace {

// sotest_object(name, value, ...): a plain object with those properties (attributes 7).
void MakeObject(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    JS_NewPlainObject(result);
    // Arguments are taken in pairs, and the bound leaves out a last name without a value: with 5
    // arguments the loop runs for i = 0 and 2, and args[4] is ignored.
    for (int i = 0; i + 1 < argc; i += 2) {
        RValue d = JS_Unset();
        RValue_Assign(&d, &args[i + 1]);
        // Set after the assign, so the property gets 7 whatever attribute bits came with the
        // argument.
        d.flags = 7;
        JS_DefineOwnProperty(result->pObj, RValue_GetStringText(&args[i]), &d, false);
        RValue_Free(&d);
    }
}

// sotest_accessor(getter, setter): an accessor record; a half that is not an object stays absent.
void MakeAccessor(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    ZZObjectBase* record = JS_NewAccessorRecord();
    // Half 0 is the getter and half 1 the setter. A skipped half keeps the unset kind it has in a
    // new record.
    for (int half = 0; half < 2 && half < argc; ++half) {
        if (!JS_IsObject(&args[half])) continue;
        record->FlatSlot(half).kind = VALUE_ACCESSOR;
        record->FlatSlot(half).flags = 0;
        record->FlatSlot(half).pObj = args[half].pObj;
    }
    JS_SetObject(result, record);
}

// sotest_define(object, name, value, attributes): the answer of [[DefineOwnProperty]] (throw flag clear).
void Define(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    RValue d = JS_Unset();
    // The arguments are read without a look at argc, so the bytecode has to pass all four.
    RValue_Assign(&d, &args[2]);
    d.flags = uint32_t(ZZGI32(args, 3));
    RValue_SetReal(result, JS_DefineOwnProperty(args[0].pObj, RValue_GetStringText(&args[1]), &d, false));
    RValue_Free(&d);
}

// sotest_set_prototype(object, prototype)
void SetPrototype(RValue*, CInstance*, CInstance*, int, RValue* args) {
    args[0].pObj->AddRValue("[[Prototype]]", &args[1], 0);
}

// sotest_delete_strict(object, name): [[Delete]] with the throw flag.
void DeleteStrict(RValue* result, CInstance*, CInstance*, int, RValue* args) {
    JS_Delete(args[0].pObj, result, RValue_GetStringText(&args[1]), true);
}

// sotest_get(object, name): [[Get]] from native code.
void Get(RValue* result, CInstance*, CInstance*, int, RValue* args) {
    JS_Get(args[0].pObj, result, RValue_GetStringText(&args[1]));
}

// sotest_put(object, name, value, throw): [[Put]] from native code.
void Put(RValue*, CInstance*, CInstance*, int, RValue* args) {
    JS_Put(args[0].pObj, &args[2], RValue_GetStringText(&args[1]), ZZGI32(args, 3) != 0);
}

// sotest_this(): the this object of a native call.
void This(RValue* result, CInstance* self, CInstance*, int, RValue*) { JS_SetObject(result, JS_AsObject(self)); }

// Name, routine and argument count of the builtins SetUp makes sure of; -1 goes with
// sotest_object, whose number of pairs varies.
const std::pair<const char*, std::pair<BuiltinFunction, int>> kBuiltins[] = {
    {"@@try_hook@@", {F_JS_TryHook, 2}},
    {"@@try_unhook@@", {F_JS_TryUnhook, 0}},
    {"@@throw@@", {F_JS_Throw, 1}},
    {"@@finish_catch@@", {F_JS_FinishCatch, 0}},
    {"@@finish_finally@@", {F_JS_FinishFinally, 0}},
    {"@@script_ref@@", {F_JS_ScriptRef, 0}},
    {"@@new@@", {F_JS_New, 1}},
    {"@@instanceof@@", {F_JS_InstanceOf, 2}},
    {"sotest_object", {MakeObject, -1}},
    {"sotest_accessor", {MakeAccessor, 2}},
    {"sotest_define", {Define, 4}},
    {"sotest_set_prototype", {SetPrototype, 2}},
    {"sotest_delete_strict", {DeleteStrict, 2}},
    {"sotest_get", {Get, 2}},
    {"sotest_put", {Put, 4}},
    {"sotest_this", {This, 0}},
};

// SetUp stores the header's two flags here and TearDown puts them back. There is one pair for the
// file, so two of these fixtures must not be active at once.
bool g_savedFlag = false;
bool g_savedLayout = false;

}  // namespace

void ScriptObjectTest::SetUp() {
    VMTest::SetUp();
    g_savedFlag = g_Header.scriptObjects;
    g_Header.scriptObjects = true;
    g_savedLayout = g_Header.newLayout;
    g_Header.newLayout = true;
    int index = -1;
    // "@@typeof@@" stands for the whole operator set: when the function table already has it, the
    // set is not registered a second time.
    if (!Function_Find("@@typeof@@", &index)) JS_RegisterOperatorFunctions();
    // As the runtime's own builtins, they get script objects as self.
    for (const auto& b : kBuiltins) {
        // A name left in the table by an earlier test is not added again, but the call after this
        // one runs either way.
        if (!Function_Find(b.first, &index)) Function_Add(b.first, b.second.first, b.second.second, true);
        Function_TakesObjects(b.second.first);
    }
    Variable_InitNameTables(16, 16);
    // The last number is the slot of the name: 2 to 5 here must agree with kSlotX to kSlotValueOf,
    // which are 100000 plus that slot.
    Variable_RegisterName("x", -1, 2);
    Variable_RegisterName("y", -1, 3);
    Variable_RegisterName("toString", -1, 4);
    Variable_RegisterName("valueOf", -1, 5);
    // The prototypes a run's start makes first.
    JS_ResetRuntime();
    JS_Runtime& r = JS_Holders();
    RValue v = JS_Unset();
    JS_NewPlainObject(&v);
    // This holder is filled before the Function prototype and the errors are made, and the null
    // "[[Prototype]]" ends the chains that arrive here.
    r.objectPrototype = v.pObj;
    r.objectPrototype->AddNull("[[Prototype]]", 0);
    JS_NewPlainObject(&v);
    r.functionPrototype = v.pObj;
    JS_InitErrors();
}

// The order matters: the try state, the runtime holders and the globals let go before the
// collection, since an object still held by one of them could outlive it. The flags go back
// afterwards, so the collection still runs with script objects on.
void ScriptObjectTest::TearDown() {
    VM_TryReset();
    JS_ResetRuntime();
    // The comma keeps both steps in the loop body: a freed slot goes back to unset, so it names no
    // released value.
    for (int g = 0; g < 16; ++g) RValue_Free(&Global(g)), Global(g) = JS_Unset();
    // Everything the test made is unreachable now.
    ObjectGC_Collect(nullptr);
    g_Header.scriptObjects = g_savedFlag;
    g_Header.newLayout = g_savedLayout;
    Variable_ResetNames();
    VMTest::TearDown();
}

std::string ScriptObjectTest::Ids(std::string text) {
    const std::string call = "call.i ";
    // The position moves to just after "call.i " before the name is judged, so a skipped name is
    // not found again. If @@new@@ had index 12, "call.i @@new@@ 1" would become "call.i #12 1".
    for (size_t at = 0; (at = text.find(call, at)) != std::string::npos;) {
        const size_t start = at + call.size(), end = text.find(' ', start);
        at = start;
        // A name ends at the next space. With none left in the text there is nothing more to
        // rewrite.
        if (end == std::string::npos) break;
        int index = -1;
        // Builtins only: the assembler resolves scripts itself.
        if (text[start] == '#' || !Function_Find(text.substr(start, end - start).c_str(), &index) ||
            index >= kScriptIndexBase)
            continue;
        text.replace(start, end - start, "#" + std::to_string(index));
    }
    return text;
}

RValue ScriptObjectTest::RunText(const std::string& text) { return Run(Code(Ids(text))); }

std::string ScriptObjectTest::TextOf(const std::string& text) {
    RValue r = RunText(text);
    EXPECT_EQ(LastError(), "") << text;
    RValue s = JS_Unset();
    F_JS_ToString(&s, &r);
    const char* t = RValue_GetStringText(&s);
    // Copied out before s is freed, because t points into the string s holds.
    std::string out = t ? t : "<none>";
    RValue_Free(&s);
    RValue_Free(&r);
    return out;
}

ZZObjectBase* ScriptObjectTest::NewObject() {
    RValue v = JS_Unset();
    JS_NewPlainObject(&v);
    return v.pObj;
}

ZZObjectBase* ScriptObjectTest::NewArray(std::initializer_list<double> elements) {
    ZZObjectBase* a = NewObject();
    // The class name and the store in slot 1 are what make this an array; the prototype stays the
    // one a plain object has.
    a->AddString("[[Class]]", "Array", 0);
    ZZObjectBase* store = JS_NewElementStore(int(elements.size()));
    int i = 0;
    for (double d : elements) {
        JS_Element(store, i) = Number(d);
        // The struct assignment above replaced the flags as well, so the attributes are written
        // after it.
        JS_Element(store, i++).flags = 7;
    }
    JS_SetObject(&a->GetSlotRef(1), store);
    return a;
}

RValue ScriptObjectTest::ObjectValue(ZZObjectBase* o) {
    RValue v = JS_Unset();
    JS_SetObject(&v, o);
    return v;
}

RValue ScriptObjectTest::Text(const char* s) {
    RValue v = JS_Unset();
    // The value holds a string reference, which the caller frees when done with it.
    RValue_SetString(&v, s);
    return v;
}

RValue ScriptObjectTest::Number(double d) {
    RValue v = JS_Unset();
    RValue_SetReal(&v, d);
    return v;
}

void ScriptObjectTest::SetGlobal(int g, const RValue& v) {
    RValue& slot = Global(g);
    // The old value is released and the slot unset before the assign, so v must not be the slot
    // itself. The caller keeps its own v.
    RValue_Free(&slot);
    slot = JS_Unset();
    RValue_Assign(&slot, &v);
}

}  // namespace sotest
