/*
 * Keeps one 16-word generator state, fills it from a seed and draws 32-bit words from it.
 * Random_Real and Random_Int each use up one word per call, whatever their argument. Seeding
 * leaves the mask as it was, and a kept place holds the words and the index but neither seed nor
 * mask.
 */
#include "runner/core/random.h"

#include "runner/core/memory_manager.h"

namespace {

struct Well512 {
    uint32_t state[16];
    int index;
    uint32_t mask;
    uint32_t seed;
};

Well512 g_random = {{}, 0, kRandomMask, 0};

// The stream exists before the entry point runs.
struct SeedAtStart {
    SeedAtStart() { Random_SetSeed(0); }
} g_seedAtStart;

}  // namespace

uint32_t Random_SetSeed(uint32_t seed) {
    g_random.seed = seed;
    uint32_t x = seed;
    for (uint32_t& word : g_random.state) {
        x = x * 214013u + 2531011u;
        // The shifted value, not the full sum, feeds the next word: seed 0 gives 2531011, so word
        // 0 is 38, and 38 then gives 162.
        x = static_cast<uint32_t>(static_cast<int32_t>(x) >> 16);  // arithmetic shift
        x &= 0x7FFFFFFFu;
        word = x;
    }
    g_random.index = 0;
    return seed;
}

uint32_t Random_GetSeed() { return g_random.seed; }

const uint32_t* Random_StateWords() { return g_random.state; }

RandomPlace Random_Place() {
    RandomPlace p;
    for (int i = 0; i < 16; ++i) p.state[i] = g_random.state[i];
    p.index = g_random.index;
    return p;
}

void Random_Return(const RandomPlace& place) {
    for (int i = 0; i < 16; ++i) g_random.state[i] = place.state[i];
    g_random.index = place.index;
}

void Random_UseOldVersion(bool old) { g_random.mask = old ? kRandomMaskOld : kRandomMask; }

uint32_t Random_Next() {
    uint32_t* s = g_random.state;
    int i = g_random.index;
    uint32_t a = s[i];
    uint32_t c = s[(i + 13) & 15];
    const uint32_t b = a ^ c ^ (a << 16) ^ (c << 15);
    c = s[(i + 9) & 15];
    c ^= c >> 11;
    a = b ^ c;
    s[i] = a;
    const uint32_t d = a ^ ((a << 5) & g_random.mask);
    // Steps back one word, 0 wrapping to 15; a draw rewrites two words and returns the second.
    i = (i + 15) & 15;
    g_random.index = i;
    a = s[i];
    s[i] = a ^ b ^ d ^ (a << 2) ^ (b << 18) ^ (c << 28);
    return s[i];
}

double Random_Real(double x) {
    // The factor is 2 to the power -32, so the largest word still gives less than 1.
    const double r = static_cast<double>(Random_Next()) * 2.3283064365386963e-10;
    return x == 1.0 ? r : r * x;
}

uint32_t Random_Int(int32_t x) {
    // Negating as unsigned keeps the lowest int32_t defined: its bound is 2147483648.
    const uint32_t bound = x < 0 ? 0u - static_cast<uint32_t>(x) : static_cast<uint32_t>(x);
    const uint32_t word = Random_Next();
    // A bound of 0 has no range to draw from; the draw still advances the stream.
    return bound == 0 ? 0 : word % bound;
}

char* String_WideToNarrow(const char16_t* text) {
    size_t n = 0;
    if (text)
        while (text[n]) ++n;
    char* out = static_cast<char*>(MemoryManager::Alloc(n + 1, "Common", 192, false));
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<char>(text[i] & 0xFF);
    out[n] = '\0';
    return out;
}
