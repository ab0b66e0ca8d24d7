// The surface tests' fixture: the offscreen device started at 64 x 48 with
// the surface builtins registered, fatal errors returning to the test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/graphics_fixture.h"
#include "runner/core/error_report.h"
#include "runner/graphics/app_surface.h"
#include "runner/graphics/device.h"
#include "runner/graphics/surface.h"
#include "runner/graphics/texture_record.h"
#include "runner/graphics/texture_table.h"
#include "runner/library/load_save.h"

namespace qbtest {

constexpr const char* kMissing = "Trying to use non-existing surface.";
constexpr const char* kStackFull = "surface stack is full - ensure surface_reset_target() is called for each surface_set_target().";

// Each test starts on a black back buffer with script errors recorded for Reported, and TearDown
// undoes the global state that tests change, so none leaks into the next.
class SurfaceTest : public GraphicsTest, public BuiltinCalls {
protected:
    void SetUp() override {
        GraphicsTest::SetUp();
        g_Chain.chained = true;
        StartWithDrawingBuiltins();
        GR_Surface_RegisterBuiltins();
        // Unfiltered texels let tests compare exact colours right up to a drawn surface's edges.
        GR_State_SetTexFilter(false);
        ASSERT_TRUE(Start_Frame());
        GR_D3D_Clear(0xFF000000u, 1.0f, 0, 1);
        // Kept because a test may point saveArea at its own temporary folder.
        m_folders = LoadSave_FolderHooks();
    }
    void TearDown() override {
        LoadSave_FolderHooks() = m_folders;
        StopDrawingBuiltins();
        g_Chain.chained = false;
        ErrorReport_ClearAbortReported();
        ErrorReport_SetOccurred(false);
        // Tests set the id, size and drawingGui by hand.
        g_AppSurface = GR_AppSurfaceState();
        GraphicsTest::TearDown();
    }

    int Create(int w, int h) { return int(Call("surface_create", {Real(w), Real(h)}).val); }
    double Num(const char* name, std::vector<RValue> args = {}) { return Call(name, std::move(args)).val; }
    // Fills a surface with a script colour 0xAABBGGRR.
    void Fill(int id, uint32_t colour) {
        // A failed assertion leaves only Fill; the calling test carries on.
        ASSERT_EQ(Num("surface_set_target", {Real(id)}), 1);
        GR_D3D_Clear(colour, 1.0f, 0, 1);
        ASSERT_EQ(Num("surface_reset_target"), 1);
    }
    // Returns ARGB, so a surface filled with 0xFF0000FF reads back as 0xFFFF0000. Batched draws
    // need GraphicsFlush first.
    static uint32_t BackPixel(int x, int y) {
        uint32_t c = 0;
        g_D3D.device->ReadSurface(g_D3D.device->BackBuffer(), x, y, 1, 1, &c);
        return c;
    }
    // The device's own stack, which can differ from GR_Surface_StackDepth: after a refused ninth
    // set they are 8 and 9.
    static int Levels() { return GR_D3D_TargetDepth(); }

    LoadSaveFolderHooks m_folders;
};

}  // namespace qbtest
