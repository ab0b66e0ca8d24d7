// Value conversions: to numbers, to a hash for keyed containers, and to text.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runner/core/value.h"

double RValue_ToReal(RValue* v);
int32_t RValue_ToInt32(RValue* v);
int64_t RValue_ToInt64(RValue* v);
intptr_t RValue_ToPointer(RValue* v);
int32_t RValue_Hash(const RValue* v);

// Text building: `end` is the address of the terminating NUL inside the
// memory-manager block `start` of `capacity` bytes; the caller makes the
// block (usually 256 bytes holding "") and frees it.
// Under a memory budget the growth is asked of it first; refused, nothing
// is appended.
void TextBuffer_Append(char*& end, char*& start, size_t& capacity, const char* text);
// The capacity the block grows to when it must hold `needed` bytes: twice
// the old one and at least needed + 1, but no more than the memory
// manager's largest block while needed fits it.
size_t TextBuffer_GrownCapacity(size_t capacity, size_t needed);
// Appends the value's text form.
void RValue_ToString(char*& end, char*& start, size_t& capacity, RValue* v);
// The text form of a whole number (a real with no fraction, an int32,
// int64 or bool) written into out (at least 24 bytes) with its NUL, and its
// length; 0, writing nothing, for every other value.
size_t RValue_WholeNumberText(const RValue* v, char* out);

// Double to integer as the processor's truncating conversion does it: NaN and
// out-of-range values give the most negative integer.
int32_t Real_TruncInt32(double d);
int64_t Real_TruncInt64(double d);
