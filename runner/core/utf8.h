// UTF-8 text helpers: characters are 16-bit codes read and written as
// sequences of one to three bytes, sized by the lead byte alone. Input is not
// validated, but no helper reads past the terminator: a sequence cut short by
// the NUL ends there and counts as one character.
#pragma once

#include <cstddef>
#include <cstdint>

uint16_t UTF8_PeekChar(const char* position);
uint16_t UTF8_NextChar(const char** position);
uint16_t UTF8_NextChar(char** position);
void UTF8_PutChar(char** position, uint16_t c);
int UTF8_CharSize(uint16_t c);
int UTF8_Length(const char* text);
int UTF8_CompareN(const char* a, const char* b, int n);
int UTF8_CompareNoCase(const char* a, const char* b);
const char* UTF8_Find(const char* text, const char* part);

// Past up to n characters of text, stopping at the terminator. With an owner
// (the shared record holding text, and its byte size), the walk resumes from
// where the last walk over the same record, text and size ended when that
// was at or before the n-th character, so a loop that reads each character
// of a long text by index is linear, not quadratic.
const char* UTF8_SkipChars(const char* text, int n, const void* owner = nullptr, int32_t ownerSize = 0);
// A record being freed: no later walk may resume in it.
void UTF8_ForgetOwner(const void* owner);
