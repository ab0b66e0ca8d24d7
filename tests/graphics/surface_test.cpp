// Surfaces on the offscreen device: ids, the target stacks, drawing into a
// surface and with it, read-back, saving, copying, resizing and the reset.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/surface_fixture.h"
#include "platform/image/png_image.h"
#include "runner/core/error_report.h"
#include "runner/graphics/app_surface.h"
#include "runner/graphics/device.h"
#include "runner/graphics/mode_3d.h"
#include "runner/graphics/surface.h"
#include "runner/graphics/texture_record.h"
#include "runner/graphics/texture_table.h"
#include "runner/library/load_save.h"
#include "support/test_support.h"

namespace qbtest {
namespace {

TEST_F(SurfaceTest, IdsAscendAndAreNeverReused) {
    EXPECT_EQ(Create(8, 8), 0);
    EXPECT_EQ(Create(8, 8), 1);
    Call("surface_free", {Real(0)});
    EXPECT_EQ(Num("surface_exists", {Real(0)}), 0);
    EXPECT_EQ(Num("surface_exists", {Real(1)}), 1);
    EXPECT_EQ(Create(4, 4), 2);
    EXPECT_EQ(Num("surface_get_width", {Real(2)}), 4);
}

TEST_F(SurfaceTest, ADeadSurfaceAnswersMinusOneAndTheUsersReportIt) {
    const int id = Create(8, 8);
    const int other = Create(8, 8);
    Call("surface_free", {Real(id)});
    EXPECT_EQ(Num("surface_get_width", {Real(id)}), -1);
    EXPECT_EQ(Num("surface_get_height", {Real(id)}), -1);
    EXPECT_EQ(Call("surface_get_texture", {Real(id)}).v64, -1);
    struct Case {
        const char* name;
        std::vector<RValue> args;
    };
    const RValue d = Real(id), o = Real(other), z = Real(0), one = Real(1);
    const std::vector<Case> cases = {
        {"draw_surface", {d, z, z}},
        {"draw_surface_ext", {d, z, z, one, one, z, Real(0xFFFFFF), one}},
        {"draw_surface_stretched", {d, z, z, one, one}},
        {"draw_surface_stretched_ext", {d, z, z, one, one, Real(0xFFFFFF), one}},
        {"draw_surface_part", {d, z, z, one, one, z, z}},
        {"draw_surface_part_ext", {d, z, z, one, one, z, z, one, one, Real(0xFFFFFF), one}},
        {"draw_surface_general", {d, z, z, one, one, z, z, one, one, z, z, z, z, z, one}},
        {"draw_surface_tiled", {d, z, z}},
        {"draw_surface_tiled_ext", {d, z, z, one, one, Real(0xFFFFFF), one}},
        {"surface_save", {d, Text("x.png")}},
        {"surface_save_part", {d, Text("x.png"), z, z, one, one}},
        {"surface_getpixel", {d, z, z}},
        {"surface_getpixel_ext", {d, z, z}},
        {"surface_copy", {o, z, z, d}},
        {"surface_copy", {d, z, z, o}},
        {"surface_copy_part", {o, z, z, d, z, z, one, one}},
    };
    for (const Case& c : cases) {
        Call(c.name, c.args);
        EXPECT_TRUE(Reported(kMissing)) << c.name << ": " << error;
    }
    GraphicsFlush();
    EXPECT_EQ(g_Batch.drawCalls, 0u);
}

// Nine nested sets: the ninth is refused with the message after its saved
// state went onto the stack, so eight resets pop the device's eight levels
// and a ninth finds the device stack empty while one saved entry stays (the
// frame's end reports it). With the application surface already holding one
// level (inside a draw event) the eighth set is the one refused.
TEST_F(SurfaceTest, TheNinthNestedSetIsReportedAndLeavesItsSavedEntry) {
    for (int held : {0, 1}) {
        SCOPED_TRACE(held);
        const int outer = Create(4, 4);
        if (held) {
            ASSERT_TRUE(GR_Surface_SetTarget(0, outer));
        }
        const int allowed = 8 - held;
        const int id = Create(4, 4);
        for (int i = 0; i < allowed; ++i) ASSERT_EQ(Num("surface_set_target", {Real(id)}), 1) << i;
        EXPECT_EQ(Num("surface_set_target", {Real(id)}), 0);
        EXPECT_TRUE(Reported(kStackFull)) << error;
        EXPECT_EQ(GR_Surface_StackDepth(), 9);
        EXPECT_EQ(Levels(), 8);
        for (int i = 0; i < 8; ++i) ASSERT_EQ(Num("surface_reset_target"), 1) << i;
        EXPECT_EQ(Num("surface_reset_target"), 0);
        EXPECT_EQ(GR_Surface_StackDepth(), 1);
        EXPECT_EQ(Levels(), 0);
        // The last entry popped was saved by the second set.
        EXPECT_EQ(GR_Surface_TargetId(0), held ? outer : id);
        EXPECT_EQ(g_D3D.device->GetRenderTarget(0), g_D3D.device->BackBuffer());
        GR_Surface_ClearStack();
    }
}

// A set whose target cannot be bound fails with both stacks pushed; the
// matching reset pops them and brings back what was there.
TEST_F(SurfaceTest, ATargetThatCannotBeBoundStaysPushedForItsReset) {
    const int outer = Create(4, 4);
    ASSERT_EQ(Num("surface_set_target", {Real(outer)}), 1);
    const int id = Create(4, 4);
    TextureRecord* r = GR_Texture_Get(GR_Surface_GetTexture(id));
    ASSERT_NE(r, nullptr);
    GpuSurface* kept = r->surface;
    r->surface = nullptr;  // as a render target the device could not make
    EXPECT_EQ(Num("surface_set_target", {Real(id)}), 0);
    r->surface = kept;
    EXPECT_EQ(GR_Surface_StackDepth(), 2);
    EXPECT_EQ(Levels(), 2);
    EXPECT_EQ(GR_Surface_TargetId(0), outer);
    EXPECT_EQ(Num("surface_reset_target"), 1);
    EXPECT_EQ(GR_Surface_StackDepth(), 1);
    EXPECT_EQ(Levels(), 1);
    EXPECT_EQ(GR_Surface_TargetId(0), outer);
    EXPECT_EQ(Num("surface_reset_target"), 1);
    EXPECT_EQ(GR_Surface_TargetId(0), -1);
    EXPECT_EQ(GR_Surface_StackDepth(), 0);
    EXPECT_EQ(Levels(), 0);
}

TEST_F(SurfaceTest, ResetRestoresTheViewportAndViewOfTheSet) {
    Call("d3d_set_projection_ortho", {Real(0), Real(0), Real(40), Real(30), Real(0)});
    ASSERT_TRUE(g_3D.orthographic);
    GR_D3D_SetViewport(2, 3, 40, 30);
    GR_SetViewProjection(10, 20, 40, 30, 15);
    const int id = Create(16, 8);
    ASSERT_EQ(Num("surface_set_target", {Real(id)}), 1);
    EXPECT_EQ(g_View.vpWidth, 16);
    EXPECT_EQ(g_View.vpHeight, 8);
    EXPECT_EQ(g_View.viewWidth, 16);
    EXPECT_EQ(g_View.viewAngle, 0);
    // A perspective projection inside the surface; the reset brings back the flag of the set.
    Call("d3d_set_projection_perspective", {Real(0), Real(0), Real(16), Real(8), Real(0)});
    ASSERT_FALSE(g_3D.orthographic);
    ASSERT_EQ(Num("surface_reset_target"), 1);
    EXPECT_EQ(g_View.vpX, 2);
    EXPECT_EQ(g_View.vpY, 3);
    EXPECT_EQ(g_View.vpWidth, 40);
    EXPECT_EQ(g_View.vpHeight, 30);
    EXPECT_EQ(g_View.viewX, 10);
    EXPECT_EQ(g_View.viewY, 20);
    EXPECT_EQ(g_View.viewWidth, 40);
    EXPECT_EQ(g_View.viewAngle, 15);
    EXPECT_TRUE(g_3D.orthographic) << "the flag saved by the set";
    g_3D = GR_3DState();
}

TEST_F(SurfaceTest, DrawingIntoASurfaceThenDrawingItShowsThosePixels) {
    const int id = Create(8, 4);
    Fill(id, 0xFF0000FFu);  // red
    EXPECT_EQ(g_D3D.device->GetRenderTarget(0), g_D3D.device->BackBuffer());
    Call("draw_surface", {Real(id), Real(20), Real(10)});
    Call("draw_surface_stretched", {Real(id), Real(40), Real(30), Real(0), Real(5)});  // width 0: nothing
    GraphicsFlush();
    EXPECT_EQ(BackPixel(20, 10), 0xFFFF0000u);
    EXPECT_EQ(BackPixel(27, 13), 0xFFFF0000u);
    EXPECT_EQ(BackPixel(28, 13), 0xFF000000u);
    EXPECT_EQ(BackPixel(27, 14), 0xFF000000u);
    EXPECT_EQ(BackPixel(19, 10), 0xFF000000u);
    EXPECT_EQ(BackPixel(40, 30), 0xFF000000u);
    // The pixel as the getters give it: red in the low byte.
    EXPECT_EQ(Num("surface_getpixel", {Real(id), Real(3), Real(2)}), 255);
    EXPECT_EQ(Num("surface_getpixel_ext", {Real(id), Real(3), Real(2)}), 4278190335.0);
}

TEST_F(SurfaceTest, SurfaceSaveWritesAPngKeepingTheAlpha) {
    TempDir dir;
    static std::string save;
    save = dir.path() + "/";
    LoadSave_FolderHooks().saveArea = []() -> const std::string& { return save; };
    const int id = Create(6, 5);
    Fill(id, 0x80FF0000u);  // blue with alpha 0x80
    ASSERT_EQ(Num("surface_set_target", {Real(id)}), 1);
    Call("draw_rectangle_colour", {Real(0), Real(0), Real(1), Real(0), Real(0x0000FF), Real(0x0000FF), Real(0x0000FF),
                                   Real(0x0000FF), Real(0)});
    ASSERT_EQ(Num("surface_reset_target"), 1);
    Call("surface_save", {Real(id), Text("shots/whole.png")});
    Call("surface_save_part", {Real(id), Text("part.png"), Real(1), Real(0), Real(2), Real(3)});
    struct Case {
        const char* file;
        int width, height;
        uint32_t first;  // ARGB of the top-left pixel
    };
    for (const Case& c : {Case{"shots/whole.png", 6, 5, 0xFFFF0000u}, Case{"part.png", 2, 3, 0xFFFF0000u}}) {
        SCOPED_TRACE(c.file);
        const std::string bytes = ReadFile(save + c.file);
        int w = 0, h = 0;
        std::vector<uint32_t> px;
        ASSERT_TRUE(Png_Decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &w, &h, &px));
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
        EXPECT_EQ(px[0], c.first);
        EXPECT_EQ(px.back(), 0x800000FFu);
    }
}

TEST_F(SurfaceTest, CopiesClipANegativeDestinationAgainstTheSource) {
    const int source = Create(8, 4);
    const int dest = Create(8, 4);
    Fill(dest, 0xFF000000u);
    Fill(source, 0xFF00FF00u);
    ASSERT_EQ(Num("surface_set_target", {Real(source)}), 1);
    // Column 5 of the source is red, the rest green.
    Call("draw_rectangle_colour", {Real(5), Real(0), Real(5), Real(3), Real(0x0000FF), Real(0x0000FF), Real(0x0000FF),
                                   Real(0x0000FF), Real(0)});
    ASSERT_EQ(Num("surface_reset_target"), 1);
    Call("surface_copy", {Real(dest), Real(-5), Real(0), Real(source)});
    EXPECT_EQ(Num("surface_getpixel", {Real(dest), Real(0), Real(1)}), 0x0000FF);
    EXPECT_EQ(Num("surface_getpixel", {Real(dest), Real(1), Real(1)}), 0x00FF00);
    EXPECT_EQ(Num("surface_getpixel", {Real(dest), Real(3), Real(1)}), 0);
    Call("surface_copy_part", {Real(dest), Real(6), Real(2), Real(source), Real(5), Real(0), Real(1), Real(1)});
    EXPECT_EQ(Num("surface_getpixel", {Real(dest), Real(6), Real(2)}), 0x0000FF);
    EXPECT_EQ(Num("surface_getpixel", {Real(dest), Real(7), Real(2)}), 0);
}

TEST_F(SurfaceTest, ResizeChecksItsSidesAndResetsATargetFirst) {
    const int id = Create(8, 8);
    struct Case {
        int w, h;
        const char* report;
    };
    for (const Case& c : {Case{0, 10, ""}, Case{10, 0, "Invalid surface dimensions"}, Case{8193, 10, "Invalid surface dimensions"},
                          Case{10, 8193, "Invalid surface dimensions"}, Case{-1, 10, "Invalid surface dimensions"},
                          Case{8192, 2, ""}}) {
        Call("surface_resize", {Real(id), Real(c.w), Real(c.h)});
        if (*c.report) EXPECT_TRUE(Reported(c.report)) << c.w << " x " << c.h;
        else EXPECT_EQ(error, "") << c.w << " x " << c.h;
    }
    EXPECT_EQ(Num("surface_get_width", {Real(id)}), 8192);
    Call("surface_resize", {Real(99), Real(4), Real(4)});
    EXPECT_TRUE(Reported("Surface does not exist"));
    ASSERT_EQ(Num("surface_set_target", {Real(id)}), 1);
    EXPECT_EQ(Num("surface_resize", {Real(id), Real(4), Real(3)}), 1);
    EXPECT_EQ(GR_Surface_StackDepth(), 0);
    EXPECT_EQ(Levels(), 0);
    EXPECT_EQ(Num("surface_get_height", {Real(id)}), 3);
    // Freeing a target resets it too.
    ASSERT_EQ(Num("surface_set_target", {Real(id)}), 1);
    Call("surface_free", {Real(id)});
    EXPECT_EQ(GR_Surface_StackDepth(), 0);
    EXPECT_EQ(g_D3D.device->GetRenderTarget(0), g_D3D.device->BackBuffer());
}

// A surface freed while another target is set above it: every saved record
// of it goes, so each pop lands on what is still alive (the back buffer for
// the freed one), whichever order the sets and the free come in.
TEST_F(SurfaceTest, FreeingASurfaceBeneathTheTargetPopsBackToTheBackBuffer) {
    struct Case {
        const char* name;
        int depth;  // surfaces set one over another, 0 first
        int freed;  // which of them is freed while the top one is the target
    };
    for (const Case& c : {Case{"the bottom of two", 2, 0}, Case{"the bottom of three", 3, 0}, Case{"the middle of three", 3, 1},
                          Case{"the same surface set twice", 0, 0}}) {
        SCOPED_TRACE(c.name);
        std::vector<int> ids;
        if (c.depth == 0) {
            ids = {Create(8, 8), -1};
            ids[1] = ids[0];
        } else {
            for (int i = 0; i < c.depth; ++i) ids.push_back(Create(8, 8));
        }
        for (int id : ids) ASSERT_EQ(Num("surface_set_target", {Real(id)}), 1);
        const int freed = ids[size_t(c.freed)];
        Call("surface_free", {Real(freed)});
        // Pop down to the back buffer; every level lands on a live target.
        while (GR_Surface_StackDepth() > 0) {
            EXPECT_EQ(Num("surface_reset_target"), 1);
            const int now = GR_Surface_TargetId(0);
            EXPECT_NE(now, freed);
            GpuSurface* bound = g_D3D.device->GetRenderTarget(0);
            if (now < 0) {
                EXPECT_EQ(bound, g_D3D.device->BackBuffer());
            } else {
                ASSERT_NE(bound, nullptr);
                EXPECT_TRUE(bound->Valid());
                EXPECT_EQ(bound, GR_Texture_Get(GR_Surface_GetTexture(now))->surface);
            }
        }
        EXPECT_EQ(Levels(), 0);
        GR_D3D_Clear(0xFF00FF00u, 1.0f, 0, 1);
        EXPECT_EQ(BackPixel(3, 3), 0xFF00FF00u) << "drawing goes to the back buffer";
        GR_D3D_Clear(0xFF000000u, 1.0f, 0, 1);
        for (int id : ids) Call("surface_free", {Real(id)});
    }
}

// A surface resized while a target above it is set: the pop binds its new
// texture, so drawing goes into the surface and not to the back buffer.
TEST_F(SurfaceTest, ASurfaceResizedBeneathTheTargetIsDrawnIntoAfterThePop) {
    const int below = Create(8, 8), above = Create(4, 4);
    ASSERT_EQ(Num("surface_set_target", {Real(below)}), 1);
    ASSERT_EQ(Num("surface_set_target", {Real(above)}), 1);
    EXPECT_EQ(Num("surface_resize", {Real(below), Real(16), Real(12)}), 1);
    EXPECT_EQ(GR_Surface_StackDepth(), 2) << "only a resized target is reset";
    ASSERT_EQ(Num("surface_reset_target"), 1);
    EXPECT_EQ(GR_Surface_TargetId(0), below);
    EXPECT_EQ(g_D3D.device->GetRenderTarget(0), GR_Texture_Get(GR_Surface_GetTexture(below))->surface);
    // The viewport the set gave it follows its size.
    EXPECT_EQ(g_View.vpWidth, 16);
    EXPECT_EQ(g_View.vpHeight, 12);
    GR_D3D_Clear(0xFF0000FFu, 1.0f, 0, 1);  // red
    ASSERT_EQ(Num("surface_reset_target"), 1);
    EXPECT_EQ(Num("surface_getpixel", {Real(below), Real(0), Real(0)}), 0x0000FF);
    EXPECT_EQ(Num("surface_getpixel", {Real(below), Real(15), Real(11)}), 0x0000FF);
    EXPECT_EQ(BackPixel(3, 3), 0xFF000000u) << "nothing went to the back buffer";
}

// Copies clip in 64 bits: positions and sizes at the ends of the 32-bit
// range draw nothing (or the part that is inside) and never overflow.
TEST_F(SurfaceTest, CopiesClipExtremeArgumentsWithoutOverflow) {
    const int source = Create(8, 4), dest = Create(8, 4);
    Fill(source, 0xFF00FF00u);  // green
    constexpr double kMin = -2147483648.0, kMax = 2147483647.0;
    struct Case {
        double dx, dy, sx, sy, w, h;
        int greenAt00;  // the destination's pixel (0, 0) afterwards: 1 green, 0 untouched
    };
    const Case cases[] = {
        {kMin, 0, 0, 0, 8, 4, 0}, {0, kMin, 0, 0, 8, 4, 0}, {0, 0, kMin, 0, 8, 4, 0}, {0, 0, 0, kMin, 8, 4, 0},
        {kMax, 0, 0, 0, 8, 4, 0}, {0, kMax, 0, 0, 8, 4, 0}, {0, 0, kMax, 0, 8, 4, 0}, {0, 0, 0, kMax, 8, 4, 0},
        {0, 0, 0, 0, kMax, kMax, 1}, {0, 0, 0, 0, kMin, kMin, 0}, {kMin, kMin, kMin, kMin, kMax, kMax, 0},
        {kMax, kMax, kMax, kMax, kMax, kMax, 0}, {-1, 0, kMin, 0, kMax, 1, 0}, {0, 0, -1, -1, kMax, kMax, 0},
        {kMin, 0, kMax, 0, kMax, 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << ", " << c.dy << " from " << c.sx << ", " << c.sy << " size " << c.w << " x "
                                        << c.h);
        Fill(dest, 0xFF000000u);
        Call("surface_copy_part", {Real(dest), Real(c.dx), Real(c.dy), Real(source), Real(c.sx), Real(c.sy), Real(c.w), Real(c.h)});
        EXPECT_EQ(Num("surface_getpixel", {Real(dest), Real(0), Real(0)}), c.greenAt00 ? 0x00FF00 : 0);
    }
    // Whole copies to the ends of the range.
    for (double at : {kMin, kMax}) {
        Fill(dest, 0xFF000000u);
        Call("surface_copy", {Real(dest), Real(at), Real(at), Real(source)});
        EXPECT_EQ(Num("surface_getpixel", {Real(dest), Real(0), Real(0)}), 0);
    }
}

// A surface is never larger than the device's largest texture, nor 8192 on
// a side: larger asks are refused with a message before anything is made.
TEST_F(SurfaceTest, SurfacesLargerThanTheLimitAreRefused) {
    const int kept = g_D3D.caps.maxTextureWidth;
    const int limit = std::min(8192, GR_D3D_GetMaxTextureSize());
    struct Case {
        int w, h;
        bool made;
    };
    for (const Case& c : {Case{100000, 100000, false}, Case{limit + 1, 1, false}, Case{1, limit + 1, false},
                          Case{2147483647, 2, false}, Case{limit, 1, true}, Case{1, limit, true}}) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        for (const char* builtin : {"surface_create", "surface_create_special"}) {
            const int count = GR_Surface_Count();
            std::vector<RValue> args = {Real(c.w), Real(c.h)};
            if (std::string(builtin) == "surface_create_special") args.push_back(Real(1));
            const int id = int(Num(builtin, args));
            if (c.made) {
                EXPECT_GE(id, 0) << builtin;
                EXPECT_EQ(Num("surface_get_width", {Real(id)}), c.w);
                Call("surface_free", {Real(id)});
            } else {
                EXPECT_EQ(id, -1) << builtin;
                EXPECT_TRUE(Reported("Invalid surface dimensions")) << builtin << ": " << error;
                EXPECT_EQ(GR_Surface_Count(), count);
            }
        }
    }
    // A device with a smaller largest texture lowers the limit with it.
    g_D3D.caps.maxTextureWidth = 1024;
    EXPECT_EQ(Num("surface_create", {Real(1025), Real(4)}), -1);
    EXPECT_TRUE(Reported("Invalid surface dimensions"));
    const int id = int(Num("surface_create", {Real(1024), Real(4)}));
    EXPECT_GE(id, 0);
    // surface_resize keeps its own rule, which the device's limit narrows.
    Call("surface_resize", {Real(id), Real(1025), Real(4)});
    EXPECT_TRUE(Reported("Invalid surface dimensions"));
    EXPECT_EQ(Num("surface_get_width", {Real(id)}), 1024);
    g_D3D.caps.maxTextureWidth = kept;
}

TEST_F(SurfaceTest, TheApplicationSurfaceIsNotFreedByScriptsAndResizesLater) {
    g_AppSurface.width = 30;
    g_AppSurface.height = 20;
    const int other = Create(2, 2);
    g_AppSurface.id = 1;
    EXPECT_EQ(Num("surface_get_width", {Real(1)}), 30);  // its recorded size before it exists
    EXPECT_EQ(Create(30, 20), 1);
    Call("surface_free", {Real(1)});
    EXPECT_EQ(Num("surface_exists", {Real(1)}), 1);
    EXPECT_EQ(Num("surface_resize", {Real(1), Real(12), Real(6)}), 1);
    EXPECT_EQ(Num("surface_get_width", {Real(1)}), 30);
    EXPECT_TRUE(g_AppSurface.resizePending);
    EXPECT_EQ(g_AppSurface.newWidth, 12);
    EXPECT_EQ(g_AppSurface.newHeight, 6);
    EXPECT_EQ(Num("surface_exists", {Real(other)}), 1);
}

TEST_F(SurfaceTest, ADeviceResetFreesEverySurfaceAndKeepsTheCounter) {
    EXPECT_EQ(Create(8, 8), 0);
    EXPECT_EQ(Create(8, 8), 1);
    g_AppSurface.id = 1;
    ASSERT_EQ(Num("surface_set_target", {Real(0)}), 1);
    ASSERT_TRUE(GR_D3D_Reset());
    EXPECT_EQ(Num("surface_exists", {Real(0)}), 0);
    EXPECT_EQ(Num("surface_exists", {Real(1)}), 0);
    EXPECT_EQ(g_AppSurface.id, kNoAppSurface);
    EXPECT_EQ(GR_Surface_StackDepth(), 0);
    EXPECT_EQ(Levels(), 0);
    EXPECT_EQ(Create(8, 8), 2);
}

TEST_F(SurfaceTest, ExtraSlotsBindWithoutPushing) {
    if (g_D3D.caps.numSimultaneousRTs < 2) GTEST_SKIP() << "one render-target slot";
    const int id = Create(4, 4);
    EXPECT_EQ(Num("surface_set_target_ext", {Real(1), Real(id)}), 1);
    EXPECT_EQ(GR_Surface_TargetId(1), id);
    EXPECT_EQ(GR_Surface_StackDepth(), 0);
    EXPECT_EQ(Num("surface_set_target_ext", {Real(4), Real(id)}), 0);
    EXPECT_EQ(Num("surface_reset_target"), 0);
    EXPECT_EQ(GR_Surface_TargetId(1), id);
}

// Freed alone or with all the others, a surface in an extra slot leaves it: a
// new surface given the same id (ids start again after a device reset) is not
// bound into the slot by a later pop.
TEST_F(SurfaceTest, AFreedSurfaceLeavesItsExtraSlot) {
    if (g_D3D.caps.numSimultaneousRTs < 2) GTEST_SKIP() << "one render-target slot";
    for (bool all : {false, true}) {
        SCOPED_TRACE(all);
        GR_Surface_ResetIds();
        const int id = Create(4, 4);
        ASSERT_EQ(Num("surface_set_target_ext", {Real(1), Real(id)}), 1);
        if (all) GR_Surface_FreeAll();
        else Call("surface_free", {Real(id)});
        EXPECT_EQ(GR_Surface_TargetId(1), -1);
        GR_Surface_ResetIds();
        const int again = Create(4, 4);
        ASSERT_EQ(again, id);
        ASSERT_EQ(Num("surface_set_target", {Real(again)}), 1);
        ASSERT_EQ(Num("surface_reset_target"), 1);
        EXPECT_EQ(GR_Surface_TargetId(1), -1);
        EXPECT_EQ(g_D3D.device->GetRenderTarget(1), nullptr);
        Call("surface_free", {Real(again)});
    }
}

TEST_F(SurfaceTest, PreparationMakesFreesAndRemakesTheApplicationSurface) {
    g_AppSurface.width = 32;
    g_AppSurface.height = 16;
    GR_AppSurface_Prepare();
    const int first = g_AppSurface.id;
    ASSERT_TRUE(GR_Surface_Exists(first));
    EXPECT_EQ(Num("surface_get_width", {Real(first)}), 32);
    // A resize waits for the next preparation.
    Call("surface_resize", {Real(first), Real(20), Real(10)});
    EXPECT_EQ(Num("surface_get_width", {Real(first)}), 32);
    GR_AppSurface_Prepare();
    EXPECT_EQ(g_AppSurface.id, first);
    EXPECT_EQ(Num("surface_get_width", {Real(first)}), 20);
    EXPECT_EQ(GR_Surface_Get(first)->height, 10);
    // Disabled for a frame: freed, sized as the back buffer; enabled again: its size before.
    Call("application_surface_enable", {Real(0)});
    GR_AppSurface_Prepare();
    EXPECT_FALSE(GR_Surface_Exists(first));
    EXPECT_EQ(g_AppSurface.id, kNoAppSurface);
    EXPECT_EQ(g_AppSurface.width, 64);
    Call("application_surface_enable", {Real(1)});
    GR_AppSurface_Prepare();
    ASSERT_TRUE(GR_Surface_Exists(g_AppSurface.id));
    EXPECT_GT(g_AppSurface.id, first);
    EXPECT_EQ(GR_Surface_Get(g_AppSurface.id)->width, 20);
    EXPECT_EQ(GR_Surface_Get(g_AppSurface.id)->height, 10);
}

TEST_F(SurfaceTest, PresentingKeepsTheAspectWithBarsAboveAndBelow) {
    g_AppSurface.width = 32;
    g_AppSurface.height = 16;
    GR_AppSurface_Prepare();
    Fill(g_AppSurface.id, 0xFF0000FFu);  // red
    GR_AppSurface_Present(g_AppSurface.id, 0, 0, 64, 48, true, true);
    // 32 x 16 into 64 x 48: 64 x 32 from row 8.
    EXPECT_EQ(BackPixel(0, 7), 0xFF000000u);
    EXPECT_EQ(BackPixel(0, 8), 0xFFFF0000u);
    EXPECT_EQ(BackPixel(63, 39), 0xFFFF0000u);
    EXPECT_EQ(BackPixel(63, 40), 0xFF000000u);
}

TEST_F(SurfaceTest, APopDuringTheGuiEventsRestoresTheWindowProjection) {
    const int id = Create(8, 8);
    GR_D3D_SetViewport(5, 5, 10, 10);
    g_AppSurface.drawingGui = true;
    ASSERT_EQ(Num("surface_set_target", {Real(id)}), 1);
    ASSERT_EQ(Num("surface_reset_target"), 1);
    g_AppSurface.drawingGui = false;
    EXPECT_EQ(g_View.vpX, 0);
    EXPECT_EQ(g_View.vpY, 0);
    EXPECT_EQ(g_View.vpWidth, 64);
    EXPECT_EQ(g_View.vpHeight, 48);
}

}  // namespace
}  // namespace qbtest
