// The fourteen particle shapes of the built-in image table (entries 1 to 14;
// shape s is entry s + 1): 64 x 64 white pictures whose alpha draws the shape,
// made the same way on every build.
#pragma once

#include "tools/texture_pages.h"

namespace qbw {

constexpr int kParticleShapeCount = 14;
constexpr int kParticleShapeSize = 64;

// Shapes 0 pixel, 1 disk, 2 square, 3 line, 4 star, 5 circle, 6 ring,
// 7 sphere, 8 flare, 9 spark, 10 explosion, 11 cloud, 12 smoke, 13 snow.
Image ParticleShape(int shape);

}  // namespace qbw
