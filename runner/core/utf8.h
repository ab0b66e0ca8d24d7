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
