/*
 * Computes each particle picture from formulas alone. ParticleShape turns every pixel into an
 * offset from the centre and asks ShapeAlpha for its coverage, which picks a formula by shape
 * number. Edge softens outlines, while Noise and Turbulence roughen some shapes from a hash of the
 * coordinates. No state is kept between pixels, so they could be computed in any order.
 */
#include "tools/particle_shapes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace qbw {

namespace {

constexpr double kPi = 3.14159265358979323846;

double Clamp01(double v) { return std::min(1.0, std::max(0.0, v)); }

// A fixed lattice of pseudo-random values in [0, 1), smoothly interpolated.
double Lattice(int x, int y) {
    // Unsigned arithmetic wraps, so negative coordinates hash without overflow.
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return double((h ^ (h >> 16)) & 0xFFFF) / 65536.0;
}

double Noise(double x, double y) {
    // Floor, not a plain cast, keeps the fraction in 0..1 left of zero: -0.25 lies in cell -1 with
    // fraction 0.75.
    const int ix = int(std::floor(x)), iy = int(std::floor(y));
    const double fx = x - ix, fy = y - iy;
    // These weights have zero slope at 0 and 1, so neighbouring cells join without a crease.
    const double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const double a = Lattice(ix, iy), b = Lattice(ix + 1, iy), c = Lattice(ix, iy + 1), d = Lattice(ix + 1, iy + 1);
    return (a + (b - a) * sx) * (1 - sy) + (c + (d - c) * sx) * sy;
}

// Two octaves of noise, about 0..1.
double Turbulence(double x, double y) { return 0.65 * Noise(x / 8, y / 8) + 0.35 * Noise(x / 4 + 17, y / 4 + 5); }

// Coverage of the distance from an edge: 1 well inside, 0 outside, a pixel of blend.
double Edge(double inside) { return Clamp01(inside + 0.5); }

// The alpha (0..1) of a shape at a pixel centre (dx, dy) from the picture's centre.
double ShapeAlpha(int shape, double dx, double dy) {
    const double r = std::sqrt(dx * dx + dy * dy);
    const double a = std::atan2(dy, dx);
    switch (shape) {
        // Pixel centres lie at 0.5, 1.5 and so on from the middle, so this fills a 4 x 4 block.
        case 0: return std::fabs(dx) < 2 && std::fabs(dy) < 2 ? 1 : 0;
        case 1: return Edge(32 - r);
        case 2: return 1;
        case 3: return std::fabs(dy) < 2 ? 1 : 0;
        case 4: {
            // Five points, the first straight up.
            const double sector = 2 * kPi / 5;
            // Adding 10 pi, 25 whole sectors, keeps the fmod argument positive without turning the
            // star. Straight up is a = -pi/2, since y grows downwards, and lands on a sector's
            // border.
            double t = std::fmod(a + kPi / 2 + 10 * kPi, sector) / sector;  // 0 and 1 at a point
            t = std::fabs(t - 0.5) * 2;                                       // 1 at a point, 0 between
            // The outline's radius runs from 12 between points to 31 at a point.
            return Edge(12 + 19 * t * t - r);
        }
        case 5: return Edge(1.5 - std::fabs(r - 29.5));
        case 6: return Clamp01(1 - std::fabs(r - 24) / 7);
        // The radius test also keeps the square root's argument positive.
        case 7: return r < 31 ? std::sqrt(1 - (r / 31) * (r / 31)) * Edge(31 - r) : 0;
        case 8: {
            const double glow = std::pow(Clamp01(1 - r / 32), 3);
            const double fade = Clamp01(1 - r / 32);
            const double rays = std::max(Clamp01(1 - std::fabs(dx) / 1.5), Clamp01(1 - std::fabs(dy) / 1.5)) * fade;
            return std::max(glow, rays);
        }
        case 9: {
            const double fade = Clamp01(1 - r / 31);
            const double width = 0.5 + 4 * fade * fade;
            return std::min(std::fabs(dx), std::fabs(dy)) < width ? fade : 0;
        }
        case 10: {
            // The noise is sampled around a circle, not along the angle itself, so the outline has
            // no seam where atan2 jumps from pi to -pi. The radius stays between 24 and 31.
            const double edge = 24 + 7 * Noise(std::cos(a) * 2 + 3, std::sin(a) * 2 + 3);
            const double body = Clamp01(1 - r / edge);
            return Edge(edge - r) * std::sqrt(body) * (0.55 + 0.45 * Turbulence(dx + 32, dy + 32));
        }
        case 11: {
            static const double kBlobs[][3] = {{-12, 4, 13}, {0, -4, 16}, {13, 3, 12}, {-3, 9, 12}};
            double v = 0;
            for (const auto& b : kBlobs) {
                const double ex = dx - b[0], ey = dy - b[1];
                // Taking the largest blob instead of the sum keeps overlaps within 0..1.
                v = std::max(v, Clamp01(1 - (ex * ex + ey * ey) / (b[2] * b[2])));
            }
            return v * (0.8 + 0.2 * Turbulence(dx + 40, dy + 40));
        }
        case 12: return std::exp(-r * r / (2 * 11.0 * 11.0)) * (0.6 + 0.4 * Turbulence(dx + 64, dy + 64)) * Edge(31 - r);
        case 13: {
            // Six spokes with a pair of twigs on each.
            double best = 0;
            // Three lines through the centre make six spokes, because along takes both signs.
            for (int k = 0; k < 3; ++k) {
                const double t = k * kPi / 3, c = std::cos(t), s = std::sin(t);
                const double along = dx * c + dy * s, across = -dx * s + dy * c;
                if (std::fabs(along) < 28) best = std::max(best, Edge(1.2 - std::fabs(across)));
                // Twigs are diagonals crossing the spoke 17 pixels out: at along = 20 the distance
                // is 3, so they are drawn at across = 3 and -3.
                const double twig = std::fabs(std::fabs(along) - 17);
                if (std::fabs(across) < 6 && twig < 6) best = std::max(best, Edge(1.2 - std::fabs(twig - std::fabs(across))));
            }
            return best * Edge(29 - r);
        }
        default: return 0;
    }
}

}  // namespace

Image ParticleShape(int shape) {
    Image image(kParticleShapeSize, kParticleShapeSize);
    for (int y = 0; y < kParticleShapeSize; ++y) {
        for (int x = 0; x < kParticleShapeSize; ++x) {
            const double alpha = Clamp01(ShapeAlpha(shape, x + 0.5 - 32, y + 0.5 - 32));
            uint8_t* p = image.At(x, y);
            // Colour is white even where alpha is 0; only alpha carries the shape.
            p[0] = p[1] = p[2] = 255;
            p[3] = uint8_t(std::lround(alpha * 255));
        }
    }
    return image;
}

}  // namespace qbw
