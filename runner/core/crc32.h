// CRC-32 of texts (reflected table form), the hash of string values.
#pragma once

#include <cstddef>
#include <cstdint>

// Start-up step; the table is built at compile time, so nothing is left to do.
void CRC32_InitTable();
// CRC-32 of the bytes of a NUL-terminated text, started at 0xFFFFFFFF and
// returned without the final inversion; -1 for a null or empty text.
uint32_t CRC32_String(const char* text);
// The same CRC over a byte count (no final inversion).
uint32_t CRC32_Bytes(const void* data, size_t size);

// CRC32_String of a text known when compiling (names the runtime looks up
// over and over), worked out by the compiler.
constexpr uint32_t CRC32_Constant(const char* text) {
    uint32_t crc = 0xFFFFFFFFu;
    for (; *text; ++text) {
        crc ^= static_cast<unsigned char>(*text);
        for (int k = 0; k < 8; ++k) crc = (crc & 1u) ? (0xEDB88320u ^ (crc >> 1)) : (crc >> 1);
    }
    return crc;
}
