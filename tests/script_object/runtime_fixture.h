// The started runtime: the script-object fixture after JS_Init, with helpers
// that reach the standard objects and call their members.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "runner/core/variable_list.h"
#include "runner/object/object_base.h"
#include "script_object/script_object_fixture.h"

namespace sotest {

// The base fixture must be up before JS_Init, and teardown runs the other way round: first the
// global object is emptied and unlinked, then the base goes down. A test may call TearDown and
// SetUp itself to get a second runtime.
class Runtime : public ScriptObjectTest {
protected:
    void SetUp() override {
        ScriptObjectTest::SetUp();
        JS_Init();
        // Taken right after the start, so functions a test registers later lie outside the range
        // that was put on "qb".
        registeredAtStart = Function_Count();
    }
    void TearDown() override {
        // The global object let go of what the start hung on it.
        if (g_pGlobal->m_vars) g_pGlobal->m_vars->Reset();
        g_pGlobal->m_pOuter = nullptr;
        ScriptObjectTest::TearDown();
    }

    int registeredAtStart = 0;

    static ZZObjectBase* GlobalObject(const char* name) {
        RValue v = JS_Unset();
        JS_Get(g_pGlobal, &v, name);
        ZZObjectBase* o = JS_IsObject(&v) ? v.pObj : nullptr;
        // The returned pointer outlives the value it was read from, so the object has to be held
        // by its owner for as long as the test uses it.
        RValue_Free(&v);
        return o;
    }
    static ZZObjectBase* Member(ZZObjectBase* o, const char* name) {
        RValue v = JS_Unset();
        JS_Get(o, &v, name);
        ZZObjectBase* m = JS_IsObject(&v) ? v.pObj : nullptr;
        RValue_Free(&v);
        return m;
    }
    // Calls the function object's native routine directly.
    static RValue Call(ZZObjectBase* function, ZZObjectBase* self, std::vector<RValue> args) {
        RValue* routine = JS_FindOwnNode(function, "[[Call_Cpp]]");
        // Starts as undefined, so a routine that writes no result reads as undefined to the test.
        RValue result = JS_Undefined();
        if (!routine) return result;
        reinterpret_cast<BuiltinFunction>(routine->ptr)(&result, JS_AsInstance(self), nullptr, int(args.size()),
                                                       args.data());
        // The call takes over its arguments: a caller must not release what it passed in.
        for (RValue& a : args) RValue_Free(&a);
        return result;
    }
    // Calls the function through the interpreter (this in global 1, the
    // function in 2, the arguments from 3) and gives the run's report.
    std::string Report(ZZObjectBase* function, ZZObjectBase* self, std::vector<RValue> args) {
        SetGlobal(1, ObjectValue(self ? self : g_pGlobal));
        SetGlobal(2, ObjectValue(function));
        std::string code;
        // Arguments are pushed last first. Two of them give pushes of 100004 and 100003, then this
        // (100001), the function (100002) and "callv 2".
        for (size_t i = args.size(); i-- > 0;) {
            SetGlobal(3 + int(i), args[i]);
            code += "push.v global.#" + std::to_string(100003 + i) + "\n";
        }
        code += "push.v global.#100001\npush.v global.#100002\ncallv " + std::to_string(args.size()) + "\nret.v";
        for (RValue& a : args) RValue_Free(&a);
        // Clears what an earlier run reported, so the text returned belongs to this run.
        ForgetReport();
        RValue r = RunText(code);
        RValue_Free(&r);
        return LastError();
    }
    static std::string Str(const RValue& v) { return RValue_GetStringText(&v) ? RValue_GetStringText(&v) : "<none>"; }
    static std::vector<std::string> Elements(const RValue& array) {
        std::vector<std::string> out;
        ZZObjectBase* store = JS_IsObject(&array) ? JS_ElementStore(array.pObj) : nullptr;
        for (int i = 0; store && i < JS_ElementCount(store); ++i) out.push_back(Str(JS_Element(store, i)));
        return out;
    }
    static RValue Data(double d, uint32_t attributes) {
        RValue v = Number(d);
        v.flags = attributes;
        return v;
    }
    static void Put(ZZObjectBase* o, const char* name, double d, uint32_t attributes) {
        // Defines the property with exactly these attributes, where an assignment through JS_Put
        // would give a fresh one 7.
        RValue v = Data(d, attributes);
        JS_DefineOwnProperty(o, name, &v, false);
    }
    static double Real(ZZObjectBase* o, const char* name) {
        RValue v = JS_Unset();
        JS_Get(o, &v, name);
        // NAN stands for a missing or non-real value; it equals nothing, so EXPECT_EQ then fails.
        const double d = JS_Kind(&v) == VALUE_REAL ? v.val : NAN;
        RValue_Free(&v);
        return d;
    }
};

}  // namespace sotest
