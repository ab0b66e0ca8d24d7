/*
 * Expects CRC32_String to give the usual CRC-32 before its final inversion, so empty and null
 * input return the starting value.
 */
#include <gtest/gtest.h>

#include "runner/core/crc32.h"

TEST(Crc32, StringsWithoutFinalInversion) {
    CRC32_InitTable();
    EXPECT_EQ(CRC32_String("123456789"), ~0xCBF43926u);
    EXPECT_EQ(CRC32_String("abc"), ~0x352441C2u);
    EXPECT_EQ(CRC32_String(""), 0xFFFFFFFFu);
    EXPECT_EQ(CRC32_String(nullptr), 0xFFFFFFFFu);
}
