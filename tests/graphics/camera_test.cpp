// Cameras: when a camera counts as 2-D, and the manager's ids, lookups and
// active camera.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "runner/core/game_options.h"
#include "runner/graphics/camera.h"
#include "runner/graphics/matrix.h"

namespace {

// Checks camera matrices and the camera manager directly, without script calls. Some tests use a
// lone CCamera, whose setters and builders keep the inverses, the product and the 2-D answer in
// step with its matrices; the others go through the shared g_CameraManager. That manager and the
// model flag in g_Header outlive a test, so the fixture saves the flag first, then clears the
// cameras and puts the flag back.
class Cameras : public ::testing::Test {
protected:
    void SetUp() override { m_version2 = g_Header.version2; }
    void TearDown() override {
        g_CameraManager.Clear();
        g_Header.version2 = m_version2;
    }
    bool m_version2 = false;
};

TEST_F(Cameras, TwoDimensionalExactlyWithoutPerspectiveOrTilt) {
    struct Case {
        const char* what;
        int matrix;  // 0 projection, 1 view
        int element;
        float value;
        bool is2D;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each row changes one element of an identity matrix. The same element can count differently
    // in the two matrices: element 1 of the view is a turn within the picture and stays 2-D,
    // element 1 of the projection does not.
    const Case cases[] = {
        {"turn about the view axis", 1, 1, 0.5f, true},
        {"projection element 11 (perspective)", 0, 11, 1.0f, false},
        {"projection element 1", 0, 1, 0.25f, false},
        {"projection element 8", 0, 8, 0.25f, false},
        {"projection element 12 (a shift)", 0, 12, 3.0f, true},
        {"view element 2 (tilt)", 1, 2, 0.1f, false},
        {"view element 6 (tilt)", 1, 6, 0.1f, false},
        {"NaN is not 0", 0, 9, nan, false},
    };
    for (const Case& c : cases) {
        // A new camera for each row, so that no earlier matrix has a part in the answer.
        CCamera cam;
        EXPECT_TRUE(cam.Is2D());
        float m[16];
        GR_Matrix_Identity(m);
        m[c.element] = c.value;
        if (c.matrix == 0) cam.SetProjMat(m);
        else cam.SetViewMat(m);
        EXPECT_EQ(cam.Is2D(), c.is2D) << c.what;
        // Setting the other matrix decides again from both.
        float id[16];
        GR_Matrix_Identity(id);
        if (c.matrix == 0) cam.SetViewMat(id);
        else cam.SetProjMat(id);
        EXPECT_EQ(cam.Is2D(), c.is2D) << c.what << " after the other matrix";
    }
}

TEST_F(Cameras, BuiltViewsAndTheirProducts) {
    CCamera flat;
    flat.viewWidth = 640, flat.viewHeight = 480, flat.viewAngle = 30;
    flat.Build2DView(320, 240);
    EXPECT_TRUE(flat.Is2D()) << "a rotated orthographic camera stays 2-D";
    EXPECT_EQ(flat.projMat[11], 0.0f);
    float product[16];
    GR_Matrix_Multiply(product, flat.viewMat, flat.projMat);
    // Compared byte for byte: the stored product is view times projection, and the reverse order
    // would give other numbers.
    EXPECT_EQ(std::memcmp(product, flat.viewProjMat, sizeof product), 0);

    CCamera deep;
    deep.viewWidth = 640, deep.viewHeight = 480;
    deep.BuildPerspectiveView(320, 240);
    EXPECT_FALSE(deep.Is2D());
    // The view matrix times its inverse is the identity.
    float back[16];
    GR_Matrix_Multiply(back, deep.viewMat, deep.invViewMat);
    // Indices divisible by 5 (0, 5, 10, 15) are the diagonal.
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(back[i], (i % 5 == 0) ? 1.0f : 0.0f, 1e-3f) << i;

    // A singular matrix is its own inverse.
    CCamera flatZ;
    float singular[16] = {};
    // With one element set the determinant is 0, so there is no inverse to compute.
    singular[0] = 2;
    flatZ.SetProjMat(singular);
    EXPECT_EQ(std::memcmp(flatZ.invProjMat, singular, sizeof singular), 0);
}

TEST_F(Cameras, IdsAscendAndAreNeverReused) {
    CCameraManager& m = g_CameraManager;
    for (int i = 0; i < 5; ++i) EXPECT_EQ(m.CreateCamera()->GetID(), i);
    m.DestroyCamera(3);
    EXPECT_EQ(m.GetCamera(3), nullptr);
    EXPECT_EQ(m.CreateCamera()->GetID(), 5) << "3 is not handed out again";
    // Ids and places part ways after a removal: the places now hold 0, 1, 2, 4, 5, so an id cannot
    // be used as an index.
    for (int id : {0, 1, 2, 4, 5}) {
        ASSERT_NE(m.GetCamera(id), nullptr) << id;
        EXPECT_EQ(m.GetCamera(id)->GetID(), id);
    }
    EXPECT_EQ(m.FindIndex(4), 3) << "later cameras moved down one place";
    EXPECT_EQ(m.FindIndex(-7), -1);
    EXPECT_EQ(m.FindIndex(99), -1);
    m.Clear();
    EXPECT_EQ(m.Count(), 0);
    EXPECT_EQ(m.CreateCamera()->GetID(), 0) << "Clear starts the ids again";
}

TEST_F(Cameras, ActiveCamera) {
    CCameraManager& m = g_CameraManager;
    CCamera* a = m.CreateCamera();
    CCamera* b = m.CreateCamera();
    EXPECT_EQ(m.GetActiveCamera(), nullptr);
    m.SetActive(a->GetID());
    EXPECT_EQ(m.GetActiveCamera(), a);
    m.SetActive(42);
    EXPECT_EQ(m.GetActiveCamera(), a) << "an unknown id leaves the active camera";
    m.SetActive(b->GetID());
    EXPECT_EQ(m.GetActiveCamera(), b);
    m.DestroyCamera(a->GetID());
    EXPECT_EQ(m.GetActiveCamera(), b);
    m.DestroyCamera(b->GetID());
    EXPECT_EQ(m.GetActiveCamera(), nullptr) << "destroying the active camera leaves none active";
    // Ids 0 and 1 have been used, so this camera gets 2, the id made active next.
    m.CreateCamera();
    m.SetActive(2);
    // Unlike the unknown 42 above, -1 does clear the active camera.
    m.SetActive(-1);
    EXPECT_EQ(m.GetActiveCamera(), nullptr);
    // Made active again so that Clear has an active camera to let go of.
    m.SetActive(2);
    m.Clear();
    EXPECT_EQ(m.GetActiveCamera(), nullptr);
}

TEST_F(Cameras, SpritesSeeBeyondTheCullRectangleOnlyThroughANon2DCameraOfTheVersion2Model) {
    CCameraManager& m = g_CameraManager;
    CCamera* deep = m.CreateCamera();
    deep->viewWidth = 640, deep->viewHeight = 480;
    deep->BuildPerspectiveView(320, 240);
    CCamera* flat = m.CreateCamera();
    g_Header.version2 = true;
    EXPECT_FALSE(GR_Camera_ActiveIsNot2D()) << "no active camera";
    m.SetActive(flat->GetID());
    EXPECT_FALSE(GR_Camera_ActiveIsNot2D());
    m.SetActive(deep->GetID());
    EXPECT_TRUE(GR_Camera_ActiveIsNot2D());
    // The perspective camera is still active, so the model flag alone changes the answer.
    g_Header.version2 = false;
    EXPECT_FALSE(GR_Camera_ActiveIsNot2D()) << "version-1 model";
}

}  // namespace
