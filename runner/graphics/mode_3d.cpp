// 3D mode, the drawing depth, projections and the world transform stack.
#include "runner/graphics/mode_3d.h"

#include <cmath>
#include <cstring>

#include "runner/core/argument_getters.h"
#include "runner/core/function_registry.h"
#include "runner/core/game_options.h"
#include "runner/core/value.h"
#include "runner/core/value_convert.h"
#include "runner/graphics/graphics_services.h"
#include "runner/graphics/gpu_state.h"
#include "runner/graphics/matrix.h"
#include "runner/graphics/script_arrays.h"
#include "runner/graphics/viewport.h"

// Turns 3D mode on and off, limits the drawing depth, and sets views, projections and world
// transforms from simple numbers. Every matrix is built in a local array and reaches the device
// through GR_Matrix_Set. The Set transforms replace the world matrix, while the Add transforms
// read it back and multiply onto it. The stack in g_3D saves and restores whole world matrices.
// Projection calls record their depth range before setting the matrix, because fog is updated from
// inside that step.
GR_3DState g_3D;

namespace {

// GR_Matrix_Set returns early without a device, so the cull rectangle is invalidated here too.
void SetWorld(const float* m) {
    GR_Matrix_Set(kMatrixWorld, m);
    GR_View_InvalidateCullRect();
}

// world = world x m: the new transform applies after the existing one.
void AddWorld(const float* m) {
    // Two arrays are needed because the product cannot be written over the matrix being read.
    float world[16], out[16];
    GR_Matrix_Get(kMatrixWorld, world);
    GR_Matrix_Multiply(out, world, m);
    SetWorld(out);
}

void Translation(float* m, float x, float y, float z) {
    GR_Matrix_Identity(m);
    // Elements 12 to 14 are the row added to every point, as points are row vectors.
    m[12] = x, m[13] = y, m[14] = z;
}

void Scaling(float* m, float x, float y, float z) {
    GR_Matrix_Identity(m);
    m[0] = x, m[5] = y, m[10] = z;
}

void Axis(float* m, float x, float y, float z, float degrees) {
    // A local copy, because the builder normalises the axis it is given.
    float axis[3] = {x, y, z};
    // The sign is reversed so that a turn about (0, 0, 1) equals GR_Matrix_BuildRotationZ: for 90
    // degrees both put -1 in element 1.
    GR_Matrix_BuildRotationAxis(m, axis, -degrees);
}

void SetView(float ex, float ey, float ez, float tx, float ty, float tz, float ux, float uy, float uz) {
    const float eye[3] = {ex, ey, ez}, target[3] = {tx, ty, tz}, up[3] = {ux, uy, uz};
    float view[16];
    GR_Matrix_BuildLookAt(view, eye, target, up);
    GR_Matrix_Set(kMatrixView, view);
    GR_View_InvalidateCullRect();
}

void SetProjection(const float* m) {
    GR_Matrix_Set(kMatrixProjection, m);
    GR_View_InvalidateCullRect();
}

// Call this before SetProjection. With fog on, GR_Matrix_Set applies the fog range as soon as a
// projection is stored, and would otherwise use the previous distances.
void FogRange(float nearZ, float farZ, bool ortho) {
    g_StateSettings.nearPlane = nearZ;
    g_StateSettings.farPlane = farZ;
    g_StateSettings.orthographic = ortho;
}

}  // namespace

bool GR_3D_SetMode(bool on) {
    // Asking for the current mode does nothing, so perspective and hidden-surface settings changed
    // in the meantime are kept.
    if (on == g_3D.mode) return true;
    // What is already queued belongs to the old mode and has to go out before the flags change.
    GraphicsFlush();
    g_3D.mode = on;
    // The state settings hold their own copy of the mode; both must change together.
    g_StateSettings.mode3D = on;
    GR_3D_SetPerspective(on);
    GR_State_SetHidden(on);
    return true;
}

void GR_Draw_SetDepth(float d) {
    // Outside 3D mode the depth is forced to 0 unless the header's version2 flag is set.
    if (!g_3D.mode && !g_Header.version2) {
        g_3D.depth = 0;
        return;
    }
    const double v = d;
    // Limited to -16000..16000, so 20000 is stored as 16000. The orthographic eye sits at -16000
    // with its far plane at 32000, which puts a depth of 16000 exactly on that plane.
    g_3D.depth = v > 16000.0 ? 16000.0f : v < -16000.0 ? -16000.0f : d;
}

void GR_3D_SetProjection(float fx, float fy, float fz, float tx, float ty, float tz, float ux, float uy, float uz) {
    // Only the view changes; the projection and the fog range stay as they were.
    SetView(fx, fy, fz, tx, ty, tz, ux, uy, uz);
}

void GR_3D_SetProjectionExt(float fx, float fy, float fz, float tx, float ty, float tz, float ux, float uy, float uz,
                            float angle, float aspect, float nearZ, float farZ) {
    GR_3D_SetProjection(fx, fy, fz, tx, ty, tz, ux, uy, uz);
    FogRange(nearZ, farZ, false);
    float m[16];
    // The angle is the full vertical field of view in degrees; it is converted in double and
    // rounded to float once.
    GR_Matrix_BuildPerspectiveFov(m, float(double(angle) * 0.01745329238474369), aspect, nearZ, farZ);
    SetProjection(m);
    g_3D.orthographic = false;
}

void GR_3D_SetProjectionOrtho(float x, float y, float w, float h, float angle) {
    // Degrees to radians with the sign reversed; the result tilts the up vector below.
    const float a = float(-(long double)angle * 3.1415927410125732L / 180.0L);
    const float cx = x + w * 0.5f, cy = y + h * 0.5f;
    // The eye looks straight along +z at the rectangle's centre. An angle of 0 gives the up vector
    // (0, 1, 0), and 90 gives about (-1, 0, 0).
    SetView(cx, cy, -16000.0f, cx, cy, 0.0f, std::sin(a), std::cos(a), 0.0f);
    FogRange(1.0f, 32000.0f, true);
    float m[16];
    // The negative height flips y so that it grows downwards on screen: at angle 0 the rectangle's
    // top edge y lies h / 2 above the centre and maps to clip y = 1.
    GR_Matrix_BuildOrtho(m, w, -h, 1.0f, 32000.0f);
    SetProjection(m);
    g_3D.orthographic = true;
}

void GR_3D_SetProjectionPerspective(float x, float y, float w, float h, float angle) {
    // A width of 0 would put the eye on its target and divide by zero: nothing changes.
    if (w == 0) return;
    const float a = float(-double(angle) * 0.01745329238474369);
    const float cx = x + w * 0.5f, cy = y + h * 0.5f;
    // The eye stands w units in front of depth 0, which together with the near size below makes
    // the rectangle fill the view there.
    SetView(cx, cy, -w, cx, cy, 0.0f, std::sin(a), std::cos(a), 0.0f);
    FogRange(1.0f, 32000.0f, false);
    float m[16];
    // At near distance 1 the view is 1 wide and h / w high, and it grows to w by h at distance w.
    // For 640 by 480 that is 1 by 0.75; the right edge, 320 from the centre, maps to 320 * 2 / 640
    // = 1. The height is positive here, so at angle 0 y grows upwards, unlike in the orthographic
    // version.
    GR_Matrix_BuildPerspective(m, float(double(w) / double(w)), float(double(h) / double(w)), 1.0f, 32000.0f);
    SetProjection(m);
    g_3D.orthographic = false;
}

void GR_Transform_SetIdentity() {
    float m[16];
    GR_Matrix_Identity(m);
    SetWorld(m);
}

void GR_Transform_SetTranslation(float x, float y, float z) {
    float m[16];
    Translation(m, x, y, z);
    SetWorld(m);
}

void GR_Transform_SetScaling(float x, float y, float z) {
    float m[16];
    Scaling(m, x, y, z);
    SetWorld(m);
}

// Writes a Set and an Add function for one axis. Set discards the current world matrix; Add
// multiplies the rotation after it, so objects already moved swing around the origin.
#define QB_ROTATION(Name, Builder)             \
    void GR_Transform_Set##Name(float degrees) { \
        float m[16];                             \
        Builder(m, degrees);                     \
        SetWorld(m);                             \
    }                                            \
    void GR_Transform_Add##Name(float degrees) { \
        float m[16];                             \
        Builder(m, degrees);                     \
        AddWorld(m);                             \
    }
QB_ROTATION(RotationX, GR_Matrix_BuildRotationX)
QB_ROTATION(RotationY, GR_Matrix_BuildRotationY)
QB_ROTATION(RotationZ, GR_Matrix_BuildRotationZ)
#undef QB_ROTATION

void GR_Transform_SetRotationAxis(float x, float y, float z, float degrees) {
    float m[16];
    // Goes through Axis rather than the builder, to turn the same way as the X, Y and Z functions.
    Axis(m, x, y, z, degrees);
    SetWorld(m);
}

void GR_Transform_AddTranslation(float x, float y, float z) {
    float m[16];
    Translation(m, x, y, z);
    // Added after the existing transform, so an earlier scaling does not stretch this offset.
    AddWorld(m);
}

void GR_Transform_AddScaling(float x, float y, float z) {
    float m[16];
    Scaling(m, x, y, z);
    // Applies to the result of the earlier transforms: a world already moved to x = 10 and then
    // scaled by 2 ends up at 20.
    AddWorld(m);
}

void GR_Transform_AddRotationAxis(float x, float y, float z, float degrees) {
    float m[16];
    Axis(m, x, y, z, degrees);
    AddWorld(m);
}

// top is the index of the last saved matrix, so -1 means empty. Old entries stay in memory but are
// overwritten before they can be read again.
void GR_Transform_StackClear() { g_3D.top = -1; }
bool GR_Transform_StackEmpty() { return g_3D.top < 0; }

bool GR_Transform_Push() {
    // The highest index written is 50, which allows 51 saved matrices. A refused push changes
    // nothing.
    if (g_3D.top >= 50) return false;
    ++g_3D.top;
    // The world matrix is copied, not reset, so later Add calls continue from it.
    GR_Matrix_Get(kMatrixWorld, g_3D.stack[g_3D.top]);
    return true;
}

bool GR_Transform_Pop() {
    if (g_3D.top < 0) return false;
    // The entry is read at top, so the index may only drop afterwards.
    SetWorld(g_3D.stack[g_3D.top]);
    --g_3D.top;
    return true;
}

// Restores the last saved world matrix but keeps it on the stack, so that it can be returned to
// several times.
bool GR_Transform_Top() {
    if (g_3D.top < 0) return false;
    GR_Matrix_Set(kMatrixWorld, g_3D.stack[g_3D.top]);
    return true;
}

// Drops the last saved matrix and leaves the current world matrix alone.
bool GR_Transform_Discard() {
    if (g_3D.top < 0) return false;
    --g_3D.top;
    return true;
}

void GR_Transform_Vertex(float* x, float* y, float* z) {
    float w[16];
    GR_Matrix_Get(kMatrixWorld, w);
    // The inputs are copied first because the results are written back through the same pointers;
    // the y and z sums would otherwise use the new x.
    const double px = *x, py = *y, pz = *z;
    *x = float(px * w[0] + py * w[4] + pz * w[8] + w[12]);
    *y = float(px * w[1] + py * w[5] + pz * w[9] + w[13]);
    *z = float(px * w[2] + py * w[6] + pz * w[10] + w[14]);
}

#define QB_BUILTIN(name) void name(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args)

namespace {

float F(RValue* args, int n) { return ZZGF(args, n); }

QB_BUILTIN(F_Start) { RValue_SetReal(result, GR_3D_SetMode(true) ? 1 : 0); }
QB_BUILTIN(F_End) { RValue_SetReal(result, GR_3D_SetMode(false) ? 1 : 0); }
QB_BUILTIN(F_Perspective) { GR_3D_SetPerspective(ZZGB(args, 0)); }
QB_BUILTIN(F_Hidden) { GR_State_SetHidden(ZZGB(args, 0)); }
QB_BUILTIN(F_Depth) { GR_Draw_SetDepth(F(args, 0)); }
QB_BUILTIN(F_Shading) { GR_State_SetShading(ZZGB(args, 0)); }
QB_BUILTIN(F_Fog) {
    // The colour is read as a real, rounded to the nearest whole number and taken through 64 bits,
    // so values above the signed 32-bit range, such as 4294967295, keep all their bits. The two
    // distances are read as whole numbers.
    GR_State_SetFog(ZZGB(args, 0), uint32_t(Real_TruncInt64(std::nearbyint(ZZGR(args, 1)))), ZZGI32(args, 2),
                    ZZGI32(args, 3));
}
QB_BUILTIN(F_Culling) { GR_State_SetCulling(ZZGB(args, 0)); }
QB_BUILTIN(F_ZWrite) { GR_State_SetZWriteEnable(ZZGB(args, 0)); }
QB_BUILTIN(F_Projection) {
    GR_3D_SetProjection(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), F(args, 7), F(args, 8));
}
QB_BUILTIN(F_ProjectionExt) {
    GR_3D_SetProjectionExt(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), F(args, 7),
                           F(args, 8), F(args, 9), F(args, 10), F(args, 11), F(args, 12));
}
QB_BUILTIN(F_Ortho) { GR_3D_SetProjectionOrtho(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4)); }
QB_BUILTIN(F_PerspectiveRect) { GR_3D_SetProjectionPerspective(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4)); }
QB_BUILTIN(F_Identity) { GR_Transform_SetIdentity(); }
QB_BUILTIN(F_SetTranslation) { GR_Transform_SetTranslation(F(args, 0), F(args, 1), F(args, 2)); }
QB_BUILTIN(F_SetScaling) { GR_Transform_SetScaling(F(args, 0), F(args, 1), F(args, 2)); }
QB_BUILTIN(F_SetRotX) { GR_Transform_SetRotationX(F(args, 0)); }
QB_BUILTIN(F_SetRotY) { GR_Transform_SetRotationY(F(args, 0)); }
QB_BUILTIN(F_SetRotZ) { GR_Transform_SetRotationZ(F(args, 0)); }
QB_BUILTIN(F_SetRotAxis) { GR_Transform_SetRotationAxis(F(args, 0), F(args, 1), F(args, 2), F(args, 3)); }
QB_BUILTIN(F_AddTranslation) { GR_Transform_AddTranslation(F(args, 0), F(args, 1), F(args, 2)); }
QB_BUILTIN(F_AddScaling) { GR_Transform_AddScaling(F(args, 0), F(args, 1), F(args, 2)); }
QB_BUILTIN(F_AddRotX) { GR_Transform_AddRotationX(F(args, 0)); }
QB_BUILTIN(F_AddRotY) { GR_Transform_AddRotationY(F(args, 0)); }
QB_BUILTIN(F_AddRotZ) { GR_Transform_AddRotationZ(F(args, 0)); }
QB_BUILTIN(F_AddRotAxis) { GR_Transform_AddRotationAxis(F(args, 0), F(args, 1), F(args, 2), F(args, 3)); }
QB_BUILTIN(F_StackClear) { GR_Transform_StackClear(); }
QB_BUILTIN(F_StackEmpty) { RValue_SetReal(result, GR_Transform_StackEmpty() ? 1 : 0); }
QB_BUILTIN(F_StackPush) { RValue_SetReal(result, GR_Transform_Push() ? 1 : 0); }
QB_BUILTIN(F_StackPop) { RValue_SetReal(result, GR_Transform_Pop() ? 1 : 0); }
QB_BUILTIN(F_StackTop) { RValue_SetReal(result, GR_Transform_Top() ? 1 : 0); }
QB_BUILTIN(F_StackDiscard) { RValue_SetReal(result, GR_Transform_Discard() ? 1 : 0); }
QB_BUILTIN(F_Vertex) {
    // Local copies let the transform work in place without altering the script's arguments.
    float x = F(args, 0), y = F(args, 1), z = F(args, 2);
    GR_Transform_Vertex(&x, &y, &z);
    const double v[3] = {x, y, z};
    RValue_SetRealArray(result, v, 3);
}

}  // namespace

void GR_3D_RegisterBuiltins() {
    // The handlers index args without looking at argc, so each count has to cover the highest
    // index its handler reads: F_ProjectionExt reads up to args 12 and is listed with 13.
    const struct {
        const char* name;
        BuiltinFunction fn;
        int argc;
    } kBuiltins[] = {
        {"d3d_start", F_Start, 0}, {"d3d_end", F_End, 0}, {"d3d_set_perspective", F_Perspective, 1},
        {"d3d_set_hidden", F_Hidden, 1}, {"d3d_set_depth", F_Depth, 1}, {"d3d_set_shading", F_Shading, 1},
        {"d3d_set_fog", F_Fog, 4}, {"d3d_set_culling", F_Culling, 1}, {"d3d_set_zwriteenable", F_ZWrite, 1},
        {"d3d_set_projection", F_Projection, 9}, {"d3d_set_projection_ext", F_ProjectionExt, 13},
        {"d3d_set_projection_ortho", F_Ortho, 5}, {"d3d_set_projection_perspective", F_PerspectiveRect, 5},
        {"d3d_transform_set_identity", F_Identity, 0}, {"d3d_transform_set_translation", F_SetTranslation, 3},
        {"d3d_transform_set_scaling", F_SetScaling, 3}, {"d3d_transform_set_rotation_x", F_SetRotX, 1},
        {"d3d_transform_set_rotation_y", F_SetRotY, 1}, {"d3d_transform_set_rotation_z", F_SetRotZ, 1},
        {"d3d_transform_set_rotation_axis", F_SetRotAxis, 4}, {"d3d_transform_add_translation", F_AddTranslation, 3},
        {"d3d_transform_add_scaling", F_AddScaling, 3}, {"d3d_transform_add_rotation_x", F_AddRotX, 1},
        {"d3d_transform_add_rotation_y", F_AddRotY, 1}, {"d3d_transform_add_rotation_z", F_AddRotZ, 1},
        {"d3d_transform_add_rotation_axis", F_AddRotAxis, 4}, {"d3d_transform_stack_clear", F_StackClear, 0},
        {"d3d_transform_stack_empty", F_StackEmpty, 0}, {"d3d_transform_stack_push", F_StackPush, 0},
        {"d3d_transform_stack_pop", F_StackPop, 0}, {"d3d_transform_stack_top", F_StackTop, 0},
        {"d3d_transform_stack_discard", F_StackDiscard, 0}, {"d3d_transform_vertex", F_Vertex, 3},
    };
    for (const auto& b : kBuiltins) Function_Add(b.name, b.fn, b.argc, true);
}
