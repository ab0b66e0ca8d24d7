/*
 * Hashes bytes through a 256-entry table, one lookup per byte. Both functions run the same step
 * from the same start value, so a text and its bytes without the NUL hash alike.
 */
#include "runner/core/crc32.h"

#include <array>

namespace {

constexpr std::array<uint32_t, 256> MakeTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        // Eight steps, one per bit, work out in advance what a whole byte does to the register.
        for (int k = 0; k < 8; ++k) c = (c & 1u) ? (0xEDB88320u ^ (c >> 1)) : (c >> 1);
        table[i] = c;
    }
    return table;
}

// Built at compile time so the hash is right even before start-up runs.
constexpr std::array<uint32_t, 256> kTable = MakeTable();
static_assert(kTable[1] == 0x77073096u && kTable[255] == 0x2D02EF8Du);
// The standard check value is inverted here because CRC32_Constant leaves out the final inversion.
static_assert(CRC32_Constant("123456789") == ~0xCBF43926u && CRC32_Constant("") == 0xFFFFFFFFu);

}  // namespace

void CRC32_InitTable() {}

uint32_t CRC32_String(const char* text) {
    uint32_t crc = 0xFFFFFFFFu;
    if (!text) return crc;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        crc = kTable[(crc ^ *p) & 0xFFu] ^ (crc >> 8);
    }
    return crc;
}

// A size of 0 reads nothing and returns 0xFFFFFFFF.
uint32_t CRC32_Bytes(const void* data, size_t size) {
    uint32_t crc = 0xFFFFFFFFu;
    const unsigned char* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) crc = kTable[(crc ^ p[i]) & 0xFFu] ^ (crc >> 8);
    return crc;
}
