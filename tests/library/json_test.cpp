// json_encode and json_decode through the builtins, and the value mapping.
#include "runner/library/json.h"

#include <json-c/json.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "array_value.h"
#include "ds_fixture.h"
#include "python_tool.h"
#include "runner/core/array.h"
#include "runner/core/memory_manager.h"
#include "runner/library/ds_list.h"
#include "runner/library/ds_map.h"

using namespace dstest;

namespace {

// Builds on the ds_ fixture because json_encode and json_decode work on map and list indexes. The
// Show helpers turn the stored structures into short texts, so that a test can compare contents,
// order and marks in one go.
class JsonTest : public DsTest {
protected:
    void SetUp() override {
        DsTest::SetUp();
        int index = -1;
        // Registers the functions only when the lookup fails, so that a table already filled by an
        // earlier test does not get them twice.
        if (!Function_Find("json_encode", &index)) Json_RegisterFunctions();
    }
    static std::string Encode(double map) { return Call("json_encode", {map}).Text(); }
    static double Decode(const Val& text) { return Num("json_decode", {text}); }
    // A map of the given string keys, in the map's own order, as key:value.
    static std::string Show(double map) {
        std::string out;
        CDS_Map* m = DS_Maps().Get(static_cast<int32_t>(map));
        if (!m) return "none";
        for (const MapElement* e = m->FindFirst(); e; e = m->Next(e)) {
            // The namespace is named because the member Show hides the free one. A nested
            // container is stored as its index, and the L or M from the mark bits is what tells it
            // from a plain number: "default":0L is list 0.
            out += dstest::Show(&e->key) + ":" + dstest::Show(&e->value);
            if (e->value.kind & kDsMarkList) out += "L";
            if (e->value.kind & kDsMarkMap) out += "M";
            out += " ";
        }
        return out;
    }
    static std::string ShowList(double list) {
        std::string out;
        CDS_List* l = DS_Lists().Get(static_cast<int32_t>(list));
        if (!l) return "none";
        for (int32_t i = 0; i < l->Size(); ++i) out += dstest::Show(l->GetValue(i)) + " ";
        return out;
    }
};

TEST_F(JsonTest, EncodeLayout) {
    const double map = Num("ds_map_create", {});
    Call("ds_map_add", {map, "a", 1.0});
    Call("ds_map_add", {map, "b", "x"});
    const std::string two = Encode(map);
    // The map's order: the bucket of "b" comes before that of "a".
    EXPECT_EQ(two, "{ \"b\": \"x\", \"a\": 1.000000 }");

    const double empty = Num("ds_map_create", {});
    EXPECT_EQ(Encode(empty), "{ }");

    const double nested = Num("ds_map_create", {});
    const double list = Num("ds_list_create", {});
    Call("ds_list_add", {list, 1.0, "b"});
    const double inner = Num("ds_map_create", {});
    Call("ds_map_add", {inner, "t", Val(B(1))});
    const double emptyList = Num("ds_list_create", {});
    // The list goes in through its own call, which marks the value as a list. Without the mark the
    // encoder would see only a number.
    Call("ds_map_add_list", {nested, "k", list});
    Call("ds_map_add_map", {nested, "m", inner});
    // Added to inner after inner went into nested. It still appears in the output, because nested
    // holds the index of inner and the encoder follows it when it runs.
    Call("ds_map_add_list", {inner, "e", emptyList});
    // Members in each map's own order (here k before m, t before e).
    const std::string expected = "{ \"k\": [ 1.000000, \"b\" ], \"m\": { \"t\": true, \"e\": [ ] } }";
    EXPECT_EQ(Encode(nested), expected);

    // A destroyed list is written as null.
    Call("ds_list_destroy", {list});
    EXPECT_NE(Encode(nested).find("\"k\": null"), std::string::npos) << Encode(nested);
    // The result for a missing map is a real string value with no text in it, not an undefined
    // value.
    EXPECT_EQ(Call("json_encode", {99.0}).Kind(), VALUE_STRING);
    EXPECT_EQ(Encode(99.0), "");
    EXPECT_EQ(LastError(), "") << "a missing map is not reported";
}

TEST_F(JsonTest, EncodeValueKinds) {
    struct Case {
        Val value;
        const char* text;
    };
    Val ptr;
    ptr.v.kind = VALUE_PTR;
    ptr.v.ptr = reinterpret_cast<void*>(static_cast<intptr_t>(0x123456789abcdef0LL));
    // Two rows of different length. They come out as one flat list in row order: 0, 0, then -2.5.
    const Val array = ArrayOfRows({{Val(0.0), Val(0.0)}, {Val(-2.5)}});
    Val rowless;
    rowless.v.kind = VALUE_ARRAY;
    // An array that was allocated but given no rows, as opposed to one with empty contents by
    // value; it must print as an empty list.
    rowless.v.pRefArray = Code_AllocArray(&rowless.v);
    Val noText;
    RValue_SetString(&noText.v, nullptr);
    Val vec3;
    vec3.v.kind = VALUE_VEC3;
    // The integer cases lie outside 32 bits or at the lowest 64-bit value, so a cut to a smaller
    // type would show. The boolean 0.5 is true, since whatever is not zero counts.
    const Case cases[] = {
        {Val(), "{ }"},
        {Val(B(0)), "false"},
        {Val(B(0.5)), "true"},
        {Val(I(-7)), "-7"},
        {Val(L((1LL << 32) + 5)), "4294967301"},
        {Val(L(INT64_MIN)), "-9223372036854775808"},
        {ptr, "\"0x123456789abcdef0\""},
        {array, "[ 0.000000, 0.000000, -2.500000 ]"},
        {rowless, "[ ]"},
        {noText, "\"\""},
        {vec3, "null"},
        {Val(1e20), "100000000000000000000.000000"},
        // Six decimals where they read back as the same real, else the
        // shortest text that does; no text for what JSON cannot hold.
        {Val(0.1), "0.100000"},
        {Val(-2.5e-3), "-0.002500"},
        {Val(1e-7), "1e-07"},
        {Val(0.1234567), "0.1234567"},
        {Val(1.0 / 3), "0.3333333333333333"},
        {Val(-1e-300), "-1e-300"},
        {Val(std::nan("")), "null"},
        {Val(HUGE_VAL), "null"},
        {Val(-HUGE_VAL), "null"},
        {Val("\b\t\n\r\"\\/\x01\x0c\x7f caf\xC3\xA9"), "\"\\b\\t\\n\\r\\\"\\\\\\/\\u0001\\u000c\x7f caf\xC3\xA9\""},
    };
    for (const Case& c : cases) {
        // The tree belongs to the caller and is released after printing. A JSON null is a null
        // pointer in json-c, which json_object_put accepts.
        json_object* j = Json_EncodeValue(&c.value);
        std::string text;
        Json_PrintText(j, &text);
        json_object_put(j);
        EXPECT_EQ(text, c.text) << dstest::Show(c.value);
    }
}

TEST_F(JsonTest, EncodeKeys) {
    const double map = Num("ds_map_create", {});
    // Real keys become names by dropping the fraction toward zero, 2.9 to "2" and -2.5 to "-2";
    // rounding down would give "-3". The entry with an int32 key is left out whole.
    Call("ds_map_add", {map, 2.9, "x"});
    Call("ds_map_add", {map, -2.5, "y"});
    Call("ds_map_add", {map, Val(I(4)), "int keys have no name"});
    EXPECT_NE(Encode(map).find("\"2\": \"x\""), std::string::npos) << Encode(map);
    EXPECT_NE(Encode(map).find("\"-2\": \"y\""), std::string::npos) << Encode(map);
    EXPECT_EQ(Encode(map).find("int keys"), std::string::npos) << Encode(map);

    // The real 1 and the string "1" leave one member: the one visited later, last.
    const double clash = Num("ds_map_create", {});
    Call("ds_map_add", {clash, 1.0, "real"});
    Call("ds_map_add", {clash, "1", "text"});
    Call("ds_map_add", {clash, "z", 0.0});
    CDS_Map* m = DS_Maps().Get(static_cast<int32_t>(clash));
    std::string later;
    // Which of the two keys comes later depends on the map's own order, so the test finds out by
    // walking it. The entry "z" holds a real and is passed over by the string check.
    for (const MapElement* e = m->FindFirst(); e; e = m->Next(e)) {
        if (RValue_Kind(&e->value) == VALUE_STRING) later = RValue_GetStringText(&e->value);
    }
    const std::string text = Encode(clash);
    // The first and last places found are the same, so the name occurs once.
    EXPECT_EQ(text.find("\"1\""), text.rfind("\"1\"")) << text;
    EXPECT_NE(text.find("\"1\": \"" + later + "\" }"), std::string::npos) << text;
}

TEST_F(JsonTest, SelfContainingMapEndsInNull) {
    const double map = Num("ds_map_create", {});
    const double list = Num("ds_list_create", {});
    Call("ds_map_add_list", {map, "l", list});
    Call("ds_list_add", {list, map});
    // With the mark on element 0 the map leads to the list and the list back to the map. The
    // encoder must notice that the map is already being written and put null there.
    Call("ds_list_mark_as_map", {list, 0.0});
    EXPECT_EQ(Encode(map), "{ \"l\": [ null ] }");
    Call("ds_list_delete", {list, 0.0});  // the map must not be destroyed with the list
}

// Maps nested 20,000 deep through their marks (every third link a list)
// encode, print and are released whole on a stack of 512 KB, which work
// recursing once per level would overflow; the chain's end naming its root
// is written as null there.
TEST_F(JsonTest, DeepNestingEncodesWhole) {
    constexpr int kDepth = 20000;
    // Builds the text from the outside in and then closes it from the inside out. Links 1, 4, 7
    // and so on are lists, the others are maps with the single key k.
    const auto expected = [](const char* end) {
        std::string text;
        for (int i = 0; i < kDepth; ++i) text += i % 3 == 1 ? "[ " : "{ \"k\": ";
        text += end;
        for (int i = kDepth - 1; i >= 0; --i) text += i % 3 == 1 ? " ]" : " }";
        return text;
    };
    const auto isMap = [](int i) { return i % 3 != 1; };
    for (const bool backToRoot : {false, true}) {
        const double root = MarkChain(kDepth, isMap, backToRoot)[0].index;
        std::string text;
        // Only the encoding runs on the small stack; the chain is made before it and the long
        // comparison follows on the normal one.
        qbtest::RunOnStack(512 * 1024, [&] { text = Encode(root); });
        EXPECT_TRUE(text == expected(backToRoot ? "null" : "1.000000")) << backToRoot;
        // Frees the first chain before the second is built, so the two do not pile up.
        DS_FreeAll();
    }
}

// json_object_put alone would recurse once per level.
TEST_F(JsonTest, ReleasingADeepTreeNeedsNoDeepStack) {
    json_object* tree = json_object_new_object();
    for (int i = 0; i < 20000; ++i) {
        json_object* outer = json_object_new_array_ext(1);
        // json_object_array_add takes over the reference to tree, so after each turn the new outer
        // array is the only thing to release. The final tree is 20,000 arrays around one object.
        json_object_array_add(outer, tree);
        tree = outer;
    }
    qbtest::RunOnStack(512 * 1024, [&] { Json_Release(tree); });
}

TEST_F(JsonTest, EncodedTextIsStandardJson) {
    const double map = Num("ds_map_create", {});
    const double list = Num("ds_list_create", {});
    // Takes in very large and very small reals, control characters, a character of three UTF-8
    // bytes and an empty text: what a strict reader would most likely refuse if it were written
    // wrongly.
    Call("ds_list_add", {list, 1e300, -1e-300, 0.1, "\x01 ctrl \x1f", "\xE2\x82\xAC euro", ""});
    Call("ds_map_add_list", {map, "list", list});
    Call("ds_map_add", {map, "quote\"back\\slash/", -5.0});
    Call("ds_map_add", {map, "\t", Val(B(1))});
    Call("ds_map_add", {map, 3.0, Val()});
    const double inner = Num("ds_map_create", {});
    Call("ds_map_add_map", {map, "empty", inner});
    const std::string text = Encode(map);
    qbtest::WriteFile(m_dir.file("out.json"), text);
    // Python's json module accepts no loose forms for these, so it serves as an independent judge.
    // The five members are the list, the two texts with special characters, "3" from the real key
    // 3.0, and the empty map; the undefined value prints as {} as well.
    const qbtest::ProcessResult r = libtest::RunPython(
        "import json, sys\n"
        "d = json.load(open(sys.argv[1], encoding='utf-8'))\n"
        "print(len(d), d['list'][0], d['list'][4], d['quote\"back\\\\slash/'], d['3'], d['empty'])",
        {m_dir.file("out.json")});
    ASSERT_EQ(r.exitCode, 0) << r.err << text;
    EXPECT_EQ(r.out, "5 1e+300 \xE2\x82\xAC euro -5.0 {} {}\n") << text;
}

TEST_F(JsonTest, DecodeWrapsArraysAndOtherTexts) {
    const double fromArray = Decode("[1, 2]");
    EXPECT_EQ(Show(fromArray), "\"default\":0L ");
    // The list is the first one made in this test, so it has index 0, which is also the number
    // shown in the wrapper map.
    EXPECT_EQ(ShowList(0), "1 2 ");

    EXPECT_EQ(Show(Decode("  hello  ")), "\"default\":\"  hello  \" ");
    // A real argument is first turned into text, with two decimals here, and then wrapped like
    // other text rather than read as a number.
    EXPECT_EQ(Show(Decode(5.0)), "\"default\":\"5.00\" ");
    // A broken array is not an error by itself; it ends up as plain text under "default". The
    // texts after it contain double quotes, and for those -1 comes back.
    EXPECT_EQ(Show(Decode("[1, 2")), "\"default\":\"[1, 2\" ");
    EXPECT_EQ(Decode("he said \"hi\""), -1) << "both wrappings fail";
    EXPECT_EQ(Decode("{\"a\": 1} x"), -1);
    // The broken text opens two maps and a list before it fails. The count of live maps must be
    // the same afterwards, or each bad text would leave some behind.
    const int32_t maps = DS_Maps().Used();
    EXPECT_EQ(Decode("{\"a\": {\"b\": [1, {\"c\": \"unclosed"), -1);
    EXPECT_EQ(DS_Maps().Used(), maps) << "no partial map";
}

TEST_F(JsonTest, DecodeValues) {
    const double m = Decode("{\"a\": null, \"b\": [null, true, 2.5, \"s\"], \"c\": false, \"d\": {}}");
    CDS_Map* map = DS_Maps().Get(static_cast<int32_t>(m));
    ASSERT_NE(map, nullptr);
    // Four members come in and three remain. A null inside a list cannot be dropped without moving
    // the elements after it, and shows as 0 in the list below.
    EXPECT_EQ(map->Size(), 3) << "a null member is dropped";
    EXPECT_EQ(Call("ds_map_exists", {m, "a"}).Real(), 0);
    const double b = Call("ds_map_find_value", {m, "b"}).Real();
    EXPECT_EQ(ShowList(b), "0 1 2.5 \"s\" ");
    EXPECT_EQ(Call("ds_map_find_value", {m, "c"}).Kind(), VALUE_REAL) << "a boolean becomes a real";
    EXPECT_EQ(Call("ds_map_find_value", {m, "c"}).Real(), 0);

    // Lenient texts decode too.
    const double lenient = Decode("{'x': TRUE, /* note */ \"y\": [1,], }");
    EXPECT_EQ(Call("ds_map_find_value", {lenient, "x"}).Real(), 1);
    EXPECT_EQ(ShowList(Call("ds_map_find_value", {lenient, "y"}).Real()), "1 ");
}

TEST_F(JsonTest, InnerMapsTakeTheirIndexFirst) {
    // The inner map is made while the outer one is still being read, so it gets index 0 and the
    // outer gets 1. Callers must use the returned index and not assume 0.
    EXPECT_EQ(Decode("{\"a\": {\"b\": 1}}"), 1);
    EXPECT_EQ(Show(0), "\"b\":1 ");
    EXPECT_EQ(Show(1), "\"a\":0M ");
}

TEST_F(JsonTest, EncodeThenDecode) {
    const double map = Num("ds_map_create", {});
    const double list = Num("ds_list_create", {});
    Call("ds_list_add", {list, 1.5, "two"});
    Call("ds_map_add_list", {map, "l", list});
    Call("ds_map_add", {map, "n", -3.0});
    const double back = Decode(Encode(map).c_str());
    // The texts match only if the list gets its mark back in decoding; without it, "l" would be
    // encoded as a plain number.
    EXPECT_EQ(Encode(back), Encode(map));
}

TEST_F(JsonTest, HelpersForOtherCallers) {
    // The slot must hold an allocated string because the call may replace it. The test owns what
    // is in the slot afterwards and frees it at the end.
    char* slot = String_Duplicate("old");
    Json_EncodeDsMapToText(7, &slot);
    EXPECT_STREQ(slot, "old") << "no live map: the slot is left alone";
    const double map = Num("ds_map_create", {});
    Call("ds_map_add", {map, "k", "v"});
    Json_EncodeDsMapToText(static_cast<int32_t>(map), &slot);
    EXPECT_STREQ(slot, "{ \"k\": \"v\" }");
    QB_FREE(slot);

    // This helper does no wrapping: json_decode would make a "default" map from the same array,
    // here it is refused.
    EXPECT_EQ(Json_DecodeToMap("[1]", -1), -1) << "not an object";
    EXPECT_EQ(Json_DecodeToMap("{\"z\": 1", -1), -1);
    const int32_t made = Json_DecodeToMap("{\"z\": 1}", -1);
    EXPECT_EQ(Show(made), "\"z\":1 ");
    // Given the index of a live map, the call fills that map and returns the same index; -1 asks
    // for a new one.
    EXPECT_EQ(Json_DecodeToMap("{\"y\": 2}", made), made);
    EXPECT_EQ(Call("ds_map_find_value", {static_cast<double>(made), "y"}).Real(), 2);
}

}  // namespace
