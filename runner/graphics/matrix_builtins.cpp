// The matrix_, frustum_ and matrix_stack_ builtins. Matrices come and go as
// one-row arrays of 16 reals; a value that is not such an array is refused
// before anything of it is read.
#include <cstring>

#include "runner/core/argument_getters.h"
#include "runner/core/error_report.h"
#include "runner/core/function_registry.h"
#include "runner/core/value.h"
#include "runner/graphics/matrix.h"
#include "runner/graphics/script_arrays.h"

namespace {

// Connects the script functions to the matrix code: each handler checks its arguments, copies
// script arrays into local float arrays, calls the maths and returns a new array. Setting a matrix
// goes through GR_Matrix_Set, while the builders only return values. The matrix stack is separate
// state of its own, held in g_stack and g_level, and does not touch the stored world matrix.
// Registration resets that stack, so it has to run before scripts use it.
#define QB_BUILTIN(name) void name(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args)

// The highest level, not the number of slots: levels 0 to 50 make 51 matrices, and the base at
// level 0 leaves room for 50 pushes.
constexpr int kStackTop = 50;
float g_stack[kStackTop + 1][16];
int g_level = 0;

// Callers return straight after this, so no handler goes on with arguments it has refused.
void Fatal(const char* text) { Error_ReportScript(text, true); }

// Reads nothing beyond the arguments given.
bool HasArguments(int argc, int wanted) {
    // Extra arguments are accepted and ignored; handlers that need an exact count compare argc
    // themselves.
    if (argc >= wanted) return true;
    Fatal("Illegal argument count");
    return false;
}

// Only a real is taken, as the camera builtins take it: integers and
// booleans are another type.
bool IsReal(const RValue* v) { return RValue_Kind(v) == VALUE_REAL; }

void Give(RValue* result, const float* m) { RValue_SetFloatArray(result, m, 16); }

// The stored matrix a first argument names (read as unsigned); -1 after the error.
int MatrixType(int argc, RValue* args) {
    if (!HasArguments(argc, 1)) return -1;
    const uint32_t type = ZZGU32(args, 0);
    // Being unsigned, the value needs just one comparison. The two products, 3 and 4, are refused
    // as well, though GR_Matrix_Get could return them.
    if (type <= 2) return int(type);
    Fatal("Illegal matrix type");
    return -1;
}

QB_BUILTIN(F_MatrixGet) {
    const int type = MatrixType(argc, args);
    if (type < 0) return;
    float m[16];
    // The type is already known to be 0..2, so this call is certain to fill m.
    GR_Matrix_Get(type, m);
    Give(result, m);
}

QB_BUILTIN(F_MatrixSet) {
    const int type = MatrixType(argc, args);
    if (type < 0) return;
    float m[16];
    // The count is tested first, so that args[1] is not read when it was not given.
    if (argc != 2 || !GR_ArrayFloats(&args[1], 16, m)) {
        Fatal("Illegal matrix");
        return;
    }
    GR_Matrix_Set(type, m);
}

QB_BUILTIN(F_MatrixBuildIdentity) {
    float m[16];
    GR_Matrix_Identity(m);
    Give(result, m);
}

QB_BUILTIN(F_MatrixBuild) {
    if (argc != 9) {
        Fatal("Illegal argument count or type");
        return;
    }
    // All nine are checked before any is converted, so a wrong type gives an error and no matrix.
    for (int i = 0; i < 9; ++i) {
        if (!IsReal(&args[i])) {
            Fatal("Illegal argument type");
            return;
        }
    }
    // Degrees become radians with the sign reversed, since GR_Matrix_Build turns the opposite way
    // to the single-axis builders. An angle of 90 is passed as about -1.5708.
    auto angle = [&](int i) { return -(ZZGF(args, i) * 0.017453292f); };
    float m[16];
    GR_Matrix_Build(m, ZZGF(args, 0), ZZGF(args, 1), ZZGF(args, 2), angle(3), angle(4), angle(5), ZZGF(args, 6),
                    ZZGF(args, 7), ZZGF(args, 8));
    Give(result, m);
}

QB_BUILTIN(F_MatrixBuildLookAt) {
    // The nine numbers are three points in order: eye, target, up. A direction of zero length
    // gives the identity, not an error.
    if (!HasArguments(argc, 9)) return;
    const float eye[3] = {ZZGF(args, 0), ZZGF(args, 1), ZZGF(args, 2)};
    const float target[3] = {ZZGF(args, 3), ZZGF(args, 4), ZZGF(args, 5)};
    const float up[3] = {ZZGF(args, 6), ZZGF(args, 7), ZZGF(args, 8)};
    float m[16];
    GR_Matrix_BuildLookAt(m, eye, target, up);
    Give(result, m);
}

QB_BUILTIN(F_MatrixBuildOrtho) {
    if (!HasArguments(argc, 4)) return;
    float m[16];
    // A zero width or height is not refused here; the builder answers with the identity.
    GR_Matrix_BuildOrtho(m, ZZGF(args, 0), ZZGF(args, 1), ZZGF(args, 2), ZZGF(args, 3));
    Give(result, m);
}

// The two perspective builders refuse a zero first or second argument with their own text.
template <bool Fov>
QB_BUILTIN(F_MatrixBuildPerspective) {
    if (!HasArguments(argc, 4)) return;
    const float first = ZZGF(args, 0), second = ZZGF(args, 1);
    // Equal near and far distances are not caught by this test and yield the builder's identity.
    if (first == 0.0f || second == 0.0f) {
        Fatal(Fov ? "matrix_build_projection_perspective_fov() - can't have fov or aspect of zero"
                  : "matrix_build_projection_perspective() - can't have width or height of zero");
        return;
    }
    float m[16];
    // Only the field of view is an angle, so only the first argument is converted from degrees.
    if (Fov) GR_Matrix_BuildPerspectiveFov(m, first * 0.017453292f, second, ZZGF(args, 2), ZZGF(args, 3));
    else GR_Matrix_BuildPerspective(m, first, second, ZZGF(args, 2), ZZGF(args, 3));
    Give(result, m);
}

QB_BUILTIN(F_MatrixMultiply) {
    if (argc != 2) {
        Fatal("Illegal argument count");
        return;
    }
    // Tested apart from the contents below, so that a value of the wrong type and an array that is
    // no matrix get different messages.
    if (RValue_Kind(&args[0]) != VALUE_ARRAY || RValue_Kind(&args[1]) != VALUE_ARRAY) {
        Fatal("Illegal argument type");
        return;
    }
    float a[16], b[16], m[16];
    if (!GR_ArrayFloats(&args[0], 16, a) || !GR_ArrayFloats(&args[1], 16, b)) {
        Fatal("Illegal matrix");
        return;
    }
    // The first argument's transform applies first. The product needs its own array because the
    // multiply cannot write over an operand.
    GR_Matrix_Multiply(m, a, b);
    Give(result, m);
}

QB_BUILTIN(F_MatrixTransformVertex) {
    if (!HasArguments(argc, 4)) return;
    if (RValue_Kind(&args[0]) != VALUE_ARRAY) {
        Fatal("Illegal argument type");
        return;
    }
    float m[16];
    if (!GR_ArrayFloats(&args[0], 16, m)) {
        Fatal("Illegal matrix");
        return;
    }
    const float x = ZZGF(args, 1), y = ZZGF(args, 2), z = ZZGF(args, 3);
    // The point counts as a row vector with w = 1, so elements 12 to 14 are added in full: with
    // only m[12] = 10 added to the identity, x = 5 gives 15. The fourth column is ignored and
    // nothing is divided by w, so a projection matrix gives undivided values.
    const double v[3] = {double(x * m[0] + y * m[4] + z * m[8] + m[12]), double(x * m[1] + y * m[5] + z * m[9] + m[13]),
                         double(x * m[2] + y * m[6] + z * m[10] + m[14])};
    RValue_SetRealArray(result, v, 3);
}

QB_BUILTIN(F_FrustumBuild) {
    float view[16], projection[16], vp[16];
    GR_Matrix_Get(kMatrixView, view);
    GR_Matrix_Get(kMatrixProjection, projection);
    // The world matrix is left out on purpose of the maths: planes from view times projection are
    // in world space, so spheres must be given in world coordinates.
    GR_Matrix_Multiply(vp, view, projection);
    GR_Frustum_Build(vp);
    RValue_SetReal(result, 0);
}

QB_BUILTIN(F_FrustumTestSphere) {
    if (!HasArguments(argc, 4)) return;
    RValue_SetReal(result, GR_Frustum_TestSphere(ZZGF(args, 0), ZZGF(args, 1), ZZGF(args, 2), ZZGF(args, 3)) ? 1 : 0);
}

// A push that is refused leaves the level where it was.
QB_BUILTIN(F_StackPush) {
    if (g_level >= kStackTop) {
        Fatal("matrix_stack_push() - stack is full");
        return;
    }
    // Without an argument the top is duplicated, ready to be changed by matrix_stack_set and
    // dropped by a pop.
    if (argc == 0) {
        ++g_level;
        std::memcpy(g_stack[g_level], g_stack[g_level - 1], sizeof g_stack[0]);
        return;
    }
    if (RValue_Kind(&args[0]) != VALUE_ARRAY) {
        Error_ReportScript("matrix_stack_push() - argument must be matrix", false);
        return;
    }
    float m[16];
    if (!GR_ArrayFloats(&args[0], 16, m)) {
        Fatal("matrix_stack_multiply() - matrix not valid");
        return;
    }
    // The level rises only after the matrix has been read successfully.
    ++g_level;
    // The new top is the old top times m, so the transforms below apply before m. A push at level
    // 2 writes slot 3 from slot 2.
    GR_Matrix_Multiply(g_stack[g_level], g_stack[g_level - 1], m);
}

QB_BUILTIN(F_StackPop) {
    // Popping at level 0 does not fail: the level returns to 0 and the base becomes the identity,
    // discarding whatever had been set there.
    if (--g_level < 0) {
        g_level = 0;
        GR_Matrix_Identity(g_stack[0]);
    }
}

QB_BUILTIN(F_StackClear) {
    // Only the base needs resetting, because a push fills a higher slot before it can be read.
    g_level = 0;
    GR_Matrix_Identity(g_stack[0]);
}

QB_BUILTIN(F_StackSet) {
    if (argc != 1 || RValue_Kind(&args[0]) != VALUE_ARRAY) {
        Error_ReportScript("matrix_stack_set() - expects matrix", false);
        return;
    }
    float m[16];
    if (!GR_ArrayFloats(&args[0], 16, m)) {
        Fatal("matrix_stack_set() - Illegal matrix");
        return;
    }
    // Replaces the top without combining it with the level below and without changing the level.
    std::memcpy(g_stack[g_level], m, sizeof m);
}

QB_BUILTIN(F_StackTop) { Give(result, g_stack[g_level]); }
// Level 0 counts as empty although its slot still holds a matrix, which matrix_stack_top returns.
QB_BUILTIN(F_StackIsEmpty) { RValue_SetReal(result, g_level == 0 ? 1 : 0); }

}  // namespace

void GR_Matrix_RegisterBuiltins() {
    std::memset(g_stack, 0, sizeof g_stack);
    // The base must be a usable matrix from the start, since the first push multiplies by it or
    // copies it.
    GR_Matrix_Identity(g_stack[0]);
    g_level = 0;
    Function_Add("matrix_get", F_MatrixGet, 1, false);
    Function_Add("matrix_set", F_MatrixSet, 2, false);
    Function_Add("matrix_build_identity", F_MatrixBuildIdentity, 0, false);
    Function_Add("matrix_build", F_MatrixBuild, 9, false);
    Function_Add("matrix_build_lookat", F_MatrixBuildLookAt, 9, false);
    Function_Add("matrix_build_projection_ortho", F_MatrixBuildOrtho, 4, false);
    Function_Add("matrix_build_projection_perspective", F_MatrixBuildPerspective<false>, 4, false);
    Function_Add("matrix_build_projection_perspective_fov", F_MatrixBuildPerspective<true>, 4, false);
    Function_Add("matrix_multiply", F_MatrixMultiply, 2, false);
    Function_Add("matrix_transform_vertex", F_MatrixTransformVertex, 4, false);
    Function_Add("frustum_build", F_FrustumBuild, 0, false);
    Function_Add("frustum_test_sphere", F_FrustumTestSphere, 4, false);
    // Registered with -1 because it takes either no argument or one; the handler looks at argc
    // itself.
    Function_Add("matrix_stack_push", F_StackPush, -1, false);
    Function_Add("matrix_stack_pop", F_StackPop, 0, false);
    Function_Add("matrix_stack_clear", F_StackClear, 0, false);
    Function_Add("matrix_stack_set", F_StackSet, 1, false);
    Function_Add("matrix_stack_top", F_StackTop, 0, false);
    Function_Add("matrix_stack_is_empty", F_StackIsEmpty, 0, false);
}
