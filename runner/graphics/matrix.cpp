// The stored matrices and the matrix maths.
#include "runner/graphics/matrix.h"

#include <cmath>
#include <cstring>

#include "runner/graphics/device_state.h"
#include "runner/graphics/gpu_state.h"
#include "runner/graphics/graphics_services.h"
#include "runner/graphics/shader.h"
#include "runner/graphics/viewport.h"

// Keeps the view, projection and world matrices with their two products, and does the matrix and
// vector arithmetic around them. The builders, the multiply and the inverse work on the caller's
// arrays, and a result takes effect once it is handed to GR_Matrix_Set. That call flushes, stores,
// rebuilds both products and then informs the device and the shader, in that order. The frustum
// functions share the plane table in g_Matrices: a sphere test uses the planes of the last build,
// which do not follow later matrix changes.
GR_MatrixState g_Matrices;

namespace {

constexpr float kDegToRad = 0.017453292f;

// The x axis crossed with the y axis gives the z axis. out must be neither a nor b, because inputs
// are still read after out[0] is written.
void Cross(const float* a, const float* b, float* out) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

float Dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void Zero(float* m) { std::memset(m, 0, sizeof(float) * 16); }

// A left-handed perspective projection with depth 0..1.
void Perspective(float* dest, float xscale, float yscale, float nearZ, float farZ) {
    // Clearing first matters: element 15 has to be 0 and element 11 has to be 1, so that w becomes
    // the view depth and the divide shrinks distant points. A depth of nearZ maps to 0, and farZ
    // maps to farZ / farZ = 1. Callers rule out nearZ == farZ, which would divide by zero here.
    Zero(dest);
    dest[0] = xscale;
    dest[5] = yscale;
    dest[10] = farZ / (farZ - nearZ);
    dest[11] = 1.0f;
    dest[14] = -nearZ * farZ / (farZ - nearZ);
}

}  // namespace

void GR_Matrix_Identity(float* dest) {
    Zero(dest);
    dest[0] = dest[5] = dest[10] = dest[15] = 1.0f;
}

// An index outside 0..4 leaves dest untouched. The two products can be read here although
// GR_Matrix_Set does not accept them, and the projection comes back with any half-pixel shift it
// was stored with.
void GR_Matrix_Get(int index, float* dest) {
    if (index >= 0 && index < 5) std::memcpy(dest, g_Matrices.stored[index], sizeof(float) * 16);
}

void GR_Matrix_Set(int index, const float* m) {
    if (!g_D3D.device || index < 0 || index > 2) return;
    // Flushed before the stored matrix changes, so that drawing already queued does not pick up
    // the new transform.
    GraphicsFlush();
    // s points into the table itself, so the shift below ends up in the stored projection, in the
    // products and in what the device receives.
    float* s = g_Matrices.stored[index];
    std::memcpy(s, m, sizeof(float) * 16);
    if (index == kMatrixProjection && g_Matrices.halfPixel) {
        g_Matrices.primitiveOffsetX = g_Matrices.primitiveOffsetY = 1.0f;
        int w = g_View.vpWidth, h = g_View.vpHeight;
        // If either side of the view's size is not positive, both are taken from the device's
        // viewport.
        if (w <= 0 || h <= 0) {
            w = g_D3D.device->GetViewport().width;
            h = g_D3D.device->GetViewport().height;
        }
        // Clip space is 2 units wide, so 1 / w is half a pixel: at a width of 800 a pixel is
        // 0.0025 and the shift 0.00125, to the left where clip w is 1. The y shift goes up by the
        // same rule.
        if (w > 0) s[12] -= 1.0f / float(w);
        if (h > 0) s[13] += 1.0f / float(h);
    }
    // Both products are rebuilt whichever matrix changed. World-view has to come first because the
    // second product reads it.
    GR_Matrix_Multiply(g_Matrices.stored[kMatrixWorldView], g_Matrices.stored[kMatrixWorld], g_Matrices.stored[kMatrixView]);
    GR_Matrix_Multiply(g_Matrices.stored[kMatrixWorldViewProjection], g_Matrices.stored[kMatrixWorldView],
                       g_Matrices.stored[kMatrixProjection]);
    // Ordered by the matrix index: view 0, projection 1, world 2. A change to that enum has to be
    // repeated here.
    static const uint32_t kTransform[3] = {kGpuTsView, kGpuTsProjection, kGpuTsWorld};
    g_D3D.device->SetTransform(kTransform[index], s);
    // Fog distances follow the projection's depth range.
    if (index == kMatrixProjection && g_StateSettings.fogOn) GR_State_ApplyFogRange();
    // Must follow the two multiplications, so that the products are current when the shader's
    // matrices are uploaded.
    GR_Shader_UploadMatrices();
    GR_View_InvalidateCullRect();
}

void GR_Matrix_SetWorldIdentity() {
    float m[16];
    GR_Matrix_Identity(m);
    GR_Matrix_Set(kMatrixWorld, m);
}

// Each element is summed in double and rounded to float once. dest is filled while a and b are
// still being read, so an overlap would feed finished results back into later sums.
void GR_Matrix_Multiply(float* dest, const float* a, const float* b) {
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            double sum = 0;
            for (int k = 0; k < 4; ++k) sum += double(a[r * 4 + k]) * double(b[k * 4 + c]);
            dest[r * 4 + c] = float(sum);
        }
    }
}

// Inverts in place through the cofactors divided by the determinant. For a diagonal of 2, 4, 5, 1,
// inv[0] is 4 * 5 * 1 = 20, the determinant 2 * 20 = 40 and the new m[0] 20 / 40 = 0.5. On false,
// m is unchanged.
bool GR_Matrix_Invert(float* m) {
    double a[16];
    for (int i = 0; i < 16; ++i) a[i] = m[i];
    float inv[16];
    inv[0] = float(a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] + a[13] * a[6] * a[11] - a[13] * a[7] * a[10]);
    inv[4] = float(-a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] - a[12] * a[6] * a[11] + a[12] * a[7] * a[10]);
    inv[8] = float(a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] + a[12] * a[5] * a[11] - a[12] * a[7] * a[9]);
    inv[12] = float(-a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] - a[12] * a[5] * a[10] + a[12] * a[6] * a[9]);
    inv[1] = float(-a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] - a[13] * a[2] * a[11] + a[13] * a[3] * a[10]);
    inv[5] = float(a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] + a[12] * a[2] * a[11] - a[12] * a[3] * a[10]);
    inv[9] = float(-a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] - a[12] * a[1] * a[11] + a[12] * a[3] * a[9]);
    inv[13] = float(a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] + a[12] * a[1] * a[10] - a[12] * a[2] * a[9]);
    inv[2] = float(a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] + a[13] * a[2] * a[7] - a[13] * a[3] * a[6]);
    inv[6] = float(-a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] - a[12] * a[2] * a[7] + a[12] * a[3] * a[6]);
    inv[10] = float(a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] + a[12] * a[1] * a[7] - a[12] * a[3] * a[5]);
    inv[14] = float(-a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] - a[12] * a[1] * a[6] + a[12] * a[2] * a[5]);
    inv[3] = float(-a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] - a[9] * a[2] * a[7] + a[9] * a[3] * a[6]);
    inv[7] = float(a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] + a[8] * a[2] * a[7] - a[8] * a[3] * a[6]);
    inv[11] = float(-a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] - a[8] * a[1] * a[7] + a[8] * a[3] * a[5]);
    inv[15] = float(a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] + a[8] * a[1] * a[6] - a[8] * a[2] * a[5]);
    // The first row times the first column of cofactors gives the determinant.
    const double det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
    // Only an exact zero is refused; a nearly singular matrix is still inverted and can give very
    // large elements.
    if (det == 0.0) return false;
    const double r = 1.0 / det;
    for (int i = 0; i < 16; ++i) m[i] = float(inv[i] * r);
    return true;
}

// Scales to length 1 in place: (3, 0, 4) has length 5 and becomes (0.6, 0, 0.8).
void GR_Vec3_Normalize(float* v) {
    const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // A zero vector stays the zero vector instead of turning into NaNs.
    if (len == 0.0f) return;
    const float r = 1.0f / len;
    v[0] *= r;
    v[1] *= r;
    v[2] *= r;
}

void GR_Vec3_NormalizeCopy(const float* src, float* dest) {
    dest[0] = src[0];
    dest[1] = src[1];
    dest[2] = src[2];
    GR_Vec3_Normalize(dest);
}

// At 90 degrees the point (0, 1, 0) goes to (0, 0, -1). The X, Y and Z builders share this sense
// of turning, which is the reverse of GR_Matrix_BuildRotationAxis for the same angle.
void GR_Matrix_BuildRotationX(float* dest, float degrees) {
    const float a = degrees * kDegToRad, c = std::cos(a), s = std::sin(a);
    GR_Matrix_Identity(dest);
    dest[5] = c;
    dest[6] = -s;
    dest[9] = s;
    dest[10] = c;
}

void GR_Matrix_BuildRotationY(float* dest, float degrees) {
    const float a = degrees * kDegToRad, c = std::cos(a), s = std::sin(a);
    GR_Matrix_Identity(dest);
    dest[0] = c;
    dest[2] = s;
    dest[8] = -s;
    dest[10] = c;
}

void GR_Matrix_BuildRotationZ(float* dest, float degrees) {
    const float a = degrees * kDegToRad, c = std::cos(a), s = std::sin(a);
    GR_Matrix_Identity(dest);
    dest[0] = c;
    dest[1] = -s;
    dest[4] = s;
    dest[5] = c;
}

// The caller's axis is normalised in place, so pass a copy if the original length matters. A
// rotation needs an axis that is not zero.
void GR_Matrix_BuildRotationAxis(float* dest, float* axis, float degrees) {
    GR_Vec3_Normalize(axis);
    const float a = degrees * kDegToRad, c = std::cos(a), s = std::sin(a), t = 1.0f - c;
    const float x = axis[0], y = axis[1], z = axis[2];
    Zero(dest);
    dest[0] = t * x * x + c;
    dest[1] = t * x * y + s * z;
    dest[2] = t * x * z - s * y;
    dest[4] = t * x * y - s * z;
    dest[5] = t * y * y + c;
    dest[6] = t * y * z + s * x;
    dest[8] = t * x * z + s * y;
    dest[9] = t * y * z - s * x;
    dest[10] = t * z * z + c;
    dest[15] = 1.0f;
}

// Builds a left-handed view: z runs from eye to target, x is up cross z and y is z cross x. With
// the eye at (0, 0, -10), the target at the origin and up (0, 1, 0), the axes are the world's own
// and the target lands at depth 10.
void GR_Matrix_BuildLookAt(float* dest, const float* eye, const float* target, const float* up) {
    float z[3] = {target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]};
    float u[3], x[3], y[3];
    GR_Vec3_Normalize(z);
    GR_Vec3_NormalizeCopy(up, u);
    Cross(u, z, x);
    // No direction, or an up vector along it, gives no basis: the identity.
    if (Dot(z, z) == 0.0f || Dot(x, x) == 0.0f) {
        GR_Matrix_Identity(dest);
        return;
    }
    // The cross product of two unit vectors is shorter than 1 unless they are perpendicular, so a
    // tilted up vector needs this step.
    GR_Vec3_Normalize(x);
    Cross(z, x, y);
    GR_Vec3_Normalize(y);
    // The axes fill the columns because points are row vectors; the last row moves the eye to the
    // origin.
    const float m[16] = {x[0], y[0], z[0], 0, x[1], y[1], z[1], 0, x[2], y[2], z[2], 0,
                         -Dot(x, eye), -Dot(y, eye), -Dot(z, eye), 1};
    std::memcpy(dest, m, sizeof m);
}

void GR_Matrix_BuildPerspectiveFov(float* dest, float fov, float aspect, float nearZ, float farZ) {
    GR_Matrix_Identity(dest);
    // Input that would divide by zero leaves the identity written above. Negative sizes pass and
    // mirror the image.
    if (fov == 0.0f || aspect == 0.0f || nearZ == farZ) return;
    // fov is the full vertical angle in radians: a right angle gives a yscale of 1, and an aspect
    // of 2 then gives an xscale of 0.5.
    const float yscale = 1.0f / std::tan(fov / 2.0f);
    Perspective(dest, yscale / aspect, yscale, nearZ, farZ);
}

void GR_Matrix_BuildPerspective(float* dest, float width, float height, float nearZ, float farZ) {
    GR_Matrix_Identity(dest);
    if (width == 0.0f || height == 0.0f || nearZ == farZ) return;
    // width and height are measured on the near plane. With nearZ 1 and width 1 the xscale is 2,
    // so x = 0.5 at depth 1 reaches the clip edge at 1.
    Perspective(dest, 2.0f * nearZ / width, 2.0f * nearZ / height, nearZ, farZ);
}

void GR_Matrix_BuildOrtho(float* dest, float width, float height, float nearZ, float farZ) {
    GR_Matrix_Identity(dest);
    if (width == 0.0f || height == 0.0f || nearZ == farZ) return;
    Zero(dest);
    dest[0] = 2.0f / width;
    dest[5] = 2.0f / height;
    // Together with element 14 this maps nearZ to 0 and farZ to 1. w stays 1, so distance does not
    // change size.
    dest[10] = 1.0f / (farZ - nearZ);
    dest[14] = nearZ / (nearZ - farZ);
    dest[15] = 1.0f;
}

// Angles are in radians. A point is turned about y, then x, then z, then scaled, then moved: the
// scale factors multiply whole columns and so act on the turned point. With az at a quarter turn
// and scx 2, (0, 1, 0) becomes (-2, 0, 0) before the translation. Positive angles turn against the
// single-axis builders.
void GR_Matrix_Build(float* d, float x, float y, float z, float ax, float ay, float az, float scx, float scy, float scz) {
    const float sx = std::sin(ax), cx = std::cos(ax), sy = std::sin(ay), cy = std::cos(ay), sz = std::sin(az), cz = std::cos(az);
    d[0] = (cy * cz - sx * sy * sz) * scx;
    d[4] = -sz * cx * scx;
    d[8] = (sx * sz * cy + cz * sy) * scx;
    d[12] = x;
    d[1] = (sx * sy * cz + sz * cy) * scy;
    d[5] = cz * cx * scy;
    d[9] = (sz * sy - sx * cz * cy) * scy;
    d[13] = y;
    d[2] = -sy * cx * scz;
    d[6] = sx * scz;
    d[10] = cy * cx * scz;
    d[14] = z;
    d[3] = d[7] = d[11] = 0.0f;
    d[15] = 1.0f;
}

void GR_Frustum_Build(const float* m) {
    // A row vector times m yields clip x, y, z and w from columns 0 to 3, so each clip condition
    // becomes a plane made of columns.
    auto column = [&](int j, float* c) {
        c[0] = m[j];
        c[1] = m[4 + j];
        c[2] = m[8 + j];
        c[3] = m[12 + j];
    };
    float c0[4], c1[4], c2[4], c3[4];
    column(0, c0);
    column(1, c1);
    column(2, c2);
    column(3, c3);
    float (&p)[6][4] = g_Matrices.frustum;
    for (int i = 0; i < 4; ++i) {
        p[0][i] = c3[i] + c0[i];
        p[1][i] = c3[i] - c0[i];
        p[2][i] = c3[i] - c1[i];
        p[3][i] = c3[i] + c1[i];
        // Depth starts at 0 rather than -w, so the near plane is the z column alone.
        p[4][i] = c2[i];
        p[5][i] = c3[i] - c2[i];
    }
    for (auto& plane : p) {
        const float len = std::sqrt(plane[0] * plane[0] + plane[1] * plane[1] + plane[2] * plane[2]);
        if (len == 0.0f) continue;  // a degenerate plane is kept as it is
        // All four values are divided by the normal's length, which turns the plane sum into a
        // real distance comparable with a radius: (2, 0, 0, 4) becomes (1, 0, 0, 2).
        const float r = 1.0f / len;
        for (float& v : plane) v *= r;
    }
}

// False only if the sphere lies wholly behind one plane. Against (1, 0, 0, 2), a centre at x = -5
// gives -3: radius 2 fails with -1, radius 3 passes with 0. A sphere outside near a corner may
// still pass.
bool GR_Frustum_TestSphere(float x, float y, float z, float r) {
    for (const auto& p : g_Matrices.frustum) {
        float sum = p[0] * x;
        sum += p[1] * y;
        sum += p[2] * z;
        sum += p[3];
        sum += r;
        if (sum < 0.0f) return false;
    }
    return true;
}
