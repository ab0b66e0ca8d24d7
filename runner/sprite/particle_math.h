// Sine, cosine and arc tangent in degrees for the particle update, which
// takes them for every particle every step. Polynomials on a reduced range,
// without calls, tables or branches on the angle (particles' directions are
// random, so such branches would be mispredicted half the time), within a
// few units in the last place of float of the library's functions; angles too
// large to reduce in double precision, infinities and NaN go to the library.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

namespace particle_math {

// Inlined even into loops the compiler turns into vector code.
#define QB_PARTICLE_INLINE __attribute__((always_inline)) inline

constexpr float kDegToRad = 0.017453292f;

// a where the mask is clear, b where it is set.
QB_PARTICLE_INLINE float Select(uint32_t mask, float a, float b) {
    return std::bit_cast<float>((std::bit_cast<uint32_t>(a) & ~mask) | (std::bit_cast<uint32_t>(b) & mask));
}

QB_PARTICLE_INLINE float FlipSign(float v, uint32_t signBit) { return std::bit_cast<float>(std::bit_cast<uint32_t>(v) ^ signBit); }

// All ones when a > b, for a and b not negative and not NaN: their bits then
// order as the numbers do. Integer sums, which the compiler keeps free of
// branches (it turns float comparisons into jumps).
QB_PARTICLE_INLINE uint32_t GreaterMask(float a, float b) {
    return uint32_t(int32_t(std::bit_cast<uint32_t>(b) - std::bit_cast<uint32_t>(a)) >> 31);
}

// All ones when the sign bit of v is set.
QB_PARTICLE_INLINE uint32_t SignMask(float v) { return uint32_t(int32_t(std::bit_cast<uint32_t>(v)) >> 31); }

// Whether SinCosDeg takes the angle to the library.
QB_PARTICLE_INLINE bool SinCosToLibrary(float degrees) { return !(std::fabs(degrees) < 1e9f); }

// Sine and cosine of an angle SinCosDeg does not take to the library
// (garbage for the others), without a branch.
QB_PARTICLE_INLINE void SinCosDegReduced(float degrees, float* s, float* c) {
    // The nearest quarter turn (adding 1.5 * 2^52 rounds a double of this
    // size to a whole number, half to even, its low bits the number), and
    // what is left of it, within 45 degrees.
    constexpr double kRound = 6755399441055744.0;
    const double shifted = double(degrees) * (1.0 / 90.0) + kRound;
    const uint32_t k = uint32_t(std::bit_cast<uint64_t>(shifted));
    const double q = shifted - kRound;
    const float r = float((double(degrees) - q * 90.0) * 0.017453292519943295);
    const float z = r * r;
    const float sr = ((-1.9515295891e-4f * z + 8.3321608736e-3f) * z - 1.6666654611e-1f) * z * r + r;
    const float cr = ((2.443315711809948e-5f * z - 1.388731625493765e-3f) * z + 4.166664568298827e-2f) * z * z -
                     0.5f * z + 1.0f;
    // Odd quarter turns swap sine and cosine; the sine is negative in the
    // third and fourth, the cosine in the second and third.
    const uint32_t swap = 0u - (k & 1u);
    *s = FlipSign(Select(swap, sr, cr), (k & 2u) << 30);
    *c = FlipSign(Select(swap, cr, sr), ((k + 1u) & 2u) << 30);
}

// Sine and cosine of `degrees`.
inline void SinCosDeg(float degrees, float* s, float* c) {
    if (SinCosToLibrary(degrees)) {
        *s = std::sin(degrees * kDegToRad);
        *c = std::cos(degrees * kDegToRad);
        return;
    }
    SinCosDegReduced(degrees, s, c);
}

// Whether Atan2Deg takes (x, y) to the library: infinities, NaN, the origin.
QB_PARTICLE_INLINE bool Atan2ToLibrary(float y, float x) {
    const float ax = std::fabs(x), ay = std::fabs(y);
    return !(ax < 3e38f) | !(ay < 3e38f) | ((ax == 0) & (ay == 0));  // no short cuts: no branches
}

// Atan2Deg of a point it does not take to the library (garbage for the
// others), without a branch.
QB_PARTICLE_INLINE float Atan2DegReduced(float y, float x) {
    const float ax = std::fabs(x), ay = std::fabs(y);
    // The arc tangent of t, the smaller over the larger, in [0, 45] degrees:
    // below tan(pi/8) directly, above it as pi/4 + atan((t - 1) / (t + 1)),
    // both as one quotient of the smaller and the larger.
    const uint32_t steep = GreaterMask(ay, ax);
    const float small = Select(steep, ay, ax), large = Select(steep, ax, ay);
    const uint32_t high = GreaterMask(small, 0.4142135623730950f * large);
    const float h = Select(high, 0.0f, 1.0f);
    const float u = (small - h * large) / (small * h + large);
    const float z = u * u;
    const float a =
        (((8.05374449538e-2f * z - 1.38776856032e-1f) * z + 1.99777106478e-1f) * z - 3.33329491539e-1f) * z * u + u;
    float deg = (a + Select(high, 0.0f, 0.78539816339744831f)) * 57.295779513082321f;
    deg = Select(steep, deg, 90.0f - deg);
    deg = Select(SignMask(x), deg, 180.0f - deg);
    return std::copysign(deg, y);
}

// The angle of (x, y) in degrees, in [-180, 180], as atan2(y, x) gives it in radians.
inline float Atan2Deg(float y, float x) {
    if (Atan2ToLibrary(y, x)) return std::atan2(y, x) * (180.0f / 3.14159265f);
    return Atan2DegReduced(y, x);
}

}  // namespace particle_math
