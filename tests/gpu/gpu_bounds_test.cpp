// The clip-space bounds of a draw's positions: the extremes a 2-D projection
// reads off the floats must be the very doubles the per-vertex transform
// gives, and a position that is not finite must give no bounds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "platform/gpu/gpu_types.h"

namespace {

constexpr uint32_t kStride = 24;  // x y z, colour, u v
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Each vertex transformed in full, as a general projection needs.
bool Reference(const double* m, const std::vector<uint8_t>& bytes, double* out) {
    bool any = false;
    for (size_t at = 0; at + kStride <= bytes.size(); at += kStride) {
        float p[3];
        std::memcpy(p, &bytes[at], 12);
        const double x = p[0] * m[0] + p[1] * m[4] + p[2] * m[8] + m[12];
        const double y = p[0] * m[1] + p[1] * m[5] + p[2] * m[9] + m[13];
        if (!std::isfinite(x) || !std::isfinite(y)) return false;
        if (!any || x < out[0]) out[0] = x;
        if (!any || x > out[1]) out[1] = x;
        if (!any || y < out[2]) out[2] = y;
        if (!any || y > out[3]) out[3] = y;
        any = true;
    }
    return any;
}

std::vector<uint8_t> Vertices(const std::vector<float>& xyz) {
    std::vector<uint8_t> bytes(xyz.size() / 3 * kStride, 0xCD);
    for (size_t i = 0; i < xyz.size() / 3; ++i) std::memcpy(&bytes[i * kStride], &xyz[i * 3], 12);
    return bytes;
}

// Row-major, w exactly 1: x scale and offset, y scale and offset, and the
// terms that rotate or mix z in (0 in a 2-D projection).
std::vector<double> Matrix(double sx, double ox, double sy, double oy, double xy = 0, double yx = 0, double zx = 0) {
    return {sx, yx, 0, 0, xy, sy, 0, 0, zx, 0, 1, 0, ox, oy, 0, 1};
}

TEST(GpuAffineBounds, EqualsTheFullTransformForEveryMatrixAndPositions) {
    const std::vector<std::vector<double>> matrices = {
        Matrix(2.0 / 1280, -1, -2.0 / 720, 1),                // a room's view: y flipped
        Matrix(2.0 / 1280, -1 - 1.0 / 1280, 2.0 / 720, -1),   // y kept, offsets not exact
        Matrix(-0.0031, 0.25, 0.007, -0.5),                   // x mirrored
        Matrix(0, 0.5, -0.0, 0),                              // everything on one line
        Matrix(1e300, 0, 1, 0),                               // large floats overflow a double
        Matrix(0.01, 0, 0.02, 0, 0.003),                      // rotated: the full sum
        Matrix(0.01, 0, 0.02, 0, 0, 0, 0.5),                  // z reaches x: the full sum
    };
    std::mt19937 random(20261215);
    std::uniform_real_distribution<float> coordinate(-3000, 3000);
    for (size_t mi = 0; mi < matrices.size(); ++mi) {
        const double* m = matrices[mi].data();
        for (int round = 0; round < 200; ++round) {
            const size_t count = 1 + size_t(round % 13);
            std::vector<float> xyz(count * 3);
            for (float& v : xyz) v = coordinate(random);
            // Rounds with zeros of both signs, huge values, and one coordinate not finite.
            if (round % 5 == 1) xyz[0] = -0.0f, xyz[xyz.size() - 2] = 0.0f;
            if (round % 7 == 2) xyz[0] = 3e38f, xyz[xyz.size() - 2] = -3e38f;
            if (round % 11 == 3) xyz[size_t(round) % xyz.size()] = round % 2 ? kInf : kNaN;
            if (round % 17 == 4) xyz[(size_t(round) % count) * 3 + 2] = -kInf;
            const std::vector<uint8_t> bytes = Vertices(xyz);
            double want[4] = {}, got[4] = {};
            const bool expected = Reference(m, bytes, want);
            ASSERT_EQ(Gpu_AffineBounds(m, bytes.data(), uint32_t(count), kStride, got), expected)
                << "matrix " << mi << " round " << round;
            if (!expected) continue;
            for (int k = 0; k < 4; ++k) EXPECT_EQ(got[k], want[k]) << "matrix " << mi << " round " << round << " bound " << k;
        }
    }
}

}  // namespace
