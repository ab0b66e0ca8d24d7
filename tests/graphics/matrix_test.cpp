// Matrices: the stored matrices and their path to the device, the builders,
// the matrix builtins with their errors, the matrix stack and the frustum.
#include <gtest/gtest.h>

#include <cmath>

#include "graphics/draw_fixture.h"

namespace qbtest {
namespace {

using MatrixTest = RecordingTest;

// Feeds matrices through the builtins and checks what is stored, what the device receives and what
// is reported. A matrix is 16 numbers in rows, with the translation in elements 12 to 14, and a
// vertex is multiplied from the left as a row. Types 0, 1 and 2 are view, projection and world.
// Setting one stores it, sends it to the device and renews the combined products, so tests that
// need a product or a frustum set their matrices first. Refused calls must leave the stored
// matrices and the stack level unchanged.
const std::vector<double> kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Sixteen different values, so that a swapped, transposed or dropped element shows up; Sequence(1)
// runs from 1 to 16.
std::vector<double> Sequence(double from) {
    std::vector<double> m;
    for (int i = 0; i < 16; ++i) m.push_back(from + i);
    return m;
}

TEST_F(MatrixTest, SetReachesTheDeviceWithTheHalfPixelShiftAndTheProducts) {
    // The size matters here: the half-pixel shift is worked out from the viewport's width and
    // height.
    GR_D3D_SetViewport(0, 0, 640, 360);
    const std::vector<double> m = Sequence(1);
    Call("matrix_set", {Real(1), Array(m)});
    std::vector<double> got = Values(Call("matrix_get", {Real(1)}));
    ASSERT_EQ(got.size(), 16u);
    for (int i = 0; i < 16; ++i) {
        double want = m[size_t(i)];
        // The sum is done in float, as the stored matrix is, so that exact equality holds: 13 -
        // 1/640 is about 12.9984, and 14 + 1/360 about 14.0028.
        if (i == 12) want = float(float(m[12]) - 1.0f / 640);
        if (i == 13) want = float(float(m[13]) + 1.0f / 360);
        EXPECT_EQ(got[size_t(i)], want) << i;
    }
    float onDevice[16];
    Device()->GetTransform(kGpuTsProjection, onDevice);
    EXPECT_EQ(onDevice[12], float(got[12]));
    // World x view and world x view x projection follow every set.
    Call("matrix_set", {Real(0), Array(kIdentity)});
    Call("matrix_set", {Real(2), Array(kIdentity)});
    // With view and world both identity, the full product equals the projection, so its element 13
    // must carry the shift too.
    EXPECT_EQ(g_Matrices.stored[kMatrixWorldViewProjection][13], float(got[13]));
    // One device transform for each of the three sets; renewing the products adds none.
    EXPECT_EQ(Count(GpuOp::Transform), 3);
}

TEST_F(MatrixTest, NothingIsStoredWithoutADevice) {
    Call("matrix_set", {Real(2), Array(kIdentity)});
    // From here a set is dropped silently: no error, and the identity stored before stays
    // readable.
    g_D3D.device.reset();
    Call("matrix_set", {Real(2), Array(Sequence(5))});
    EXPECT_EQ(error, "");
    EXPECT_EQ(Values(Call("matrix_get", {Real(2)})), kIdentity);
}

TEST_F(MatrixTest, BuiltinsRefuseWhatIsNoMatrix) {
    struct Case {
        const char* name;
        std::vector<RValue> args;
        const char* text;
    };
    // The cases cover types on both sides of 0 to 2, wrong argument counts, values that are no
    // array, arrays without 16 elements, and zero sizes that would lead to a division by zero.
    const Case cases[] = {
        {"matrix_get", {Real(3)}, "Illegal matrix type"},
        {"matrix_get", {Real(-1)}, "Illegal matrix type"},
        {"matrix_set", {Real(2), Real(7)}, "Illegal matrix"},
        {"matrix_set", {Real(2), Array({1, 2, 3})}, "Illegal matrix"},
        {"matrix_build", {Real(1)}, "Illegal argument count or type"},
        {"matrix_multiply", {Array(kIdentity)}, "Illegal argument count"},
        {"matrix_multiply", {Array(kIdentity), Real(1)}, "Illegal argument type"},
        {"matrix_multiply", {Array(kIdentity), Array({1})}, "Illegal matrix"},
        {"matrix_transform_vertex", {Real(1), Real(1), Real(2), Real(3)}, "Illegal argument type"},
        {"matrix_transform_vertex", {Array({1, 2, 3}), Real(1), Real(2), Real(3)}, "Illegal matrix"},
        {"matrix_build_projection_perspective", {Real(0), Real(1), Real(1), Real(100)},
         "matrix_build_projection_perspective() - can't have width or height of zero"},
        {"matrix_build_projection_perspective_fov", {Real(0), Real(1.333), Real(1), Real(100)},
         "matrix_build_projection_perspective_fov() - can't have fov or aspect of zero"},
        {"matrix_stack_set", {Real(1)}, "matrix_stack_set() - expects matrix"},
        {"matrix_stack_set", {Array({1, 2})}, "matrix_stack_set() - Illegal matrix"},
        {"matrix_build_lookat", {Real(1)}, "Illegal argument count"},
    };
    // A known world matrix, read again after the loop to show that the two refused matrix_set
    // calls wrote nothing.
    Call("matrix_set", {Real(2), Array(kIdentity)});
    for (const Case& c : cases) {
        const RValue r = Call(c.name, c.args);
        EXPECT_TRUE(Reported(c.text)) << c.name << ": " << error;
        EXPECT_NE(RValue_Kind(&r), uint32_t(VALUE_ARRAY)) << c.name;
    }
    EXPECT_EQ(Values(Call("matrix_get", {Real(2)})), kIdentity);
    // Any argument that is not a real, integers and booleans among them.
    RValue int32{}, int64{}, flag{};
    int32.kind = VALUE_INT32, int32.v32 = 1;
    int64.kind = VALUE_INT64, int64.v64 = 1;
    flag.kind = VALUE_BOOL, flag.val = 1;
    for (const RValue& odd : {Array({1}), int32, int64, flag, Text("1")}) {
        RValue args[9];
        for (RValue& a : args) a = Real(0);
        // Only the fifth of nine arguments is odd, so the count is right and a check of the first
        // argument alone would miss it.
        args[4] = odd;
        // Cleared so that a report from the previous round cannot satisfy this one.
        error.clear();
        const RValue r = Call("matrix_build", std::vector<RValue>(args, args + 9));
        EXPECT_TRUE(Reported("Illegal argument type")) << RValue_Kind(&odd) << ": " << error;
        EXPECT_NE(RValue_Kind(&r), uint32_t(VALUE_ARRAY)) << RValue_Kind(&odd);
    }
}

TEST_F(MatrixTest, BuildersGiveTheirMatrices) {
    // Near and far are equal, which would divide by zero in the depth terms; the result is the
    // identity.
    EXPECT_EQ(Values(Call("matrix_build_projection_ortho", {Real(640), Real(480), Real(1), Real(1)})), kIdentity);
    const std::vector<double> ortho = Values(Call("matrix_build_projection_ortho", {Real(640), Real(480), Real(1), Real(101)}));
    EXPECT_FLOAT_EQ(float(ortho[0]), 2.0f / 640);
    // Depth is scaled by 1 / (101 - 1) = 0.01 and moved by -1 / (101 - 1) = -0.01, which maps 1 to
    // 101 onto 0 to 1.
    EXPECT_FLOAT_EQ(float(ortho[10]), 0.01f);
    EXPECT_FLOAT_EQ(float(ortho[14]), -0.01f);
    const std::vector<double> fov = Values(Call("matrix_build_projection_perspective_fov", {Real(60), Real(1.333), Real(1), Real(100)}));
    // The angle is in degrees and halved: 1 / tan(30 degrees) is about 1.732. Element 0 is that
    // divided by the aspect, about 1.299.
    EXPECT_NEAR(fov[5], 1.0 / std::tan(M_PI / 6), 1e-5);
    EXPECT_NEAR(fov[0], fov[5] / 1.333, 1e-5);
    // Element 11 copies z into w, which gives the perspective divide.
    EXPECT_EQ(fov[11], 1.0);
    // The z angle is negated: a quarter turn puts -1 at [1] and 1 at [4].
    const std::vector<double> rz = Values(Call("matrix_build", {Real(0), Real(0), Real(0), Real(0), Real(0), Real(90), Real(1), Real(1), Real(1)}));
    EXPECT_NEAR(rz[1], -1.0, 1e-6);
    EXPECT_NEAR(rz[4], 1.0, 1e-6);
    EXPECT_NEAR(rz[0], 0.0, 1e-6);
    const std::vector<double> moved = Values(Call("matrix_build", {Real(5), Real(6), Real(7), Real(0), Real(0), Real(0), Real(2), Real(3), Real(4)}));
    // The arguments are position, rotation and scale. The translation stays 5, 6, 7, so it is
    // applied after the scale and is not multiplied by it.
    EXPECT_EQ(moved, (std::vector<double>{2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 5, 6, 7, 1}));
    EXPECT_EQ(Values(Call("matrix_transform_vertex", {Call("matrix_build_identity"), Real(1), Real(2), Real(3)})),
              (std::vector<double>{1, 2, 3}));
    // Scale first, then move: 1 * 2 + 5 = 7, 1 * 3 + 6 = 9, 1 * 4 + 7 = 11.
    EXPECT_EQ(Values(Call("matrix_transform_vertex", {Array(moved), Real(1), Real(1), Real(1)})), (std::vector<double>{7, 9, 11}));
    // Scale, then translate: the first applies first.
    const std::vector<double> both = Values(Call("matrix_multiply", {Array(moved), Array(moved)}));
    // The first matrix's translation of 5 is scaled by the second to 10, then moved by 5 more,
    // giving 15.
    EXPECT_EQ(both[12], 5.0 * 2 + 5);
    EXPECT_EQ(both[0], 4.0);
}

TEST_F(MatrixTest, DegenerateVectorsGiveNoNaN) {
    float zero[3] = {0, 0, 0};
    GR_Vec3_Normalize(zero);
    EXPECT_EQ(zero[0], 0.0f);
    EXPECT_EQ(zero[2], 0.0f);
    // No direction, and an up vector along the direction: the identity.
    EXPECT_EQ(Values(Call("matrix_build_lookat", {Real(1), Real(2), Real(3), Real(1), Real(2), Real(3), Real(0), Real(1), Real(0)})), kIdentity);
    EXPECT_EQ(Values(Call("matrix_build_lookat", {Real(0), Real(0), Real(0), Real(0), Real(5), Real(0), Real(0), Real(1), Real(0)})), kIdentity);
    const std::vector<double> look = Values(Call("matrix_build_lookat", {Real(0), Real(0), Real(-10), Real(0), Real(0), Real(0), Real(0), Real(1), Real(0)}));
    // The eye is 10 behind the origin on z, so the view moves the world by +10 and the origin lies
    // at depth 10.
    EXPECT_EQ(look, (std::vector<double>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 10, 1}));
    float singular[16] = {};
    // An all-zero matrix has determinant 0, so there is no inverse and the call returns false.
    EXPECT_FALSE(GR_Matrix_Invert(singular));
    float m[16] = {2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1, 0, 3, 5, 0, 1};
    ASSERT_TRUE(GR_Matrix_Invert(m));
    EXPECT_FLOAT_EQ(m[0], 0.5f);
    // The inversion is done in place. Undoing scale 2 and move 3 gives -3 / 2 = -1.5; scale 4 and
    // move 5 give -5 / 4 = -1.25.
    EXPECT_FLOAT_EQ(m[12], -1.5f);
    EXPECT_FLOAT_EQ(m[13], -1.25f);
}

TEST_F(MatrixTest, StackHoldsFiftyLevelsAndRefusedPushesKeepTheLevel) {
    // Empty means level 0, though a top matrix can still be read and set there.
    EXPECT_EQ(Call("matrix_stack_is_empty").val, 1.0);
    const std::vector<double> twice = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
    Call("matrix_stack_push", {Array(twice)});
    EXPECT_EQ(Call("matrix_stack_is_empty").val, 0.0);
    Call("matrix_stack_push", {Array(twice)});
    // A push with a matrix multiplies it with the current top: 2 * 2 = 4.
    EXPECT_EQ(Values(Call("matrix_stack_top"))[0], 4.0);
    // Refused pushes leave the level as it was.
    Call("matrix_stack_push", {Real(3)});
    EXPECT_TRUE(Reported("matrix_stack_push() - argument must be matrix")) << error;
    Call("matrix_stack_push", {Array({1, 2}), Real(1)});
    // The report names matrix_stack_multiply although the call was a push.
    EXPECT_TRUE(Reported("matrix_stack_multiply() - matrix not valid")) << error;
    EXPECT_EQ(Values(Call("matrix_stack_top"))[0], 4.0);
    // The two levels pushed above would otherwise count towards the fifty.
    Call("matrix_stack_clear");
    for (int i = 1; i <= 50; ++i) Call("matrix_stack_push");
    EXPECT_EQ(error, "");
    Call("matrix_stack_push");
    EXPECT_TRUE(Reported("matrix_stack_push() - stack is full")) << error;
    // Fifty pops reach empty only if the refused push did not raise the level; at 51, one level
    // would remain.
    for (int i = 0; i < 50; ++i) Call("matrix_stack_pop");
    EXPECT_EQ(Call("matrix_stack_is_empty").val, 1.0);
    // Popping at level 0 stays there with the identity.
    Call("matrix_stack_set", {Array(twice)});
    Call("matrix_stack_pop");
    EXPECT_EQ(Values(Call("matrix_stack_top")), kIdentity);
    EXPECT_EQ(Call("matrix_stack_is_empty").val, 1.0);
}

TEST_F(MatrixTest, FrustumTestsSpheresAgainstItsPlanes) {
    // Before any build, the sentinel planes: only points where -99999 (x + y + z) + r >= 0 pass.
    EXPECT_EQ(Call("frustum_test_sphere", {Real(0), Real(0), Real(0), Real(0)}).val, 1.0);
    // -99999 * 3 + 0 is negative, so the point fails; (-1, 0, 0) below gives +99999 and passes.
    EXPECT_EQ(Call("frustum_test_sphere", {Real(1), Real(1), Real(1), Real(0)}).val, 0.0);
    EXPECT_EQ(Call("frustum_test_sphere", {Real(-1), Real(0), Real(0), Real(0)}).val, 1.0);
    // An orthographic box of 200 x 100, depth 1 to 101, seen from the origin.
    Call("matrix_set", {Real(0), Array(kIdentity)});
    // The half-pixel shift would move the side planes slightly off 100 and 50.
    g_Matrices.halfPixel = false;
    Call("matrix_set", {Real(1), Call("matrix_build_projection_ortho", {Real(200), Real(100), Real(1), Real(101)})});
    // The planes come from the matrices as they are at this moment, so both sets must come before
    // it.
    EXPECT_EQ(Call("frustum_build").val, 0.0);
    struct Case {
        double x, y, z, r, inside;
    };
    // The planes lie at x = 100, y = 50 and z = 1 and 101 on the tested sides. A centre at x = 102
    // is 2 outside: radius 1 does not reach the box, radius 3 does. The radius-0 cases test bare
    // points, one for each plane.
    for (const Case& c : {Case{0, 0, 50, 1, 1}, Case{99, 0, 50, 0, 1}, Case{102, 0, 50, 1, 0}, Case{102, 0, 50, 3, 1},
                          Case{0, 51, 50, 0, 0}, Case{0, 0, 0.5, 0, 0}, Case{0, 0, 102, 0, 0}}) {
        EXPECT_EQ(Call("frustum_test_sphere", {Real(c.x), Real(c.y), Real(c.z), Real(c.r)}).val, c.inside)
            << c.x << ", " << c.y << ", " << c.z << " r " << c.r;
    }
}

}  // namespace
}  // namespace qbtest
