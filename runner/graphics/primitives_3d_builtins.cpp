// The builtins of 3D primitives and shapes.
#include "runner/core/argument_getters.h"
#include "runner/core/function_registry.h"
#include "runner/core/value.h"
#include "runner/graphics/model_3d.h"
#include "runner/graphics/primitives_3d.h"

namespace {

// Exposes the 3D primitives and shapes to scripts. Each wrapper converts its script arguments by
// position and forwards them to one GR_3D function, which does the drawing and keeps the state
// between calls. The registration function binds the wrappers to their script names and argument
// counts, then registers the model builtins as well. The wrappers do not look at how many
// arguments arrived, so the counts in the table have to match what they read.
#define QB_BUILTIN(name) void name(RValue*, CInstance*, CInstance*, int, RValue* args)

float F(RValue* args, int n) { return ZZGF(args, n); }
// Keeps the bit pattern of a negative number: -1 becomes 0xFFFFFFFF.
uint32_t C(RValue* args, int n) { return uint32_t(ZZGI32(args, n)); }
// Kept at 64 bits because the value may be a page-entry handle instead of a small id;
// GR_3D_ResolveTexture sorts out which it is.
int64_t T(RValue* args, int n) { return int64_t(ZZGPtrOrInt(args, n)); }

// The -1 means no texture, so u and v are stored as given, without page-entry mapping.
QB_BUILTIN(F_Begin) { GR_3D_PrimitiveBegin(ZZGI32(args, 0), -1); }
QB_BUILTIN(F_BeginTexture) { GR_3D_PrimitiveBegin(ZZGI32(args, 0), T(args, 1)); }
QB_BUILTIN(F_End) {
    (void)args;
    GR_3D_PrimitiveEnd();
}
QB_BUILTIN(F_Vertex) { GR_3D_Vertex(F(args, 0), F(args, 1), F(args, 2)); }
QB_BUILTIN(F_VertexColour) { GR_3D_VertexColor(F(args, 0), F(args, 1), F(args, 2), C(args, 3), F(args, 4)); }
QB_BUILTIN(F_VertexTexture) { GR_3D_VertexTexture(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4)); }
QB_BUILTIN(F_VertexTextureColour) {
    GR_3D_VertexTextureColor(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), C(args, 5), F(args, 6));
}
QB_BUILTIN(F_VertexNormal) { GR_3D_VertexNormal(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5)); }
QB_BUILTIN(F_VertexNormalColour) {
    GR_3D_VertexNormalColor(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), C(args, 6), F(args, 7));
}
QB_BUILTIN(F_VertexNormalTexture) {
    GR_3D_VertexNormalTexture(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6), F(args, 7));
}
QB_BUILTIN(F_VertexNormalTextureColour) {
    GR_3D_VertexNormalTextureColor(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), F(args, 6),
                                   F(args, 7), C(args, 8), F(args, 9));
}
QB_BUILTIN(F_Block) {
    GR_3D_DrawBlock(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), T(args, 6), F(args, 7), F(args, 8));
}
// Argument 9 decides whether the caps are drawn. Argument 10 is the step count, which the shape
// clamps to 3..128, so it is passed on unchecked.
QB_BUILTIN(F_Cylinder) {
    GR_3D_DrawCylinder(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), T(args, 6), F(args, 7),
                       F(args, 8), ZZGB(args, 9), ZZGI32(args, 10));
}
QB_BUILTIN(F_Cone) {
    GR_3D_DrawCone(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), T(args, 6), F(args, 7), F(args, 8),
                   ZZGB(args, 9), ZZGI32(args, 10));
}
// An ellipsoid has no caps and so no closed flag, which puts its step count at argument 9 and not
// at 10 as for the cylinder and cone.
QB_BUILTIN(F_Ellipsoid) {
    GR_3D_DrawEllipsoid(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), T(args, 6), F(args, 7),
                        F(args, 8), ZZGI32(args, 9));
}
QB_BUILTIN(F_Wall) {
    GR_3D_DrawWall(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), T(args, 6), F(args, 7), F(args, 8));
}
QB_BUILTIN(F_Floor) {
    GR_3D_DrawFloor(F(args, 0), F(args, 1), F(args, 2), F(args, 3), F(args, 4), F(args, 5), T(args, 6), F(args, 7), F(args, 8));
}

}  // namespace

void GR_3D_RegisterPrimitiveBuiltins() {
    // Each count must be one more than the highest index its wrapper reads: F_Cylinder reads up to
    // args 10, so it is listed with 11. Both spellings of colour share one wrapper, so a change to
    // its arguments must be made in both rows.
    const struct {
        const char* name;
        BuiltinFunction fn;
        int argc;
    } kBuiltins[] = {
        {"d3d_primitive_begin", F_Begin, 1},
        {"d3d_primitive_begin_texture", F_BeginTexture, 2},
        {"d3d_primitive_end", F_End, 0},
        {"d3d_vertex", F_Vertex, 3},
        {"d3d_vertex_color", F_VertexColour, 5},
        {"d3d_vertex_colour", F_VertexColour, 5},
        {"d3d_vertex_texture", F_VertexTexture, 5},
        {"d3d_vertex_texture_color", F_VertexTextureColour, 7},
        {"d3d_vertex_texture_colour", F_VertexTextureColour, 7},
        {"d3d_vertex_normal", F_VertexNormal, 6},
        {"d3d_vertex_normal_color", F_VertexNormalColour, 8},
        {"d3d_vertex_normal_colour", F_VertexNormalColour, 8},
        {"d3d_vertex_normal_texture", F_VertexNormalTexture, 8},
        {"d3d_vertex_normal_texture_color", F_VertexNormalTextureColour, 10},
        {"d3d_vertex_normal_texture_colour", F_VertexNormalTextureColour, 10},
        {"d3d_draw_block", F_Block, 9},
        {"d3d_draw_cylinder", F_Cylinder, 11},
        {"d3d_draw_cone", F_Cone, 11},
        {"d3d_draw_ellipsoid", F_Ellipsoid, 10},
        {"d3d_draw_wall", F_Wall, 9},
        {"d3d_draw_floor", F_Floor, 9},
    };
    // The table is gone when this function returns, but the names are string literals and outlive
    // it.
    for (const auto& b : kBuiltins) Function_Add(b.name, b.fn, b.argc, true);
    // Chained here, so one call to this function registers the model builtins too; registering
    // them separately would add them twice.
    GR_Model_RegisterBuiltins();
}
