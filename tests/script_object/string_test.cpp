// String objects and String.prototype: UTF-16 positions, split and replace
// on bytes, fromCharCode's surrogates, trim's set and the index names.
#include <gmock/gmock.h>

#include <functional>
#include <set>

#include "runner/core/memory_budget.h"
#include "runner/core/variable_list.h"
#include "script_object/standard_objects.h"

namespace sotest {
namespace {

using ::testing::HasSubstr;

// Runs String.prototype members from native code. Wrap makes the String object that serves as
// this, Invoke finds the member on the prototype, and Run turns whatever comes back into text, so
// most tests reduce to comparing strings in a table.
class StringObjects : public StandardObjects {
protected:
    static ZZObjectBase* Proto() { return JS_Holders().stringPrototype; }
    static ZZObjectBase* Wrap(const char* text) {
        RValue v = Text(text), o = JS_Unset();
        // The constructor routine is called directly with one argument and no self. The local text
        // is freed right after, so the object has to live on its own hold of the string.
        JS_String_Construct(&o, nullptr, nullptr, 1, &v);
        RValue_Free(&v);
        return o.pObj;
    }
    static std::string Run(const char* text, const char* member, std::vector<RValue> args) {
        RValue r = Invoke(Proto(), member, Wrap(text), std::move(args));
        // An array result, such as that of split, is shown as its elements joined with "|"; other
        // results go through ToString, where unset shows as "<hole>".
        std::string out = JS_IsObject(&r) ? Items(r) : TextOfValue(r);
        RValue_Free(&r);
        return out;
    }
};

// What the replacement callback was last given, as comma-separated texts. Seen clears it at the
// start of a call, so it describes one call and not a sum of them.
std::string g_seen;

void Seen(RValue* result, CInstance*, CInstance*, int argc, RValue* args) {
    g_seen.clear();
    for (int i = 0; i < argc; ++i) {
        RValue s = JS_Unset();
        F_JS_ToString(&s, &args[i]);
        g_seen += std::string(i ? "," : "") + RValue_GetStringText(&s);
        RValue_Free(&s);
    }
    // A fixed answer that occurs in none of the subject texts, so its place in the result shows
    // exactly what was replaced.
    RValue_SetString(result, "<>");
}

// Split compares bytes, not characters: with an empty separator the two bytes of one UTF-8
// character come out as two elements. A separator at the end of the text yields a last empty
// element, so "a--b--" gives "a", "b" and "".
TEST_F(StringObjects, SplitOnBytes) {
    const struct {
        const char* text;
        std::vector<const char*> args;  // the second, when given, is the limit
        int count;
        const char* expected;
    } cases[] = {
        {"a,b,,c", {","}, 4, "a|b||c"},
        {"a,b,,c", {",", "2"}, 2, "a|b"},
        {"a,b,,c", {",", "0"}, 0, ""},
        {"", {""}, 0, ""},
        {"", {","}, 1, ""},
        {"abc", {}, 1, "abc"},
        {"abc", {""}, 3, "a|b|c"},
        {"a--b--", {"--"}, 3, "a|b|"},
        {"\xC3\xA9", {""}, 2, "\xC3|\xA9"},  // single bytes
    };
    for (const auto& c : cases) {
        std::vector<RValue> args;
        // No argument at all differs from an empty separator: "abc" stays one element in the first
        // case and becomes three in the second.
        if (!c.args.empty()) args.push_back(Text(c.args[0]));
        if (c.args.size() > 1) args.push_back(Number(std::atof(c.args[1])));
        RValue r = Invoke(Proto(), "split", Wrap(c.text), args);
        // The count is needed beside the joined text: no elements and one empty element both join
        // to "". Splitting "" on "" gives 0 elements, on "," it gives 1.
        EXPECT_EQ(ElementCount(r.pObj), c.count) << c.text;
        EXPECT_EQ(Items(r), c.expected) << c.text;
    }
}

// Only the first match is replaced. For "abcb" and pattern "b", "x$&y" becomes "xby" and the
// second b stays, which gives "axbycb". "$`" is the text before the match, "$'" the text after it
// and "$$" one dollar sign; an unknown "$z" and a "$" at the end are copied as they are. An empty
// pattern matches at position 0.
TEST_F(StringObjects, ReplaceTheFirstMatchWithSubstitutionsOrACall) {
    const struct {
        const char* text;
        const char* pattern;
        const char* replacement;
        const char* expected;
    } cases[] = {
        {"abcb", "b", "x$&y", "axbycb"}, {"abcb", "c", "[$`]", "ab[ab]b"}, {"abcb", "c", "[$']", "ab[b]b"},
        {"abcb", "c", "$$", "ab$b"},      {"abcb", "c", "$z$", "ab$z$b"},   {"abcb", "q", "x", "abcb"},
        {"abc", "", "-", "-abc"},
    };
    for (const auto& c : cases) EXPECT_EQ(Run(c.text, "replace", {Text(c.pattern), Text(c.replacement)}), c.expected);
    EXPECT_EQ(Run("abcb", "replace", {Text("b"), ObjectValue(Function(Seen))}), "a<>cb");
    // The callback receives the match, its position and the whole text, in that order: "b" at
    // position 1 of "abcb".
    EXPECT_EQ(g_seen, "b,1,abcb");
}

// The result is not bounded by a fixed text: a long replacement stays whole.
TEST_F(StringObjects, ReplaceResultsLongerThanTheFixedTextStayWhole) {
    const std::string big(40000, 'z');
    EXPECT_EQ(Run("a-b", "replace", {Text("-"), Text(big.c_str())}), "a" + big + "b");
    // The 33000 characters before the hyphen are inserted in its place, so the result is 33000 +
    // 33000 characters with no hyphen left.
    const std::string text = std::string(33000, 'q') + "-";
    EXPECT_EQ(Run(text.c_str(), "replace", {Text("-"), Text("$`")}), std::string(66000, 'q'));
}

// Codes are cut to 16 bits, so 65536 + 65 is 65, "A". A high surrogate followed by a low one joins
// into a four-byte character: 0xD83D and 0xDE00 give U+1F600. A high surrogate with another code
// after it that is not low is dropped, while one at the very end, or a lone low one, is written as
// three bytes. With a code 0 the text read back ends there.
TEST_F(StringObjects, FromCharCodeJoinsSurrogatePairs) {
    ZZObjectBase* fromCharCode = Member(GlobalObject("String"), "fromCharCode");
    const struct {
        std::vector<double> codes;
        const char* expected;
    } cases[] = {
        {{65536 + 65}, "A"},
        {{0x41, 0x42}, "AB"},
        {{0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"},
        {{0xD83D}, "\xED\xA0\xBD"},
        {{0xD83D, 0x41}, "A"},
        {{0xD83D, 0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"},
        {{0xDE00, 0x41}, "\xED\xB8\x80" "A"},
        {{0}, ""},
        {{0x41, 0, 0x42}, "A"},
    };
    for (const auto& c : cases) {
        std::vector<RValue> args;
        for (double d : c.codes) args.push_back(Number(d));
        EXPECT_EQ(S(Call(fromCharCode, nullptr, args)), c.expected) << c.codes[0];
    }
}

TEST_F(StringObjects, PositionsCountUtf16CodeUnits) {
    // Four UTF-16 units but six bytes: a, 0xD83D, 0xDE00, b. The "b" is therefore at position 3,
    // where a byte count would say 5.
    const char* smile = "a\xF0\x9F\x98\x80" "b";
    EXPECT_EQ(RealOf(Invoke(Proto(), "charCodeAt", Wrap(smile), {Number(1)})), 0xD83D);
    EXPECT_EQ(RealOf(Invoke(Proto(), "charCodeAt", Wrap(smile), {Number(2)})), 0xDE00);
    EXPECT_EQ(RealOf(Invoke(Proto(), "indexOf", Wrap(smile), {Text("b")})), 3);
    EXPECT_EQ(Run(smile, "slice", {Number(1)}), "\xF0\x9F\x98\x80" "b");
    EXPECT_EQ(Run("abc", "charAt", {Number(5)}), "");
    // Outside the text the answer is the number 0, not NaN. RealOf gives -12345 for a value that
    // is not a real, so 0 here also proves the kind.
    EXPECT_EQ(RealOf(Invoke(Proto(), "charCodeAt", Wrap("abc"), {Number(5)})), 0);
    EXPECT_EQ(RealOf(Invoke(Proto(), "charCodeAt", Wrap("abc"), {Number(-1)})), 0);
    // A negative position finds nothing, although there is an "a" at position 0.
    EXPECT_EQ(RealOf(Invoke(Proto(), "lastIndexOf", Wrap("abca"), {Text("a"), Number(-1)})), -1);
    EXPECT_EQ(RealOf(Invoke(Proto(), "lastIndexOf", Wrap("abca"), {Text("a")})), 3);
    // The search starts at the smaller of the position and length - search length.
    EXPECT_EQ(RealOf(Invoke(Proto(), "lastIndexOf", Wrap("abca"), {Text("a"), Number(2)})), 0);
    // The start is the smaller of 9 and 4 - 2, which is 2, and "ca" matches right there.
    EXPECT_EQ(RealOf(Invoke(Proto(), "lastIndexOf", Wrap("abca"), {Text("ca"), Number(9)})), 2);
    // An undefined or NaN position counts as 0 and finds the first "a"; an omitted one, as above,
    // searches from the end and finds 3.
    EXPECT_EQ(RealOf(Invoke(Proto(), "lastIndexOf", Wrap("abca"), {Text("a"), JS_Undefined()})), 0);
    EXPECT_EQ(RealOf(Invoke(Proto(), "lastIndexOf", Wrap("abca"), {Text("a"), Number(NAN)})), 0);
    // An empty search text is found at the position asked for, held to the length: 10 becomes 3.
    EXPECT_EQ(RealOf(Invoke(Proto(), "indexOf", Wrap("abc"), {Text(""), Number(10)})), 3);
    // Substring swaps its bounds when the first is larger, so 4 and 1 mean 1 to 4. Slice below
    // counts a negative bound from the end: 6 - 2 is 4.
    EXPECT_EQ(Run("abcdef", "substring", {Number(4), Number(1)}), "bcd");
    EXPECT_EQ(Run("abcdef", "slice", {Number(-2)}), "ef");
    EXPECT_EQ(Run("ab", "concat", {Number(1), Text("c")}), "ab1c");
    EXPECT_EQ(RealOf(Invoke(Proto(), "localeCompare", Wrap("b"), {Text("a")})), 1);
}

// Counts the conversions that ran on the non-throwing object; a row of the table passes only if it
// is still 0 afterwards.
int g_converted = 0;
void Throws(RValue*, CInstance*, CInstance*, int, RValue*) { JS_ThrowTypeError("thrown"); }
void Converts(RValue* result, CInstance*, CInstance*, int, RValue*) {
    ++g_converted;
    RValue_SetReal(result, 1);
}

// A member that converts more than one value (the receiver's text among
// them) stops at the first conversion that throws: none after it runs, and
// the exception is the one the run reports.
TEST_F(StringObjects, AMemberStopsAtTheFirstConversionThatThrows) {
    const auto converting = [](BuiltinFunction routine) {
        ZZObjectBase* o = NewObject();
        // Both methods get the same routine, so the object answers alike whether a member asks for
        // a text or for a number.
        for (const char* name : {"toString", "valueOf"}) {
            RValue f = ObjectValue(Function(routine));
            f.flags = JS_ENUMERABLE | JS_CONFIGURABLE | JS_WRITABLE;
            JS_DefineOwnProperty(o, name, &f, false);
        }
        return o;
    };
    ZZObjectBase* thrower = converting(Throws);
    ZZObjectBase* counted = converting(Converts);
    const auto t = [&] { return ObjectValue(thrower); };
    const auto c = [&] { return ObjectValue(counted); };
    // In a row where the receiver throws, the arguments are counted objects and must stay
    // unconverted. Otherwise one argument throws, and the counted one must not have been reached.
    const struct {
        const char* member;
        bool receiverThrows;  // else the receiver is the text "abca"
        std::vector<RValue> args;
    } rows[] = {
        {"slice", false, {t(), c()}},
        {"substring", false, {t(), c()}},
        {"slice", true, {c(), c()}},
        {"substring", true, {c(), c()}},
        {"indexOf", true, {c(), c()}},
        {"indexOf", false, {t(), c()}},
        {"lastIndexOf", true, {c(), c()}},
        {"lastIndexOf", false, {t(), c()}},
        {"split", true, {c(), c()}},
        // The limit converts before the separator.
        {"split", false, {c(), t()}},
        {"replace", true, {c(), c()}},
        {"replace", false, {t(), c()}},
        {"localeCompare", true, {c()}},
        {"charAt", true, {c()}},
        {"charCodeAt", true, {c()}},
        {"concat", true, {c(), c()}},
        {"concat", false, {t(), c()}},
    };
    for (const auto& row : rows) {
        // Reset for each row, so that a conversion in one row cannot be blamed on the next.
        g_converted = 0;
        const std::string report =
            Report(Member(Proto(), row.member), row.receiverThrows ? thrower : Wrap("abca"), row.args);
        EXPECT_THAT(report, HasSubstr("TypeError: thrown")) << row.member;
        EXPECT_EQ(g_converted, 0) << row.member << (row.receiverThrows ? " of a receiver that throws" : "");
    }
}

// The members that build a text longer than what they are given (an array
// of one text many times, a replacement copying the text) ask a memory
// budget (a watch's) as the text grows: past it they give no result, and
// the budget tells it refused.
TEST_F(StringObjects, MembersBuildingLongTextsAskTheMemoryBudget) {
    const std::string part(100 << 10, 'q');  // 100 KiB
    // Twelve values of the text, each a reference of its own.
    const auto parts = [&] {
        std::vector<RValue> values;
        for (int i = 0; i < 12; ++i) values.push_back(Text(part.c_str()));
        return values;
    };
    // 600 KiB and a hyphen. Replacing the hyphen by "$`$`" adds two more copies of the 600 KiB,
    // while the twelve parts of 100 KiB make 1200 KiB for join: both are past the 1024 KiB of the
    // budget.
    const std::string long_ = std::string(600 << 10, 'q') + "-";
    const struct {
        const char* member;
        ZZObjectBase* holder;
        std::function<ZZObjectBase*()> self;
        std::vector<RValue> args;
    } rows[] = {
        {"join", JS_Holders().arrayPrototype, [&] { return ArrayOf(parts()); }, {}},
        {"toLocaleString", JS_Holders().arrayPrototype, [&] { return ArrayOf(parts()); }, {}},
        {"concat", Proto(), [&] { return Wrap(part.c_str()); }, parts()},
        {"replace", Proto(), [&] { return Wrap(long_.c_str()); }, {Text("-"), Text("$`$`")}},
        {"toUpperCase", Proto(), [&] { return Wrap(long_.c_str()); }, {}},
        {"toLowerCase", Proto(), [&] { return Wrap(long_.c_str()); }, {}},
    };
    for (const auto& row : rows) {
        // The receiver is made before the budget begins, so a refusal comes from the member and
        // not from preparing its input. The upper and lower case rows have a result under 1 MiB,
        // so there it is the growing that is refused.
        ZZObjectBase* self = row.self();
        const MemoryBudget budget(1 << 20);
        RValue r = Invoke(row.holder, row.member, self, row.args);
        EXPECT_EQ(JS_Kind(&r), VALUE_UNDEFINED) << row.member;
        EXPECT_TRUE(MemoryBudget::Refused()) << row.member;
        RValue_Free(&r);
    }
}

// The trimmed set holds the tab, the no-break space, the line ends and U+2028 and U+2029, but not
// the vertical tab 0x0B. Case changes map one code point to one code point, outside ASCII too.
TEST_F(StringObjects, TrimAndCase) {
    EXPECT_EQ(Run("\t\xC2\xA0 x y\r\n", "trim", {}), "x y");
    EXPECT_EQ(Run("\x0Bx\x0B", "trim", {}), "\x0Bx\x0B");
    EXPECT_EQ(Run("\xE2\x80\xA8x\xE2\x80\xA9", "trim", {}), "x");
    EXPECT_EQ(Run("Ab\xC3\x89", "toLowerCase", {}), "ab\xC3\xA9");
    EXPECT_EQ(Run("Ab\xC3\xA9", "toUpperCase", {}), "AB\xC3\x89");
    EXPECT_EQ(Run("\xC4\xB0", "toLowerCase", {}), "i") << "the simple mapping of capital I with dot above";
    EXPECT_EQ(Run("\xE1\xBE\x80", "toUpperCase", {}), "\xE1\xBE\x88");
}

TEST_F(StringObjects, IndexNamesReadCharactersOnlyWhenCanonical) {
    ZZObjectBase* s = Wrap("ab");
    RValue v = JS_Unset();
    JS_Get(s, &v, "1");
    EXPECT_EQ(TextOfValue(v), "b");
    // Not a canonical index: no own property, and nothing along the chain.
    JS_Get(s, &v, "01");
    EXPECT_EQ(JS_Kind(&v), VALUE_UNSET);
    // "2" is a canonical index, but past the last character of "ab": the read gives undefined,
    // where "01" above left unset.
    JS_Get(s, &v, "2");
    EXPECT_EQ(JS_Kind(&v), VALUE_UNDEFINED);
    JS_Get(s, &v, "length");
    // The length may come as a real or as an int32; either kind is accepted here.
    EXPECT_EQ(RealOf(v) == 2 || (JS_Kind(&v) == VALUE_INT32 && v.v32 == 2), true);
    RValue_Free(&v);
    JS_PropertyIterator it;
    JS_PropertyIteratorInit(&it, s, JS_ENUMERABLE);
    std::set<std::string> names;
    RValue name = JS_Unset();
    while (JS_PropertyIteratorNext(&it, &name)) names.insert(RValue_GetStringText(&name));
    RValue_Free(&name);
    // The enumeration lists one name per character and leaves "length" out, as it is not
    // enumerable.
    EXPECT_EQ(names, (std::set<std::string>{"0", "1"}));
}

TEST_F(StringObjects, ClassChecksAndUnimplementedMembers) {
    // The prototype itself is refused as the this of toString, while the wrapped text two lines
    // below is accepted by valueOf.
    EXPECT_THAT(Report(Member(Proto(), "toString"), Proto(), {}), HasSubstr("TypeError: NoMessage"));
    EXPECT_EQ(Run("ab", "valueOf", {}), "ab");
    EXPECT_THAT(Report(Member(Proto(), "match"), Wrap("a"), {Text("a")}),
                HasSubstr("ReferenceError: unimplemented function"));
    // Called as a function, String converts its argument and returns a plain string; without an
    // argument it returns the empty text.
    EXPECT_EQ(S(Call(GlobalObject("String"), nullptr, {Number(12)})), "12");
    EXPECT_EQ(S(Call(GlobalObject("String"), nullptr, {})), "");
}

}  // namespace
}  // namespace sotest

namespace sotest {
namespace {

// A text of many parts: the store grows many times under the split.
TEST_F(StringObjects, SplitOfALongText) {
    std::string text;
    for (int i = 0; i < 200000; ++i) text += std::to_string(i % 10) + ",";
    RValue r = Invoke(Proto(), "split", Wrap(text.c_str()), {Text(",")});
    // Every part ends in a comma, so the text after the last one adds an empty element: 200000 +
    // 1. Element 123457 is 123457 % 10, which is 7.
    ASSERT_EQ(ElementCount(r.pObj), 200001);
    EXPECT_EQ(TextOfValue(JS_Element(JS_ElementStore(r.pObj), 123457)), "7");
}

// Nodes in use by every list.
int NodesInUse() { return VariableList_AllocatedNodeCount() - VariableList_FreeNodeCount(); }

// A member call on a long text wraps it in a String object; its index names
// cost no node until one is named, then all are there as before.
TEST_F(StringObjects, LongStringObjectsMakeTheirIndexNamesOnlyWhenOneIsNamed) {
    constexpr int kLength = 100000;
    const std::string text(kLength, 'a');
    // Measured before the wrapping, so the later differences count only what this object and the
    // calls on it added.
    const int before = NodesInUse();
    ZZObjectBase* s = Wrap(text.c_str());
    RValue r = Invoke(Proto(), "split", s, {Text("")});
    EXPECT_EQ(ElementCount(r.pObj), kLength);
    RValue_Free(&r);
    RValue v = JS_Unset();
    JS_Get(s, &v, "length");
    // Neither the split nor the read of "length" may build the index names. The bound leaves room
    // for the few nodes the objects need for themselves.
    EXPECT_LT(NodesInUse() - before, 1000) << "no node per character yet";
    // Naming a single index is enough to bring the names of all the characters into being, as the
    // count below shows.
    JS_Get(s, &v, "99999");
    EXPECT_EQ(TextOfValue(v), "a");
    RValue_Free(&v);
    EXPECT_GE(NodesInUse() - before, kLength);
    JS_PropertyIterator it;
    JS_PropertyIteratorInit(&it, s, JS_ENUMERABLE);
    int names = 0;
    RValue name = JS_Unset();
    while (JS_PropertyIteratorNext(&it, &name)) ++names;
    RValue_Free(&name);
    EXPECT_EQ(names, kLength);
}

}  // namespace
}  // namespace sotest
