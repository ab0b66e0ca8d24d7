// Text of script objects: UTF-8 runner strings as the UTF-16 code units that
// ECMAScript counts, radix digits, and text buffers that build results.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runner/core/unicode.h"
#include "runner/core/value.h"

using COwnedObject = IOwnedObject;

// A String object's text as UTF-16 code units (memory-manager memory).
class C_UTF16String : public COwnedObject {
public:
    explicit C_UTF16String(const char* utf8);
    C_UTF16String(const uint16_t* units, int32_t length);
    // The units of a string value without a copy: those its record keeps
    // (JS_UTF16Of), the record held while this lives.
    explicit C_UTF16String(const RValue* string);
    ~C_UTF16String() override;
    C_UTF16String(const C_UTF16String&) = delete;
    C_UTF16String& operator=(const C_UTF16String&) = delete;

    uint16_t* m_units = nullptr;
    int32_t m_length = 0;

private:
    RefCountedString* m_record = nullptr;  // whose units these are, when borrowed
};
// The UTF-16 units of a string value's text, made once and kept with its
// record, so that reads by index cost the same on any length of text; valid
// while the value holds the record. No units for any other value.
const C_UTF16String& JS_UTF16Of(const RValue* string);

struct JS_UTF8Cursor {
    const char* start;
    const char* position;
    int32_t length;  // bytes, measured at creation
};
JS_UTF8Cursor JS_UTF8CursorOf(const char* text);
// The code point at the cursor, moving past it; 0 at the terminator (a
// sequence the terminator cuts short ends there).
uint32_t JS_UTF8Next(JS_UTF8Cursor* cursor);
// Writes the UTF-8 of a code point below 0x200000 (larger values are
// skipped); the position after it.
char* JS_UTF8Encode(uint32_t codePoint, char* out);

// Code unit `index` of a string value's text; 0 at or past the end.
uint16_t JS_UTF16CodeUnitAt(const RValue* string, int32_t index);
// Units start .. start + count - 1 as a string value in *out.
void JS_UTF16ToString(const C_UTF16String* text, int32_t start, int32_t count, RValue* out);
int32_t JS_UTF16IndexOf(const C_UTF16String* text, const C_UTF16String* search, int32_t start);

// SplitMatch of split on UTF-8 bytes: the end position when the separator
// stands at the position (an empty one always), else -1.
int32_t JS_SplitMatch(const char* text, int32_t position, const char* separator);

int JS_DigitValue(uint32_t character, int radix);
bool JS_IsRadixDigit(uint32_t character, int radix);

// A growable text, kept terminated.
struct JS_TextBuffer {
    char* data = nullptr;
    size_t capacity = 0;
    size_t length = 0;
};
void JS_TextBuffer_Reserve(JS_TextBuffer* buffer, size_t n);
void JS_TextBuffer_Append(JS_TextBuffer* buffer, const char* text);
void JS_TextBuffer_Free(JS_TextBuffer* buffer);

// One text of at most 32,767 bytes; appends past that stop (the text stays
// whole up to there) and report false.
struct JS_FixedTextBuffer {
    static constexpr size_t kSize = 32768;
    char* data = nullptr;
    size_t length = 0;
};
void JS_FixedTextBuffer_Create(JS_FixedTextBuffer* buffer);
bool JS_FixedTextBuffer_Append(JS_FixedTextBuffer* buffer, const char* text);
bool JS_FixedTextBuffer_AppendChar(JS_FixedTextBuffer* buffer, char c);
void JS_FixedTextBuffer_Free(JS_FixedTextBuffer* buffer);
