/*
 * Pins the random generator to exact numbers, so a change to its seeding or stepping shows up as a
 * wrong word. The generator's state is global and outlives each test, so the tests seed it before
 * drawing. The last test covers narrowing of 16-bit text.
 */
#include "runner/core/random.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "runner/core/memory_manager.h"

namespace {

// The version is chosen before seeding, so a test that left the old one on cannot affect the
// stream.
std::vector<uint32_t> Draw(uint32_t seed, int n) {
    Random_UseOldVersion(false);
    Random_SetSeed(seed);
    std::vector<uint32_t> out;
    for (int i = 0; i < n; ++i) out.push_back(Random_Next());
    return out;
}

TEST(Random, SeedingFillsTheStateFromTheCongruentialSequence) {
    Random_SetSeed(0);
    const uint32_t* s = Random_StateWords();
    EXPECT_EQ(s[0], 38u);
    EXPECT_EQ(s[1], 162u);
    EXPECT_EQ(s[2], 567u);
    EXPECT_EQ(s[3], 1890u);
    // The shift copies the sign bit before bit 31 is cleared, so large words appear.
    EXPECT_EQ(Random_SetSeed(12345), 12345u);
    EXPECT_EQ(s[0], 2147458464u);
    EXPECT_EQ(s[1], 16102u);
    EXPECT_EQ(s[2], 2147470732u);
    EXPECT_EQ(Random_GetSeed(), 12345u);
}

TEST(Random, SeededStreamsAreFixed) {
    struct Case {
        uint32_t seed;
        std::vector<uint32_t> draws;
    };
    const Case cases[] = {
        {0, {3451936207u, 4135062255u, 1095073265u, 2780593969u, 3765700327u}},
        {12345, {1715860630u, 540338984u, 2181573377u, 2053762291u, 1826726686u}},
        {0xFFFFFFFFu, {2535515805u, 2545420381u, 3987328488u}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Draw(c.seed, static_cast<int>(c.draws.size())), c.draws) << "seed " << c.seed;
    }
    EXPECT_EQ(Draw(777, 200), Draw(777, 200));
}

TEST(Random, OldVersionKeepsTheStateAndTheSeed) {
    Random_SetSeed(5);
    // One draw moves the state off its freshly seeded form, so a switch that quietly reseeded
    // would fail the comparison.
    Random_Next();
    uint32_t before[16];
    std::memcpy(before, Random_StateWords(), sizeof before);
    Random_UseOldVersion(true);
    EXPECT_EQ(std::memcmp(before, Random_StateWords(), sizeof before), 0);
    EXPECT_EQ(Random_GetSeed(), 5u);
    // Its mask differs from the current one only in bit 2, which the shifted
    // word never has, so the stream goes on as before.
    const uint32_t oldNext = Random_Next();
    Random_UseOldVersion(false);
    // Replays seed 5 up to the same point: the second draw here must match the second draw made
    // under the old version.
    Random_SetSeed(5);
    Random_Next();
    EXPECT_EQ(Random_Next(), oldNext);
}

TEST(Random, RealAndIntStayInRange) {
    Random_SetSeed(99);
    for (int i = 0; i < 2000; ++i) {
        const double r = Random_Real(1.0);
        EXPECT_GE(r, 0.0);
        EXPECT_LT(r, 1.0);
        const double r10 = Random_Real(10.0);
        EXPECT_GE(r10, 0.0);
        EXPECT_LT(r10, 10.0);
        EXPECT_LE(Random_Int(6), 5u);
        EXPECT_LE(Random_Int(-6), 5u);
    }
    // The word times 2^-32: the same seed gives the same real.
    Random_SetSeed(0);
    EXPECT_DOUBLE_EQ(Random_Real(1.0), 3451936207.0 * 2.3283064365386963e-10);
    Random_SetSeed(0);
    EXPECT_EQ(Random_Int(1000), 3451936207u % 1000u);
    // A zero range gives 0 but still uses up a draw: the next line expects seed 0's third word,
    // 1095073265, not its second.
    EXPECT_EQ(Random_Int(0), 0u);
    // Written as a subtraction because 2147483648 does not fit an int. Its magnitude, 2^31, is the
    // range.
    EXPECT_EQ(Random_Int(-2147483647 - 1), 1095073265u % 2147483648u);
}

TEST(Random, WideToNarrowKeepsTheLowByteOfEachUnit) {
    // 0x0143 loses its high byte and becomes 0x43, the letter C.
    const char16_t wide[] = {u'a', u'b', 0x0143, u'/', 0};
    char* narrow = String_WideToNarrow(wide);
    EXPECT_STREQ(narrow, "ab\x43/");
    MemoryManager::Free(narrow);
    // Null gives an allocated empty string, which the caller frees like any other.
    char* empty = String_WideToNarrow(nullptr);
    EXPECT_STREQ(empty, "");
    MemoryManager::Free(empty);
}

}  // namespace
