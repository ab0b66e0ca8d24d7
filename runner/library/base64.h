// Base64 (RFC 4648, section 4) into caller-sized blocks; neither helper allocates.
#pragma once

#include <cstddef>

// Writes the text of length bytes and a zero byte: out needs 4 * ceil(length / 3) + 1 bytes.
void Base64_Encode(const void* data, size_t length, char* out);
// Decodes up to the first '=' or character outside the alphabet, writing at
// most capacity - 1 bytes; with terminate, a zero byte follows when there is room.
void Base64_Decode(const char* text, size_t capacity, unsigned char* out, bool terminate);
