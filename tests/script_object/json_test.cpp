// The JSON object: parse into plain objects, its SyntaxErrors, and
// stringify of one level of enumerable properties.
#include <gmock/gmock.h>

#include <cmath>
#include <utility>

#include "script_object/standard_objects.h"

namespace sotest {
namespace {

using ::testing::HasSubstr;

// Calls the script-visible JSON.parse and JSON.stringify and checks the value, the text or the
// error that comes back. Parse passes one text to parse, and Property then reads a stored member
// of the resulting object, so a nested member takes one Property call per level. Cases that must
// fail go through Report instead, whose text is matched in part.
class Json : public StandardObjects {
protected:
    static ZZObjectBase* JsonObject() { return GlobalObject("JSON"); }
    static RValue Parse(const char* text) { return Invoke(JsonObject(), "parse", nullptr, {Text(text)}); }
    // The value comes back with its flags, so a caller can test the attribute bits as well as the
    // content.
    static RValue Property(ZZObjectBase* o, const char* name) {
        RValue v = JS_Unset();
        JS_GetOwnPropertyStored(o, &v, name);
        return v;
    }
};

TEST_F(Json, ParseMakesPlainObjectsOfMembers) {
    RValue r = Parse("{\"a\": 1, \"b\": {\"c\": \"x\"}, \"t\": true, \"f\": false, \"n\": null, \"l\": [1, 2]}");
    ASSERT_TRUE(JS_IsObject(&r));
    EXPECT_TRUE(JS_HasClass(r.pObj, "Object"));
    RValue a = Property(r.pObj, "a");
    EXPECT_EQ(RealOf(a), 1);
    // 7 means all three attribute bits are set. Bit 1 is the enumerable one (the stringify test
    // clears it with 6), so parsed members are visible to stringify.
    EXPECT_EQ(a.flags & 7, 7u);
    RValue b = Property(r.pObj, "b");
    ASSERT_TRUE(JS_IsObject(&b));
    EXPECT_EQ(S(Property(b.pObj, "c")), "x");
    EXPECT_EQ(RealOf(Property(r.pObj, "t")), 1);
    EXPECT_EQ(RealOf(Property(r.pObj, "f")), 0);
    RValue n = Property(r.pObj, "n");
    // A JSON null is held as a value of kind VALUE_UNSET, not as an object.
    EXPECT_EQ(JS_Kind(&n), VALUE_UNSET);
    // The array [1, 2] reads as 0: neither its length nor an element comes through.
    EXPECT_EQ(RealOf(Property(r.pObj, "l")), 0);
}

TEST_F(Json, ParseErrorsNameTheStoppingOffset) {
    ZZObjectBase* parse = Member(JsonObject(), "parse");
    // Offsets count from 0: in {"a": 1} x the brace closes at 7 and the x stands at 9; in {"a": ?}
    // the ? is at 6. Text that ends too soon has no offending character, so its message carries no
    // offset.
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"{\"a\": 1} x", "SyntaxError: JSON.parse - unexpected non-whitespace character at pos 9 of input"},
        {"{\"a\": ?}", "SyntaxError: JSON.parse - unexpected non-whitespace character at pos 6 of input"},
        {"{\"a\": 1", "SyntaxError: JSON.parse - error parsing input data"},
        {"", "SyntaxError: JSON.parse - error parsing input data"},
        // Only an object converts: other top-level values are refused.
        {"[1, 2]", "SyntaxError: JSON.parse - error parsing input data"},
        {"5", "SyntaxError: JSON.parse - error parsing input data"},
        {"\"s\"", "SyntaxError: JSON.parse - error parsing input data"},
        {"null", "SyntaxError: JSON.parse - error parsing input data"},
    };
    for (const auto& c : cases) EXPECT_THAT(Report(parse, nullptr, {Text(c.text)}), HasSubstr(c.message)) << c.text;
}

TEST_F(Json, StringifyWritesOwnEnumerablePropertiesOneLevelDeep) {
    ZZObjectBase* o = NewObject();
    ZZObjectBase* inner = NewObject();
    RValue v = Number(1.5);
    v.flags = 7;
    JS_DefineOwnProperty(o, "a", &v, false);
    v = Text("x");
    v.flags = 7;
    JS_DefineOwnProperty(o, "s", &v, false);
    // The next assignment overwrites v without releasing it, so the string must be let go first.
    // The object keeps its own hold on it, since "x" is still written below.
    RValue_Free(&v);
    v = ObjectValue(inner);
    v.flags = 7;
    JS_DefineOwnProperty(o, "inner", &v, false);
    v = Number(2);
    v.flags = 6;  // not enumerable: left out
    JS_DefineOwnProperty(o, "hidden", &v, false);
    const std::string text = S(Invoke(JsonObject(), "stringify", nullptr, {ObjectValue(o)}));
    EXPECT_THAT(text, HasSubstr("\"a\": 1.500000"));
    EXPECT_THAT(text, HasSubstr("\"s\": \"x\""));
    // The nested object is enumerable, so its name is written, but its content is not entered and
    // null stands in for it.
    EXPECT_THAT(text, HasSubstr("\"inner\": null"));
    EXPECT_EQ(text.find("hidden"), std::string::npos);
    // With no object to write, the answer is the undefined value, not a text such as "1".
    for (RValue plain : {Number(1), Text("t"), JS_Undefined()}) {
        RValue r = Invoke(JsonObject(), "stringify", nullptr, {plain});
        EXPECT_EQ(JS_Kind(&r), VALUE_UNDEFINED);
    }
}

void AnswerGetter(RValue* result, CInstance*, CInstance*, int, RValue*) { RValue_SetReal(result, 42); }
void ThrowingGetter(RValue*, CInstance*, CInstance*, int, RValue*) { JS_ThrowRangeError("getter failed"); }

// A getter-backed property is written with the getter's value (and a
// getter that throws ends stringify); reals take the shortest text that
// reads back where six decimals would not, and NaN and Infinity are null.
TEST_F(Json, StringifyReadsGettersAndWritesEveryRealSoItReadsBack) {
    ZZObjectBase* o = NewObject();
    RValue v = JS_Unset();
    // No setter is given, and the attributes are passed here rather than set on v.flags
    // afterwards.
    JS_SetObject(&v, JS_NewNativeAccessor(AnswerGetter, nullptr), JS_ENUMERABLE | JS_CONFIGURABLE);
    JS_DefineOwnProperty(o, "g", &v, false);
    // With six decimals 1e-7 would print as 0.000000 and read back as 0, so it needs the exponent
    // form.
    const std::pair<const char*, double> reals[] = {{"tiny", 1e-7}, {"nan", std::nan("")}, {"inf", HUGE_VAL}};
    for (const auto& [name, d] : reals) {
        v = Number(d);
        v.flags = 7;
        JS_DefineOwnProperty(o, name, &v, false);
    }
    const std::string text = S(Invoke(JsonObject(), "stringify", nullptr, {ObjectValue(o)}));
    EXPECT_THAT(text, HasSubstr("\"g\": 42.000000"));
    EXPECT_THAT(text, HasSubstr("\"tiny\": 1e-07"));
    EXPECT_THAT(text, HasSubstr("\"nan\": null"));
    EXPECT_THAT(text, HasSubstr("\"inf\": null"));
    // The whole text must parse, which also shows that the nulls written for NaN and Infinity are
    // valid input.
    RValue back = Parse(text.c_str());
    ASSERT_TRUE(JS_IsObject(&back)) << text;
    EXPECT_EQ(RealOf(Property(back.pObj, "tiny")), 1e-7);
    // Added last because this getter ends every stringify of o, so the text checked above has to
    // be made first.
    JS_SetObject(&v, JS_NewNativeAccessor(ThrowingGetter, nullptr), JS_ENUMERABLE | JS_CONFIGURABLE);
    JS_DefineOwnProperty(o, "bad", &v, false);
    EXPECT_THAT(Report(Member(JsonObject(), "stringify"), nullptr, {ObjectValue(o)}),
                HasSubstr("RangeError: getter failed"));
}

}  // namespace
}  // namespace sotest
