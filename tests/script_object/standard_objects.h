// Helpers of the standard objects' tests: calling a member of a prototype,
// reading an array's elements as texts, and callbacks made of test routines.
#pragma once

#include <string>
#include <vector>

#include "runner/vm/try_state.h"
#include "script_object/runtime_fixture.h"

namespace sotest {

class StandardObjects : public Runtime {
protected:
    // Calls member `name` of `holder` with this = self.
    static RValue Invoke(ZZObjectBase* holder, const char* name, ZZObjectBase* self, std::vector<RValue> args) {
        return Call(Member(holder, name), self, std::move(args));
    }
    // Runs the native code and gives the report of the exception it left
    // without a handler ("" when none), the travel then forgotten.
    template <typename F>
    static std::string Thrown(F run) {
        ForgetReport();
        run();
        std::string report = LastError();
        VM_TryReset();
        ForgetReport();
        return report;
    }
    // The text of a value by ToString; "<hole>" for unset, "<none>" when it has none.
    static std::string TextOfValue(const RValue& v) {
        if (JS_Kind(&v) == VALUE_UNSET) return "<hole>";
        RValue copy = JS_Unset(), s = JS_Unset();
        RValue_Assign(&copy, &v);
        F_JS_ToString(&s, &copy);
        const char* t = RValue_GetStringText(&s);
        std::string out = t ? t : "<none>";
        RValue_Free(&s);
        RValue_Free(&copy);
        return out;
    }
    // An array's elements as texts, joined with "|".
    static std::string Items(const RValue& array) {
        ZZObjectBase* store = JS_IsObject(&array) ? JS_ElementStore(array.pObj) : nullptr;
        if (!store) return "<not an array>";
        std::string out;
        for (int i = 0; i < JS_ElementCount(store); ++i) out += (i ? "|" : "") + TextOfValue(JS_Element(store, i));
        return out;
    }
    // A new Array object holding the values (attributes 7).
    static ZZObjectBase* ArrayOf(std::vector<RValue> values) {
        RValue a = JS_Unset();
        JS_Array_New(&a, int32_t(values.size()));
        ZZObjectBase* store = JS_ElementStore(a.pObj);
        for (size_t i = 0; i < values.size(); ++i) {
            JS_Element(store, int(i)) = values[i];
            JS_Element(store, int(i)).flags = 7;
        }
        return a.pObj;
    }
    static ZZObjectBase* Numbers(std::initializer_list<double> numbers) {
        std::vector<RValue> values;
        for (double d : numbers) values.push_back(Number(d));
        return ArrayOf(values);
    }
    static ZZObjectBase* Function(BuiltinFunction routine) { return JS_NewNativeFunctionObject(routine, 0, false); }
    static int ElementCount(ZZObjectBase* array) { return JS_ElementCount(JS_ElementStore(array)); }
    static double RealOf(const RValue& v) { return JS_Kind(&v) == VALUE_REAL ? v.val : -12345.0; }
    // The text of a string value, "<none>" for any other.
    static std::string S(RValue v) {
        const char* t = JS_Kind(&v) == VALUE_STRING ? RValue_GetStringText(&v) : nullptr;
        std::string out = t ? t : "<none>";
        RValue_Free(&v);
        return out;
    }
};

}  // namespace sotest
