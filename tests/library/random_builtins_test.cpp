/*
 * Checks the random built-ins in two ways: by reseeding and comparing whole sequences, and by
 * drawing many times and looking at which values turn up. The draws share one generator, so each
 * depends on the last seed and on everything drawn since, and a test that needs a known sequence
 * must seed first.
 */
#include <cstdint>
#include <set>
#include <vector>

#include "library/builtin_call.h"
#include "runner/core/random.h"

namespace {

using namespace libtest;

// Mixes five built-ins over eight rounds, giving 40 values. Because they share the generator, a
// built-in that drew a different number of words would shift the values after it.
std::vector<double> DrawSequence() {
    std::vector<double> out;
    for (int i = 0; i < 8; ++i) {
        out.push_back(Number("irandom", {Real(100)}));
        out.push_back(Number("irandom_range", {Real(-50), Real(50)}));
        out.push_back(Number("random_range", {Real(2), Real(3)}));
        out.push_back(Number("choose", {Real(1), Real(2), Real(3), Real(4)}));
        out.push_back(Number("random", {Real(10)}));
    }
    return out;
}

TEST(RandomBuiltins, AFixedSeedReproducesEverySequence) {
    Call("random_set_seed", {Real(12345)});
    const std::vector<double> first = DrawSequence();
    Call("random_set_seed", {Real(12345)});
    EXPECT_EQ(DrawSequence(), first);
    Call("random_set_seed", {Real(54321)});
    EXPECT_NE(DrawSequence(), first);

    // irandom draws two words, the second giving the high bits.
    Random_SetSeed(7);
    const uint64_t a = Random_Next();
    const uint64_t b = Random_Next();
    // The second word loses its top bit before the shift, which keeps bit 63 clear. The modulus is
    // 1001 because irandom includes its upper bound.
    const uint64_t expected = (((b & 0x7FFFFFFFu) << 32) + a) % 1001;
    // The two draws above moved the generator on, so it is seeded again before each call that must
    // repeat them.
    Call("random_set_seed", {Real(7)});
    EXPECT_EQ(Number("irandom", {Real(1000)}), static_cast<double>(expected));
    Random_SetSeed(7);
    EXPECT_EQ(Math_IRandom(1000), static_cast<int64_t>(expected)) << "the direct entry draws the same";
}

TEST(RandomBuiltins, RangesHoldTheirBounds) {
    Call("random_set_seed", {Real(99)});
    std::set<double> range31, minusOne, one;
    for (int i = 0; i < 300; ++i) {
        EXPECT_EQ(Number("irandom", {Real(0)}), 0);
        EXPECT_EQ(Number("irandom_range", {Real(5), Real(5)}), 5);
        // Reversed bounds are accepted and both ends are included, giving 1, 2 or 3.
        range31.insert(Number("irandom_range", {Real(3), Real(1)}));
        minusOne.insert(Number("irandom", {Real(-1)}));
        one.insert(Number("irandom", {Real(1)}));
        const double r = Number("random_range", {Real(10), Real(0)});
        EXPECT_TRUE(r >= 0 && r < 10) << r;
        EXPECT_EQ(Number("random", {Real(0)}), 0);
    }
    EXPECT_EQ(range31, (std::set<double>{1, 2, 3}));
    EXPECT_EQ(minusOne, (std::set<double>{-1, 0}));
    EXPECT_EQ(one, (std::set<double>{0, 1}));
}

TEST(RandomBuiltins, RangesTooWideForSixtyFourBitsStayInside) {
    const int64_t low = INT64_MIN;
    const int64_t high = INT64_MAX;
    for (int i = 0; i < 50; ++i) {
        Held full;
        CallInto(full, "irandom_range", {Int64(low), Int64(high)});  // the size wraps to 0
        EXPECT_EQ(full.kind(), VALUE_REAL);
        Held wide;
        // The bounds are 3 * 2^61 either side of zero, so the span of 3 * 2^62 no longer fits a
        // signed 64-bit integer.
        CallInto(wide, "irandom_range", {Int64(-(INT64_C(3) << 61)), Int64(INT64_C(3) << 61)});
        EXPECT_GE(wide.real(), -6.9175290276410819e18);
        EXPECT_LE(wide.real(), 6.9175290276410819e18);
        Held widest;
        CallInto(widest, "irandom", {Int64(high)});
        EXPECT_GE(widest.real(), 0) << "n + 1 does not wrap to a negative bound";
        CallInto(widest, "irandom", {Int64(low)});
        EXPECT_LE(widest.real(), 0);
    }
    EXPECT_EQ(Math_IRandomCore(0), 0);
    for (int i = 0; i < 50; ++i) {
        // Here the bound itself is excluded, leaving -4 to 0, whereas irandom(-1) above can return
        // -1.
        const int64_t r = Math_IRandomCore(-5);
        EXPECT_TRUE(r <= 0 && r > -5) << r;
    }
}

TEST(RandomBuiltins, SeedsAndChoose) {
    const double seed = Number("randomize", {});
    EXPECT_EQ(Number("random_get_seed", {}), seed);
    Call("random_set_seed", {Real(-1)});
    EXPECT_EQ(Number("random_get_seed", {}), 4294967295.0) << "an unsigned 32-bit seed";

    EXPECT_EQ(Number("choose", {}), 0);
    EXPECT_EQ(Text("choose", {Str("only")}), "only");
    std::set<double> picked;
    for (int i = 0; i < 200; ++i) picked.insert(Number("choose", {Real(1), Real(2), Real(3)}));
    EXPECT_EQ(picked, (std::set<double>{1, 2, 3}));

    RValue x = Int32(4), y = Str("y");
    RValue* args[] = {&x, &y};
    RValue out = Undefined();
    std::set<uint32_t> kinds;
    for (int i = 0; i < 100; ++i) {
        Math_Choose(&out, 2, args);
        kinds.insert(RValue_Kind(&out));
    }
    EXPECT_EQ(kinds, (std::set<uint32_t>{VALUE_INT32, VALUE_STRING})) << "a copy of the argument as it is";
    // The last pick may have been the string, so out is released as well as y; x holds a plain
    // integer.
    RValue_Free(&out);
    RValue_Free(&y);
    const double r = Math_Random(2);
    EXPECT_TRUE(r >= 0 && r < 2);
    EXPECT_EQ(Number("random_use_old_version", {Real(0)}), 0);

}

}  // namespace
