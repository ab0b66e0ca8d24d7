// The motion and appearance steps of a particle update, for a run of live
// particles of one existing type: what a walk works out once per type, the
// run's update in lanes (loops of the same shape over every particle, which
// the compiler turns into vector code), and the same update of one particle
// in a straight line, which the lanes hand the rare cases to and which
// states what the lanes must give to the bit.
#pragma once

#include <cstdint>

#include "runner/sprite/particle.h"

// What a walk needs of the type of the particles it is on, worked out once
// for a run of particles of that type: the gravity's pull, and the wiggles
// of each phase (the direction's as the sine and cosine of its turn, the
// speed's as its offset), so that a particle needs one sine and cosine a
// step, or with gravity one arc tangent as well.
struct ParticleTypeStep {
    const ParticleType* t = nullptr;
    bool gravity = false;
    bool spawns = false;  // a step spawn may happen
    float gx = 0, gy = 0;  // the gravity's pull, g cos(direction) and g sin(direction)
    float turn[24] = {}, turnSin[24] = {}, turnCos[24] = {};
    float push[20] = {};
    uint64_t pass = 0;  // the walk it was worked out for
    void Set(const ParticleType* type, uint64_t walk);
};

// The most particles ParticleMotion_Run takes at once.
constexpr int kParticleRun = 64;

// Motion, then appearance, of n (at most kParticleRun) live particles of the
// type k was set for (not null).
void ParticleMotion_Run(Particle* run, int n, const ParticleTypeStep& k);

// The same for one particle.
void ParticleMotion_One(Particle* p, const ParticleTypeStep& k);
