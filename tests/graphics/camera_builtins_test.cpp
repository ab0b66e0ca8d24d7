// Cameras through their builtins and the renderer: argument checks, ids,
// following, Apply's view rectangle (rotated too) and the default camera
// under the surface target stack.
#include <gtest/gtest.h>

#include "graphics/draw_fixture.h"
#include "runner/graphics/camera.h"
#include "runner/graphics/surface.h"
#include "runner/graphics/texture_table.h"

namespace qbtest {
namespace {

// Drives cameras from script calls down to the matrices the renderer loads. Num and Call run the
// builtins, g_CameraManager holds the cameras they make, and applying one fills g_View and
// g_Matrices, where ExpectView and the tests look. The manager, the default camera id and the
// surface target stack are shared by the whole process, so the fixture clears the first two before
// and after each test and unwinds the stack at the end.
class CameraBuiltins : public RecordingTest {
protected:
    void SetUp() override {
        RecordingTest::SetUp();
        // Clearing also restarts the ids at 0, which the tests that name cameras by literal ids
        // rely on.
        g_CameraManager.Clear();
        g_DefaultCameraId = -1;
        GR_Camera_RegisterBuiltins();
    }
    void TearDown() override {
        while (GR_Surface_StackDepth() > 0) GR_Surface_ResetTarget();
        // Comes after the loop has popped each surface target, so the texture layer is not shut
        // down under a surface still set as target.
        GR_Texture_Shutdown();
        g_CameraManager.Clear();
        g_DefaultCameraId = -1;
        RecordingTest::TearDown();
    }
    // Reads the result as a real; builtins that return an array go through Call and Values
    // instead.
    double Num(const char* name, std::vector<RValue> args = {}) { return Call(name, std::move(args)).val; }
    static void ExpectView(float x, float y, float w, float h, float angle) {
        EXPECT_NEAR(g_View.viewX, x, 1e-3);
        EXPECT_NEAR(g_View.viewY, y, 1e-3);
        EXPECT_NEAR(g_View.viewWidth, w, 1e-3);
        EXPECT_NEAR(g_View.viewHeight, h, 1e-3);
        EXPECT_NEAR(g_View.viewAngle, angle, 1e-3);
    }
};

TEST_F(CameraBuiltins, CreateViewTakesFourToTenArgumentsAndChecksTheRest) {
    // Three arguments fail before a camera is made: the result is -1 and the manager stays empty.
    EXPECT_EQ(Num("camera_create_view", {Real(0), Real(0), Real(320)}), -1);
    EXPECT_TRUE(Reported("camera_create_view() - must have at least 4 arguments")) << error;
    EXPECT_EQ(g_CameraManager.Count(), 0);

    struct Case {
        int argc;
        float angle, speedX, speedY, borderX, borderY;
        int target;
    };
    // In call order: x, y, width, height, angle, target, the two speeds, the two borders, and an
    // eleventh value that no field takes.
    const double all[] = {10, 20, 320, 240, 45, 7, 3, 4, 16, 32, 99};
    // Arguments left out fall back to angle 0, target -1, speeds -1 and borders 0. Five arguments
    // add just the angle to the required four, and eleven give the same camera as ten.
    for (const Case& c : {Case{4, 0, -1, -1, 0, 0, -1}, Case{5, 45, -1, -1, 0, 0, -1}, Case{10, 45, 3, 4, 16, 32, 7},
                          Case{11, 45, 3, 4, 16, 32, 7}}) {
        std::vector<RValue> args;
        for (int i = 0; i < c.argc; ++i) args.push_back(Real(all[i]));
        const int id = int(Num("camera_create_view", args));
        ASSERT_GE(id, 0) << c.argc;
        const CCamera* cam = g_CameraManager.GetCamera(id);
        EXPECT_EQ(cam->viewX, 10);
        EXPECT_EQ(cam->viewHeight, 240);
        EXPECT_EQ(cam->viewAngle, c.angle) << c.argc;
        EXPECT_EQ(cam->viewTarget, c.target) << c.argc;
        EXPECT_EQ(cam->viewSpeedX, c.speedX) << c.argc;
        EXPECT_EQ(cam->viewSpeedY, c.speedY) << c.argc;
        EXPECT_EQ(cam->viewBorderX, c.borderX) << c.argc;
        EXPECT_EQ(cam->viewBorderY, c.borderY) << c.argc;
        // Built at once: the orthographic projection is 2 / width across.
        EXPECT_FLOAT_EQ(cam->projMat[0], 2.0f / 320.0f);
    }
    // An eleventh argument is ignored but must still be a real.
    std::vector<RValue> args;
    // The first ten are valid, so the type error can come only from the string in the last place.
    for (int i = 0; i < 10; ++i) args.push_back(Real(all[i]));
    args.push_back(Text("x"));
    const int before = g_CameraManager.Count();
    EXPECT_EQ(Num("camera_create_view", args), -1);
    EXPECT_TRUE(Reported("camera_create_view() - parameter wrong type")) << error;
    EXPECT_EQ(g_CameraManager.Count(), before);
}

TEST_F(CameraBuiltins, IdsAscendAreNotReusedAndUnknownIdsAreSilent) {
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Num("camera_create"), i);
    Call("camera_destroy", {Real(1)});
    EXPECT_EQ(error, "");
    // Destroying 1 leaves a hole that is not filled: the next id follows 3, the highest handed out
    // so far.
    EXPECT_EQ(Num("camera_create"), 4);
    // Camera 3 still answers, with the width 0 of a camera never given a view; the destroyed
    // camera 1 gives -1.
    EXPECT_EQ(Num("camera_get_view_width", {Real(3)}), 0);
    EXPECT_EQ(Num("camera_get_view_width", {Real(1)}), -1);
    // A well-formed call on an id that names no camera raises no error, unlike the wrong counts
    // and types further down.
    Call("camera_set_view_pos", {Real(1), Real(5), Real(6)});
    Call("camera_apply", {Real(77)});
    EXPECT_EQ(error, "");
    Call("camera_set_view_pos", {Real(3), Real(5)});
    EXPECT_TRUE(Reported("camera_set_view_pos() - wrong number of arguments")) << error;
    Call("camera_get_view_x", {Text("3")});
    EXPECT_TRUE(Reported("camera_get_view_x() - parameter wrong type")) << error;
    Call("camera_create", {Real(1)});
    EXPECT_TRUE(Reported("camera_create() - doesn't take any arguments")) << error;
}

TEST_F(CameraBuiltins, MatricesGoInAsSixteenEntriesAndComeOutAsReals) {
    const int id = int(Num("camera_create"));
    const std::vector<double> identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    EXPECT_EQ(Values(Call("camera_get_view_mat", {Real(id)})), identity);
    // An array of the wrong length is refused as a whole, so the view matrix must still read back
    // as the identity.
    std::vector<double> fifteen(15, 2.0);
    Call("camera_set_view_mat", {Real(id), Array(fifteen)});
    EXPECT_TRUE(Reported("camera_set_view_mat() - must be 16 entries in array")) << error;
    EXPECT_EQ(Values(Call("camera_get_view_mat", {Real(id)})), identity);
    std::vector<double> perspective = identity;
    // Element 11 brings z into the perspective divide; a value other than 0 there ends the
    // orthographic state.
    perspective[11] = 1;
    Call("camera_set_proj_mat", {Real(id), Array(perspective)});
    EXPECT_EQ(Values(Call("camera_get_proj_mat", {Real(id)})), perspective);
    EXPECT_FALSE(g_CameraManager.GetCamera(id)->IsOrthographic());
}

// Following: the followed point, the view (x, y, w, h), borders and speeds,
// and the room of 1000 x 800.
TEST_F(CameraBuiltins, FollowingKeepsTheBordersWithinTheRoomAndSpeeds) {
    struct Case {
        const char* what;
        float ix, iy;
        FollowArea area;
        float nx, ny;
    };
    // Past a near border the view moves until the point is a border inside it: 110 - 32 = 78. Past
    // a far one it is 390 + 32 - 300 = 122. The room then limits the result: 990 + 32 - 300 = 722
    // is held at 1000 - 300 = 700. For a view wider than the room the end limit wins over the
    // start limit, giving 1000 - 1200 = -200.
    const Case cases[] = {
        {"inside the borders: no move", 200, 150, {100, 100, 300, 200, 32, 32, -1, -1}, 100, 100},
        {"past the left and top borders", 110, 105, {100, 100, 300, 200, 32, 32, -1, -1}, 78, 73},
        {"past the right and bottom borders", 390, 290, {100, 100, 300, 200, 32, 32, -1, -1}, 122, 122},
        {"border of half the size centres", 500, 400, {100, 100, 300, 200, 150, 100, -1, -1}, 350, 300},
        {"held at the room's start", 10, 10, {100, 100, 300, 200, 32, 32, -1, -1}, 0, 0},
        {"held at the room's end", 990, 790, {100, 100, 300, 200, 32, 32, -1, -1}, 700, 600},
        {"a view wider than the room", 500, 400, {0, 0, 1200, 900, 32, 32, -1, -1}, -200, -100},
        {"speed limits the step", 110, 390, {100, 100, 300, 200, 32, 32, 5, 4}, 95, 104},
        {"speed 0 never moves", 10, 790, {100, 100, 300, 200, 32, 32, 0, 0}, 100, 100},
    };
    for (const Case& c : cases) {
        float nx = 0, ny = 0;
        // A speed of -1 sets no limit. In the speed case the wanted moves are 78 - 100 = -22 and
        // 222 - 100 = 122; speeds 5 and 4 cut them to -5 and +4, hence 95 and 104.
        GR_View_Follow(c.area, c.ix, c.iy, 1000, 800, &nx, &ny);
        EXPECT_EQ(nx, c.nx) << c.what;
        EXPECT_EQ(ny, c.ny) << c.what;
    }
}

TEST_F(CameraBuiltins, ApplyGivesTheViewRectangleAndAngleBack) {
    for (float angle : {0.0f, 30.0f, 200.0f}) {
        SCOPED_TRACE(angle);
        // The three passes make ids 0, 1 and 2, so camera 2, looked up after the loop, is the last
        // one applied. Its angle of 200 is past the half turn and must come back as 200, not as
        // -160.
        const int id = int(Num("camera_create_view", {Real(10), Real(20), Real(40), Real(30), Real(angle)}));
        Call("camera_apply", {Real(id)});
        ExpectView(10, 20, 40, 30, angle);
    }
    // The projection loaded is the camera's with y turned downward.
    const CCamera* c = g_CameraManager.GetCamera(2);
    EXPECT_FLOAT_EQ(g_Matrices.stored[kMatrixProjection][5], -c->projMat[5]);
    EXPECT_FLOAT_EQ(g_Matrices.stored[kMatrixView][12], c->viewMat[12]);
}

TEST_F(CameraBuiltins, ASurfaceInsideARotatedViewHandsTheSameViewBack) {
    ASSERT_EQ(GR_Camera_InitDefault(), 0);
    GR_Camera_SetViewProjection(10, 20, 40, 30, 30);
    ExpectView(10, 20, 40, 30, 30);
    EXPECT_EQ(g_CameraManager.GetActiveCamera()->GetID(), 0);
    const int id = GR_Surface_Create(16, 8, -1);
    ASSERT_TRUE(GR_Surface_SetTarget(0, id));
    // The target brings its own unrotated view of 16 x 8; popping it has to restore the angle as
    // well as the rectangle.
    ExpectView(0, 0, 16, 8, 0);
    ASSERT_TRUE(GR_Surface_ResetTarget());
    ExpectView(10, 20, 40, 30, 30);
    // Without a default camera nothing changes.
    g_CameraManager.DestroyCamera(0);
    GR_Camera_SetViewProjection(0, 0, 5, 5, 0);
    ExpectView(10, 20, 40, 30, 30);
    // With camera 0 destroyed there is no default left to name, and the builtin answers -1.
    EXPECT_EQ(Num("camera_get_default"), -1);
}

TEST_F(CameraBuiltins, UpdateRebuildsOnlyAfterAChange) {
    // Creation builds the matrices: the centre is at x = 0 + 100 / 2 = 50, so element 12 of the
    // view matrix, its x shift, is -50.
    const int id = int(Num("camera_create_view", {Real(0), Real(0), Real(100), Real(50)}));
    CCamera* c = g_CameraManager.GetCamera(id);
    c->viewX = 500;  // not through a setter: no rebuild
    c->Update();
    EXPECT_FLOAT_EQ(c->viewMat[12], -50);
    // The setter marks the view as changed, so the next Update rebuilds it around 200 + 50 = 250
    // and 100 + 25 = 125.
    Call("camera_set_view_pos", {Real(id), Real(200), Real(100)});
    c->Update();
    EXPECT_FLOAT_EQ(c->viewMat[12], -250);
    EXPECT_FLOAT_EQ(c->viewMat[13], -125);
}

TEST_F(CameraBuiltins, CopiesHaveTheirOwnIdsAndTheSourcesSettings) {
    // The fields are x, y, width, height, the two borders, the two speeds and the target. The
    // centre is 10 + 160 = 170 and 20 + 120 = 140, negated in the view matrix.
    const RoomViewRecord r{10, 20, 320, 240, 16, 8, 4, 2, 7};
    CCamera* a = g_CameraManager.CreateFromRoomView(&r);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->viewTarget, 7);
    EXPECT_EQ(a->viewBorderX, 16);
    EXPECT_EQ(a->viewSpeedY, 2);
    EXPECT_FLOAT_EQ(a->viewMat[12], -170);
    CCamera* b = g_CameraManager.CopyCamera(a->GetID());
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetID(), a->GetID() + 1);
    EXPECT_EQ(b->viewHeight, 240);
    EXPECT_FLOAT_EQ(b->viewMat[13], -140);
    // The copy comes with its matrices already built, so it is not waiting for an Update.
    EXPECT_FALSE(b->viewChanged);
    EXPECT_EQ(g_CameraManager.CopyCamera(99), nullptr);
}

}  // namespace
}  // namespace qbtest
