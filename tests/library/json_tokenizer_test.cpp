// The JSON tokenizer on its own, apart from json_decode's wrapping.
#include "runner/library/json_tokenizer.h"

#include <gtest/gtest.h>
#include <json-c/json.h>

#include <cmath>
#include <string>

namespace {

// Owns the parsed tree and releases it at the end of the scope, also when an ASSERT leaves the
// test early. error starts at -1, so a 0 seen later must have been written by the parser.
struct Parsed {
    json_object* value = nullptr;
    int32_t error = -1;
    ~Parsed() { json_object_put(value); }
};

// Fills a Parsed owned by the caller. Copying one would make two destructors release the same
// tree.
void Parse(const std::string& text, Parsed& out) { out.value = JsonTokenizer_Parse(text.c_str(), &out.error); }

std::string Type(json_object* j) { return json_type_to_name(json_object_get_type(j)); }

TEST(JsonTokenizer, LenientGrammar) {
    {
        Parsed p;
        Parse("{'a': True, \"b\" : NULL}", p);
        ASSERT_EQ(p.error, 0);
        json_object* a = nullptr;
        ASSERT_TRUE(json_object_object_get_ex(p.value, "a", &a));
        EXPECT_EQ(Type(a), "boolean");
        EXPECT_TRUE(json_object_get_boolean(a));
        // Starts as a pointer that is not null and is never followed, so the null found afterwards
        // proves that the lookup wrote it.
        json_object* b = reinterpret_cast<json_object*>(1);
        ASSERT_TRUE(json_object_object_get_ex(p.value, "b", &b)) << "a null member is kept as null";
        EXPECT_EQ(b, nullptr);
    }
    {
        Parsed p;
        Parse("[1, 2,]", p);
        ASSERT_EQ(p.error, 0);
        ASSERT_EQ(json_object_array_length(p.value), 2u);
        EXPECT_EQ(Type(json_object_array_get_idx(p.value, 1)), "int");
        EXPECT_EQ(json_object_get_int(json_object_array_get_idx(p.value, 1)), 2);
    }
    {
        Parsed p;
        Parse("{\"a\": 1,}", p);
        ASSERT_EQ(p.error, 0);
        EXPECT_EQ(json_object_object_length(p.value), 1);
    }
    {
        Parsed p;
        Parse("/* before */ [ 'single', \"it's\" ] // after", p);
        ASSERT_EQ(p.error, 0);
        EXPECT_STREQ(json_object_get_string(json_object_array_get_idx(p.value, 0)), "single");
        EXPECT_STREQ(json_object_get_string(json_object_array_get_idx(p.value, 1)), "it's");
    }
    {
        Parsed p;
        Parse("/** stars **/ fALSe", p);
        ASSERT_EQ(p.error, 0) << "a comment closed by a run of stars";
        EXPECT_EQ(Type(p.value), "boolean");
        EXPECT_FALSE(json_object_get_boolean(p.value));
    }
}

TEST(JsonTokenizer, TextAfterTheValueIsNotRead) {
    JsonTokenizer* tok = JsonTokenizer_New();
    const char text[] = "{\"a\":1} trailing [";
    // A length of -1 makes the parser take the text up to its closing zero byte.
    json_object* v = JsonTokenizer_ParseEx(tok, text, -1);
    EXPECT_EQ(tok->err, 0);
    // The object has 7 bytes and the blank after it is the eighth, so the offset points at the t
    // of trailing.
    EXPECT_EQ(tok->charOffset, 8) << "white space is eaten; the next byte is not read";
    json_object_put(v);
    JsonTokenizer_Free(tok);
}

TEST(JsonTokenizer, PiecesWithExplicitLengths) {
    JsonTokenizer* tok = JsonTokenizer_New();
    // The first piece ends inside a string. The tokenizer keeps its state between calls, so "ab"
    // and "c" join to abc, and a null result with JSON_TOKEN_CONTINUE means that more text is
    // wanted, not that the parse failed.
    EXPECT_EQ(JsonTokenizer_ParseEx(tok, "[ \"ab", 5), nullptr);
    EXPECT_EQ(tok->err, JSON_TOKEN_CONTINUE);
    EXPECT_EQ(JsonTokenizer_ParseEx(tok, "c\", 7 ", 6), nullptr);
    EXPECT_EQ(tok->err, JSON_TOKEN_CONTINUE);
    json_object* v = JsonTokenizer_ParseEx(tok, "] xyz", 5);
    // The bracket completes the value, so the xyz in the same piece causes no error.
    EXPECT_EQ(tok->err, 0);
    ASSERT_EQ(json_object_array_length(v), 2u);
    EXPECT_STREQ(json_object_get_string(json_object_array_get_idx(v, 0)), "abc");
    json_object_put(v);
    JsonTokenizer_Free(tok);
}

TEST(JsonTokenizer, NumbersAndStrings) {
    struct Case {
        const char* text;
        const char* type;
        double value;
    };
    // In [1-2] and [1.2.3] the longest leading number counts and the rest is dropped without an
    // error, giving 1 and 1.2.
    const Case cases[] = {
        {"[1E2]", "double", 100}, {"[1e2]", "double", 100}, {"[12]", "int", 12},   {"[-0.5]", "double", -0.5},
        {"[1-2]", "int", 1},      {"[1.2.3]", "double", 1.2}, {"1", "int", 1},
        {"[3000000000]", "double", 3e9},  // wider than 32 bits: the value as a real
        // Beyond the doubles, as "%lf" reads them: infinity of the sign, or zero.
        {"[1e999]", "double", HUGE_VAL},  {"[-1e999]", "double", -HUGE_VAL}, {"[2.5e308]", "double", HUGE_VAL},
        {"[1e-999]", "double", 0},        {"[1e-310]", "double", 1e-310},
        {"[1000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000]",
         "double", HUGE_VAL},  // an integer of 400 digits
    };
    for (const Case& c : cases) {
        Parsed p;
        Parse(c.text, p);
        ASSERT_EQ(p.error, 0) << c.text;
        // One case is a bare number outside an array, so the value itself is taken there.
        json_object* n = json_object_get_type(p.value) == json_type_array ? json_object_array_get_idx(p.value, 0) : p.value;
        EXPECT_EQ(Type(n), c.type) << c.text;
        EXPECT_EQ(json_object_get_double(n), c.value) << c.text;
    }
    Parsed e9;
    Parse("[\"\\u00e9\\t\\/\"]", e9);
    ASSERT_EQ(e9.error, 0);
    // The escape for code point E9 becomes the two UTF-8 bytes C3 A9; the euro sign below takes
    // three.
    EXPECT_STREQ(json_object_get_string(json_object_array_get_idx(e9.value, 0)), "\xC3\xA9\t/");
    Parsed euro;
    Parse("\"\\u20ac\"", euro);
    EXPECT_STREQ(json_object_get_string(euro.value), "\xE2\x82\xAC");
    Parsed raw;
    Parse("\"caf\xC3\xA9 \xF0\x9F\x98\x80\"", raw);
    EXPECT_STREQ(json_object_get_string(raw.value), "caf\xC3\xA9 \xF0\x9F\x98\x80") << "bytes pass unchanged";
    Parsed top;
    Parse(" null ", top);
    EXPECT_EQ(top.error, 0);
    // A top-level null gives the same null pointer as a failed parse. Only the error code tells
    // them apart.
    EXPECT_EQ(top.value, nullptr);
}

TEST(JsonTokenizer, ErrorCodes) {
    struct Case {
        const char* text;
        int32_t error;
    };
    // The pairs matter as much as the codes: the hex digits of an escape must be lower case here,
    // as the same code point with a small e is accepted above, and an unfinished array gives 8
    // while an open string or comment gives 3.
    const Case cases[] = {
        {"[-]", 7},         {"[-.]", 7},          {"[\"\\u00E9\"]", 12}, {"[\"\\'\"]", 12}, {"[1, 2", 8},
        {"\"open", 3},      {"[nul]", 5},         {"nul", 5},           {"", 4},          {"   ", 4},
        {"[tru]", 6},       {"{1: 2}", 9},        {"{\"a\" 1}", 10},     {"{\"a\": 1 \"b\"}", 11},
        {"/x 1", 13},       {"/* never closed", 3}, {"@", 4},
    };
    for (const Case& c : cases) {
        Parsed p;
        Parse(c.text, p);
        EXPECT_EQ(p.error, c.error) << c.text;
        // A failed parse hands back no partial value, so the caller has nothing to release.
        EXPECT_EQ(p.value, nullptr) << c.text;
    }
}

TEST(JsonTokenizer, ThirtyTwoLevelsAndNoMore) {
    const std::string deepest = std::string(32, '[') + std::string(32, ']');
    Parsed ok;
    Parse(deepest, ok);
    EXPECT_EQ(ok.error, 0);
    const std::string tooDeep = std::string(33, '[') + std::string(33, ']');
    Parsed bad;
    Parse(tooDeep, bad);
    EXPECT_EQ(bad.error, JSON_TOKEN_DEPTH);
    std::string objects;
    // The braces are never closed, yet the depth error is the one reported: it comes at the 33rd
    // opening, before the end of the text is reached.
    for (int i = 0; i < 33; ++i) objects += "{\"a\":";
    Parsed badObjects;
    Parse(objects + "1", badObjects);
    EXPECT_EQ(badObjects.error, JSON_TOKEN_DEPTH);
}

TEST(JsonTokenizer, RepeatedMemberKeepsTheLastAtTheEnd) {
    Parsed p;
    Parse("{\"a\": 1, \"b\": 2, \"a\": 3}", p);
    ASSERT_EQ(p.error, 0);
    std::string order;
    // json-c walks the members in the order they were added. Replacing the value in place would
    // give a3b2, so b2a3 shows that the repeated name was taken out and added again.
    json_object_object_foreach(p.value, name, value) {
        order += name;
        order += std::to_string(json_object_get_int(value));
    }
    EXPECT_EQ(order, "b2a3");
}

}  // namespace
