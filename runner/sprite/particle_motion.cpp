// A run's motion and appearance in lanes: the run's fields copied into
// arrays of one field each, every stage a loop over all kParticleRun lanes
// (a fixed count, so the loops become vector code without a scalar tail),
// then copied back. What the lanes cannot do without a branch (angles the
// library must take, a particle under gravity left without speed or moving
// straight up or down, the first update's colour, a life not above 0) marks
// the particle, and the straight-line update does it in order instead, so
// random draws stay in particle order.
#include "runner/sprite/particle_motion.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "runner/sprite/particle_math.h"

namespace {

using particle_math::Select;

constexpr float kDegToRad = 0.017453292f;
constexpr int kLanes = kParticleRun;

// The triangles of the wiggle phases: ((age + 3 seed) mod 24) / 6 and
// ((age + 4 seed) mod 20) / 5, each folded to run between 0 and 2. (The
// selects here and below are of values worked out on both sides: the
// compiler keeps float sums that only one side needs behind a branch.)
QB_PARTICLE_INLINE float Fold(float v) { return Select(particle_math::GreaterMask(v, 2), v, 4 - v); }
QB_PARTICLE_INLINE float PhaseA(uint32_t k) { return Fold(float(int32_t(k)) / 6); }
QB_PARTICLE_INLINE float PhaseB(uint32_t k) { return Fold(float(int32_t(k)) / 5); }

// GR_Colour_Merge for an amount in [0, 1], inlined: the same sums and the
// same round-half-even, without the calls. Adding 1.5 * 2^52 to a double in
// [0, 2^31) leaves it rounded to a whole number (default rounding mode) in
// the low bits of the mantissa.
QB_PARTICLE_INLINE uint32_t MergeChannel(uint32_t c1, uint32_t c2, int shift, double u, double a) {
    constexpr double kRound = 6755399441055744.0;
    const double v = double(int32_t((c1 >> shift) & 0xFF)) * u + double(int32_t((c2 >> shift) & 0xFF)) * a;
    return (uint32_t(std::bit_cast<uint64_t>(v + kRound)) & 0xFF) << shift;
}
QB_PARTICLE_INLINE uint32_t MergeUnit(uint32_t c1, uint32_t c2, float amount) {
    const double u = double(1.0f - amount), a = double(amount);
    return MergeChannel(c1, c2, 0, u, a) | MergeChannel(c1, c2, 8, u, a) | MergeChannel(c1, c2, 16, u, a);
}

// min(v, limit) for v and limit not negative and not NaN (as the lanes
// that matter hold): a float comparison here would keep the loop scalar.
QB_PARTICLE_INLINE float AtMost(float v, float limit) { return Select(particle_math::GreaterMask(v, limit), v, limit); }

QB_PARTICLE_INLINE float NotBelowZero(float v) { return v < 0 ? 0 : v; }

// The direction under gravity when vx is not 0: 360 - a for a > 0, else
// -a, in [0, 360] before the wrap, which then only takes 360 to 0; a zero's
// sign picks either side alike: both wrap to 0.
QB_PARTICLE_INLINE float DirectionOfAngle(float a) {
    const float d = Select(particle_math::SignMask(a), 360 - a, -a);
    return Select(particle_math::GreaterMask(d, 359.99997f), d, d - 360);
}

// The fields a run's update reads and writes, one array each.
struct Lanes {
    float speed[kLanes], direction[kLanes], x[kLanes], y[kLanes], size[kLanes], alpha[kLanes];
    uint32_t age[kLanes], life[kLanes], seed[kLanes], colour[kLanes];
    // Worked out on the way.
    uint32_t ka[kLanes], kb[kLanes];
    float c[kLanes], s[kLanes];  // under gravity: the cosine and sine of the direction
    float cw[kLanes], sw[kLanes];  // under gravity: the turn's cosine and sine
    uint32_t plain[kLanes];  // 0 marks a particle for the straight-line update
};

// The stages, each a loop over all lanes without a branch on a particle.
#if defined(__SANITIZE_THREAD__) || !defined(__GNUC__) || defined(__clang__)
#define QB_PARTICLE_LANES
#else
// With AVX2 the lanes are eight wide. The build has no fused multiply-adds
// (AVX2 does not bring them), so both give the same bits.
#define QB_PARTICLE_LANES __attribute__((target_clones("avx2", "default")))
#endif

QB_PARTICLE_LANES void RunLanes(Lanes& l, const ParticleTypeStep& k) {
    const ParticleType& t = *k.t;
    const float speedIncrement = t.speedIncrement, directionIncrement = t.directionIncrement;
    for (int i = 0; i < kLanes; ++i) {
        l.speed[i] = NotBelowZero(l.speed[i] + speedIncrement);
        l.direction[i] += directionIncrement;
        // Unsigned: an age near the end of its range must not overflow (the same sums below it).
        l.ka[i] = (l.age[i] + 3 * l.seed[i]) % 24;
        l.kb[i] = (l.age[i] + 4 * l.seed[i]) % 20;
    }
    const float speedWiggle = t.speedWiggle, directionWiggle = t.directionWiggle;
    if (k.gravity) {
        // The velocity plus the pull gives the new direction and speed, and
        // the cosine and sine of that direction (the velocity's over the
        // speed) without another turn.
        const float gx = k.gx, gy = k.gy;
        for (int i = 0; i < kLanes; ++i) {
            const float direction = l.direction[i];
            float ds, dc;
            particle_math::SinCosDegReduced(direction, &ds, &dc);
            const float vx = l.speed[i] * dc + gx, vy = -(l.speed[i] * ds + gy);
            const float speed = std::sqrt(vx * vx + vy * vy);
            const float inverse = 1 / speed;
            l.direction[i] = DirectionOfAngle(particle_math::Atan2DegReduced(vy, vx));
            l.c[i] = vx * inverse;
            l.s[i] = -vy * inverse;
            // No short cuts: no branches.
            const bool plain = (int(!particle_math::SinCosToLibrary(direction)) & int(!particle_math::Atan2ToLibrary(vy, vx)) &
                                int(vx != 0) & int(speed > 0)) != 0;
            l.speed[i] = speed;
            l.plain[i] = plain ? ~0u : 0u;
        }
        for (int i = 0; i < kLanes; ++i) {
            l.cw[i] = k.turnCos[l.ka[i]];
            l.sw[i] = k.turnSin[l.ka[i]];
        }
        for (int i = 0; i < kLanes; ++i) {
            const float ms = l.speed[i] + speedWiggle * (PhaseB(l.kb[i]) - 1);
            l.x[i] += (l.c[i] * l.cw[i] - l.s[i] * l.sw[i]) * ms;
            l.y[i] -= (l.s[i] * l.cw[i] + l.c[i] * l.sw[i]) * ms;
        }
    } else {
        for (int i = 0; i < kLanes; ++i) {
            const float md = l.direction[i] + directionWiggle * (PhaseA(l.ka[i]) - 1);
            const float ms = l.speed[i] + speedWiggle * (PhaseB(l.kb[i]) - 1);
            float ws, wc;
            particle_math::SinCosDegReduced(md, &ws, &wc);
            l.x[i] += wc * ms;
            l.y[i] -= ws * ms;
            l.plain[i] = particle_math::SinCosToLibrary(md) ? 0u : ~0u;
        }
    }
    const float sizeIncrement = t.sizeIncrement, alpha1 = t.alpha1, alpha2 = t.alpha2, alpha3 = t.alpha3;
    for (int i = 0; i < kLanes; ++i) {
        l.size[i] = NotBelowZero(l.size[i] + sizeIncrement);
        // age / life once: doubling is exact, so 2 * q is 2 * age / life to the bit.
        const float q = float(int32_t(l.age[i])) / float(int32_t(l.life[i])), f = 2 * q;
        l.alpha[i] = Select(particle_math::GreaterMask(1, f), (2 - f) * alpha2 + (f - 1) * alpha3,
                            (1 - f) * alpha1 + f * alpha2);
        // The first update's colour, and a life not above 0, take the straight line.
        l.plain[i] &= ((int32_t(l.age[i]) > 0) & (int32_t(l.life[i]) > 0)) ? ~0u : 0u;
        l.c[i] = q;  // kept for the colour
    }
    if (t.colourMode == 1) {
        const uint32_t c0 = t.colour[0], c1 = t.colour[1];
        for (int i = 0; i < kLanes; ++i) l.colour[i] = MergeUnit(c0, c1, AtMost(l.c[i], 1));
    } else if (t.colourMode == 2) {
        const uint32_t c0 = t.colour[0], c1 = t.colour[1], c2 = t.colour[2];
        for (int i = 0; i < kLanes; ++i) {
            const float h = AtMost(2 * l.c[i], 2);
            const uint32_t first = particle_math::GreaterMask(1, h);
            l.colour[i] = MergeUnit((c0 & first) | (c1 & ~first), (c1 & first) | (c2 & ~first), Select(first, h - 1, h));
        }
    }
}

}  // namespace

void ParticleTypeStep::Set(const ParticleType* type, uint64_t walk) {
    pass = walk;
    t = type;
    gravity = spawns = false;
    if (!t) return;
    gravity = t->gravityAmount != 0;
    spawns = t->stepNumber != 0;
    if (gravity) {
        const float g = t->gravityAmount, gd = t->gravityDirection * kDegToRad;
        gx = g * std::cos(gd);
        gy = g * std::sin(gd);
    }
    for (uint32_t k = 0; k < 24; ++k) {
        turn[k] = t->directionWiggle * (PhaseA(k) - 1);
        particle_math::SinCosDeg(turn[k], &turnSin[k], &turnCos[k]);
    }
    for (uint32_t k = 0; k < 20; ++k) push[k] = t->speedWiggle * (PhaseB(k) - 1);
}

void ParticleMotion_One(Particle* pp, const ParticleTypeStep& k) {
    using particle_math::Select;
    Particle& p = *pp;
    const ParticleType& t = *k.t;
    p.speed += t.speedIncrement;
    if (p.speed < 0) p.speed = 0;
    p.direction += t.directionIncrement;
    p.orientation += t.orientationIncrement;
    const uint32_t age = uint32_t(p.age), seed = uint32_t(p.seed);
    const uint32_t ka = (age + 3 * seed) % 24, kb = (age + 4 * seed) % 20;
    // Under gravity, the cosine and sine of the new direction come from the
    // velocity (unless the particle has stopped).
    float c = 0, s = 0;
    bool known = false;
    if (k.gravity) {
        float ds, dc;
        particle_math::SinCosDeg(p.direction, &ds, &dc);
        const float vx = p.speed * dc + k.gx, vy = -(p.speed * ds + k.gy);
        if (vx != 0) {
            p.direction = DirectionOfAngle(particle_math::Atan2Deg(vy, vx));
        } else {
            if (vy > 0) {
                p.direction = 270;
            } else if (vy < 0) {
                p.direction = 90;
            }
            p.direction -= 360 * std::floor(p.direction / 360);
        }
        const float speed = std::sqrt(vx * vx + vy * vy);
        p.speed = speed;
        const float inverse = 1 / speed;
        c = vx * inverse;
        s = -vy * inverse;
        known = speed > 0;
    }
    const float ms = p.speed + k.push[kb];
    if (known) {
        const float cw = k.turnCos[ka], sw = k.turnSin[ka];
        p.x += (c * cw - s * sw) * ms;
        p.y -= (s * cw + c * sw) * ms;
    } else {
        float ws, wc;
        particle_math::SinCosDeg(p.direction + k.turn[ka], &ws, &wc);
        p.x += wc * ms;
        p.y -= ws * ms;
    }
    p.size += t.sizeIncrement;
    if (p.size < 0) p.size = 0;
    if (p.life > 0) {
        const float q = float(p.age) / float(p.life), f = 2 * q;
        // Particle_UpdateColour, its after-creation case inlined.
        if (p.age <= 0) {
            Particle_UpdateColour(&p, t);
        } else if (t.colourMode == 1) {
            p.colour = MergeUnit(t.colour[0], t.colour[1], q > 1 ? 1 : q);
        } else if (t.colourMode == 2) {
            const float h = f > 2 ? 2 : f;
            p.colour = h < 1 ? MergeUnit(t.colour[0], t.colour[1], h) : MergeUnit(t.colour[1], t.colour[2], h - 1);
        }
        p.alpha = f < 1 ? (1 - f) * t.alpha1 + f * t.alpha2 : (2 - f) * t.alpha2 + (f - 1) * t.alpha3;
    } else {
        Particle_UpdateColour(&p, t);
        p.alpha = t.alpha2;
    }
}

void ParticleMotion_Run(Particle* run, int n, const ParticleTypeStep& k) {
    Lanes l;
    for (int i = 0; i < n; ++i) {
        const Particle& p = run[i];
        l.speed[i] = p.speed;
        l.direction[i] = p.direction;
        l.x[i] = p.x;
        l.y[i] = p.y;
        l.size[i] = p.size;
        l.age[i] = uint32_t(p.age);
        l.life[i] = uint32_t(p.life);
        l.seed[i] = uint32_t(p.seed);
        l.colour[i] = p.colour;
    }
    // Lanes past the run: a still particle in its first half-life.
    for (int i = n; i < kLanes; ++i) {
        l.speed[i] = l.direction[i] = l.x[i] = l.y[i] = l.size[i] = 0;
        l.age[i] = 1;
        l.life[i] = 4;
        l.seed[i] = l.colour[i] = 0;
    }
    RunLanes(l, k);
    const float orientationIncrement = k.t->orientationIncrement;
    for (int i = 0; i < n; ++i) {
        Particle& p = run[i];
        if (!l.plain[i]) {
            ParticleMotion_One(&p, k);
            continue;
        }
        p.speed = l.speed[i];
        p.direction = l.direction[i];
        p.orientation += orientationIncrement;
        p.x = l.x[i];
        p.y = l.y[i];
        p.size = l.size[i];
        p.colour = l.colour[i];
        p.alpha = l.alpha[i];
    }
}
