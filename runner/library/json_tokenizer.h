// The runner's JSON tokenizer: a character-driven state machine with an
// explicit stack of nesting levels, building json-c values. Its grammar is
// lenient: single-quoted strings, comments, literals in any case and a comma
// before a closing bracket or brace are accepted, and the text after the
// first complete value is not looked at.
//
// Invariant: levels 0 .. depth are live; each holds its state, the state to
// resume after white space, the value it builds (owned) and the pending
// member name (owned); levels above depth hold nothing.
#pragma once

#include <cstdint>

struct json_object;
struct printbuf;

enum : int {
    JSON_TOKENIZER_MAX_DEPTH = 32,
};

// Error codes of a parse.
enum : int {
    JSON_TOKEN_SUCCESS = 0,
    JSON_TOKEN_CONTINUE = 1,         // the given length ended inside a value
    JSON_TOKEN_DEPTH = 2,            // nesting too deep
    JSON_TOKEN_PARSE_EOF = 3,        // the text ended inside a value
    JSON_TOKEN_UNEXPECTED = 4,       // no value begins here
    JSON_TOKEN_NULL_EXPECTED = 5,
    JSON_TOKEN_BOOLEAN_EXPECTED = 6,
    JSON_TOKEN_NUMBER = 7,
    JSON_TOKEN_ARRAY_SEPARATOR = 8,  // "," or "]" expected
    JSON_TOKEN_MEMBER_NAME = 9,      // quoted member name expected
    JSON_TOKEN_MEMBER_COLON = 10,    // ":" expected
    JSON_TOKEN_MEMBER_SEPARATOR = 11,  // "," or "}" expected
    JSON_TOKEN_STRING = 12,          // bad escape or \u digit
    JSON_TOKEN_COMMENT = 13,         // bad comment start
};

struct JsonTokenizerLevel {
    int32_t state;
    int32_t savedState;
    json_object* current;
    char* memberName;
};

struct JsonTokenizer {
    printbuf* buffer;
    int32_t depth;
    int32_t isDouble;
    int32_t stPos;
    int32_t charOffset;
    int32_t err;
    uint32_t ucsChar;
    char quoteChar;
    json_object* child;  // a finished value on its way to its parent
    JsonTokenizerLevel stack[JSON_TOKENIZER_MAX_DEPTH];
};

JsonTokenizer* JsonTokenizer_New();
void JsonTokenizer_Reset(JsonTokenizer* tok);
void JsonTokenizer_Free(JsonTokenizer* tok);
// Parses from the text's first byte; length -1 for a zero-terminated text.
// The top-level value (a new reference, the caller's) when err is 0 at the
// end, else null; the levels carry on into the next call.
json_object* JsonTokenizer_ParseEx(JsonTokenizer* tok, const char* text, int32_t length);
// A whole zero-terminated text: the value (null for a top-level null), and
// in *error the code of the parse.
json_object* JsonTokenizer_Parse(const char* text, int32_t* error);
