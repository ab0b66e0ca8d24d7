/*
 * Provides the random script builtins and the entries that compiled code calls directly, both
 * drawing from the one generator behind the Random_ functions. Integer draws build a 63-bit number
 * from two generator words and reduce it by a remainder, while real draws scale Random_Real. Since
 * the generator is shared, the number and order of draws in a function decide what later calls
 * return for a given seed.
 */
#include <cmath>

#include "runner/core/argument_getters.h"
#include "runner/core/clock.h"
#include "runner/core/random.h"
#include "runner/core/value.h"
#include "runner/library/builtin_table.h"
#include "runner/library/math_builtins.h"

namespace {

// Two words of the generator as one non-negative 63-bit number.
uint64_t Draw63() {
    // The first word drawn becomes the low half and the second, cut to 31 bits, the high half.
    // Swapping the two calls would change the sequence a seed produces.
    const uint64_t a = Random_Next();
    const uint64_t b = Random_Next();
    return ((b & 0x7FFFFFFFu) << 32) + a;
}

// A draw below a bound given as a magnitude; a bound of 0 stands for 2^64
// (a span too wide for 64 bits), where every 63-bit draw is in range.
uint64_t DrawBelow(uint64_t bound) {
    // Drawn before the bound is looked at, so every call uses up two words whatever the bound.
    const uint64_t r = Draw63();
    return bound == 0 ? r : r % bound;
}

// irandom over a 64-bit n: 0 to n, or n to 0 for a negative n; the bound is
// computed unsigned so that the extremes of the range cannot overflow.
int64_t IRandom64(int64_t n) {
    // The bound is n + 1 because n itself can be drawn: 5 gives 0 to 5, and -5 below gives -5 to
    // 0.
    if (n >= 0) return static_cast<int64_t>(DrawBelow(static_cast<uint64_t>(n) + 1u));
    return -static_cast<int64_t>(DrawBelow((0u - static_cast<uint64_t>(n)) + 1u));
}

// The ends may come in either order and both can be drawn: 3 and -3 give low = -3 and a span of 7,
// so the result is -3 plus 0 to 6.
int64_t IRandomRange(int64_t a, int64_t b) {
    const int64_t low = a < b ? a : b;
    const int64_t high = a < b ? b : a;
    const uint64_t span = static_cast<uint64_t>(high) - static_cast<uint64_t>(low) + 1u;
    return static_cast<int64_t>(static_cast<uint64_t>(low) + DrawBelow(span));
}

// Needs argc above 0, which both callers check first. Converting to float can round a large value
// up to argc itself, so the index is held at argc - 1.
int ChooseIndex(int argc) {
    const uint32_t k = static_cast<uint32_t>(std::floor(static_cast<float>(Random_Int(argc))));
    return k >= static_cast<uint32_t>(argc) ? argc - 1 : static_cast<int>(k);
}

#define QB_RANDOM_BUILTIN(name) void name(RValue* result, CInstance*, CInstance*, int argc, RValue* args)

QB_RANDOM_BUILTIN(F_Random) { RValue_SetReal(result, Math_Random(ZZGR(args, 0))); }

QB_RANDOM_BUILTIN(F_RandomRange) {
    const double a = ZZGR(args, 0);
    const double b = ZZGR(args, 1);
    const double low = a < b ? a : b;
    const double high = a < b ? b : a;
    RValue_SetReal(result, low + Random_Real(1.0) * (high - low));
}

QB_RANDOM_BUILTIN(F_IRandom) { RValue_SetReal(result, static_cast<double>(IRandom64(ZZGI64(args, 0)))); }

QB_RANDOM_BUILTIN(F_IRandomRange) {
    RValue_SetReal(result, static_cast<double>(IRandomRange(ZZGI64(args, 0), ZZGI64(args, 1))));
}

QB_RANDOM_BUILTIN(F_RandomSetSeed) {
    Random_SetSeed(ZZGU32(args, 0));
    RValue_SetReal(result, 0.0);
}

QB_RANDOM_BUILTIN(F_RandomGetSeed) { RValue_SetReal(result, static_cast<double>(Random_GetSeed())); }

QB_RANDOM_BUILTIN(F_Randomize) {
    const uint64_t t = static_cast<uint64_t>(Timing_Now() + Timing_StartStamp());
    const uint32_t high = static_cast<uint32_t>(t >> 32);
    const uint32_t low = static_cast<uint32_t>(t);
    // Folds the 64-bit time into 32 bits: with high = 1 and low = 2 the terms are 3, 0 and
    // 0x20000, giving 0x20003.
    const uint32_t seed = (high + low) ^ static_cast<uint32_t>((t >> 16) & 0xFFFFu) ^ (low << 16);
    RValue_SetReal(result, static_cast<double>(Random_SetSeed(seed)));
}

QB_RANDOM_BUILTIN(F_RandomUseOldVersion) {
    Random_UseOldVersion(ZZGI32(args, 0) > 0);
    RValue_SetReal(result, 0.0);
}

QB_RANDOM_BUILTIN(F_Choose) {
    if (argc <= 0) {
        RValue_SetReal(result, 0.0);
        return;
    }
    RValue_Assign(result, &args[ChooseIndex(argc)]);
}

#undef QB_RANDOM_BUILTIN

}  // namespace

double Math_Random(double x) { return Random_Real(1.0) * x; }

int64_t Math_IRandom(int32_t n) { return IRandom64(n); }

// Unlike Math_IRandom, the bound itself is excluded: 5 gives 0 to 4 here but 0 to 5 there. For 0
// no word is drawn, so the generator does not move.
int64_t Math_IRandomCore(int64_t m) {
    if (m == 0) return 0;  // no range to draw from
    // Negated as unsigned because the lowest int64_t has no positive counterpart; its magnitude
    // 2^63 fits here.
    const uint64_t magnitude = m < 0 ? 0u - static_cast<uint64_t>(m) : static_cast<uint64_t>(m);
    const int64_t r = static_cast<int64_t>(DrawBelow(magnitude));
    return m < 0 ? -r : r;
}

void Math_Choose(RValue* result, int argc, RValue** args) {
    if (argc <= 0) {
        RValue_SetReal(result, 0.0);
        return;
    }
    RValue_Assign(result, args[ChooseIndex(argc)]);
}

void Math_RegisterRandomBuiltins() {
    static const BuiltinTableEntry kEntries[] = {
        {"random", F_Random, 1, false},
        {"random_range", F_RandomRange, 2, false},
        {"irandom", F_IRandom, 1, false},
        {"irandom_range", F_IRandomRange, 2, false},
        {"random_set_seed", F_RandomSetSeed, 1, false},
        {"random_get_seed", F_RandomGetSeed, 0, false},
        {"randomize", F_Randomize, 0, false},
        {"random_use_old_version", F_RandomUseOldVersion, 1, false},
        {"choose", F_Choose, -1, false},
    };
    Builtin_AddTable(kEntries);
}
