// The one process-wide pseudo-random generator (WELL512a) behind every random
// choice of the runner and the game.
//
// Invariant: the index always names one of the 16 state words (0 to 15); the
// state is a pure function of the last seed and the number of draws since, so
// one seed always gives one stream. The mask is 0xDA442D24, or 0xDA442D20
// after the old version was asked for.
#pragma once

#include <cstdint>

constexpr uint32_t kRandomMask = 0xDA442D24u;
constexpr uint32_t kRandomMaskOld = 0xDA442D20u;

uint32_t Random_SetSeed(uint32_t seed);
uint32_t Random_GetSeed();
void Random_UseOldVersion(bool old);
uint32_t Random_Next();
// A number in [0, x) for a positive x.
double Random_Real(double x);
// A number from 0 to |x| - 1; 0 for a bound of 0.
uint32_t Random_Int(int32_t x);

// The 16 state words, for diagnostics and tests.
const uint32_t* Random_StateWords();

// The stream's place, kept and put back by work that draws and may be
// stopped part way (a shuffle in a debugger watch): as if it never drew.
struct RandomPlace {
    uint32_t state[16];
    int index;
};
RandomPlace Random_Place();
void Random_Return(const RandomPlace& place);

// A new memory-manager text holding the low byte of each 16-bit unit.
char* String_WideToNarrow(const char16_t* text);
